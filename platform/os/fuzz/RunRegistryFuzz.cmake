# Makes a seed corpus of settings files, then runs the settings-store fuzzer on it for a few seconds.
# Variables: FUZZER, WORK, SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
file(WRITE ${WORK}/corpus/seed_values
     "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korrin Halden\\Ashgrove]\n\"FirstRun\"=dword:00000001\n"
     "\"Name\"=\"a \\\"quoted\\\" \\\\ text\"\n@=hex(3):01,02,ff\n\n"
     "[HKEY_CURRENT_USER\\Software\\Korrin Halden\\Ashgrove\\Graphics]\n\"DLSS Previous\"=dword:00000003\n"
     "\"Odd\"=hex(1):61,00,62\n")
file(WRITE ${WORK}/corpus/seed_empty "REGEDIT4\n")
file(WRITE ${WORK}/corpus/seed_damaged
     "REGEDIT4\n\"Outside\"=dword:00000001\n[HKEY_CURRENT_USER\\Software\\Korrin Halden\\Ashgrove\\Graphics]\n"
     "\"Bloom\"=dword:00000000\n\"Broken\"=dword:12\n[HKEY_LOCAL_MACHINE\\Software]\n\"Stray\"=dword:00000005\n"
     "[HKEY_CURRENT_USER\\A]\n\"Name\"=\"unterminated\n\"Cut\"=hex(3):0")
ash_fuzz_run("settings-store")
