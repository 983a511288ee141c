#include "engine/stream/MarkupProbe.h"

#include "engine/stream/tests/MarkupTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using markuptest::Polyline;
using markuptest::ScopedMarkupHooks;
using markuptest::TestMarkupManager;
using markuptest::V;
using qel::Vector3;

constexpr uint32_t LedgeGrab = 0x40000000;

class MarkupProbeTest : public ::testing::Test {
protected:
    void SetUp() override { manager.extents = V(5, 5, 5); }

    Markup* Add(std::initializer_list<Vector3> points, uint32_t extraFlags = 0) {
        lines.push_back(std::make_unique<Polyline>(points));
        Markup* markup = lines.back()->Make(manager, false, false);
        markup->m_flags |= extraFlags;
        manager.RegisterMarkup(markup);
        return markup;
    }

    uint32_t Run(Markup* attached, float t, float distance, uint32_t mask = LedgeGrab) {
        Vector3 position;
        attached->GetPointAt(t, position);
        MarkupAttachment::Init(attachment, nullptr, attached, t, position, Vector3{});
        probe = MarkupProbe{};
        probe.attachment = &attachment;
        probe.distance = distance;
        probe.flagMask = mask;
        return MarkupProbe::Run(probe);
    }

    ScopedMarkupHooks hooks;
    TestMarkupManager manager;
    std::vector<std::unique_ptr<Polyline>> lines;
    MarkupAttachment attachment;
    MarkupProbe probe;
};

TEST_F(MarkupProbeTest, FindsACandidateThenTheCornerInOrder) {
    Markup* ledge = Add({V(0, 0, 0), V(100, 0, 0), V(100, 100, 0)});
    Markup* crossing = Add({V(60, -10, 0), V(60, 50, 0)});
    manager.UpdateIndex();
    ASSERT_EQ(Run(ledge, 0.5f, 300.0f), 2u);
    EXPECT_EQ(probe.direction, V(1, 0, 0));
    // The crossing ledge, met 10 units ahead where the walk passes its near end.
    EXPECT_EQ(probe.results[0].markup, crossing);
    EXPECT_EQ(probe.results[0].kind, 5);
    EXPECT_FLOAT_EQ(probe.results[0].distance, 10.0f);
    EXPECT_EQ(probe.results[0].position, V(60, 0, 0));
    EXPECT_EQ(probe.results[0].side, V(1, 0, 0));
    // The corner, where the ledge turns left.
    EXPECT_EQ(probe.results[1].markup, ledge);
    EXPECT_EQ(probe.results[1].kind, 3);
    EXPECT_FLOAT_EQ(probe.results[1].distance, 50.0f);
    EXPECT_FLOAT_EQ(probe.results[1].segment, 1.0f);
    EXPECT_EQ(probe.results[1].position, V(100, 0, 0));
    EXPECT_EQ(probe.results[1].side, V(-1, 0, 0));
    EXPECT_EQ(probe.results[1].flags, ledge->m_flags);
}

TEST_F(MarkupProbeTest, WalksOffEndsAndAroundClosedMarkup) {
    Markup* straight = Add({V(0, 0, 0), V(100, 0, 0)});
    Markup* square = Add({V(0, 500, 0), V(100, 500, 0), V(100, 600, 0), V(0, 600, 0), V(0, 500, 0)});
    manager.UpdateIndex();
    const struct {
        const char* name;
        Markup* markup;
        float t;
        float distance;
        uint32_t mask;
        uint32_t closed;
        uint32_t count;
        float endDistance;
        Vector3 end;
    } cases[] = {
        {"forward off the open end", straight, 0.5f, 200.0f, LedgeGrab, 0, 1, 50.0f, V(100, 0, 0)},
        {"backward off the open end", straight, 0.5f, -80.0f, LedgeGrab, 0, 1, -50.0f, V(0, 0, 0)},
        {"ends inside the segment", straight, 0.5f, 30.0f, LedgeGrab, 0, 0, 0.0f, V(0, 0, 0)},
        {"distance 0", straight, 0.5f, 0.0f, LedgeGrab, 0, 0, 0.0f, V(0, 0, 0)},
        {"no flag mask", straight, 0.5f, 200.0f, 0, 0, 0, 0.0f, V(0, 0, 0)},
        // A mask without cornering bits walks straight through the corners.
        {"open loop", square, 0.5f, 1000.0f, 0x00800000, 0, 1, 350.0f, V(0, 500, 0)},
        {"closed loop wraps around", square, 0.5f, 1000.0f, 0x00800000, Markup::Flag_Closed, 0, 0.0f,
         V(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.markup->m_flags = (c.markup->m_flags & ~Markup::Flag_Closed) | c.closed;
        ASSERT_EQ(Run(c.markup, c.t, c.distance, c.mask), c.count);
        if (c.count != 0) {
            EXPECT_EQ(probe.results[0].kind, 1);
            EXPECT_FLOAT_EQ(probe.results[0].distance, c.endDistance);
            EXPECT_EQ(probe.results[0].position, c.end);
            EXPECT_EQ(probe.results[0].markup, c.markup);
        }
    }
    probe = MarkupProbe{};
    EXPECT_EQ(MarkupProbe::Run(probe), 0u) << "no attachment";

    // A closed markup without length would be walked around for ever: the walk gives up.
    Markup* point = Add({V(0, 900, 0), V(0, 900, 0), V(0, 900, 0)}, Markup::Flag_Closed);
    manager.UpdateIndex();
    EXPECT_EQ(Run(point, 0.5f, 10.0f, 0x00800000), 0u);
}

TEST_F(MarkupProbeTest, CandidateRules) {
    Markup* straight = Add({V(0, 0, 0), V(200, 0, 0)});
    manager.extents = V(40, 5, 5); // boxes reach far below, so the height window decides
    Markup* low = Add({V(60, -10, 15), V(60, 50, 15)});
    Markup* high = Add({V(80, -10, 30), V(80, 50, 30)});
    Markup* disabled = Add({V(100, -10, 0), V(100, 50, 0)});
    disabled->Disable();
    Markup* otherType = Add({V(120, -10, 0), V(120, 50, 0)});
    otherType->m_flags = markuptest::TypeFlag(MarkupType_Zipline);
    otherType->m_data->type = MarkupType_Zipline;
    manager.UpdateIndex();
    ASSERT_EQ(Run(straight, 0.25f, 100.0f), 1u);
    EXPECT_EQ(probe.results[0].markup, low)
        << "within 20 in height; the high one and the attached ledge are not";
    (void)high;

    // The type set accepts a markup whose flags the mask lacks.
    probe = MarkupProbe{};
    probe.attachment = &attachment;
    probe.distance = 100.0f;
    probe.flagMask = LedgeGrab;
    probe.typeSet[0] = 1u << MarkupType_Zipline;
    ASSERT_EQ(MarkupProbe::Run(probe), 2u);
    EXPECT_EQ(probe.results[1].markup, otherType);
}

TEST_F(MarkupProbeTest, AlongsideCandidateAtTheEndComesFirstAndAnEleventhResultIsDropped) {
    Markup* ledge = Add({V(0, 0, 0), V(100, 0, 0)});
    Markup* alongside = Add({V(105, 5, 0), V(200, 5, 0)});
    manager.UpdateIndex();
    ASSERT_EQ(Run(ledge, 0.5f, 200.0f), 2u);
    // Both 50 ahead: within 3 units the higher kind comes first.
    EXPECT_EQ(probe.results[0].markup, alongside);
    EXPECT_EQ(probe.results[0].kind, 6);
    EXPECT_EQ(probe.results[1].kind, 1);

    Markup* longLedge = Add({V(0, 1000, 0), V(200, 1000, 0)});
    for (int i = 0; i < 12; ++i) {
        const float x = 52.0f + 8.0f * float(i);
        Add({V(x, 990, 0), V(x, 1050, 0)});
    }
    manager.UpdateIndex();
    ASSERT_EQ(Run(longLedge, 0.25f, 100.0f), MarkupProbe::MaxResults);
    for (uint32_t i = 1; i < MarkupProbe::MaxResults; ++i) {
        EXPECT_LT(probe.results[i - 1].distance, probe.results[i].distance);
    }
}

} // namespace
