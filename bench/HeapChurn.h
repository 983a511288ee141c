// The churn the heap benchmarks run against every heap: a working set of slots; each iteration frees one
// slot's block and allocates its replacement (both ends of the new block are written). Rows are registered
// by name, so that each process of HeapBench registers only the heaps it measures.
#pragma once

#include "bench/HeapPeers.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace benchpeers {

template <class Heap, uint32_t Slots, size_t MinSize, size_t MaxSize> void Churn(benchmark::State& state) {
    void* slots[Slots] = {};
    uint32_t random = 0x9E3779B9u + static_cast<uint32_t>(state.thread_index()) * 7919u;
    for (auto _ : state) {
        const uint32_t value = NextRandom(random);
        const uint32_t slot = value % Slots;
        const size_t size = MinSize + (value >> 12) % (MaxSize - MinSize + 1);
        Heap::Free(slots[slot]);
        auto* block = static_cast<char*>(Heap::Alloc(size));
        block[0] = static_cast<char>(value);
        block[size - 1] = static_cast<char>(value);
        slots[slot] = block;
        benchmark::DoNotOptimize(block);
    }
    for (void* block : slots) {
        Heap::Free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

// SmallBlocks<name>: 1024 slots of 16 to 512 bytes; Blocks64KiB<name>: 16 slots of 65536 bytes; each on
// one and on four threads.
template <class Heap> void RegisterHeapRows(const std::string& name) {
    benchmark::RegisterBenchmark(("SmallBlocks<" + name + ">").c_str(), Churn<Heap, 1024, 16, 512>)
        ->Threads(1)
        ->Threads(4)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Blocks64KiB<" + name + ">").c_str(), Churn<Heap, 16, 65536, 65536>)
        ->Threads(1)
        ->Threads(4)
        ->UseRealTime();
}

} // namespace benchpeers
