// GameRender: the game render layer. The event system creates it (GameRender::Create, then
// GameRender::CreateCompanion), advances it once per frame (GameRender::Advance) and runs its frame
// (GameRender::RenderFrame) through the hooks that InstallEventSystemHooks gives it. Its set-up makes the
// GameLightFilter, the game's terrain callback over that filter and the game's light notifier; the terrain
// callback goes into a scene through InstallTerrainCallback, which keeps the callback installed before.
//
// One layer per process (Get; null before Create or when its allocation failed); main thread only. This
// layer keeps the frame times and counts frames; it draws nothing yet. GameRender::UpdateView, the per-frame
// view update, renders and presents one world frame through the render layer's device (whether or not
// the layer exists; nothing without a device) and, with the layer, renders each enabled view in it.
//
// Views: the layer keeps a block per view (ViewCount of them; view 0 is enabled from the start) with the
// view's camera and the environment that the stream units' blend leaves for it. Rendering a view makes it
// the active view and runs the world's work of the view in this order: the lights for the view's camera
// position, the units' blend weights, the ambient coefficients, and later in the view the environment
// blend. The layer is the blends' output (CameraEnvironmentOutput): what they hand on lands in the active
// view's block, and the shadow state, the light manager's shadow set-up and the active view's third colour
// go on to the render device. At the end of the frame, before it is presented, the queued immediate
// primitives are drawn and the queue emptied.
#pragma once

#include "engine/camera/CameraComponent.h"
#include "engine/core/math/Vector3.h"
#include "game/render/DeferredLightManager.h"
#include "game/render/GameLightFilter.h"
#include "game/render/GameTerrainCallback.h"

#include <cstdint>
#include <memory>

namespace qel {
class ISceneTerrainCallback;
class Scene;
} // namespace qel

class GameRender : public CameraEnvironmentOutput {
public:
    static constexpr int32_t ViewCount = 2;
    static constexpr int32_t NoActiveView = 2;
    static constexpr uint32_t AtmosphereSize = 104;
    static constexpr uint32_t AtmosphereWords = AtmosphereSize / 4;

    // The sum of the units' atmosphere blocks for a view, weighted: word 0 holds four flag bytes (ORed in
    // from every block with a weight above 0), word 1 a colour of four byte channels (each channel summed
    // with its weight, truncated, and held at 255), every further word a float summed with its weight and
    // held at AtmosphereLimit; the heights at bytes 20 and 24 are shifted by the unit's height (the third
    // component of its offset) before they are weighted. Cleared before each view.
    struct ViewAtmosphere {
        static constexpr float AtmosphereLimit = 1.7014117e38f;
        uint8_t flags[4] = {};
        uint8_t colour[4] = {};
        float values[AtmosphereWords] = {}; // by word; words 0 and 1 unused
        float weightTotal = 0.0f;
    };
    // The view's sun block: the shadow split distances, the cascade count and the parameters A and B.
    struct SunBlock {
        float splits[4] = {};
        int32_t cascadeCount = 0;
        float a = 0.0f;
        float b = 0.0f;
    };
    // A shadow override of the view with its weight (absent: not visited).
    struct ShadowOverrideSlot {
        bool present = false;
        float weight = 0.0f;
        CameraShadowOverride values;
    };
    // One view's block.
    struct View {
        bool enabled = false;
        CameraComponent camera;
        // The environment the blends hand on for this view.
        qel::Vector3 ambientCoefficients[10]; // nine triples and (S, Z, X, 0)
        ViewAtmosphere atmosphere;
        qel::Vector3 environmentColor1;
        qel::Vector3 environmentColor2;
        qel::Vector3 environmentColor3;
        qel::Vector3 environmentColor3Pair;
        qel::Vector3 environmentColor3Quad;
        qel::Vector3 ambientColor; // 0 to 255, alpha 1
        float environmentDistance = 0.0f;
        // A blended distance equal to this one is not stored (the view keeps the one it had).
        float environmentDistanceReference = 0.0f;
        int32_t viewFactor = 0;
        SunBlock sun;
        // The view's graphics overrides the environment blend reads: colour (kind 15) and shadow (kind 17).
        CameraColourOverride colourOverrides[ColourOverrideSlots];
        ShadowOverrideSlot shadowOverrides[ShadowOverrideSlots];
        bool overridesSuspended = false;
    };

    // The world's work of one rendered view, in the order the layer runs it (the real operations unless
    // replaced; null steps are skipped).
    struct ViewSteps {
        void (*updateLights)(const qel::Vector3& cameraPosition) = nullptr;
        float (*updateBlendWeights)(CameraComponent& camera) = nullptr;
        void (*updateAmbientCoefficients)(CameraComponent& camera) = nullptr;
        void (*updateEnvironment)(CameraComponent& camera) = nullptr;
    };
    static ViewSteps GetDefaultViewSteps();
    static void SetViewSteps(const ViewSteps& steps);

    // The companion record {0, 0, -1} in its small holder.
    struct Companion {
        int32_t first = 0;
        int32_t second = 0;
        int32_t third = -1;
    };

    GameRender();
    ~GameRender() override;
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
    // The per-frame view update: one world frame rendered, the layer's enabled views rendered in it, the
    // queued primitives drawn and the frame presented (counted by the layer).
    static void UpdateView();
    // Destroys the layer (process end; tests).
    static void Destroy();
    // Points the event system's game render hooks at the operations above.
    static void InstallEventSystemHooks();

    // Installs the game's terrain callback in the scene, keeping the one installed before.
    void InstallTerrainCallback(qel::Scene& scene);
    qel::ISceneTerrainCallback* GetPreviousTerrainCallback() const { return m_previousTerrainCallback; }

    // The view block of an index: a negative index is the active view, the active view "none" and an index
    // beyond the views are view 0.
    View& GetView(int32_t index);
    CameraComponent& GetViewCamera(int32_t index) { return GetView(index).camera; }
    void EnableView(int32_t index, bool enabled) { GetView(index).enabled = enabled; }
    // The view being rendered (NoActiveView outside a view).
    int32_t GetActiveViewIndex() const { return m_activeView; }

    // CameraEnvironmentOutput: the blends' results for a view.
    void SetAmbientCoefficients(int32_t view, const qel::Vector3 (&coefficients)[10]) override;
    void AccumulateEnvironment(int32_t view, const uint8_t* atmosphere, float weight,
                               const qel::Vector3& offset) override;
    void SetEnvironmentColor1(int32_t view, const qel::Vector3& colour) override;
    void SetEnvironmentColor2(int32_t view, const qel::Vector3& colour) override;
    void SetEnvironmentColor3(int32_t view, const qel::Vector3& colour, const qel::Vector3& pair,
                              const qel::Vector3& quad) override;
    void SetAmbientColor(int32_t view, const qel::Vector3& colour) override;
    void SetEnvironmentDistance(int32_t view, float distance) override;
    void SetViewFactor(int32_t view, int32_t factor) override;
    void SetShadowState(uint32_t word) override;
    void SetShadowSplits(int32_t cascadeCount, const float (&splits)[4]) override;
    void SetShadowParameters(float a, float b, float c, uint8_t flag) override;
    void SetSunShadow(int32_t view, const CameraShadowSettings& shadow) override;
    CameraColourOverride* GetColourOverride(int32_t view, uint32_t slot) override;
    bool AreOverridesSuspended(int32_t view) const override;
    bool GetShadowOverride(int32_t view, uint32_t index, CameraShadowOverride* out, float* weight) const override;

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
    int32_t ResolveViewIndex(int32_t index) const;
    const View& ViewOf(int32_t index) const;
    void RenderViews();
    void RenderView(int32_t index);

    inline static GameRender* s_gameRender = nullptr;
    View m_views[ViewCount];
    int32_t m_activeView = NoActiveView;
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
