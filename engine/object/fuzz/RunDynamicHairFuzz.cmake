# Makes the seed corpus of the dynamic hair data fuzzer with its seed writer (SEEDS), then runs it for a
# few seconds. Variables: FUZZER, WORK, SECONDS, SEEDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${SEEDS} ${WORK}/corpus RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "the dynamic hair seed writer failed: ${written}")
endif()
ash_fuzz_run("dynamic hair data" -timeout=20)
