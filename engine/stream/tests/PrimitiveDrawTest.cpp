#include "engine/stream/PrimitiveDraw.h"

#include "engine/render/CommonRenderDevice.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct DrawCall {
    int what; // 0 primitive, 1 vertex list, 2 indexed
    uint32_t count;
    uint32_t flags;
    float value;
    float firstVertexValue;
};

class RecordingPrimitiveDevice : public qel::CommonRenderDevice {
public:
    void DrawPrimitive(const qel::Matrix&, const void*, const void* vertices, uint32_t count, uint32_t flags,
                       float value) override {
        calls.push_back(
            {0, count, flags, value, vertices != nullptr ? static_cast<const float*>(vertices)[0] : 0.0f});
    }
    void DrawVertexList(const qel::Matrix&, const void*, uint32_t count, uint32_t flags,
                        float value) override {
        calls.push_back({1, count, flags, value, 0.0f});
    }
    void DrawIndexedPrimitive(const qel::Matrix&, const void*, const void*, uint32_t, uint32_t,
                              uint32_t count, uint32_t flags, const void*, const void*, float value,
                              uint32_t stateMask) override {
        calls.push_back({2, count, flags, value, float(stateMask)});
    }
    std::vector<DrawCall> calls;
};

struct Vertex {
    float values[8];
};
static_assert(sizeof(Vertex) == qel::PrimitiveVertexSize);

class PrimitiveDrawTest : public ::testing::Test {
protected:
    void SetUp() override { qel::SetPrimitiveView(&m_view); }
    void TearDown() override {
        qel::FlushPrimitives();
        qel::SetPrimitiveView(nullptr);
    }
    RecordingPrimitiveDevice m_device;
    qel::Matrix m_view;
};

TEST(PrimitiveFlagsTest, RenderFlagsFromTheCallersFlags) {
    struct Case {
        uint32_t flags;
        uint32_t base;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x0, 0x811000, 0x811041},          // blend 1, no depth bit: 0x40
        {0x2000, 0x810000, 0x810040},       // bit 13: blend 0
        {0x1, 0, 0x43},                     // F & 0xF = 1: blend 3
        {0x2012, 0, 0x2},                   // F & 0xF = 2 with bit 4: blend 2, no 0x40
        {0x400 | 0x10, 0x811000, 0x811601}, // deferred: 0x600
        {0x3, 0, 0x41},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::BuildPrimitiveFlags(c.flags, c.base), c.expected) << std::hex << c.flags;
    }
}

TEST_F(PrimitiveDrawTest, ImmediateQuadsDrawAtOnceAndDeferredOnesAtTheFlush) {
    Vertex quad[4] = {};
    quad[0].values[0] = 7.0f;
    qel::DrawQuads(0, nullptr, quad, 1, 0.5f);
    ASSERT_EQ(m_device.calls.size(), 1u);
    EXPECT_EQ(m_device.calls[0].flags, 0x811041u | 0x10600000u);
    EXPECT_FLOAT_EQ(m_device.calls[0].value, 0.5f);

    qel::DrawQuads(qel::PrimitiveFlag_Deferred, nullptr, quad, 1, 0.0f);
    quad[0].values[0] = 9.0f; // the queue holds its own copy
    qel::DrawTriangles(qel::PrimitiveFlag_Deferred, 3, quad, 1);
    EXPECT_EQ(m_device.calls.size(), 1u);
    EXPECT_EQ(qel::GetQueuedPrimitiveCount(), 2u);
    qel::FlushPrimitives();
    ASSERT_EQ(m_device.calls.size(), 3u);
    EXPECT_FLOAT_EQ(m_device.calls[1].firstVertexValue, 7.0f);
    EXPECT_EQ(m_device.calls[2].flags, 0x641u | 0x600000u);
    EXPECT_EQ(qel::GetQueuedPrimitiveCount(), 0u);

    qel::DrawMesh(0, nullptr, quad, 2, nullptr);
    qel::DrawVertexList(quad, 4);
    ASSERT_EQ(m_device.calls.size(), 5u);
    EXPECT_EQ(m_device.calls[3].what, 2);
    EXPECT_FLOAT_EQ(m_device.calls[3].firstVertexValue, float(0x3AFFFF));
    EXPECT_EQ(m_device.calls[4].what, 1);
}

TEST_F(PrimitiveDrawTest, The256thQueuedItemIsDropped) {
    Vertex quad[4] = {};
    for (uint32_t i = 0; i < 256; ++i) {
        quad[0].values[0] = float(i);
        qel::DrawQuads(qel::PrimitiveFlag_Deferred, nullptr, quad, 1, 0.0f);
    }
    EXPECT_EQ(qel::GetQueuedPrimitiveCount(), 255u);
    qel::FlushPrimitives();
    ASSERT_EQ(m_device.calls.size(), 255u);
    EXPECT_FLOAT_EQ(m_device.calls.back().firstVertexValue, 254.0f);
}

TEST_F(PrimitiveDrawTest, WithoutAViewOnlyWorldQuadsAreDrawn) {
    Vertex quad[4] = {};
    qel::DrawViewQuads(qel::PrimitiveFlag_Deferred, 1, quad, 1);
    qel::DrawQuadsById(0, 1, quad, 1); // always deferred
    qel::DrawMesh(qel::PrimitiveFlag_Deferred, nullptr, quad, 1, nullptr);
    qel::SetPrimitiveView(nullptr);
    EXPECT_EQ(qel::GetQueuedPrimitiveCount(), 3u);
    qel::FlushPrimitives();
    ASSERT_EQ(m_device.calls.size(), 1u);
    EXPECT_EQ(m_device.calls[0].what, 0);
    EXPECT_EQ(qel::GetQueuedPrimitiveCount(), 0u);
}

} // namespace
