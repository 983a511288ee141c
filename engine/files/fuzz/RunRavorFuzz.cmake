# Makes a seed corpus of archive sets with ashdata, then runs the archive fuzzer on it for a few seconds.
# Variables: FUZZER, ASHDATA, WORK, SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/source ${WORK}/sets)
file(MAKE_DIRECTORY ${WORK}/source/data/local ${WORK}/sets ${WORK}/corpus)
file(WRITE ${WORK}/source/data/local/locals.bin "\0\0\0\0\0\0\0\0")
file(WRITE ${WORK}/source/data/symbol.ids "0,0\r\n")
file(WRITE ${WORK}/source/data/zonelist.ids "0,1\r\n1,zyx_main_menu\r\n")
file(WRITE ${WORK}/source/data/empty "")
foreach(parts 1 3)
    execute_process(COMMAND ${ASHDATA} pack --parts ${parts} --root data ${WORK}/source ${WORK}/sets/p${parts}.000
                    RESULT_VARIABLE packed)
    if(NOT packed EQUAL 0)
        message(FATAL_ERROR "ashdata pack failed: ${packed}")
    endif()
    file(COPY_FILE ${WORK}/sets/p${parts}.000.ravor ${WORK}/corpus/seed_parts${parts})
endforeach()
ash_fuzz_run("archive")
