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
#include "engine/script/GarbageCollector.h"
#include "engine/script/Symbol.h"
#include "engine/script/SymbolManager.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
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

void BM_SymbolFromName(benchmark::State& state) {
    const BenchSymbolNames& data = BenchSymbols();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BenchSymbolPass(data));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.names.size()));
}
BENCHMARK(BM_SymbolFromName);

void BM_UnorderedMapFind(benchmark::State& state) {
    const BenchSymbolNames& data = BenchSymbols();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BenchMapPass(data));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.names.size()));
}
BENCHMARK(BM_UnorderedMapFind);

void BM_SymbolAgainstUnorderedMap(benchmark::State& state) {
    const BenchSymbolNames& data = BenchSymbols();
    double symbolSeconds = 0;
    double mapSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BenchSymbolPass(data));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BenchMapPass(data));
        const auto end = std::chrono::steady_clock::now();
        symbolSeconds += std::chrono::duration<double>(middle - start).count();
        mapSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double lookups = double(state.iterations()) * double(data.names.size());
    state.counters["symbol_ns"] = symbolSeconds * 1e9 / lookups;
    state.counters["map_ns"] = mapSeconds * 1e9 / lookups;
    state.counters["ratio"] = mapSeconds > 0 ? symbolSeconds / mapSeconds : 0.0;
}
BENCHMARK(BM_SymbolAgainstUnorderedMap);

} // namespace
