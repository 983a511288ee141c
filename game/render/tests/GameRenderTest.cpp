#include "game/render/GameRender.h"

#include "engine/core/event/EventSystem.h"
#include "engine/scene/Scene.h"
#include "engine/stream/LightManager.h"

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

} // namespace
