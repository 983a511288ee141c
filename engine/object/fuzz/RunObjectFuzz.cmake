# Makes the seed corpus of one object fuzzer, then runs it for a few seconds. Variables: FUZZER, WORK,
# SECONDS, KIND ("zonelist", "objectlist" or "zonerecord"), ASHDATA (the lists: read out of the sample data
# set) and SEEDS (the zone records: the seed writer).
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus ${WORK}/sample)
file(MAKE_DIRECTORY ${WORK}/corpus)
if(KIND STREQUAL "zonerecord")
    execute_process(COMMAND ${SEEDS} ${WORK}/corpus RESULT_VARIABLE written)
    if(NOT written EQUAL 0)
        message(FATAL_ERROR "the zone seed writer failed: ${written}")
    endif()
else()
    if(KIND STREQUAL "zonelist")
        ash_fuzz_seed_from_sample("data\\zonelist.ids" ${WORK}/corpus/sample)
    else()
        ash_fuzz_seed_from_sample("data\\objectlist.txt" ${WORK}/corpus/sample)
    endif()
endif()
ash_fuzz_run("${KIND}" -timeout=20)
