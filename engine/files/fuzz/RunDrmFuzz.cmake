# Makes a seed corpus of resource files (those of the sample data set, read back out of its archive with
# ashdata), then runs the resource-file fuzzer on it for a few seconds. Variables: FUZZER, ASHDATA, WORK,
# SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus ${WORK}/sample)
file(MAKE_DIRECTORY ${WORK}/corpus)
foreach(name sample_common sample_first sample_second sample_followup)
    ash_fuzz_seed_from_sample("data\\${name}.drm" ${WORK}/corpus/${name})
endforeach()
ash_fuzz_run("resource-file" -timeout=20)
