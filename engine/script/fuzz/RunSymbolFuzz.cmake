# Makes the seed corpus of the symbol table fuzzer (a base table, names made at run time, a content table that
# takes one of them over, and a conflicting table), then runs it for a few seconds. Variables: FUZZER, WORK,
# SECONDS.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
file(WRITE ${WORK}/corpus/base "player\r\ncamera\r\n\r\ndoor")
file(WRITE ${WORK}/corpus/content "player\ncamera\n#\n+\nlate\nother\n#\nplayer\ncamera\ndoor\nlate")
file(WRITE ${WORK}/corpus/conflict "a\nb\nc\n#\na\nx\nc\nb")
ash_fuzz_run("symbol table" -timeout=20)
