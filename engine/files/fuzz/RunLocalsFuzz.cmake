# Makes a seed corpus of localization tables (the sample data set's, read back out of its archive with
# ashdata), then runs the localization-table fuzzer on it for a few seconds.
# Variables: FUZZER, ASHDATA, WORK, SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus ${WORK}/sample)
file(MAKE_DIRECTORY ${WORK}/corpus)
ash_fuzz_seed_from_sample("data\\local\\locals.bin" ${WORK}/corpus/sample)
ash_fuzz_run("localization-table" -timeout=20)
