// The instance frame: 10,000 active instances (2,500 roots with three attached children each) through one
// frame's transform-update list, root rebuild and per-frame pass, with the root rebuild run three ways on
// the same roots: on the engine's job workers (the instance job chain), on one thread, and split the same
// way with TBB's parallel_for. Then the life of 10,000 instances from birth to destruction.
#include "bench/JobWorkersMain.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/core/job/ParallelFor.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <vector>

namespace {

constexpr uint32_t InstanceBenchRoots = 2500;
constexpr uint32_t InstanceBenchChildren = 3;
constexpr uint32_t InstanceBenchBones = 24;
constexpr uint32_t InstanceBenchLifeCount = 10000;

// A live, initialised instance with transform (24 bones), hierarchy and object components.
Instance* InstanceBenchMake(const qel::Vector3& position) {
    Instance* instance = InstanceArray::Get().Alloc();
    qel::TransformComponent* transform = qel::TransformComponent::Create(instance->GetHandle());
    transform->SetLayout(InstanceBenchBones, false);
    qel::HierarchyComponent::Create(instance->GetHandle());
    qel::ObjectComponent::GetPool().Create(instance->GetHandle());
    instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
    instance->SetStateFlags(Instance::ISF_INITIALISED);
    instance->m_position = position;
    instance->m_prevPosition = position;
    instance->BuildInitialBoneMatrices();
    return instance;
}

void InstanceBenchRemoveAll() {
    InstanceArray& table = InstanceArray::Get();
    for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
        it->Kill();
    }
    Instance::ProcessRemovalQueues(false, true);
}

// The scene of the frame benchmarks, made once.
struct InstanceBenchScene {
    std::vector<Instance*> roots;

    InstanceBenchScene() {
        InstanceArray::Get().Setup("InstanceBench");
        for (uint32_t r = 0; r < InstanceBenchRoots; ++r) {
            Instance* root = InstanceBenchMake(qel::Vector3{float(r), 0.0f, 0.0f, 0.0f});
            for (uint32_t c = 0; c < InstanceBenchChildren; ++c) {
                Instance* child = InstanceBenchMake(qel::Vector3{float(r), float(c + 1), 0.0f, 0.0f});
                child->m_hierarchy->AttachKeepingOffset(root, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0, false);
            }
            roots.push_back(root);
        }
        Instance::FrameInputs inputs;
        inputs.gameFlags = Instance::GameFlags_InstancePass;
        Instance::SetFrameInputs(inputs);
        Settle();
    }
    // Every root moves a little, as game logic would move it.
    void MoveRoots(float z) {
        for (Instance* root : roots) {
            root->SetPosition(qel::Vector3{root->m_position.x, root->m_position.y, z, 0.0f});
        }
    }
    // Untimed, before a rebuild row's timed part: the roots move, the transform-update list queues them, and
    // the root list is readied by rootListStep (deferred for the job rebuild, restarted for a rebuild by hand).
    void MoveRootsUntimed(benchmark::State& state, float z, void (*rootListStep)()) {
        state.PauseTiming();
        MoveRoots(z);
        Instance::ProcessTransformUpdateList();
        rootListStep();
        state.ResumeTiming();
    }
    static void Settle() {
        Instance::ProcessTransformUpdateList();
        Instance::DeferRootQueueing();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
    }
};

InstanceBenchScene& Scene() {
    static InstanceBenchScene s_scene;
    return s_scene;
}

void BM_FrameWithJobRebuild(benchmark::State& state) {
    InstanceBenchScene& scene = Scene();
    float z = 0.0f;
    for (auto _ : state) {
        scene.MoveRoots(z += 1.0f);
        Instance::ProcessTransformUpdateList();
        Instance::DeferRootQueueing();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
        Instance::UpdateAll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InstanceBenchRoots * (InstanceBenchChildren + 1));
}

void BM_RebuildJobs(benchmark::State& state) {
    InstanceBenchScene& scene = Scene();
    float z = 0.0f;
    for (auto _ : state) {
        scene.MoveRootsUntimed(state, z += 1.0f, &Instance::DeferRootQueueing);
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InstanceBenchRoots);
}

void BM_RebuildOneThread(benchmark::State& state) {
    InstanceBenchScene& scene = Scene();
    float z = 0.0f;
    for (auto _ : state) {
        scene.MoveRootsUntimed(state, z += 1.0f, &Instance::ResetRootListForPass);
        for (Instance* root : scene.roots) {
            root->UpdateTransforms(true);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InstanceBenchRoots);
}

// TBB over the same chunks: in an arena of as many threads as the engine's rebuild has (the waiting caller
// and the assisting jobs), and, for reference, on every processor.
void InstanceBenchTbb(benchmark::State& state, int threads) {
    InstanceBenchScene& scene = Scene();
    const qel::ParallelForSplit split = qel::ComputeParallelForOnChainSplit(InstanceBenchRoots, 1);
    tbb::task_arena arena(threads);
    float z = 0.0f;
    for (auto _ : state) {
        scene.MoveRootsUntimed(state, z += 1.0f, &Instance::ResetRootListForPass);
        arena.execute([&scene, &split] {
            tbb::parallel_for(
                tbb::blocked_range<uint32_t>(0, InstanceBenchRoots, split.chunkSize),
                [&scene](const tbb::blocked_range<uint32_t>& range) {
                    for (uint32_t i = range.begin(); i != range.end(); ++i) {
                        scene.roots[i]->UpdateTransforms(true);
                    }
                },
                tbb::simple_partitioner());
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InstanceBenchRoots);
    state.counters["threads"] = threads;
}

void BM_RebuildTbb(benchmark::State& state) {
    const qel::ParallelForSplit split = qel::ComputeParallelForOnChainSplit(InstanceBenchRoots, 1);
    InstanceBenchTbb(state, int(split.assistingJobs) + 1);
}

void BM_RebuildTbbAllProcessors(benchmark::State& state) {
    InstanceBenchTbb(state, int(qel::GetLogicalProcessorCount()));
}

// Births of 10,000 instances (object births of zone 0, each with its own unique ID) with their core
// components, then their removal and destruction through the removal queues without a budget.
void BM_BirthToDestroy(benchmark::State& state) {
    InstanceBenchRemoveAll(); // the frame scene is not needed here
    uint64_t uniqueID = 0;
    double birthSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < InstanceBenchLifeCount; ++i) {
            ObjectInstanceBirthParams params(0u, 1); // stream unit 1
            params.position = qel::Vector3{float(i), 0.0f, 0.0f, 0.0f};
            params.birthFlags |= InstanceBirthParams::BF_POSITION;
            params.SetUniqueID(++uniqueID);
            if (params.Birth() == nullptr) {
                state.SkipWithError("a birth was refused");
                return;
            }
        }
        birthSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        InstanceBenchRemoveAll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InstanceBenchLifeCount);
    // The births alone, without the removal and destruction.
    state.counters["births_per_second"] = double(state.iterations()) * InstanceBenchLifeCount / birthSeconds;
}

BENCHMARK(BM_FrameWithJobRebuild)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RebuildJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RebuildOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RebuildTbb)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RebuildTbbAllProcessors)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BirthToDestroy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return benchsetup::RunOnJobWorkers(argc, argv);
}
