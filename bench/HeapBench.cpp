// The engine's default heap against glibc malloc and mimalloc, side by side in one run: a churn of small
// blocks (16 to 512 bytes) over a working set of 1024 slots, and a churn of 64 KiB blocks over 16 slots,
// each on one and on four threads. One iteration frees a slot's block and allocates its replacement.
//
// mimalloc's library replaces malloc process-wide when it is loaded, so the glibc rows call glibc's own
// entry points (__libc_malloc, __libc_free) to measure glibc and nothing else.
#include "engine/core/memory/HeapAllocator.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <mimalloc.h>

extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace {

struct EngineHeap {
    static void* Alloc(size_t size) {
        return qel::GetDefaultHeapAllocator()->Alloc(size, qel::AllocCategory_General);
    }
    static void Free(void* block) { qel::GetDefaultHeapAllocator()->Free(block); }
};

struct GlibcMalloc {
    static void* Alloc(size_t size) { return __libc_malloc(size); }
    static void Free(void* block) { __libc_free(block); }
};

struct Mimalloc {
    static void* Alloc(size_t size) { return mi_malloc(size); }
    static void Free(void* block) { mi_free(block); }
};

uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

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
