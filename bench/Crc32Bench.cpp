// qel::Crc32 over 64 KiB, with zlib's crc32 over the same bytes as a speed peer only: zlib computes the
// reflected CRC-32 and gives other values than the engine's CRC-32/BZIP2.
#include "engine/core/hash/Crc32.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

const std::vector<uint8_t>& Crc32BenchData() {
    static const std::vector<uint8_t> data = [] {
        std::mt19937 random(64);
        std::vector<uint8_t> bytes(64 * 1024);
        for (auto& byte : bytes) {
            byte = uint8_t(random());
        }
        return bytes;
    }();
    return data;
}

void BM_QelCrc32_64KiB(benchmark::State& state) {
    const auto& data = Crc32BenchData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qel::Crc32(data.data(), uint32_t(data.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_ZlibCrc32_64KiB(benchmark::State& state) {
    const auto& data = Crc32BenchData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0L, data.data(), uInt(data.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

} // namespace

BENCHMARK(BM_QelCrc32_64KiB);
BENCHMARK(BM_ZlibCrc32_64KiB);
