#include "game/render/GameRender.h"

#include "engine/core/event/EventSystem.h"
#include "engine/fx/ScreenEffects.h"
#include "engine/scene/Scene.h"
#include "engine/stream/WorldFrame.h"

#include <new>

GameRender::GameRender() = default;

GameRender::~GameRender() = default;

void GameRender::SetUp() {
    m_lightFilter.reset(new (std::nothrow) GameLightFilter());
    m_terrainCallback.reset(new (std::nothrow) GameTerrainCallback(m_lightFilter.get()));
    m_deferredLightManager.reset(new (std::nothrow) DeferredLightManager());
}

void GameRender::Create() {
    if (s_gameRender != nullptr) {
        return;
    }
    s_gameRender = new (std::nothrow) GameRender();
    if (s_gameRender != nullptr) {
        s_gameRender->SetUp();
    }
}

void GameRender::CreateCompanion() {
    if (s_gameRender != nullptr && s_gameRender->m_companion == nullptr) {
        s_gameRender->m_companion.reset(new (std::nothrow) Companion());
    }
}

void GameRender::Advance(float frameTime, float renderFrameTime) {
    if (s_gameRender == nullptr) {
        return;
    }
    s_gameRender->m_frameTime = frameTime;
    s_gameRender->m_renderFrameTime = renderFrameTime;
    ++s_gameRender->m_advanceCount;
}

void GameRender::RenderFrame() {
    if (s_gameRender != nullptr) {
        ++s_gameRender->m_renderedFrames;
    }
}

void GameRender::UpdateView() {
    // The camera's frame step belongs to each rendered frame: the screen effects (the fades among them)
    // advance once per frame drawn.
    qel::UpdateScreenEffects();
    // The world's frame of the running game: rendered with the current clear colour, then finished and
    // presented as a world frame (not one of the black frames).
    qel::RenderWorldFrame();
    qel::FinishRenderFrame(false);
    if (s_gameRender != nullptr) {
        ++s_gameRender->m_viewUpdates;
    }
}

void GameRender::Destroy() {
    delete s_gameRender;
    s_gameRender = nullptr;
}

void GameRender::InstallEventSystemHooks() {
    EventGameRenderHooks hooks;
    hooks.create = &GameRender::Create;
    hooks.createCompanion = &GameRender::CreateCompanion;
    hooks.advance = &GameRender::Advance;
    hooks.renderFrame = &GameRender::RenderFrame;
    EventSystem::SetGameRenderHooks(hooks);
}

void GameRender::InstallTerrainCallback(qel::Scene& scene) {
    if (m_terrainCallback == nullptr || scene.GetTerrainCallback() == m_terrainCallback.get()) {
        return;
    }
    m_previousTerrainCallback = scene.GetTerrainCallback();
    scene.SetTerrainCallback(m_terrainCallback.get());
}
