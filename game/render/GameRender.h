// GameRender: the game render layer. The event system creates it (GameRender::Create, then
// GameRender::CreateCompanion), advances it once per frame (GameRender::Advance) and runs its frame
// (GameRender::RenderFrame) through the hooks that InstallEventSystemHooks gives it. Its set-up makes the
// GameLightFilter, the game's terrain callback over that filter and the game's light notifier; the terrain
// callback goes into a scene through InstallTerrainCallback, which keeps the callback installed before.
//
// One layer per process (Get; null before Create or when its allocation failed); main thread only. This
// layer keeps the frame times and counts frames; it draws nothing yet. GameRender::UpdateView, the per-frame
// view update, renders and presents one world frame through the render layer's device (whether or not
// the layer exists; nothing without a device).
#pragma once

#include "game/render/DeferredLightManager.h"
#include "game/render/GameLightFilter.h"
#include "game/render/GameTerrainCallback.h"

#include <cstdint>
#include <memory>

namespace qel {
class ISceneTerrainCallback;
class Scene;
} // namespace qel

class GameRender {
public:
    // The companion record {0, 0, -1} in its small holder.
    struct Companion {
        int32_t first = 0;
        int32_t second = 0;
        int32_t third = -1;
    };

    GameRender();
    ~GameRender();
    GameRender(const GameRender&) = delete;
    GameRender& operator=(const GameRender&) = delete;

    static GameRender* Get() { return s_gameRender; }

    // Allocates and sets up the layer (once; a second call keeps the first layer).
    static void Create();
    // Allocates the layer's companion record (nothing without a layer).
    static void CreateCompanion();
    // Per-frame advance and frame of the layer (nothing without a layer).
    static void Advance(float frameTime, float renderFrameTime);
    static void RenderFrame();
    // The per-frame view update: one world frame rendered and presented (counted by the layer).
    static void UpdateView();
    // Destroys the layer (process end; tests).
    static void Destroy();
    // Points the event system's game render hooks at the operations above.
    static void InstallEventSystemHooks();

    // Installs the game's terrain callback in the scene, keeping the one installed before.
    void InstallTerrainCallback(qel::Scene& scene);
    qel::ISceneTerrainCallback* GetPreviousTerrainCallback() const { return m_previousTerrainCallback; }

    const GameLightFilter* GetLightFilter() const { return m_lightFilter.get(); }
    GameTerrainCallback* GetTerrainCallback() const { return m_terrainCallback.get(); }
    DeferredLightManager* GetDeferredLightManager() const { return m_deferredLightManager.get(); }
    const Companion* GetCompanion() const { return m_companion.get(); }
    float GetFrameTime() const { return m_frameTime; }
    float GetRenderFrameTime() const { return m_renderFrameTime; }
    uint32_t GetAdvanceCount() const { return m_advanceCount; }
    uint32_t GetRenderedFrameCount() const { return m_renderedFrames; }
    uint32_t GetViewUpdateCount() const { return m_viewUpdates; }

private:
    void SetUp();

    inline static GameRender* s_gameRender = nullptr;
    std::unique_ptr<GameLightFilter> m_lightFilter;
    std::unique_ptr<GameTerrainCallback> m_terrainCallback;
    std::unique_ptr<DeferredLightManager> m_deferredLightManager;
    std::unique_ptr<Companion> m_companion;
    qel::ISceneTerrainCallback* m_previousTerrainCallback = nullptr;
    float m_frameTime = 0.0f;
    float m_renderFrameTime = 0.0f;
    uint32_t m_advanceCount = 0;
    uint32_t m_renderedFrames = 0;
    uint32_t m_viewUpdates = 0;
};
