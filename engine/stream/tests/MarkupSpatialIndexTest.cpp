#include "engine/stream/MarkupSpatialIndex.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace {

using qel::Vector3;

struct Box {
    Vector3 min;
    Vector3 max;
};

bool Overlaps(const Box& a, const Box& b) {
    return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y &&
           a.min.z < b.max.z && a.max.z > b.min.z;
}

// Entry fraction of the segment start + t d, t in [0, 1], into the box; negative when it misses.
float EntryFraction(const Vector3& start, const Vector3& d, const Box& box) {
    const float s[3] = {start.x, start.y, start.z};
    const float v[3] = {d.x, d.y, d.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    float tNear = 0.0f;
    float tFar = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (v[axis] == 0.0f) {
            if (s[axis] < lo[axis] || s[axis] > hi[axis]) {
                return -1.0f;
            }
            continue;
        }
        float t1 = (lo[axis] - s[axis]) / v[axis];
        float t2 = (hi[axis] - s[axis]) / v[axis];
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar) {
            return -1.0f;
        }
    }
    return tNear;
}

// A filter that accepts every leaf without lowering the fraction and records the proxies it saw.
struct Seen {
    std::set<const MarkupProxy*> proxies;
};
bool AcceptAll(float&, Vector3&, qel::BBoxTreeRayQuery&, const Vector3&, void* proxy, void* seen) {
    static_cast<Seen*>(seen)->proxies.insert(static_cast<const MarkupProxy*>(proxy));
    return true;
}

class MarkupSpatialIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(index.Init(4000));
        index.Reset();
    }

    Box RandomBox() {
        std::uniform_real_distribution<float> place(-500.0f, 500.0f);
        std::uniform_real_distribution<float> size(1.0f, 40.0f);
        const Vector3 min{place(random), place(random), place(random), 0.0f};
        return Box{min, min + Vector3{size(random), size(random), size(random), 0.0f}};
    }

    void Add(uint32_t key) {
        const Box box = RandomBox();
        MarkupProxy* proxy = index.AddProxy(key, MarkupBox{box.min, box.max}, 0);
        ASSERT_NE(proxy, nullptr);
        live.push_back({proxy, box});
    }

    // The box the index answers with: the proxy's leaf box (grown by an insertion, or the old box of a moved
    // proxy until the update).
    static Box LeafBox(const MarkupProxy* proxy) { return Box{proxy->leaf->min, proxy->leaf->max}; }

    // Every random box and ray answers as the brute-force scan over the index's boxes does; with nothing
    // pending, every proxy whose own box overlaps is among the answers.
    void CompareWithScan(bool expectTreeFractions) {
        const bool settled = index.GetPendingCount() == 0;
        for (int q = 0; q < 200; ++q) {
            const Box query = RandomBox();
            std::vector<MarkupProxy*> out(live.size() + 1);
            const uint32_t count =
                index.QueryBox(out.data(), uint32_t(out.size()), MarkupBox{query.min, query.max});
            std::set<const MarkupProxy*> found(out.begin(), out.begin() + count);
            std::set<const MarkupProxy*> expected;
            for (const auto& entry : live) {
                if (Overlaps(LeafBox(entry.proxy), query)) {
                    expected.insert(entry.proxy);
                }
                if (settled && Overlaps(entry.box, query)) {
                    EXPECT_EQ(found.count(entry.proxy), 1u) << "box query " << q;
                }
            }
            EXPECT_EQ(found.size(), count) << "a proxy was reported twice";
            ASSERT_EQ(found, expected) << "box query " << q;
        }
        for (int r = 0; r < 200; ++r) {
            const Box ends = RandomBox();
            const Vector3 start = ends.min * 1.5f;
            const Vector3 end = Vector3{-ends.max.x, ends.max.y * 1.5f, -ends.min.z, 0.0f};
            const Vector3 d = end - start;
            float nearest = 2.0f;
            std::set<const MarkupProxy*> crossed;
            for (const auto& entry : live) {
                const float f = EntryFraction(start, d, LeafBox(entry.proxy));
                if (f >= 0.0f) {
                    crossed.insert(entry.proxy);
                    nearest = std::min(nearest, f);
                }
            }
            // Every crossed proxy is offered to a filter exactly when the scan says it is crossed.
            Seen seen;
            qel::BBoxTreeRayQuery all;
            all.start = start;
            all.end = end;
            all.filter = &AcceptAll;
            all.filterValue = &seen;
            EXPECT_EQ(index.RayCast(all), !crossed.empty());
            ASSERT_EQ(seen.proxies, crossed) << "ray " << r;
            if (expectTreeFractions) {
                qel::BBoxTreeRayQuery nearestQuery;
                nearestQuery.start = start;
                nearestQuery.end = end;
                ASSERT_EQ(index.RayCast(nearestQuery), !crossed.empty());
                if (!crossed.empty()) {
                    EXPECT_NEAR(nearestQuery.hitFraction, nearest, 1e-4f) << "ray " << r;
                    const Vector3 expectedHit = start + d * nearestQuery.hitFraction;
                    EXPECT_NEAR(nearestQuery.hitPosition.x, expectedHit.x, 1e-3f);
                }
                // A box of half size 3 swept along the same segment meets every box grown by 3.
                const Vector3 half{3.0f, 3.0f, 3.0f, 0.0f};
                float sweptNearest = 2.0f;
                for (const auto& entry : live) {
                    const Box leaf = LeafBox(entry.proxy);
                    const float f = EntryFraction(start, d, Box{leaf.min - half, leaf.max + half});
                    sweptNearest = f >= 0.0f ? std::min(sweptNearest, f) : sweptNearest;
                }
                qel::BBoxTreeRayQuery swept;
                swept.start = start;
                swept.end = end;
                swept.extents = &half;
                swept.boxMin = -half;
                swept.boxMax = half;
                ASSERT_EQ(index.RayCast(swept), sweptNearest <= 1.0f) << "swept " << r;
                if (sweptNearest <= 1.0f) {
                    EXPECT_NEAR(swept.hitFraction, sweptNearest, 1e-4f) << "swept " << r;
                }
            }
        }
    }

    struct Entry {
        MarkupProxy* proxy;
        Box box;
    };
    MarkupSpatialIndex index;
    std::mt19937 random{1234};
    std::vector<Entry> live;
};

TEST_F(MarkupSpatialIndexTest, QueriesMatchABruteForceScanBeforeAndAfterUpdates) {
    for (uint32_t i = 0; i < 1500; ++i) {
        Add(i);
    }
    // Before any update every proxy is pending and found through the linear scan.
    EXPECT_EQ(index.GetRoot(), nullptr);
    CompareWithScan(false);
    // The first update builds the tree by a rebuild.
    index.Update();
    EXPECT_NE(index.GetRoot(), nullptr);
    EXPECT_EQ(index.GetInTreeCount(), 1500);
    EXPECT_EQ(index.GetPendingCount(), 0u);
    CompareWithScan(true);

    // A frame with 10 % of the proxies moved: pending until the update inserts them with fat boxes.
    for (size_t i = 0; i < live.size(); i += 10) {
        live[i].box = RandomBox();
        index.MoveProxy(live[i].proxy, MarkupBox{live[i].box.min, live[i].box.max});
    }
    EXPECT_EQ(index.GetPendingCount(), 150u);
    index.Update();
    EXPECT_EQ(index.GetPendingCount(), 0u);
    index.ClearDirty();
    CompareWithScan(true);

    // New proxies beside a built tree, then some freed (pending and in the tree alike).
    for (uint32_t i = 0; i < 300; ++i) {
        Add(5000 + i);
    }
    index.Update();
    for (size_t i = 0; i < 400; ++i) {
        const size_t victim = (i * 7) % live.size();
        index.ReleaseChain(live[victim].proxy);
        live.erase(live.begin() + long(victim));
    }
    EXPECT_EQ(index.GetInTreeCount(), int32_t(live.size()));
    CompareWithScan(true);
}

TEST_F(MarkupSpatialIndexTest, PendingHitWithoutFilterReportsFractionOneUnlessTheTreeIsNearer) {
    const MarkupBox far{{80.0f, -1.0f, -1.0f, 0.0f}, {90.0f, 1.0f, 1.0f, 0.0f}};
    const MarkupBox nearBox{{10.0f, -1.0f, -1.0f, 0.0f}, {20.0f, 1.0f, 1.0f, 0.0f}};
    MarkupProxy* pending = index.AddProxy(1, far, 0);
    qel::BBoxTreeRayQuery query;
    query.start = Vector3{0.0f, 0.0f, 0.0f, 0.0f};
    query.end = Vector3{100.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(index.RayCast(query));
    EXPECT_EQ(query.hitUser, pending);
    EXPECT_FLOAT_EQ(query.hitFraction, 1.0f);
    EXPECT_FLOAT_EQ(query.hitPosition.x, 100.0f);

    // With the far box in the tree and a near one pending, the tree's 0.8 beats the pending 1.
    index.Update();
    MarkupProxy* nearProxy = index.AddProxy(2, nearBox, 0);
    ASSERT_TRUE(index.RayCast(query));
    EXPECT_EQ(query.hitUser, pending);
    EXPECT_FLOAT_EQ(query.hitFraction, 0.8f);
    // After the update the near box is in the tree (grown by 10 % of its size on each side) and nearest.
    index.Update();
    ASSERT_TRUE(index.RayCast(query));
    EXPECT_EQ(query.hitUser, nearProxy);
    EXPECT_NEAR(query.hitFraction, 0.09f, 1e-6f);
}

TEST_F(MarkupSpatialIndexTest, CapacityIsRespected) {
    MarkupSpatialIndex small;
    ASSERT_TRUE(small.Init(8));
    small.Reset();
    const MarkupBox box{{0, 0, 0, 0}, {1, 1, 1, 0}};
    std::vector<MarkupProxy*> proxies;
    for (int i = 0; i < 8; ++i) {
        proxies.push_back(small.AddProxy(uint64_t(i), box, 0));
        ASSERT_NE(proxies.back(), nullptr);
    }
    EXPECT_EQ(small.AddProxy(8, box, 0), nullptr);
    small.Update();
    EXPECT_EQ(small.AddProxy(8, box, 0), nullptr);
    small.ReleaseChain(proxies[3]);
    EXPECT_NE(small.AddProxy(9, box, 0), nullptr);
    EXPECT_EQ(small.AddProxy(10, box, 0), nullptr);
    MarkupProxy* out[16];
    EXPECT_EQ(small.QueryBox(out, 16, MarkupBox{{-1, -1, -1, 0}, {2, 2, 2, 0}}), 8u);
    EXPECT_EQ(small.QueryBox(out, 3, MarkupBox{{-1, -1, -1, 0}, {2, 2, 2, 0}}), 3u);
    EXPECT_FALSE(small.Init(70000));
}

TEST_F(MarkupSpatialIndexTest, MovesInsideTheFatBoxAreNotReinserted) {
    for (uint32_t i = 0; i < 50; ++i) {
        Add(i);
    }
    index.Update(); // rebuild: leaf boxes are the exact boxes
    MarkupProxy* proxy = live[7].proxy;
    const Box original = live[7].box;
    // Leaving the exact box reinserts the leaf with a box 10 % larger on each side.
    Box moved{original.min + Vector3{0.5f, 0, 0, 0}, original.max + Vector3{0.5f, 0, 0, 0}};
    index.MoveProxy(proxy, MarkupBox{moved.min, moved.max});
    index.Update();
    const qel::BBoxTreeNode* node = proxy->leaf->node;
    const Vector3 size = moved.max - moved.min;
    EXPECT_NEAR(proxy->leaf->min.x, moved.min.x - 0.1f * size.x, 1e-4f);
    EXPECT_NEAR(proxy->leaf->max.z, moved.max.z + 0.1f * size.z, 1e-4f);
    // A small move within the fat box keeps the leaf where it is.
    Box nudged{moved.min + Vector3{0.01f, 0, 0, 0}, moved.max + Vector3{0.01f, 0, 0, 0}};
    index.MoveProxy(proxy, MarkupBox{nudged.min, nudged.max});
    index.Update();
    EXPECT_EQ(proxy->leaf->node, node);
    EXPECT_NEAR(proxy->leaf->min.x, moved.min.x - 0.1f * size.x, 1e-4f);
}

TEST_F(MarkupSpatialIndexTest, FreedPendingProxiesLeaveThePendingList) {
    for (uint32_t i = 0; i < 3; ++i) {
        Add(i);
    }
    index.ReleaseChain(live[1].proxy);
    live.erase(live.begin() + 1);
    EXPECT_EQ(index.GetPendingCount(), 2u);
    EXPECT_EQ(index.GetNewCount(), 2);
    CompareWithScan(false);
    index.Update();
    CompareWithScan(true);
}

TEST_F(MarkupSpatialIndexTest, ANewProxyMovedBeforeTheUpdateIsFoundAtItsNewBox) {
    MarkupProxy* proxy = index.AddProxy(1, MarkupBox{{0, 0, 0, 0}, {1, 1, 1, 0}}, 0);
    index.MoveProxy(proxy, MarkupBox{{50, 0, 0, 0}, {51, 1, 1, 0}});
    EXPECT_EQ(index.GetPendingCount(), 1u);
    MarkupProxy* out[4];
    EXPECT_EQ(index.QueryBox(out, 4, MarkupBox{{-1, -1, -1, 0}, {2, 2, 2, 0}}), 0u);
    EXPECT_EQ(index.QueryBox(out, 4, MarkupBox{{49, -1, -1, 0}, {52, 2, 2, 0}}), 1u);
    qel::BBoxTreeRayQuery query;
    query.start = Vector3{0.5f, 0.5f, -5.0f, 0.0f};
    query.end = Vector3{0.5f, 0.5f, 5.0f, 0.0f};
    EXPECT_FALSE(index.RayCast(query));
    index.Update();
    EXPECT_EQ(index.QueryBox(out, 4, MarkupBox{{49, -1, -1, 0}, {52, 2, 2, 0}}), 1u);
}

TEST_F(MarkupSpatialIndexTest, RebuildCases) {
    // Leaves that all share one centre fall back to middle splits.
    const MarkupBox same{{0, 0, 0, 0}, {2, 2, 2, 0}};
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_NE(index.AddProxy(i, same, 0), nullptr);
    }
    index.Update();
    MarkupProxy* out[128];
    EXPECT_EQ(index.QueryBox(out, 128, MarkupBox{{1, 1, 1, 0}, {3, 3, 3, 0}}), 100u);

    // More than 2000 pending proxies rebuild the tree instead of inserting them one by one.
    for (uint32_t i = 0; i < 2100; ++i) {
        Add(1000 + i);
    }
    index.Update();
    EXPECT_EQ(index.GetInTreeCount(), 2200);
    for (uint32_t i = 0; i < 2100; ++i) {
        const MarkupProxy* proxy = live[i].proxy;
        // A rebuild stores the exact boxes (an insertion would have grown them).
        EXPECT_EQ(proxy->leaf->min, live[i].box.min);
    }
}

TEST_F(MarkupSpatialIndexTest, ShiftMovesLeavesProxiesAndNodes) {
    for (uint32_t i = 0; i < 200; ++i) {
        Add(i);
    }
    index.Update();
    for (uint32_t i = 0; i < 20; ++i) {
        Add(1000 + i); // pending beside the tree
    }
    const Vector3 offset{1000.0f, -250.0f, 30.0f, 0.0f};
    index.Shift(offset);
    for (auto& entry : live) {
        entry.box.min = entry.box.min + offset;
        entry.box.max = entry.box.max + offset;
        EXPECT_EQ(entry.proxy->min, entry.box.min);
    }
    random.seed(99);
    // Queries around the moved world: shift the random queries along too by comparing against moved boxes.
    for (int q = 0; q < 100; ++q) {
        Box query = RandomBox();
        query.min = query.min + offset;
        query.max = query.max + offset;
        MarkupProxy* out[4000];
        const uint32_t count = index.QueryBox(out, 4000, MarkupBox{query.min, query.max});
        size_t expected = 0;
        for (const auto& entry : live) {
            expected += Overlaps(entry.box, query) ? 1 : 0;
        }
        EXPECT_EQ(count, expected);
    }
}

} // namespace
