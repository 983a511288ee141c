#include "engine/stream/Markup.h"

#include "engine/core/math/Euler.h"
#include "engine/core/math/MathConstants.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/stream/tests/MarkupTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using markuptest::MarkupFixture;
using markuptest::Polyline;
using markuptest::ScopedMarkupHooks;
using markuptest::V;
using qel::Vector3;

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class MarkupTest : public MarkupFixture {
protected:
    static Instance* MakeOwner(const qel::Matrix& bone0, uint32_t bones = 1) {
        auto [instance, transform] = AllocOwner(bones);
        transform->Bones()[0] = bone0;
        return instance;
    }

    // Three segments: along x, along y, then up.
    Polyline path{{V(0, 0, 0), V(10, 0, 0), V(10, 10, 0), V(10, 10, 10)}};
};

TEST_F(MarkupTest, SegmentQueriesOverAPolyline) {
    Markup* markup = path.Make(manager, false, false);

    const struct {
        float x;
        bool ok;
        Vector3 point;
    } pointsAt[] = {
        {0.0f, true, V(0, 0, 0)},
        {0.25f, true, V(2.5f, 0, 0)},
        {1.5f, true, V(10, 5, 0)},
        {3.0f, true, V(10, 10, 10)},
        {3.5f, false, V(10, 10, 10)},
        {-0.5f, false, V(0, 0, 0)},
        {std::numeric_limits<float>::quiet_NaN(), false, V(10, 10, 10)},
    };
    for (const auto& c : pointsAt) {
        SCOPED_TRACE(c.x);
        Vector3 out;
        EXPECT_EQ(markup->GetPointAt(c.x, out), c.ok);
        ExpectNear(out, c.point);
    }

    const struct {
        int32_t n;
        Vector3 first;
        Vector3 second;
    } ends[] = {
        {0, V(0, 0, 0), V(10, 0, 0)},
        {2, V(10, 10, 0), V(10, 10, 10)},
        {7, V(10, 10, 0), V(10, 10, 10)},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.n);
        Vector3 a;
        Vector3 b;
        ASSERT_TRUE(markup->GetSegmentEnds(c.n, a, b));
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
    }

    const struct {
        Vector3 position;
        float x;
        Vector3 point;
    } closest[] = {
        {V(5, 3, 0), 0.5f, V(5, 0, 0)},
        {V(14, 2, 0), 1.2f, V(10, 2, 0)},
        {V(10, 10, 50), 2.999f, V(10, 10, 10)}, // never the segment count itself
        {V(-5, 0, 0), 0.0f, V(0, 0, 0)},
    };
    for (const auto& c : closest) {
        float x = -1.0f;
        const Vector3 point = markup->GetClosestPoint(c.position, x);
        EXPECT_NEAR(x, c.x, 1e-5f);
        ExpectNear(point, c.point);
    }

    ExpectNear(markup->GetSegmentDirection(0, 0.0f), V(1, 0, 0));
    ExpectNear(markup->GetSegmentDirection(9, 0.0f), V(0, 0, 1));
    ExpectNear(markup->GetSegmentDirection(0, qel::HalfPi), V(0, 1, 0));
    EXPECT_EQ(markup->GetSegmentNormal(0), V(0, -10, 0));
    EXPECT_EQ(markup->GetSegmentNormal(1), V(10, 0, 0));
    EXPECT_EQ(markup->GetSegmentNormal(3), V(0, 0, 10)) << "the last point uses the segment before it";
    EXPECT_TRUE(messages.empty());
}

TEST_F(MarkupTest, OutOfRangePointsLogAndAnswerTheNearestEnd) {
    Markup* markup = path.Make(manager, false, false);
    markup->m_streamUnit = nullptr;
    path.data.id = 12;
    ExpectNear(markup->GetSegmentPos(4), V(10, 10, 10));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: GetSegmentPos Requesting markup segment (4) after last segment "
                                     "(2) id:12 flag:40000000 type:1 "
                                     "instance:unknown markup2:unknown unit:unknown\n");
    ExpectNear(markup->GetSegmentPos(-3), V(0, 0, 0));
    EXPECT_EQ(messages.size(), 2u);

    // A segment count that claims more points than the block holds never reads past the block.
    markup->m_segmentCount = 6;
    ExpectNear(markup->GetSegmentPos(5), V(10, 10, 10));
    Vector3 a;
    Vector3 b;
    ASSERT_TRUE(markup->GetSegmentEnds(5, a, b));
    EXPECT_EQ(b, V(10, 10, 10));
    EXPECT_EQ(messages.size(), 5u);

    markup->m_segmentCount = 0;
    EXPECT_FALSE(markup->GetSegmentEnds(0, a, b));
}

TEST_F(MarkupTest, DynamicMarkupFollowsItsOwner) {
    // Bone 0: a quarter turn about z, then placed at (100, 0, 0).
    qel::Matrix turn;
    qel::EulerXYZToMatrix(turn, V(0, 0, qel::HalfPi));
    turn[3] = Vector3{100, 0, 0, 1};
    Instance* owner = MakeOwner(turn);
    Markup* markup = path.Make(manager, true, false);
    markup->m_owner = owner;
    struct Case {
        const char* name;
        int16_t bone;
    };
    for (const Case& c : {Case{"bone 0", 0}, Case{"bone 255 means 0", 255}, Case{"past the pose: 0", 9}}) {
        SCOPED_TRACE(c.name);
        path.data.bone = c.bone;
        ExpectNear(markup->GetSegmentPos(1), V(100, 10, 0));
        ExpectNear(markup->GetSegmentDirection(0, 0.0f), V(0, 1, 0));
        ExpectNear(markup->GetSegmentNormal(0), V(10, 0, 0));
    }

    // Upright markup follows only the position and heading: a tilt about x is ignored.
    qel::Matrix tilted;
    qel::EulerXYZToMatrix(tilted, V(qel::HalfPi, 0, 0));
    tilted[3] = Vector3{0, 0, 50, 1};
    owner->m_transform->Bones()[0] = tilted;
    ExpectNear(markup->GetSegmentPos(2), V(10, 0, 60));
    // Tipped over toward -y: the slope along -y is the full tilt, none across it; the centre follows the bone.
    EXPECT_NEAR(markup->GetSlopeAlong(V(0, -1, 0)), qel::HalfPi, 1e-4f);
    EXPECT_NEAR(markup->GetSlopeAlong(V(1, 0, 0)), 0.0f, 1e-6f);
    path.data.centre = V(0, 10, 0);
    ExpectNear(markup->GetCentre(), V(0, 0, 60));
    path.data.centre = V(0, 0, 0);
    path.data.options = MarkupData::Option_Upright;
    ExpectNear(markup->GetSegmentPos(2), V(10, 10, 50));
    path.data.options = 0;

    // Without a pose the placement's matrix, without either the identity.
    MarkupPlacement placement;
    placement.transform[3] = Vector3{0, 0, 7, 1};
    markup->m_owner = nullptr;
    markup->m_placement = &placement;
    ExpectNear(markup->GetSegmentPos(1), V(10, 0, 7));
    markup->m_placement = nullptr;
    ExpectNear(markup->GetSegmentPos(1), V(10, 0, 0));
}

TEST_F(MarkupTest, SurfaceNormalsAndRopeEnds) {
    // Seen from above the points wind clockwise: the plane's normal points down, and a landing turns it up.
    Polyline surface({V(0, 0, 0), V(0, 10, 0), V(10, 0, 0)}, MarkupType_JumpLanding);
    Markup* landing = surface.Make(manager, false, false);
    EXPECT_EQ(landing->GetSegmentNormal(1), V(0, 0, 1));
    landing->m_flags = Markup::Flag_Ladder;
    EXPECT_EQ(landing->GetSegmentNormal(1), V(0, 0, -1));
    // The closest point of the parallelogram spanned at point 1.
    Polyline corner({V(0, 10, 0), V(0, 0, 0), V(10, 0, 0)}, MarkupType_Ladder);
    Markup* plane = corner.Make(manager, false, false);
    ExpectNear(plane->GetClosestSurfacePoint(V(3, 4, 9)), V(3, 4, 0));
    ExpectNear(plane->GetClosestSurfacePoint(V(30, -5, -9)), V(10, 0, 0));

    static Vector3 ropeA;
    static Vector3 ropeB;
    MarkupGameHooks withRope;
    withRope.getRopeEnds = [](const Instance*, Vector3& a, Vector3& b) {
        a = ropeA;
        b = ropeB;
        return true;
    };
    ScopedMarkupHooks ropeHooks(withRope);
    Markup* rope = path.Make(manager, false, false);
    rope->m_flags = Markup::Flag_Rope;
    rope->m_owner = MakeOwner(qel::Matrix::Identity());
    const struct {
        Vector3 a;
        Vector3 b;
        Vector3 first;
    } cases[] = {
        {V(0, 0, 0), V(0, 0, 5), V(0, 0, 5)},
        {V(0, 0, 5), V(0, 0, 0), V(0, 0, 5)},
        {V(1, 0, 3), V(2, 0, 3), V(1, 0, 3)}, // equal heights: the rope's own first end
    };
    for (const auto& c : cases) {
        ropeA = c.a;
        ropeB = c.b;
        for (int32_t n : {0, 5}) {
            Vector3 first;
            Vector3 second;
            ASSERT_TRUE(rope->GetSegmentEnds(n, first, second));
            EXPECT_EQ(first, c.first);
        }
    }
}

TEST_F(MarkupTest, SegmentCacheReuseRules) {
    Markup* markup = path.Make(manager, false, false);
    MarkupSegmentCache cache;
    EXPECT_EQ(cache.Update(markup, 0.5f, 3), 3);
    EXPECT_EQ(cache.segment, 0);
    EXPECT_FLOAT_EQ(cache.length, 10.0f);
    EXPECT_EQ(cache.direction, V(1, 0, 0));
    EXPECT_EQ(cache.side, V(0, -1, 0));

    // A lower level after level 3 answers 3 without computing (the moved point is not seen).
    path.block[2] = V(20, 0, 0);
    EXPECT_EQ(cache.Update(markup, 0.7f, 1), 3);
    EXPECT_FLOAT_EQ(cache.length, 10.0f);
    // A static markup keeps the cache over frames until its change time moves.
    markuptest::g_clockMs += 33;
    EXPECT_EQ(cache.Update(markup, 0.7f, 2), 3);
    EXPECT_FLOAT_EQ(cache.length, 10.0f);
    markup->m_changeTime = markuptest::g_clockMs;
    EXPECT_EQ(cache.Update(markup, 0.7f, 2), 2);
    EXPECT_FLOAT_EQ(cache.length, 20.0f);
    path.block[2] = V(10, 0, 0);

    // x at the segment count selects the last segment; a vertical segment's side is (0, -1, 0).
    cache.Update(markup, 3.0f, 3);
    EXPECT_EQ(cache.segment, 2);
    EXPECT_EQ(cache.direction, V(0, 0, 1));
    EXPECT_EQ(cache.side, V(0, -1, 0));

    // A zero-length segment: length 0, no direction, side (0, -1, 0).
    Polyline point({V(3, 3, 3), V(3, 3, 3)});
    MarkupSegmentCache zero;
    EXPECT_EQ(zero.Update(point.Make(manager, false, false), 0.0f, 3), 3);
    EXPECT_EQ(zero.length, 0.0f);
    EXPECT_EQ(zero.direction, V(0, 0, 0));
    EXPECT_EQ(zero.side, V(0, -1, 0));

    // A dynamic markup's cache lasts one frame; a volatile one is never reused.
    Markup* moving = path.Make(manager, true, false);
    MarkupSegmentCache perFrame;
    EXPECT_EQ(perFrame.Update(moving, 0.5f, 2), 2);
    EXPECT_EQ(perFrame.Update(moving, 0.5f, 2), 2);
    EXPECT_EQ(perFrame.Update(moving, 0.5f, 1), 2);
    markuptest::g_clockMs += 33;
    EXPECT_EQ(perFrame.Update(moving, 0.5f, 1), 1) << "recomputed from nothing the next frame";
    markup->m_state |= Markup::State_Volatile;
    MarkupSegmentCache never;
    never.Update(markup, 0.5f, 3);
    EXPECT_EQ(never.Update(markup, 0.5f, 1), 1);
}

} // namespace
