# Makes a seed corpus of unit level records (the sample benchmark unit's, written by ashdata with its
# pointers as offsets), then runs the level-data fuzzer on it for a few seconds.
# Variables: FUZZER, ASHDATA, WORK, SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${ASHDATA} levelrecord ${WORK}/corpus/benchmark RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "ashdata levelrecord failed: ${written}")
endif()
ash_fuzz_run("unit level data" -timeout=20 -max_len=16384)
