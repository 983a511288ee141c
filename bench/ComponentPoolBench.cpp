// The component block pool (qel::BlockPool, alias qel::ComponentPool) against general heaps, side by side in
// one run, and the instance table's hot paths.
//
// - Churn<Pool|EngineHeap|GlibcMalloc|Mimalloc, bytes>: a working set of 1024 objects per thread; each
//   iteration frees one object and allocates its replacement (first and last byte written). The pool rows
//   use objects that fill a 64- or a 256-byte slot (the slot also holds the owner handle and slot number);
//   the heaps get the same object size. On four threads the pool is shared, as a component type's pool is.
// - Walk<Pool|Vector>: summing one field of 10,000 live components, once through the pool's live-slot
//   iterator and once through a std::vector of pointers to the same components.
// - InstanceAllocFree, InstanceFromHandle: InstanceArray::Alloc + Free, and Instance::FromHandle over 1024
//   live handles.
//
// The glibc rows reach glibc through the C library's own handle, since mimalloc, linked here for its rows,
// serves every other malloc of the process (see HeapPeers.h).
#include "bench/HeapPeers.h"
#include "bench/MimallocPeer.h"
#include "engine/core/container/BlockPool.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

// Objects that, with the pool's owner handle and slot number, fill a slot of SlotBytes.
template <size_t SlotBytes> struct BenchComponent {
    uint32_t value;
    unsigned char rest[SlotBytes - 16 - sizeof(uint32_t)];
};
static_assert(sizeof(qel::BlockPool<BenchComponent<64>>::Slot) == 64);
static_assert(sizeof(qel::BlockPool<BenchComponent<256>>::Slot) == 256);

template <size_t SlotBytes> qel::BlockPool<BenchComponent<SlotBytes>>& SharedPool() {
    static qel::BlockPool<BenchComponent<SlotBytes>> pool;
    return pool;
}

template <size_t SlotBytes> struct Pool {
    using Object = BenchComponent<SlotBytes>;
    static void* Alloc(size_t) { return SharedPool<SlotBytes>().Allocate(); }
    static void Free(void* block) {
        if (block != nullptr) {
            SharedPool<SlotBytes>().Free(static_cast<Object*>(block));
        }
    }
};

using benchpeers::EngineHeap;
using benchpeers::GlibcMalloc;
using benchpeers::Mimalloc;
using benchpeers::NextRandom;

template <class Heap, size_t SlotBytes> void Churn(benchmark::State& state) {
    constexpr size_t size = sizeof(BenchComponent<SlotBytes>);
    constexpr uint32_t slots = 1024;
    std::vector<void*> held(slots, nullptr);
    uint32_t random = 0x9E3779B9u + static_cast<uint32_t>(state.thread_index()) * 7919u;
    for (auto _ : state) {
        const uint32_t slot = NextRandom(random) % slots;
        Heap::Free(held[slot]);
        auto* block = static_cast<char*>(Heap::Alloc(size));
        block[0] = static_cast<char>(slot);
        block[size - 1] = static_cast<char>(slot);
        held[slot] = block;
        benchmark::DoNotOptimize(block);
    }
    for (void* block : held) {
        Heap::Free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

#define CHURN_ROWS(Heap, bytes) BENCHMARK_TEMPLATE(Churn, Heap, bytes)->Threads(1)->Threads(4)->UseRealTime();
CHURN_ROWS(Pool<64>, 64)
CHURN_ROWS(EngineHeap, 64)
CHURN_ROWS(GlibcMalloc, 64)
CHURN_ROWS(Mimalloc, 64)
CHURN_ROWS(Pool<256>, 256)
CHURN_ROWS(EngineHeap, 256)
CHURN_ROWS(GlibcMalloc, 256)
CHURN_ROWS(Mimalloc, 256)

// 10,000 live components of 64-byte slots, allocated in an order that leaves gaps (every fifth object of
// 12,500 is freed again), with the vector holding pointers to the same live components in walk order.
struct WalkSet {
    using Object = BenchComponent<64>;
    qel::BlockPool<Object> pool;
    std::vector<Object*> vector;

    WalkSet() {
        std::vector<Object*> all;
        for (uint32_t i = 0; i < 12500; ++i) {
            Object* object = pool.Allocate();
            object->value = i;
            all.push_back(object);
        }
        for (uint32_t i = 0; i < all.size(); ++i) {
            if (i % 5 == 4) {
                pool.Free(all[i]);
            } else {
                qel::BlockPool<Object>::SetLive(all[i]);
            }
        }
        for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
            vector.push_back(it.Get());
        }
    }
};

WalkSet& Walks() {
    static WalkSet set;
    return set;
}

void WalkPool(benchmark::State& state) {
    WalkSet& set = Walks();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (auto it = set.pool.Begin(); !it.IsEnd(); it.Next()) {
            sum += it.Get()->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(set.vector.size()));
}

void WalkVector(benchmark::State& state) {
    WalkSet& set = Walks();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (auto* object : set.vector) {
            sum += object->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(set.vector.size()));
}

BENCHMARK(WalkPool);
BENCHMARK(WalkVector);

void InstanceAllocFree(benchmark::State& state) {
    InstanceArray& table = InstanceArray::Get();
    table.Setup("InstanceArray");
    // Some instances in front, so the search walks past used words.
    std::vector<Instance*> resident;
    for (int i = 0; i < 1000; ++i) {
        resident.push_back(table.Alloc());
    }
    for (auto _ : state) {
        Instance* instance = table.Alloc();
        benchmark::DoNotOptimize(instance);
        table.Free(instance);
    }
    table.Clear();
    state.SetItemsProcessed(state.iterations());
}

void InstanceFromHandle(benchmark::State& state) {
    InstanceArray& table = InstanceArray::Get();
    table.Setup("InstanceArray");
    std::vector<uint64_t> handles;
    for (int i = 0; i < 1024; ++i) {
        handles.push_back(table.Alloc()->GetHandle());
    }
    uint32_t next = 0;
    for (auto _ : state) {
        Instance* instance = Instance::FromHandle(handles[next++ & 1023]);
        benchmark::DoNotOptimize(instance);
    }
    table.Clear();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(InstanceAllocFree);
BENCHMARK(InstanceFromHandle);

} // namespace
