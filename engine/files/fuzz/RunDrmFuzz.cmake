# Makes a seed corpus of resource files (those of the sample data set, read back out of its archive with
# ashdata), then runs the resource-file fuzzer on it for a few seconds. Variables: FUZZER, ASHDATA, WORK,
# SECONDS.
file(REMOVE_RECURSE ${WORK}/corpus ${WORK}/sample)
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${ASHDATA} sample ${WORK}/sample RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "ashdata sample failed: ${written}")
endif()
foreach(name sample_common sample_first sample_second sample_followup)
    execute_process(COMMAND ${ASHDATA} cat ${WORK}/sample "data\\${name}.drm" OUTPUT_FILE ${WORK}/corpus/${name}
                    RESULT_VARIABLE read)
    if(NOT read EQUAL 0)
        message(FATAL_ERROR "ashdata cat of ${name} failed: ${read}")
    endif()
endforeach()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=4096 -timeout=20 -print_final_stats=1
                        ${WORK}/corpus RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
    message(FATAL_ERROR "the resource-file fuzzer found a failure (exit ${fuzzed}); the crashing input is in the working folder")
endif()
