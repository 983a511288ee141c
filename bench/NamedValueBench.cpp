// qel::NamedValueMap::Find against std::unordered_map keyed by the same symbols, over 64 and 1,024 values
// (a component's few dozen values, and a large global table), side by side in one run.
//
// BM_NamedValueFindAgainstStd runs both look-up loops in every iteration, one right after the other, and
// reports map_ns and std_ns (nanoseconds a find) and ratio (the named-value map's time over the standard
// map's): on a machine whose speed drifts this is the row to read.
#include "engine/object/NamedValue.h"
#include "engine/script/Symbol.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct NamedValueBenchSet {
    std::vector<qel::Symbol> symbols; // the keys in a shuffled look-up order
    qel::NamedValueMap map;
    std::unordered_map<uint16_t, qel::NamedValue> standard;
};

// Symbols made at run time for `count` names, the same names in both maps.
NamedValueBenchSet& NamedValueBenchValues(size_t count) {
    static std::unordered_map<size_t, NamedValueBenchSet*> sets;
    NamedValueBenchSet*& set = sets[count];
    if (set == nullptr) {
        set = new NamedValueBenchSet;
        for (size_t i = 0; i < count; ++i) {
            const qel::Symbol symbol = qel::Symbol::FromName(("bench_value_" + std::to_string(count) + "_" +
                                                             std::to_string(i)).c_str());
            set->map.FindOrAdd(symbol)->SetInt(int32_t(i));
            set->standard[symbol.index].SetInt(int32_t(i));
            set->symbols.push_back(symbol);
        }
        std::shuffle(set->symbols.begin(), set->symbols.end(), std::mt19937(20261217));
    }
    return *set;
}

// Enough finds a pass that one pass of the small set is not lost in the timer's resolution.
constexpr size_t NamedValueBenchFindsPerPass = 16384;

int64_t NamedValueBenchMapPass(const NamedValueBenchSet& set) {
    int64_t sum = 0;
    for (size_t i = 0; i < NamedValueBenchFindsPerPass; ++i) {
        sum += set.map.Find(set.symbols[i % set.symbols.size()])->value.i;
    }
    return sum;
}

int64_t NamedValueBenchStdPass(const NamedValueBenchSet& set) {
    int64_t sum = 0;
    for (size_t i = 0; i < NamedValueBenchFindsPerPass; ++i) {
        sum += set.standard.find(set.symbols[i % set.symbols.size()].index)->second.value.i;
    }
    return sum;
}

void BM_NamedValueMapFind(benchmark::State& state) {
    const NamedValueBenchSet& set = NamedValueBenchValues(size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(NamedValueBenchMapPass(set));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(NamedValueBenchFindsPerPass));
}

void BM_StdUnorderedMapFind(benchmark::State& state) {
    const NamedValueBenchSet& set = NamedValueBenchValues(size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(NamedValueBenchStdPass(set));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(NamedValueBenchFindsPerPass));
}

void BM_NamedValueFindAgainstStd(benchmark::State& state) {
    const NamedValueBenchSet& set = NamedValueBenchValues(size_t(state.range(0)));
    using Clock = std::chrono::steady_clock;
    double mapNs = 0.0;
    double stdNs = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(NamedValueBenchMapPass(set));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(NamedValueBenchStdPass(set));
        const auto end = Clock::now();
        mapNs += std::chrono::duration<double, std::nano>(middle - start).count();
        stdNs += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    const double finds = double(state.iterations()) * double(NamedValueBenchFindsPerPass);
    state.counters["map_ns"] = mapNs / finds;
    state.counters["std_ns"] = stdNs / finds;
    state.counters["ratio"] = stdNs > 0.0 ? mapNs / stdNs : 0.0;
}

} // namespace

BENCHMARK(BM_NamedValueMapFind)->Arg(64)->Arg(1024);
BENCHMARK(BM_StdUnorderedMapFind)->Arg(64)->Arg(1024);
BENCHMARK(BM_NamedValueFindAgainstStd)->Arg(64)->Arg(1024);
