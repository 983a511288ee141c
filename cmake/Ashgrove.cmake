# Build conventions shared by every subsystem.
#
#   ash_library(<target> [SUBDIRS <dirs...>] DEPS <libs...>)
#       A static library from the .cpp files of the calling folder and of the listed concern
#       sub-folders (engine/core/memory, ...), unity build on, includes rooted at the repository;
#       an interface library when there are headers only.
#   ash_tests(<target> [SUBDIRS <dirs...>] DEPS <libs...>)
#       One GoogleTest executable <target>_tests from tests/*.cpp of the folder and of the listed
#       sub-folders, registered with CTest under the library's name and a timeout.

set(ASH_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(ASH_ROOT ${ASH_ROOT} ABSOLUTE)
set(ASH_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

find_program(ASH_CCACHE ccache)
if(ASH_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${ASH_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ASH_CCACHE})
endif()

find_program(ASH_LLD ld.lld)
if(ASH_LLD)
    add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
if(ASH_WERROR)
    add_compile_options(-Werror)
endif()

# The sanitizer presets set ASH_SANITIZED: the global allocation entry points then stay the system heap's,
# so the sanitizer sees every block.
option(ASH_SANITIZED "Build for a sanitizer run" OFF)
if(ASH_SANITIZED)
    add_compile_definitions(ASH_SANITIZED=1)
endif()

set(ASH_TEST_TIMEOUT 600 CACHE STRING "Seconds one test binary may run")

# The .cpp files of <pattern> (relative to the folder and to each sub-folder) into <out>.
function(ash_glob out pattern)
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(sub ${ARGN})
        list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
    endforeach()
    set(found)
    foreach(dir ${dirs})
        file(GLOB files CONFIGURE_DEPENDS ${dir}/${pattern})
        list(APPEND found ${files})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ash_library target)
    cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
    ash_glob(sources "*.cpp" ${ARG_SUBDIRS})
    if(NOT sources)
        # A folder of headers only (services whose code comes later) is an interface library.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${ASH_ROOT} ${ASH_GENERATED_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${ASH_ROOT} ${ASH_GENERATED_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
endfunction()

function(ash_tests target)
    cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
    ash_glob(sources "tests/*.cpp" ${ARG_SUBDIRS})
    if(NOT sources)
        return()
    endif()
    add_executable(${target}_tests ${sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_DEPS} ash_testing GTest::gtest GTest::gmock
                          GTest::gtest_main)
    set_target_properties(${target}_tests PROPERTIES UNITY_BUILD ON)
    add_test(NAME ${target} COMMAND ${target}_tests --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES TIMEOUT ${ASH_TEST_TIMEOUT})
endfunction()

# ash_fuzzer(<name> SOURCES <files...> RUNNER <script.cmake> [DEPS <libs...>] [VARS <-Dname=value...>])
#       A libFuzzer target, built only in the clang AddressSanitizer build, and a CTest entry that runs
#       <script.cmake> with FUZZER (the target), WORK (a folder of its own) and SECONDS set, plus VARS.
#       The script makes a seed corpus and runs the fuzzer on it for ASH_FUZZ_SECONDS.
set(ASH_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs under CTest")
if(ASH_SANITIZED AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    set(ASH_FUZZING ON)
endif()

function(ash_fuzzer name)
    if(NOT ASH_FUZZING)
        return()
    endif()
    cmake_parse_arguments(ARG "" "RUNNER" "SOURCES;DEPS;VARS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${ASH_ROOT} ${ASH_GENERATED_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}.work
                     -DSECONDS=${ASH_FUZZ_SECONDS} ${ARG_VARS} -P ${ARG_RUNNER})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
