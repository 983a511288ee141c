# Makes the markup replication fuzzer's seed corpus with its seed writer, then runs the fuzzer for a few
# seconds. Variables: FUZZER, WORK, SECONDS, SEEDS (the seed writer).
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${SEEDS} ${WORK}/corpus RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "the markup replication seed writer failed: ${written}")
endif()
ash_fuzz_run("markup replication" -timeout=20)
