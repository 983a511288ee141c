// The markup spatial index against Bullet's dynamic AABB tree (btDbvt, Debian libbullet-dev) on the same
// 15,000 boxes: box queries, nearest-hit ray casts, and a frame in which 10 % of the boxes move and the tree
// takes them in. Each row of the index is followed by its peer's; the program ends with the ratio of each
// index row to its peer (index CPU time / peer CPU time, lower is better; CPU time, as the machine is
// shared).
//
// Both trees are built the same way before the timed loops (the index by its first update's rebuild, btDbvt
// by its top-down optimisation). Moving boxes re-enter each tree only when they leave the box the tree holds
// for them, which then grows by 10 % of the box's size on each side (the index's own rule, applied to btDbvt
// by hand so both trees do the same work).
#include "engine/stream/MarkupSpatialIndex.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using qel::Vector3;

constexpr int32_t BoxCount = 15000;
constexpr int32_t QueriesPerIteration = 256;
constexpr uint32_t QueryCapacity = 4096;

struct Box {
    Vector3 min;
    Vector3 max;
};

// The shared scene: boxes of 1 to 40 units spread over a 4000 x 4000 x 400 world, query boxes of about a
// character's detection size, rays of 50 to 300 units.
struct Scene {
    std::vector<Box> boxes;
    std::vector<Box> queries;
    std::vector<Box> rays; // min = start, max = end

    Scene() {
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> x(-2000.0f, 2000.0f);
        std::uniform_real_distribution<float> z(-200.0f, 200.0f);
        std::uniform_real_distribution<float> size(1.0f, 40.0f);
        std::uniform_real_distribution<float> querySize(20.0f, 120.0f);
        std::uniform_real_distribution<float> rayLength(50.0f, 300.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int32_t i = 0; i < BoxCount; ++i) {
            const Vector3 min{x(random), x(random), z(random), 0.0f};
            boxes.push_back(Box{min, min + Vector3{size(random), size(random), size(random), 0.0f}});
        }
        for (int32_t i = 0; i < QueriesPerIteration; ++i) {
            const Vector3 min{x(random), x(random), z(random), 0.0f};
            const float s = querySize(random);
            queries.push_back(Box{min, min + Vector3{s, s, s * 0.5f, 0.0f}});
            const Vector3 start{x(random), x(random), z(random), 0.0f};
            const float a = angle(random);
            const float length = rayLength(random);
            rays.push_back(Box{start, start + Vector3{std::cos(a) * length, std::sin(a) * length,
                                                      0.1f * length * std::sin(3.0f * a), 0.0f}});
        }
    }
};

const Scene& GetScene() {
    static const Scene scene;
    return scene;
}

btDbvtVolume VolumeOf(const Box& box) {
    return btDbvtVolume::FromMM(btVector3(box.min.x, box.min.y, box.min.z),
                                btVector3(box.max.x, box.max.y, box.max.z));
}

// The moving frame: 10 % of the boxes (a different tenth each frame) move by up to 3 units.
struct Motion {
    std::mt19937 random{77};
    std::uniform_real_distribution<float> step{-3.0f, 3.0f};
    int32_t frame = 0;
    std::vector<Box> current = GetScene().boxes;

    template <class Move> void Frame(Move&& move) {
        for (int32_t i = frame % 10; i < BoxCount; i += 10) {
            const Vector3 d{step(random), step(random), step(random), 0.0f};
            Box& box = current[size_t(i)];
            box.min = box.min + d;
            box.max = box.max + d;
            move(i, box);
        }
        ++frame;
    }
};

struct MarkupSide {
    MarkupSpatialIndex index;
    std::vector<MarkupProxy*> proxies;

    MarkupSide() {
        index.Init(BoxCount);
        index.Reset();
        for (int32_t i = 0; i < BoxCount; ++i) {
            const Box& box = GetScene().boxes[size_t(i)];
            proxies.push_back(index.AddProxy(uint64_t(i), MarkupBox{box.min, box.max}, 0));
        }
        index.Update();
        index.ClearDirty();
    }
};

struct DbvtSide {
    btDbvt tree;
    std::vector<btDbvtNode*> leaves;
    btAlignedObjectArray<const btDbvtNode*> stack;

    DbvtSide() {
        for (int32_t i = 0; i < BoxCount; ++i) {
            leaves.push_back(
                tree.insert(VolumeOf(GetScene().boxes[size_t(i)]), reinterpret_cast<void*>(intptr_t(i))));
        }
        tree.optimizeTopDown();
    }
};

struct DbvtCollect : btDbvt::ICollide {
    const btDbvtNode** out = nullptr;
    uint32_t count = 0;
    void Process(const btDbvtNode* leaf) override {
        if (count < QueryCapacity) {
            out[count++] = leaf;
        }
    }
};

// The nearest entry fraction among the leaves the ray reaches.
struct DbvtNearest : btDbvt::ICollide {
    btVector3 from;
    btVector3 delta;
    btScalar nearest = 1.0f;
    const btDbvtNode* hit = nullptr;
    void Process(const btDbvtNode* leaf) override {
        btScalar tNear = 0.0f;
        btScalar tFar = nearest;
        const btVector3& lo = leaf->volume.Mins();
        const btVector3& hi = leaf->volume.Maxs();
        for (int axis = 0; axis < 3; ++axis) {
            if (std::fabs(delta[axis]) < 1e-30f) {
                if (from[axis] < lo[axis] || from[axis] > hi[axis]) {
                    return;
                }
                continue;
            }
            btScalar t1 = (lo[axis] - from[axis]) / delta[axis];
            btScalar t2 = (hi[axis] - from[axis]) / delta[axis];
            if (t1 > t2) {
                std::swap(t1, t2);
            }
            tNear = t1 > tNear ? t1 : tNear;
            tFar = t2 < tFar ? t2 : tFar;
            if (tNear > tFar) {
                return;
            }
        }
        nearest = tNear;
        hit = leaf;
    }
};

void BM_BoxQuery_MarkupIndex(benchmark::State& state) {
    static MarkupSide side;
    std::vector<MarkupProxy*> out(QueryCapacity);
    int64_t found = 0;
    for (auto _ : state) {
        for (const Box& query : GetScene().queries) {
            found += side.index.QueryBox(out.data(), QueryCapacity, MarkupBox{query.min, query.max});
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * QueriesPerIteration);
    state.counters["found/query"] = double(found) / double(state.iterations() * QueriesPerIteration);
}

void BM_BoxQuery_btDbvt(benchmark::State& state) {
    static DbvtSide side;
    std::vector<const btDbvtNode*> out(QueryCapacity);
    int64_t found = 0;
    for (auto _ : state) {
        for (const Box& query : GetScene().queries) {
            DbvtCollect collect;
            collect.out = out.data();
            side.tree.collideTVNoStackAlloc(side.tree.m_root, VolumeOf(query), side.stack, collect);
            found += collect.count;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * QueriesPerIteration);
    state.counters["found/query"] = double(found) / double(state.iterations() * QueriesPerIteration);
}

void BM_RayQuery_MarkupIndex(benchmark::State& state) {
    static MarkupSide side;
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Box& ray : GetScene().rays) {
            qel::BBoxTreeRayQuery query;
            query.start = ray.min;
            query.end = ray.max;
            hits += side.index.RayCast(query) ? 1 : 0;
            benchmark::DoNotOptimize(query.hitFraction);
        }
    }
    state.SetItemsProcessed(state.iterations() * QueriesPerIteration);
    state.counters["hits/ray"] = double(hits) / double(state.iterations() * QueriesPerIteration);
}

void BM_RayQuery_btDbvt(benchmark::State& state) {
    static DbvtSide side;
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Box& ray : GetScene().rays) {
            const btVector3 from(ray.min.x, ray.min.y, ray.min.z);
            const btVector3 to(ray.max.x, ray.max.y, ray.max.z);
            btVector3 direction = to - from;
            direction.normalize();
            const btVector3 inverse(direction[0] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[0],
                                    direction[1] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[1],
                                    direction[2] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[2]);
            unsigned int signs[3] = {inverse[0] < 0.0f, inverse[1] < 0.0f, inverse[2] < 0.0f};
            DbvtNearest nearest;
            nearest.from = from;
            nearest.delta = to - from;
            const btScalar lambda = direction.dot(to - from);
            side.tree.rayTestInternal(side.tree.m_root, from, to, inverse, signs, lambda, btVector3(0, 0, 0),
                                      btVector3(0, 0, 0), side.stack, nearest);
            hits += nearest.hit != nullptr ? 1 : 0;
            benchmark::DoNotOptimize(nearest.nearest);
        }
    }
    state.SetItemsProcessed(state.iterations() * QueriesPerIteration);
    state.counters["hits/ray"] = double(hits) / double(state.iterations() * QueriesPerIteration);
}

void BM_MovingFrame_MarkupIndex(benchmark::State& state) {
    MarkupSide side;
    Motion motion;
    for (auto _ : state) {
        motion.Frame([&](int32_t i, const Box& box) {
            side.index.MoveProxy(side.proxies[size_t(i)], MarkupBox{box.min, box.max});
        });
        side.index.Update();
        side.index.ClearDirty();
    }
    state.SetItemsProcessed(state.iterations() * (BoxCount / 10));
}

void BM_MovingFrame_btDbvt(benchmark::State& state) {
    DbvtSide side;
    Motion motion;
    for (auto _ : state) {
        motion.Frame([&](int32_t i, const Box& box) {
            btDbvtNode* leaf = side.leaves[size_t(i)];
            btDbvtVolume volume = VolumeOf(box);
            if (!leaf->volume.Contain(volume)) {
                const btVector3 margin = (volume.Maxs() - volume.Mins()) * 0.1f;
                volume = btDbvtVolume::FromMM(volume.Mins() - margin, volume.Maxs() + margin);
                side.tree.update(leaf, volume);
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * (BoxCount / 10));
}

BENCHMARK(BM_BoxQuery_MarkupIndex);
BENCHMARK(BM_BoxQuery_btDbvt);
BENCHMARK(BM_RayQuery_MarkupIndex);
BENCHMARK(BM_RayQuery_btDbvt);
BENCHMARK(BM_MovingFrame_MarkupIndex);
BENCHMARK(BM_MovingFrame_btDbvt);

// Prints the rows as usual and keeps each row's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Single runs, or the medians of repetitions.
        for (const Run& run : runs) {
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) {
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nMarkup index / btDbvt (time ratio; targets: queries <= 1.5, moving frame <= 2.0)\n");
    for (const char* row : {"BoxQuery", "RayQuery", "MovingFrame"}) {
        const std::string ours = std::string("BM_") + row + "_MarkupIndex";
        const std::string peer = std::string("BM_") + row + "_btDbvt";
        if (reporter.times.count(ours) != 0 && reporter.times.count(peer) != 0 &&
            reporter.times[peer] > 0.0) {
            std::printf("  %-12s %.2f\n", row, reporter.times[ours] / reporter.times[peer]);
        }
    }
    return 0;
}
