#include "engine/stream/WorldFrame.h"

#include "engine/render/MemoryRenderDevice.h"
#include "engine/render/RenderFrameTiming.h"
#include "engine/stream/RenderLayer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

std::vector<std::string>& WorldFrameJournal() {
    static std::vector<std::string> journal;
    return journal;
}

void RecordWorldFrame(const std::string& entry) {
    WorldFrameJournal().push_back(entry);
}

RenderFrameTimingHooks RecordingTimingHooks() {
    RenderFrameTimingHooks hooks;
    hooks.endGame = [] { RecordWorldFrame("endGame"); };
    hooks.beginGame = [](uint32_t frame) { RecordWorldFrame("beginGame " + std::to_string(frame)); };
    hooks.beginRender = [](uint32_t frame) { RecordWorldFrame("beginRender " + std::to_string(frame)); };
    hooks.endRender = [] { RecordWorldFrame("endRender"); };
    hooks.addGpuTime = [](uint32_t frame, uint64_t) { RecordWorldFrame("gpu " + std::to_string(frame)); };
    hooks.endPresent = [] { RecordWorldFrame("endPresent"); };
    hooks.beginPresent = [](uint32_t frame) { RecordWorldFrame("beginPresent " + std::to_string(frame)); };
    return hooks;
}

class WorldFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        WorldFrameJournal().clear();
        SetRenderFrameTimingHooks(RecordingTimingHooks());
    }
    void TearDown() override {
        DestroyRenderLayer();
        SetRenderFrameTimingHooks(RenderFrameTimingHooks());
        SetScreenEffectsStep(nullptr);
        ResetClearColour();
    }
    MemoryRenderDevice* CreateLayer() {
        EXPECT_TRUE(CreateRenderLayer(&m_window, 1280, 720));
        return static_cast<MemoryRenderDevice*>(GetRenderLayerDevice());
    }
    int m_window = 0;
};

TEST_F(WorldFrameTest, WithoutARenderLayerNothingIsRenderedOrTimed) {
    RenderWorldFrame();
    FinishRenderFrame(true);
    RenderBlackFrames(0, 0, 0);
    EXPECT_TRUE(WorldFrameJournal().empty());
}

// Each frame: the game timer around the begin-frame wait, the render timer around the processing with the
// GPU time of the frame two before, the present timer around the present with the next frame's number.
TEST_F(WorldFrameTest, TimersBracketTheWaitTheProcessingAndThePresentOfEachFrame) {
    MemoryRenderDevice* device = CreateLayer();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFrameNumber(), 0u);
    for (int frame = 0; frame < 3; ++frame) {
        RenderWorldFrame();
        FinishRenderFrame(false);
    }
    const std::vector<std::string> expected = {
        "endGame",        "beginGame 1",    "beginRender 1", "endRender",     "endPresent",
        "beginPresent 2", "endGame",        "beginGame 2",   "beginRender 2", "endRender",
        "endPresent",     "beginPresent 3", "endGame",       "beginGame 3",   "beginRender 3",
        "gpu 1",          "endRender",      "endPresent",    "beginPresent 4"};
    EXPECT_EQ(WorldFrameJournal(), expected);
    EXPECT_EQ(device->GetFrameNumber(), 3u);
    EXPECT_EQ(device->GetPresentCount(), 3u);
    EXPECT_EQ(device->GetFrameWaitCount(), 3u) << "each frame begins with the wait for the previous one";

    WorldFrameJournal().clear();
    FinishRenderFrame(true);
    EXPECT_TRUE(WorldFrameJournal().empty()) << "a finish without a rendered frame presents nothing";
    EXPECT_EQ(device->GetPresentCount(), 3u);
}

TEST_F(WorldFrameTest, ClearColourIsScaledToOneKeepsAlphaAndClearsTheNextFrame) {
    MemoryRenderDevice* device = CreateLayer();
    ASSERT_NE(device, nullptr);
    EXPECT_FLOAT_EQ(SetClearColour(255, 128, 0), 1.0f);
    const float* colour = GetClearColour();
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.5019608f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.0f);

    RenderWorldFrame();
    FinishRenderFrame(false);
    const float* presented = device->GetPresentedClearColour();
    EXPECT_FLOAT_EQ(presented[0], 1.0f);
    EXPECT_FLOAT_EQ(presented[1], 0.5019608f);
    EXPECT_FALSE(device->GetLastFinishFlag());
}

TEST_F(WorldFrameTest, BlackFramesAreFourFramesWithTheScreenEffectsStepBeforeEachFinish) {
    MemoryRenderDevice* device = CreateLayer();
    ASSERT_NE(device, nullptr);
    SetRenderFrameTimingHooks(RenderFrameTimingHooks());
    RenderFrameTimingHooks presents;
    presents.endPresent = [] { RecordWorldFrame("present"); };
    presents.beginGame = [](uint32_t) { RecordWorldFrame("render"); };
    SetRenderFrameTimingHooks(presents);
    SetScreenEffectsStep([] { RecordWorldFrame("effects"); });
    SetClearColour(255, 255, 255);

    RenderBlackFrames(0, 0, 0);

    std::vector<std::string> expected;
    for (uint32_t i = 0; i < BlackFrameCount; ++i) {
        expected.insert(expected.end(), {"render", "effects", "present"});
    }
    EXPECT_EQ(WorldFrameJournal(), expected);
    EXPECT_EQ(device->GetPresentCount(), BlackFrameCount);
    EXPECT_TRUE(device->GetLastFinishFlag());
    EXPECT_FLOAT_EQ(device->GetPresentedClearColour()[0], 0.0f) << "the frames are black";
    EXPECT_FLOAT_EQ(GetClearColour()[1], 0.0f);
}

} // namespace
} // namespace qel
