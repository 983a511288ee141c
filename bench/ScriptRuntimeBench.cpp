// The script runtime's hot paths, section by section, each against a peer or with its own measures.
//
// Garbage collector
// - GcCycle100k: 100,000 collected objects, half of them reachable from 100 rooted objects, half garbage;
//   one cycle run the way the frame runs it (StartCycle, then Step(max(100, live count / 16)) per frame)
//   until the collector is idle again. Counters: `steps` (frames the cycle took) and `us_per_step`. The
//   objects are made and the survivors dropped outside the timed part.
//
// Symbols
// - SymbolFromName / UnorderedMapFind: looking up 20,000 names that are all present, once through
//   qel::Symbol::FromName and once through a std::unordered_map<std::string, uint16_t> holding the same
//   names (keys as std::string, made before the timed part).
// - SymbolAgainstUnorderedMap: both in every iteration, one right after the other; reports `symbol_ns`,
//   `map_ns` (per lookup) and `ratio` (symbol time over map time). On a machine whose speed drifts this is
//   the row to read.
//
// Interpreter against Lua 5.4
// - InterpArithInt, InterpArithFloat, InterpNativeCalls: one loop each, run through the script interpreter
//   and as a Lua `while` loop in every iteration of the row (details at the section below).
#include "engine/script/GarbageCollector.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"
#include "engine/script/Symbol.h"
#include "engine/script/SymbolManager.h"
#include "tools/ashdata/ScriptAssembler.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Garbage collector

constexpr uint32_t kBenchGcObjects = 100000;
constexpr uint32_t kBenchGcRoots = 100;

class BenchGcNode : public qel::GCObject {
public:
    BenchGcNode() { qel::GarbageCollector::Impl::Get().SetTraceFlag(this, true); }
    void Trace() override {
        for (qel::GCObject* reference : references) {
            qel::GarbageCollector::Impl::Get().MarkGrey(reference);
        }
    }
    std::vector<qel::GCObject*> references;
};

void BM_GcCycle100k(benchmark::State& state) {
    qel::GarbageCollector& gc = qel::GetGarbageCollector();
    gc.FullCollect();
    uint64_t totalSteps = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<BenchGcNode*> roots;
        for (uint32_t i = 0; i < kBenchGcRoots; ++i) {
            roots.push_back(new BenchGcNode);
            gc.AddRoot(roots.back());
        }
        // Interleaved, so that live and garbage entries alternate in the table.
        for (uint32_t i = kBenchGcRoots; i < kBenchGcObjects; ++i) {
            auto* node = new BenchGcNode;
            if (i % 2 == 0) {
                roots[i % kBenchGcRoots]->references.push_back(node);
            }
        }
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        gc.StartCycle();
        uint64_t steps = 0;
        while (qel::GarbageCollector::GetPhase() != qel::GarbageCollector::Phase_Idle) {
            gc.Step(std::max(qel::GarbageCollector::MinStepBudget, gc.LiveCount() / 16));
            ++steps;
        }
        totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totalSteps += steps;

        state.PauseTiming();
        for (BenchGcNode* root : roots) {
            gc.RemoveRoot(root);
        }
        gc.FullCollect();
        state.ResumeTiming();
    }
    state.counters["steps"] = double(totalSteps) / double(state.iterations());
    state.counters["us_per_step"] = totalSteps != 0 ? totalSeconds * 1e6 / double(totalSteps) : 0.0;
}
BENCHMARK(BM_GcCycle100k)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------------------
// Symbols

constexpr uint32_t kBenchSymbolNames = 20000;

struct BenchSymbolNames {
    std::vector<std::string> names;
    std::unordered_map<std::string, uint16_t> map;
};

// The names, already in the process-wide symbol table and in the map, with the same index in both.
const BenchSymbolNames& BenchSymbols() {
    static const BenchSymbolNames data = [] {
        BenchSymbolNames made;
        const char* const parts[] = {"player", "camera", "trigger", "sensor", "door", "light", "sound", "npc"};
        for (uint32_t i = 0; i < kBenchSymbolNames; ++i) {
            made.names.push_back(std::string(parts[i % 8]) + "_" + std::to_string(i * 7919u % 100003u));
        }
        for (const std::string& name : made.names) {
            made.map.emplace(name, qel::Symbol::FromName(name.c_str()).index);
        }
        return made;
    }();
    return data;
}

uint64_t BenchSymbolPass(const BenchSymbolNames& data) {
    uint64_t sum = 0;
    for (const std::string& name : data.names) {
        sum += qel::Symbol::FromName(nullptr, name.c_str(), true).index;
    }
    return sum;
}

uint64_t BenchMapPass(const BenchSymbolNames& data) {
    uint64_t sum = 0;
    for (const std::string& name : data.names) {
        sum += data.map.find(name)->second;
    }
    return sum;
}

// A row of one pass over all the names per iteration, counted as one item a name.
template <class Pass> void BenchNamePasses(benchmark::State& state, Pass pass) {
    const BenchSymbolNames& data = BenchSymbols();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass(data));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.names.size()));
}

void BM_SymbolFromName(benchmark::State& state) {
    BenchNamePasses(state, BenchSymbolPass);
}
BENCHMARK(BM_SymbolFromName);

void BM_UnorderedMapFind(benchmark::State& state) {
    BenchNamePasses(state, BenchMapPass);
}
BENCHMARK(BM_UnorderedMapFind);

// A row that runs two passes one right after the other in every iteration and times each apart; counters
// `<firstName>` and `<secondName>` (nanoseconds per unit, `unitsPerPass` units in a pass) and `ratio` (the
// first's time over the second's).
template <class First, class Second>
void BenchOneAfterTheOther(benchmark::State& state, double unitsPerPass, const char* firstName, First first,
                           const char* secondName, Second second) {
    double firstSeconds = 0;
    double secondSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(first());
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(second());
        const auto end = std::chrono::steady_clock::now();
        firstSeconds += std::chrono::duration<double>(middle - start).count();
        secondSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double units = double(state.iterations()) * unitsPerPass;
    state.counters[firstName] = firstSeconds * 1e9 / units;
    state.counters[secondName] = secondSeconds * 1e9 / units;
    state.counters["ratio"] = secondSeconds > 0 ? firstSeconds / secondSeconds : 0.0;
}

void BM_SymbolAgainstUnorderedMap(benchmark::State& state) {
    const BenchSymbolNames& data = BenchSymbols();
    BenchOneAfterTheOther(
        state, double(data.names.size()), "symbol_ns", [&data] { return BenchSymbolPass(data); }, "map_ns",
        [&data] { return BenchMapPass(data); });
}
BENCHMARK(BM_SymbolAgainstUnorderedMap);

// ---------------------------------------------------------------------------------------------------------
// Interpreter against Lua 5.4
//
// The same three loops, each run once through the script interpreter (an assembled script class, linked
// through the script manager, one ordinary function called on an object through ScriptObject::Call) and
// once by Lua 5.4 (a `while` loop in a local function), in every iteration of the row, one right after the
// other. Counters: `interp_ns` and `lua_ns` per loop pass, `ratio` (interpreter time over Lua's time).
// - InterpArithInt:    while i < n do s = s + i * 3; i = i + 1 end
// - InterpArithFloat:  while i < n do x = x * 0.5 + 1.25; i = i + 1 end
// - InterpNativeCalls: while i < n do s = inc(s); i = i + 1 end, inc a native of the script's native type
//                      (a thunk) and, for Lua, a C function (lua_CFunction) in a local.

constexpr int32_t kBenchLoopPasses = 200000;

// A script function of the loop `while i < n do <step>; i = i + 1 end` that answers the accumulator: n is the
// parameter at 8, i the local at 12 and the accumulator the local at 16; the step starts with the
// accumulator's address and value on the stack and leaves its new value stored.
std::string BenchLoopFunction(const char* name, const char* type, const char* accumulator, const char* step) {
    return std::string("function ") + name + " returns=" + type + " locals=24 stack=8\n" +
           "  param n int offset=8\n"
           "  local i int offset=12\n"
           "  local " + accumulator + " " + type + " offset=16\n" +
           "loop:\n"
           "  LocalInt 12\n"
           "  LocalInt 8\n"
           "  ILt\n"
           "  JumpIfFalse done\n"
           "  LocalAddr 16\n"
           "  LocalInt 16\n" +
           step +
           "  LocalAddr 12\n"
           "  LocalInt 12\n"
           "  PushInt24 1\n"
           "  IAdd\n"
           "  StoreInt\n"
           "  Jump loop\n"
           "done:\n"
           "  LocalQword 0\n"
           "  LocalInt 16\n"
           "  StoreInt\n"
           "  End\n"
           "end\n";
}

// The class: the native Inc (v + 1) and the three loops.
const std::string kBenchScriptListing = std::string(R"(
type BenchLoops section=1 package=bench native=bench/BenchLoops data=8
function Inc native returns=int
  param v int offset=0
end
)") + BenchLoopFunction("ArithInt", "int", "s",
                        "  LocalInt 12\n"
                        "  PushInt24 3\n"
                        "  IMul\n"
                        "  IAdd\n"
                        "  StoreInt\n") +
    BenchLoopFunction("ArithFloat", "float", "x",
                      "  PushWord 0.5\n"
                      "  FMul\n"
                      "  PushWord 1.25\n"
                      "  FAdd\n"
                      "  StoreInt\n") +
    BenchLoopFunction("NativeCalls", "int", "s",
                      "  PushSelf\n"
                      "  CallNative Inc\n");

const char* const kBenchLuaChunk = R"(
local inc = inc
function arith_int(n)
  local i, s = 0, 0
  while i < n do s = s + i * 3; i = i + 1 end
  return s
end
function arith_float(n)
  local i, x = 0, 0.0
  while i < n do x = x * 0.5 + 1.25; i = i + 1 end
  return x
end
function native_calls(n)
  local i, s = 0, 0
  while i < n do s = inc(s); i = i + 1 end
  return s
end
)";

void* BenchScriptInc(void* object, uint32_t argc, uint64_t* args, void* result) {
    (void)object;
    (void)argc;
    const int32_t value = int32_t(uint32_t(args[0])) + 1;
    memcpy(result, &value, 4);
    return nullptr;
}

int BenchLuaInc(lua_State* lua) {
    lua_pushinteger(lua, lua_tointeger(lua, 1) + 1);
    return 1;
}

class BenchLoopsNative : public qel::NativeScriptType {
public:
    BenchLoopsNative() : NativeScriptType("bench", "BenchLoops") {}
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        for (const qel::ScriptFunctionLookup& entry : type->GetImage()->functionLookup) {
            if (strcmp(qel::Symbol::FromIndex(entry.name).GetName(), "Inc") == 0) {
                SetNative(entry.function, &BenchScriptInc);
            }
        }
        return true;
    }
};

// The listing's class, loaded as a script section would be (image copied in, pointers relocated),
// registered and linked, and one rooted object of it; and a Lua state with the peer functions.
struct BenchInterpreter {
    qel::ScriptType* type = nullptr;
    qel::ScriptObject* object = nullptr;
    lua_State* lua = nullptr;

    BenchInterpreter() {
        std::vector<ashdata::AssembledScript> scripts;
        std::string error;
        if (!ashdata::AssembleScriptListing(kBenchScriptListing, ashdata::ProcessSymbolResolver(), &scripts, &error) ||
            scripts.size() != 1) {
            fprintf(stderr, "bench listing: %s\n", error.c_str());
            abort();
        }
        const std::string& data = scripts[0].payload.Data();
        type = qel::ScriptManager::CreateType(uint32_t(data.size()));
        type->SetId(int32_t(scripts[0].sectionId));
        type->AddRef();
        memcpy(type->GetData(), data.data(), data.size());
        uint8_t* image = type->GetData();
        for (const auto& [offset, target] : scripts[0].localPointers) {
            const uint64_t address = uint64_t(uintptr_t(image + target));
            memcpy(image + offset, &address, 8);
        }
        for (const auto& [offset, id] : scripts[0].typePointers) {
            (void)id; // the listing names only its own class
            const uint64_t address = uint64_t(uintptr_t(type));
            memcpy(image + offset, &address, 8);
        }
        qel::ScriptManager& manager = qel::ScriptManager::Get();
        manager.RegisterNativeType(new BenchLoopsNative);
        if (!manager.RegisterType(type)) {
            abort();
        }
        manager.LinkQueuedTypes();
        object = qel::ScriptObject::Create(type, nullptr);
        qel::GetGarbageCollector().AddRoot(object);

        lua = luaL_newstate();
        luaL_openlibs(lua);
        lua_pushcfunction(lua, &BenchLuaInc);
        lua_setglobal(lua, "inc");
        if (luaL_dostring(lua, kBenchLuaChunk) != LUA_OK) {
            fprintf(stderr, "bench lua: %s\n", lua_tostring(lua, -1));
            abort();
        }
    }
    ~BenchInterpreter() { lua_close(lua); }

    // One pass of the script function with n; its result (int or float bits).
    uint32_t RunScript(const char* function, int32_t n) {
        const qel::ScriptFunction* f = qel::ScriptObject::FindFunction(type, qel::Symbol::FromName(function));
        uint64_t argument = uint32_t(n);
        uint32_t result = 0;
        object->Call(f, 1, &argument, &result);
        return result;
    }
    double RunLua(const char* function, int32_t n) {
        lua_getglobal(lua, function);
        lua_pushinteger(lua, n);
        lua_call(lua, 1, 1);
        const double result = lua_tonumber(lua, -1);
        lua_pop(lua, 1);
        return result;
    }
};

BenchInterpreter& BenchInterp() {
    static BenchInterpreter interpreter;
    return interpreter;
}

void BenchInterpAgainstLua(benchmark::State& state, const char* scriptFunction, const char* luaFunction) {
    BenchInterpreter& bench = BenchInterp();
    BenchOneAfterTheOther(
        state, double(kBenchLoopPasses), "interp_ns",
        [&bench, scriptFunction] { return bench.RunScript(scriptFunction, kBenchLoopPasses); }, "lua_ns",
        [&bench, luaFunction] { return bench.RunLua(luaFunction, kBenchLoopPasses); });
}

void BM_InterpArithInt(benchmark::State& state) {
    BenchInterpAgainstLua(state, "ArithInt", "arith_int");
}
BENCHMARK(BM_InterpArithInt)->Unit(benchmark::kMillisecond);

void BM_InterpArithFloat(benchmark::State& state) {
    BenchInterpAgainstLua(state, "ArithFloat", "arith_float");
}
BENCHMARK(BM_InterpArithFloat)->Unit(benchmark::kMillisecond);

void BM_InterpNativeCalls(benchmark::State& state) {
    BenchInterpAgainstLua(state, "NativeCalls", "native_calls");
}
BENCHMARK(BM_InterpNativeCalls)->Unit(benchmark::kMillisecond);

} // namespace
