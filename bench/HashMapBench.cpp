// qel::HashMap64 against std::unordered_map: inserting and finding one million 64-bit keys, side by
// side in one run.
#include "engine/core/container/HashMap.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t HashMapBenchKeyCount = 1000000;

const std::vector<uint64_t>& HashMapBenchKeys() {
    static const std::vector<uint64_t> keys = [] {
        std::mt19937_64 random(20261217);
        std::vector<uint64_t> values(HashMapBenchKeyCount);
        for (auto& value : values) {
            value = random();
        }
        return values;
    }();
    return keys;
}

void BM_QelHashMap64Insert(benchmark::State& state) {
    const auto& keys = HashMapBenchKeys();
    for (auto _ : state) {
        qel::HashMap64<uint64_t> map;
        for (uint64_t key : keys) {
            map.Insert(key, key);
        }
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void BM_StdUnorderedMapInsert(benchmark::State& state) {
    const auto& keys = HashMapBenchKeys();
    for (auto _ : state) {
        std::unordered_map<uint64_t, uint64_t> map;
        for (uint64_t key : keys) {
            map.emplace(key, key);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void BM_QelHashMap64Find(benchmark::State& state) {
    const auto& keys = HashMapBenchKeys();
    qel::HashMap64<uint64_t> map;
    for (uint64_t key : keys) {
        map.Insert(key, key);
    }
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t key : keys) {
            sum += map.Find(key)->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void BM_StdUnorderedMapFind(benchmark::State& state) {
    const auto& keys = HashMapBenchKeys();
    std::unordered_map<uint64_t, uint64_t> map;
    for (uint64_t key : keys) {
        map.emplace(key, key);
    }
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t key : keys) {
            sum += map.find(key)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

} // namespace

BENCHMARK(BM_QelHashMap64Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QelHashMap64Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapFind)->Unit(benchmark::kMillisecond);
