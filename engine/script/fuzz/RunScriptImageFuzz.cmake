# Makes the seed corpus of the script image fuzzer: listings of script classes (members with defaults,
# states, events, code with jumps, native calls and type immediates) assembled by ashdata into section bytes,
# then runs it for a few seconds. Variables: FUZZER, WORK, SECONDS, ASHDATA.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/FuzzRunSupport.cmake)
file(REMOVE_RECURSE ${WORK}/corpus ${WORK}/listings)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/listings)
file(WRITE ${WORK}/listings/door.txt [=[
type Door section=1 package=Game parent=@2 order=1 data=32 native=game/door
  depends @2
  member open bool offset=1 default=1
  member count int offset=4 default=7
  member label string offset=8 default=closed
  member list dynarray:int offset=16
  member target object:@2 offset=24
  state idle entry=Run
  state moving
  event 0 Run -
  event 2 - Open
  struct Pair size=8 flags=0
    field a int offset=0
    field b float offset=4
  end
  function Run locals=16 stack=4 returns=int
    param x int offset=8
    local y int offset=12
  top:
    PushInt24 5
    LocalInt 8
    IAdd
    JumpIfFalse top
    PushWord 1.5
    PushQword 0x123456789
    StoreStruct Pair
    CastObject @2
    NewObject Door
    CallNative builtin:7:0
    CallNative Open
    Call Open
    StartWait Open
    Fork 1
    Yield
    op200
    End
  end
  function Open native returns=bool
    param key string offset=8
  end
]=])
execute_process(COMMAND ${ASHDATA} script ${WORK}/listings/door.txt ${WORK}/seeds RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "ashdata script failed: ${written}")
endif()
file(COPY ${WORK}/seeds/1.section DESTINATION ${WORK}/corpus)
ash_fuzz_run("script image" -timeout=20)
