// The engine's default heap against glibc malloc and mimalloc, side by side in one run: a churn of small
// blocks (16 to 512 bytes) over a working set of 1024 slots, and a churn of 64 KiB blocks over 16 slots,
// each on one and on four threads. One iteration frees a slot's block and allocates its replacement.
// The glibc rows call glibc's own entry points (see HeapPeers.h).
#include "bench/HeapPeers.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

using benchpeers::EngineHeap;
using benchpeers::GlibcMalloc;
using benchpeers::Mimalloc;
using benchpeers::NextRandom;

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

template <class Heap> void SmallBlocks(benchmark::State& state) {
    Churn<Heap, 1024, 16, 512>(state);
}

template <class Heap> void Blocks64KiB(benchmark::State& state) {
    Churn<Heap, 16, 65536, 65536>(state);
}

BENCHMARK_TEMPLATE(SmallBlocks, EngineHeap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(SmallBlocks, GlibcMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(SmallBlocks, Mimalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(Blocks64KiB, EngineHeap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(Blocks64KiB, GlibcMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(Blocks64KiB, Mimalloc)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
