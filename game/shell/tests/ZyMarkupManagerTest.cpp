#include "game/shell/ZyMarkupManager.h"

#include "engine/core/math/MathConstants.h"
#include "engine/core/net/NetBitStream.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using qel::Vector3;

TEST(ZyMarkupManagerTest, TypeTables) {
    ZyMarkupManager manager;
    const struct {
        uint8_t type;
        uint32_t flag;
        uint32_t extra;
    } cases[] = {
        {0, 0, 0x80000000u},   {1, 0x40000000, 1},  {7, 0x01000000, 1},
        {10, 0x00100000, 0},   {12, 0x00040000, 1}, {18, 0, 0},
        {22, 0x1000, 1},       {27, 0x40, 1},       {28, 0, 0x80000000u},
        {200, 0, 0x80000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.GetTypeFlag(c.type), c.flag) << int(c.type);
        EXPECT_EQ(manager.GetTypeExtraFlags(c.type), c.extra) << int(c.type);
    }
}

TEST(ZyMarkupManagerTest, SegmentAcceptanceByType) {
    ZyMarkupManager manager;
    // One segment from the origin rising by the given angle (degrees) along x, or two segments.
    struct Case {
        const char* name;
        uint32_t flags;
        float degrees;
        int32_t segments;
        bool accepted;
    };
    const Case cases[] = {
        {"ledge at 14.9 degrees", 0x40000000, 14.9f, 1, true},
        {"ledge at 15.1 degrees", 0x40000000, 15.1f, 1, false},
        {"crouch cover at 29 degrees", 0x00040000, 29.0f, 1, true},
        {"crouch cover at 31 degrees", 0x00040000, 31.0f, 1, false},
        {"rail slide almost vertical", 0x00800000, 89.0f, 1, true},
        {"rail slide vertical", 0x00800000, 90.0f, 1, false},
        {"pillar near vertical", 0x00000010, 85.0f, 1, true},
        {"pillar level", 0x00000010, 0.0f, 1, false},
        {"standing cover of one segment", 0x00002000, 0.0f, 1, false},
        {"standing cover of two segments", 0x00002000, 0.0f, 2, true},
        {"perch of one segment at any slope", 0x00020000, 60.0f, 1, true},
        {"perch of two segments, steep", 0x00020000, 60.0f, 2, false},
        {"zip line", 0x01000000, 70.0f, 1, true},
        {"vertical pole is never a target", 0x04000000, 90.0f, 1, false},
        {"disabled ledge", 0x40000000 | Markup::Flag_Disabled, 0.0f, 1, false},
    };
    for (const Case& c : cases) {
        const float a = c.degrees * qel::Pi / 180.0f;
        // The first end lies above the second: the slope is measured from the second end to the first.
        const float run = c.degrees == 90.0f ? 0.0f : 10.0f * std::cos(a);
        std::vector<Vector3> block = {Vector3{}, Vector3{run, 0.0f, 10.0f * std::sin(a), 0.0f}, Vector3{},
                                      Vector3{-10.0f, 0.0f, 0.0f, 0.0f}};
        MarkupData::SetPointCount(block.data(), c.segments + 1);
        MarkupData data;
        data.pointBlock = block.data();
        Markup markup;
        markup.m_data = &data;
        markup.m_flags = c.flags;
        markup.m_segmentCount = c.segments;
        EXPECT_EQ(manager.AcceptsSegment(&markup, 0), c.accepted) << c.name;
    }
}

TEST(ZyMarkupManagerTest, ReplicatesAsTheMarkupManager) {
    ZyMarkupManager manager;
    qel::NetBitStream stream;
    manager.WriteClassID(stream);
    ASSERT_EQ(stream.GetData().size(), 1u);
    EXPECT_EQ(stream.GetData()[0], 6);
    EXPECT_STREQ(manager.GetTypeName(), "MarkupManager");
    EXPECT_EQ(manager.GetNetId(), 0x40FFFFF4u);
    EXPECT_EQ(manager.GetNetRole(), qel::NetObject::Role_None);
}

} // namespace
