# Makes a small seed corpus of relocate-world payloads (a full one and a truncated one), then runs the
# relocate-world fuzzer on it for a few seconds. Variables: FUZZER, WORK, SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
file(WRITE ${WORK}/corpus/full "ABCDEFGHIJKL")
file(WRITE ${WORK}/corpus/short "ABCDE")
ash_fuzz_run("relocate-world message" -timeout=20 -max_len=64)
