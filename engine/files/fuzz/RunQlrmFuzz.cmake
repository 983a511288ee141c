# Makes a seed corpus of QLRM containers with ashdata (every block kind), then runs the QLRM fuzzer on it
# for a few seconds. Variables: FUZZER, ASHDATA, WORK, SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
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
ash_fuzz_run("QLRM" -timeout=20)
