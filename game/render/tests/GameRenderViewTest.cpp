#include "game/render/GameRender.h"

#include "engine/camera/CameraManager.h"
#include "engine/render/MemoryRenderDevice.h"
#include "engine/stream/PrimitiveDraw.h"
#include "engine/stream/RenderLayer.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"
#include "engine/stream/tests/StreamSignalTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qel::Vector3;

// The per-view steps as they ran: the step, the view index of the camera (or the camera position's x for
// the lights) and the layer's active view at that moment.
std::vector<std::string>& StepLog() {
    static std::vector<std::string> log;
    return log;
}

std::string ActiveView() {
    return std::to_string(GameRender::Get()->GetActiveViewIndex());
}

GameRender::ViewSteps RecordingViewSteps() {
    GameRender::ViewSteps steps;
    steps.updateLights = [](const Vector3& position) {
        StepLog().push_back("lights x=" + std::to_string(int(position.x)) + " active " + ActiveView());
    };
    steps.updateBlendWeights = [](CameraComponent& camera) {
        StepLog().push_back("weights " + std::to_string(camera.GetView()) + " active " + ActiveView());
        return 0.0f;
    };
    steps.updateAmbientCoefficients = [](CameraComponent& camera) {
        StepLog().push_back("ambient " + std::to_string(camera.GetView()) + " active " + ActiveView());
    };
    steps.updateEnvironment = [](CameraComponent& camera) {
        StepLog().push_back("environment " + std::to_string(camera.GetView()) + " active " + ActiveView());
    };
    return steps;
}

TEST(GameRenderViewTest, EachEnabledViewRunsItsLightsThenWeightsThenBothBlends) {
    GameRender::Create();
    GameRender* render = GameRender::Get();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(CameraComponent::GetEnvironmentOutput(), render) << "the layer is the blends' output";
    GameRender::SetViewSteps(RecordingViewSteps());
    CameraManager::Get()->SetViewVectorB(0, {100, 0, 0, 0});
    CameraManager::Get()->SetViewVectorB(1, {200, 0, 0, 0});
    StepLog().clear();

    GameRender::UpdateView(); // view 0 only, the one enabled from the start
    render->EnableView(1, true);
    GameRender::UpdateView();
    const std::vector<std::string> expected = {
        "lights x=100 active 0", "weights 0 active 0", "ambient 0 active 0", "environment 0 active 0",
        "lights x=100 active 0", "weights 0 active 0", "ambient 0 active 0", "environment 0 active 0",
        "lights x=200 active 1", "weights 1 active 1", "ambient 1 active 1", "environment 1 active 1",
    };
    EXPECT_EQ(StepLog(), expected);
    EXPECT_EQ(render->GetActiveViewIndex(), GameRender::NoActiveView);

    // Without the layer there are no views to render.
    StepLog().clear();
    GameRender::Destroy();
    EXPECT_EQ(CameraComponent::GetEnvironmentOutput(), nullptr);
    GameRender::UpdateView();
    EXPECT_TRUE(StepLog().empty());
    GameRender::SetViewSteps(GameRender::GetDefaultViewSteps());
    CameraManager::Get()->Reset();
}

TEST(GameRenderViewTest, ViewIndexesResolveToTheActiveViewOrViewZero) {
    GameRender render;
    EXPECT_EQ(&render.GetView(-1), &render.GetView(0)) << "no active view";
    EXPECT_EQ(&render.GetView(GameRender::NoActiveView), &render.GetView(0));
    EXPECT_NE(&render.GetView(1), &render.GetView(0));
    EXPECT_EQ(render.GetViewCamera(1).GetView(), 1);
    EXPECT_TRUE(render.GetView(0).enabled);
    EXPECT_FALSE(render.GetView(1).enabled);
}

// Alpha (the camera unit) joins beta through signal 11, an opening at x 900 to 1100 in the plane y = 0,
// with a blend distance of 200. View 0 looks from far away (alpha alone), view 1 from the opening (half
// and half).
void DescribeTwoUnits(std::vector<ashdata::UnitZoneBuilder>& units) {
    using qel::streamtest::SignalAt;
    using qel::streamtest::SignalUnitWorld;
    const uint16_t alpha = SignalUnitWorld::Id(0), beta = SignalUnitWorld::Id(1);
    units.emplace_back(alpha, "unit_alpha");
    ashdata::UnitZoneBuilder& a = units.back();
    a.AddSignal(SignalAt(11, 1000, 0, 0, beta, "unit_beta", 21));
    a.AddLink({11, beta, 21, "alpha_beta", 200.0f, 0});
    qel::LevelRenderSettings& as = a.RenderSettings();
    as.ambientAbove[0] = 200;
    as.ambientAbove[2] = 50;
    as.distanceScaleAbove = 1000.0f;
    as.splitCount = 1;
    as.splits[0] = 0.5f;
    as.cascadeCount = 2;
    for (float& v : as.defaultEnvironment.ambient) {
        v = 1.0f;
    }
    as.defaultEnvironment.ambientS = 2.0f;
    as.defaultEnvironment.color3[0] = 10;

    units.emplace_back(beta, "unit_beta");
    ashdata::UnitZoneBuilder& b = units.back();
    b.AddSignal(SignalAt(21, 1000, 0, 0, alpha, "unit_alpha", 11));
    qel::LevelRenderSettings& bs = b.RenderSettings();
    bs.ambientAbove[2] = 100;
    bs.distanceScaleAbove = 3000.0f;
    bs.splitCount = 4;
    bs.splitsAbsolute = 1;
    bs.splits[0] = 10.0f;
    bs.splits[1] = 20.0f;
    bs.splits[2] = 30.0f;
    bs.splits[3] = 40.0f;
    bs.cascadeCount = 4;
    bs.shadowFlag = 1;
    for (float& v : bs.defaultEnvironment.ambient) {
        v = 3.0f;
    }
    bs.defaultEnvironment.ambientS = 1.0f;
    bs.defaultEnvironment.color3[0] = 30;
}

TEST(GameRenderViewTest, EachViewKeepsTheBlendOfItsOwnCameraAndTheDeviceTheActiveOnes) {
    qel::streamtest::SignalUnitWorld world(&DescribeTwoUnits);
    qel::StreamUnit* alpha = world.Load("unit_alpha");
    qel::StreamUnit* beta = world.Load("unit_beta");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    qel::StreamUnit::SelectEnvironment(alpha);
    qel::StreamUnit::SelectEnvironment(beta);
    qel::SetCurrentStreamUnitID(int32_t(alpha->GetUnitID()));
    qel::CommonRenderDevice device;
    GameRender::Create();
    GameRender* render = GameRender::Get();
    ASSERT_NE(render, nullptr);
    render->EnableView(1, true);
    CameraManager::Get()->SetViewVectorB(0, {0, 5000, 0, 0});
    CameraManager::Get()->SetViewVectorB(1, {1000, 0, 0, 0});
    // View 1's colour override at full weight; view 0 has none.
    render->GetView(1).colourOverrides[4] = {true, false, 1.0f, 1.0f, 1.0f, 0, {90, 0, 0, 0}, {}, {}};

    GameRender::UpdateView();

    const GameRender::View& far = render->GetView(0);
    const GameRender::View& opening = render->GetView(1);
    EXPECT_FLOAT_EQ(far.environmentDistance, 1000.0f);
    EXPECT_FLOAT_EQ(opening.environmentDistance, 0.5f * 1000.0f + 0.5f * 3000.0f);
    EXPECT_FLOAT_EQ(far.ambientCoefficients[0].x, 2.0f);
    EXPECT_FLOAT_EQ(opening.ambientCoefficients[0].x, 0.5f * 2.0f + 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(far.ambientColor.z, 50.0f);
    EXPECT_FLOAT_EQ(opening.ambientColor.z, 25.0f + 50.0f);
    EXPECT_FLOAT_EQ(far.ambientColor.w, 1.0f);
    EXPECT_EQ(far.viewFactor, 5);
    EXPECT_FLOAT_EQ(far.atmosphere.weightTotal, 1.0f);
    EXPECT_FLOAT_EQ(opening.atmosphere.weightTotal, 1.0f) << "two units at half weight each";
    EXPECT_FLOAT_EQ(far.environmentColor3.x, 10.0f);
    EXPECT_FLOAT_EQ(opening.environmentColor3.x, 90.0f) << "the view's own override";
    EXPECT_EQ(far.sun.cascadeCount, 2);
    EXPECT_FLOAT_EQ(far.sun.splits[3], 500.0f);
    EXPECT_EQ(opening.sun.cascadeCount, 4);
    const float openingSplits[4] = {255.0f, 260.0f, 265.0f, 270.0f};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(opening.sun.splits[i], openingSplits[i]) << i;
    }

    // The device holds what the last rendered view handed on.
    EXPECT_EQ(device.GetShadowState().word, 4u | qel::RenderShadowState::ShadowFlagBit);
    EXPECT_EQ(device.GetShadowState().changed, 1) << "view 0 left cascade count 2";
    EXPECT_EQ(device.GetLightManager().GetCascadeCount(), 4);
    EXPECT_FLOAT_EQ(device.GetLightManager().GetSplit(0), 255.0f);
    EXPECT_FLOAT_EQ(device.GetLightManager().GetSplit(3), 270.0f);
    EXPECT_EQ(device.GetLightManager().GetShadowFlag(), 1);
    EXPECT_FLOAT_EQ(device.GetEnvironmentColor3().colour.x, 90.0f);

    // A shadow override of view 0 at full weight replaces its shadow settings: absolute splits, own count.
    GameRender::ShadowOverrideSlot& shadow = render->GetView(0).shadowOverrides[6];
    shadow.present = true;
    shadow.weight = 1.0f;
    shadow.values.splitCount = 4;
    shadow.values.splitsAbsolute = 1;
    const float overrideSplits[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::memcpy(shadow.values.splits, overrideSplits, sizeof(overrideSplits));
    shadow.values.cascadeCount = 3;
    render->EnableView(1, false);
    GameRender::UpdateView();
    EXPECT_EQ(far.sun.cascadeCount, 3);
    EXPECT_FLOAT_EQ(far.sun.splits[2], 3.0f);
    EXPECT_EQ(device.GetShadowState().word, 3u);
    EXPECT_FLOAT_EQ(device.GetEnvironmentColor3().colour.x, 10.0f);
    // Outside a view the colour stays with the view block and the device keeps the active view's.
    render->SetEnvironmentColor3(1, {77, 0, 0, 0}, {}, {});
    EXPECT_FLOAT_EQ(opening.environmentColor3.x, 77.0f);
    EXPECT_FLOAT_EQ(device.GetEnvironmentColor3().colour.x, 10.0f);

    GameRender::Destroy();
    qel::SetCurrentStreamUnitID(0);
    CameraManager::Get()->Reset();
}

TEST(GameRenderViewTest, AtmosphereBlocksAddUpWeightedAndStartAfreshEachView) {
    GameRender render;
    uint8_t block[GameRender::AtmosphereSize] = {};
    block[0] = 1;   // a flag byte
    block[4] = 240; // first colour channel
    const float fogValue = 8.0f, height = 10.0f, huge = 3.0e38f;
    std::memcpy(block + 8, &fogValue, 4);
    std::memcpy(block + 20, &height, 4);
    std::memcpy(block + 40, &huge, 4);
    render.AccumulateEnvironment(0, block, 0.75f, {0, 0, 100, 0});
    render.AccumulateEnvironment(0, block, 0.5f, {0, 0, -40, 0});
    const GameRender::ViewAtmosphere& sum = render.GetView(0).atmosphere;
    EXPECT_EQ(sum.flags[0], 1);
    EXPECT_EQ(sum.colour[0], 255) << "180 + 120, held at 255";
    EXPECT_FLOAT_EQ(sum.values[2], 8.0f * 1.25f);
    EXPECT_FLOAT_EQ(sum.values[5], 0.75f * 110.0f + 0.5f * -30.0f) << "heights in the unit's space";
    EXPECT_FLOAT_EQ(sum.values[6], 0.75f * 100.0f + 0.5f * -40.0f);
    EXPECT_FLOAT_EQ(sum.values[10], GameRender::ViewAtmosphere::AtmosphereLimit);
    EXPECT_FLOAT_EQ(sum.weightTotal, 1.25f);

    // A block with no weight adds its weight but no flags.
    uint8_t flagOnly[GameRender::AtmosphereSize] = {};
    flagOnly[1] = 4;
    render.AccumulateEnvironment(1, flagOnly, 0.0f, {});
    EXPECT_EQ(render.GetView(1).atmosphere.flags[1], 0);

    // The next frame starts from nothing (no units: the blends add nothing).
    GameRender::SetViewSteps(GameRender::ViewSteps{});
    GameRender::Create();
    GameRender::Get()->GetView(0).atmosphere.colour[1] = 9;
    GameRender::UpdateView();
    EXPECT_EQ(GameRender::Get()->GetView(0).atmosphere.colour[1], 0);
    GameRender::Destroy();
    GameRender::SetViewSteps(GameRender::GetDefaultViewSteps());
}

// The device's light manager keeps at most four cascades and splits that never fall below the one
// before (the first not below 0); its shadow state marks a word that differs from the one before.
TEST(GameRenderViewTest, TheDeviceKeepsOrderedSplitsAndMarksAChangedShadowWord) {
    qel::CommonRenderDevice device;
    GameRender render;
    render.SetShadowSplits(6, {-5.0f, 10.0f, 3.0f, 2.0f});
    EXPECT_EQ(device.GetLightManager().GetCascadeCount(), 4);
    const float kept[4] = {0.0f, 10.0f, 10.0f, 10.0f};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(device.GetLightManager().GetSplit(i), kept[i]) << i;
    }
    render.SetShadowParameters(1.0f, 2.0f, 3.0f, 1);
    EXPECT_FLOAT_EQ(device.GetLightManager().GetShadowC(), 3.0f);
    render.SetShadowState(0x80000002u);
    EXPECT_EQ(device.GetShadowState().changed, 1);
    render.SetShadowState(0x80000002u);
    EXPECT_EQ(device.GetShadowState().changed, 0);
    EXPECT_EQ(device.GetShadowState().word, 0x80000002u);
}

// A render device that records the immediate primitives it draws, with the number of frames the render
// layer had presented at that moment.
class PrimitiveRecordingDevice : public qel::CommonRenderDevice {
public:
    explicit PrimitiveRecordingDevice(const qel::MemoryRenderDevice* presenter) : m_presenter(presenter) {}
    void DrawPrimitive(const qel::Matrix&, const void*, const void* vertices, uint32_t, uint32_t,
                       float) override {
        float first;
        std::memcpy(&first, vertices, sizeof(first));
        drawn.push_back({first, m_presenter->GetPresentCount()});
    }
    struct Draw {
        float firstVertexX;
        uint32_t presentedBefore;
    };
    std::vector<Draw> drawn;

private:
    const qel::MemoryRenderDevice* m_presenter;
};

TEST(GameRenderViewTest, QueuedPrimitivesAreDrawnOnceAtTheEndOfTheirFrameBeforeItIsPresented) {
    int window = 0;
    ASSERT_TRUE(qel::CreateRenderLayer(&window, 640, 360));
    auto* layerDevice = static_cast<qel::MemoryRenderDevice*>(qel::GetRenderLayerDevice());
    GameRender::Create();
    {
        PrimitiveRecordingDevice device(layerDevice);
        float quad[4 * 8] = {};
        for (float x : {1.0f, 2.0f, 3.0f}) {
            quad[0] = x;
            qel::DrawQuads(qel::PrimitiveFlag_Deferred, nullptr, quad, 1, 0.0f);
        }
        EXPECT_TRUE(device.drawn.empty()) << "queued, not drawn";
        GameRender::UpdateView();
        ASSERT_EQ(device.drawn.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(device.drawn[i].firstVertexX, float(i + 1)) << "in the order queued";
            EXPECT_EQ(device.drawn[i].presentedBefore, 0u) << "before the frame is presented";
        }
        EXPECT_EQ(qel::GetQueuedPrimitiveCount(), 0u);
        EXPECT_EQ(layerDevice->GetPresentCount(), 1u);

        GameRender::UpdateView();
        EXPECT_EQ(device.drawn.size(), 3u) << "nothing drawn a second time";
        quad[0] = 4.0f;
        qel::DrawQuads(qel::PrimitiveFlag_Deferred, nullptr, quad, 1, 0.0f);
        GameRender::UpdateView();
        ASSERT_EQ(device.drawn.size(), 4u);
        EXPECT_EQ(device.drawn[3].presentedBefore, 2u);
    }
    GameRender::Destroy();
    qel::DestroyRenderLayer();
}

} // namespace
