#include "game/render/GameRender.h"

#include "engine/core/event/EventSystem.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/render/MemoryRenderDevice.h"
#include "engine/scene/Scene.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/RenderLayer.h"

#include <gtest/gtest.h>

namespace {

TEST(GameRenderTest, TheEventSystemCreatesAdvancesAndRendersTheLayer) {
    qel::LightManager lights;
    GameRender::InstallEventSystemHooks();
    ASSERT_TRUE(EventSystem::Create());
    GameRender* render = GameRender::Get();
    ASSERT_NE(render, nullptr);
    ASSERT_NE(render->GetCompanion(), nullptr);
    EXPECT_EQ(render->GetCompanion()->first, 0);
    EXPECT_EQ(render->GetCompanion()->second, 0);
    EXPECT_EQ(render->GetCompanion()->third, -1);
    EXPECT_NE(render->GetLightFilter(), nullptr);
    EXPECT_EQ(lights.GetFirstNotifier(), render->GetDeferredLightManager());

    EventSystem::Tick(1.0f / 30.0f, 0.02f);
    EventSystem::Render();
    EXPECT_EQ(render->GetAdvanceCount(), 1u);
    EXPECT_FLOAT_EQ(render->GetFrameTime(), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(render->GetRenderFrameTime(), 0.02f);
    EXPECT_EQ(render->GetRenderedFrameCount(), 1u);

    // The game's terrain callback replaces the scene's default one, which the layer keeps.
    qel::Scene scene;
    qel::TerrainCallback engineDefault;
    scene.SetTerrainCallback(&engineDefault);
    render->InstallTerrainCallback(scene);
    EXPECT_EQ(scene.GetTerrainCallback(), render->GetTerrainCallback());
    EXPECT_EQ(render->GetPreviousTerrainCallback(), &engineDefault);

    EventSystem::Destroy();
    GameRender::Destroy();
    EventSystem::SetGameRenderHooks(EventGameRenderHooks{});
    EXPECT_EQ(lights.GetFirstNotifier(), nullptr);
    GameRender::Advance(0.1f, 0.1f); // no layer: nothing happens
    GameRender::RenderFrame();
}

// The view update draws the world's frame: one frame rendered and presented per call, with or without
// the game render layer, and nothing without a render device.
TEST(GameRenderTest, UpdateViewRendersAndPresentsOneWorldFramePerCall) {
    GameRender::UpdateView(); // no device: nothing to draw on

    int window = 0;
    ASSERT_TRUE(qel::CreateRenderLayer(&window, 640, 360));
    auto* device = static_cast<qel::MemoryRenderDevice*>(qel::GetRenderLayerDevice());
    GameRender::UpdateView();
    EXPECT_EQ(device->GetFrameNumber(), 1u);
    EXPECT_EQ(device->GetPresentCount(), 1u);

    GameRender::Create();
    ASSERT_NE(GameRender::Get(), nullptr);
    GameRender::UpdateView();
    GameRender::UpdateView();
    EXPECT_EQ(device->GetPresentCount(), 3u);
    EXPECT_EQ(GameRender::Get()->GetViewUpdateCount(), 2u);

    GameRender::Destroy();
    qel::DestroyRenderLayer();
}

// Each rendered frame is one step of the screen effects: a fade over three frames ends after three views.
TEST(GameRenderTest, EveryViewUpdateStepsTheScreenEffects) {
    qel::ResetGlobalRamps();
    qel::StartGlobalRamp(qel::GlobalRamps::LoadingFade, 90, 3, 0);
    GameRender::UpdateView();
    EXPECT_FALSE(qel::HasGlobalRampReachedTarget(qel::GlobalRamps::LoadingFade));
    GameRender::UpdateView();
    GameRender::UpdateView();
    EXPECT_TRUE(qel::HasGlobalRampReachedTarget(qel::GlobalRamps::LoadingFade));
    EXPECT_EQ(qel::GetGlobalRampValue(qel::GlobalRamps::LoadingFade), 90.0f);
    qel::ResetGlobalRamps();
}

} // namespace
