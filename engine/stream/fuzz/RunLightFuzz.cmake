# Makes the seed corpus of one light fuzzer with the seed writer, then runs it for a few seconds. Variables:
# FUZZER, WORK, SECONDS, KIND ("savedlight" or "lightgroups") and SEEDS (the seed writer).
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${SEEDS} ${KIND} ${WORK}/corpus RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "the light seed writer failed: ${written}")
endif()
ash_fuzz_run("${KIND}" -timeout=20)
