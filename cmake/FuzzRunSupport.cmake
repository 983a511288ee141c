# Steps the fuzz runner scripts share (they run in script mode, `cmake -P`, with FUZZER, WORK and SECONDS set,
# and ASHDATA where they read the sample data set).

# Writes the sample data set into ${WORK}/sample once per run and copies the file at <archive path> (for
# example "data\\zonelist.ids") out of it into <corpus file>.
function(ash_fuzz_seed_from_sample archive_path corpus_file)
    if(NOT EXISTS ${WORK}/sample)
        execute_process(COMMAND ${ASHDATA} sample ${WORK}/sample RESULT_VARIABLE written)
        if(NOT written EQUAL 0)
            message(FATAL_ERROR "ashdata sample failed: ${written}")
        endif()
    endif()
    execute_process(COMMAND ${ASHDATA} cat ${WORK}/sample ${archive_path} OUTPUT_FILE ${corpus_file}
                    RESULT_VARIABLE read)
    if(NOT read EQUAL 0)
        message(FATAL_ERROR "ashdata cat of ${archive_path} failed: ${read}")
    endif()
endfunction()

# Runs ${FUZZER} on ${WORK}/corpus for ${SECONDS} seconds; a failure names <what> and keeps the crashing
# input in the working folder. Further arguments go to the fuzzer (for example -timeout=20).
function(ash_fuzz_run what)
    execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=4096 ${ARGN} -print_final_stats=1
                            ${WORK}/corpus RESULT_VARIABLE fuzzed)
    if(NOT fuzzed EQUAL 0)
        message(FATAL_ERROR "the ${what} fuzzer found a failure (exit ${fuzzed}); the crashing input is in the working folder")
    endif()
endfunction()
