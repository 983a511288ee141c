// The per-frame update of 10,000 dirty instance drawables, three ways in one run: the queued walk on one
// thread, the parallel form on the world job chain (UpdateInstanceDrawables, waited for), and the same
// per-drawable step under TBB's parallel_for (in an arena as large as the engine's chain gets, the waiting
// caller and its assisting jobs, and on every processor). Every row marks the drawables dirty untimed
// before its timed part, so that each frame pushes all 10,000 of them into their scene entities. The
// parallel rows also report handover_us: the part of a frame that runs on the calling thread alone (taking
// the list out, walking it into the slots and queueing the matrix changes again) before the jobs start.
#include "bench/JobWorkersMain.h"
#include "engine/core/job/ParallelFor.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceDrawable.h"
#include "engine/instance/TransformComponent.h"
#include "engine/scene/SceneEntity.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/WorldScene.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <vector>

namespace {

constexpr uint32_t DrawableBenchCount = 10000;
constexpr uint32_t DrawableBenchInstances = 1000; // ten drawables an instance, each with a local matrix

// The drawables, their owners and their entities; the owners' unit is not loaded in the benchmark, so each
// drawable goes through the whole step (transform, visibility) and is sent hidden.
struct DrawableBenchWorld {
    std::vector<std::unique_ptr<qel::TransformComponent>> transforms;
    std::vector<std::unique_ptr<qel::DrawableComponent>> components;
    std::vector<std::unique_ptr<qel::InstanceDrawable>> drawables;
    std::vector<qel::SceneEntity> entities{DrawableBenchCount};
    std::vector<std::unique_ptr<uint8_t[]>> meshRefs;

    DrawableBenchWorld() {
        qel::InitWorldScene();
        InstanceArray::Get().Setup("InstanceArray");
        for (uint32_t i = 0; i < DrawableBenchInstances; ++i) {
            Instance* instance = InstanceArray::Get().Alloc();
            transforms.push_back(std::make_unique<qel::TransformComponent>());
            transforms.back()->m_root[3] = qel::Vector3{float(i), 0.0f, 0.0f, 1.0f};
            instance->m_transform = transforms.back().get();
            components.push_back(std::make_unique<qel::DrawableComponent>(instance));
            instance->SetComponent(components.back().get(),
                                   qel::ComponentSlotOf<qel::DrawableComponent>::Get());
        }
        for (uint32_t i = 0; i < DrawableBenchCount; ++i) {
            // A mesh reference record whose local matrix is the identity and which has no design data.
            meshRefs.push_back(std::make_unique<uint8_t[]>(112));
            const qel::Matrix local;
            memcpy(meshRefs.back().get(), &local, sizeof(local));
            memset(meshRefs.back().get() + 64, 0, 112 - 64);
            drawables.push_back(std::make_unique<qel::InstanceDrawable>());
            Instance* owner = InstanceArray::Get().First();
            for (uint32_t step = 0; step < i % DrawableBenchInstances; ++step) {
                owner = InstanceArray::Get().Next(owner);
            }
            drawables.back()->InitFromMeshRef(owner, 2, meshRefs.back().get(), nullptr);
            drawables.back()->SetSceneEntity(&entities[i]);
        }
        qel::UpdateQueuedDrawables();
        qel::UpdateQueuedDrawables();
    }
    // Every drawable's matrices changed this frame (queued once more the next frame too).
    void MarkAll() {
        for (const auto& drawable : drawables) {
            drawable->SetFlag(qel::InstanceDrawable::IDF_MATRIX_CHANGED, true);
        }
    }
    // Untimed: the drawables marked, and the list left exactly as the walk finds it each frame.
    void MarkUntimed(benchmark::State& state) {
        state.PauseTiming();
        qel::WaitForWorldJobs();
        qel::UpdateQueuedDrawables(); // the echo of the previous frame's change
        MarkAll();
        state.ResumeTiming();
    }
};

DrawableBenchWorld& World() {
    static DrawableBenchWorld s_world;
    return s_world;
}

void BM_QueuedWalkOneThread(benchmark::State& state) {
    DrawableBenchWorld& world = World();
    for (auto _ : state) {
        world.MarkUntimed(state);
        qel::UpdateQueuedDrawables();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawableBenchCount);
}

using BenchClock = std::chrono::steady_clock;

void ReportHandover(benchmark::State& state, BenchClock::duration handover) {
    state.counters["handover_us"] =
        std::chrono::duration<double, std::micro>(handover).count() / double(state.iterations());
}

void BM_ParallelOnWorldJobChain(benchmark::State& state) {
    DrawableBenchWorld& world = World();
    BenchClock::duration handover{};
    for (auto _ : state) {
        world.MarkUntimed(state);
        const BenchClock::time_point start = BenchClock::now();
        qel::UpdateInstanceDrawables();
        handover += BenchClock::now() - start;
        qel::WaitForWorldJobs();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawableBenchCount);
    ReportHandover(state, handover);
}

// The same hand-over as the parallel form (the list taken out under the drawable lock, walked into the
// slots, the matrix changes queued again), then the same per-drawable step under TBB's parallel_for.
void DrawableBenchTbb(benchmark::State& state, int threads) {
    DrawableBenchWorld& world = World();
    const qel::ParallelForSplit split = qel::ComputeParallelForOnChainSplit(DrawableBenchCount, 1);
    tbb::task_arena arena(threads);
    struct Slot {
        qel::InstanceDrawable* drawable;
        bool leaves;
    };
    std::vector<Slot> slots;
    slots.reserve(DrawableBenchCount);
    BenchClock::duration handover{};
    for (auto _ : state) {
        world.MarkUntimed(state);
        const BenchClock::time_point start = BenchClock::now();
        const qel::ShownUnits shown = qel::GetShownUnits();
        slots.clear();
        uint32_t count = 0;
        qel::InstanceDrawable* drawable = qel::InstanceDrawable::TakePendingList(&count);
        qel::InstanceDrawable* keptFirst = nullptr;
        qel::InstanceDrawable* keptLast = nullptr;
        uint32_t kept = 0;
        while (drawable != nullptr) {
            qel::InstanceDrawable* next = drawable->GetPendingNext();
            const bool leaves = !drawable->HasFlag(qel::InstanceDrawable::IDF_MATRIX_CHANGED);
            if (!leaves) {
                drawable->KeepPendingAfter(keptLast);
                keptFirst = keptFirst != nullptr ? keptFirst : drawable;
                keptLast = drawable;
                ++kept;
            }
            slots.push_back(Slot{drawable, leaves});
            drawable = next;
        }
        qel::InstanceDrawable::RequeuePendingFront(keptFirst, keptLast, kept);
        handover += BenchClock::now() - start;
        arena.execute([&slots, &split, &shown] {
            tbb::parallel_for(
                tbb::blocked_range<uint32_t>(0, uint32_t(slots.size()), split.chunkSize),
                [&slots, &shown](const tbb::blocked_range<uint32_t>& range) {
                    for (uint32_t i = range.begin(); i != range.end(); ++i) {
                        if (slots[i].leaves) {
                            slots[i].drawable->UnlinkPending();
                        }
                        qel::UpdateQueuedDrawable(slots[i].drawable, false, &shown);
                    }
                },
                tbb::simple_partitioner());
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawableBenchCount);
    state.counters["threads"] = threads;
    ReportHandover(state, handover);
}

void BM_TbbParallelFor(benchmark::State& state) {
    const qel::ParallelForSplit split = qel::ComputeParallelForOnChainSplit(DrawableBenchCount, 1);
    DrawableBenchTbb(state, int(split.assistingJobs) + 1);
}

void BM_TbbParallelForAllProcessors(benchmark::State& state) {
    DrawableBenchTbb(state, int(qel::GetLogicalProcessorCount()));
}

BENCHMARK(BM_QueuedWalkOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParallelOnWorldJobChain)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TbbParallelFor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TbbParallelForAllProcessors)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return benchsetup::RunOnJobWorkers(argc, argv);
}
