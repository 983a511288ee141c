# Makes a seed corpus of localization tables (the sample data set's, read back out of its archive with
# ashdata), then runs the localization-table fuzzer on it for a few seconds.
# Variables: FUZZER, ASHDATA, WORK, SECONDS.
file(REMOVE_RECURSE ${WORK}/corpus ${WORK}/sample)
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${ASHDATA} sample ${WORK}/sample RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "ashdata sample failed: ${written}")
endif()
execute_process(COMMAND ${ASHDATA} cat ${WORK}/sample "data\\local\\locals.bin" OUTPUT_FILE ${WORK}/corpus/sample
                RESULT_VARIABLE read)
if(NOT read EQUAL 0)
    message(FATAL_ERROR "ashdata cat of the localization table failed: ${read}")
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=4096 -timeout=20 -print_final_stats=1
                        ${WORK}/corpus RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
    message(FATAL_ERROR "the localization-table fuzzer found a failure (exit ${fuzzed}); the crashing input is in the working folder")
endif()
