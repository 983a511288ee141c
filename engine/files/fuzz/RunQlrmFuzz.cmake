# Makes a seed corpus of QLRM containers with ashdata (every block kind), then runs the QLRM fuzzer on it
# for a few seconds. Variables: FUZZER, ASHDATA, WORK, SECONDS.
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
string(REPEAT "seed text for the containers 0123456789 " 200 text)
file(WRITE ${WORK}/input.bin "${text}")
foreach(kind stored zlib zstd)
    execute_process(COMMAND ${ASHDATA} qlrm --compress ${kind} --block-size 1024 ${WORK}/input.bin
                            ${WORK}/corpus/seed_${kind} RESULT_VARIABLE written)
    if(NOT written EQUAL 0)
        message(FATAL_ERROR "ashdata qlrm failed: ${written}")
    endif()
endforeach()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=4096 -timeout=20 -print_final_stats=1
                        ${WORK}/corpus RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
    message(FATAL_ERROR "the QLRM fuzzer found a failure (exit ${fuzzed}); the crashing input is in the working folder")
endif()
