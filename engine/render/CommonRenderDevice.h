// The render device as the rest of the engine sees it: factories of the empty render objects that resource
// sections fill, staging memory, the wait for the current frame, the frame itself (begin, process and
// present), the Arabic-text flag that the language code sets and the interface drawing reads, and the
// pause display that the main loop's pause listener sets.
//
// One device at a time: it registers itself on construction and leaves on destruction; Get() answers null
// while none exists, and callers then do nothing. This class is header only (every operation inline), so
// that lower subsystems (the resolve system, the language code) reach the device
// without linking the render library. Factories and staging are main-thread operations except where a
// section's own lock serialises them. Allocation failure answers null.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/render/RenderEnvironment.h"
#include "engine/render/RenderModel.h"
#include "engine/render/RenderResource.h"

#include <atomic>
#include <cstdint>

namespace qel {

class CommonRenderLight;
// The camera the device renders the next view with: its world matrix (rotation rows, translation row),
// field of view (radians), aspect value and two LOD distance scales.
struct RenderCamera {
    Matrix matrix;
    float fov = 0.0f;
    float aspect = 1.0f;
    float lodScale = 1.0f;
    float lodScale2 = 1.0f;
};

// The device's LOD settings: the projection factor that turns a model's screen share into a distance.
struct RenderLODSettings {
    float projectionFactor = 0.0f;
};

// A scene as the render threads draw it: the view its draws are made for. Each render thread has a current
// scene while it draws one (SetCurrentScene); drawables without a draw context take their view from it.
class CommonScene {
public:
    DrawView& GetView() { return m_view; }
    const DrawView& GetView() const { return m_view; }

private:
    DrawView m_view;
};

class CommonRenderDevice {
public:
    CommonRenderDevice() { s_device = this; }
    virtual ~CommonRenderDevice() {
        if (s_device == this) {
            s_device = nullptr;
        }
    }
    CommonRenderDevice(const CommonRenderDevice&) = delete;
    CommonRenderDevice& operator=(const CommonRenderDevice&) = delete;

    // The live device, or null.
    static CommonRenderDevice* Get() { return s_device; }

    // Empty render resources of resource type 5, 26, 27, 116 and 117. This base makes no objects (null),
    // has no staging memory and no frame in flight; devices override all of it.
    virtual RenderResource* CreateEmptyTexture() { return nullptr; }
    virtual RenderResource* CreateRenderModel() { return nullptr; }
    virtual RenderResource* CreateRenderModelData(uint32_t size) {
        (void)size;
        return nullptr;
    }
    virtual RenderResource* CreateSHResource() { return nullptr; }
    virtual RenderResource* CreateCubeLut() { return nullptr; }
    virtual Material* CreateMaterial() { return nullptr; }
    virtual ShaderLib* CreateEmptyShaderLib(uint32_t size) {
        (void)size;
        return nullptr;
    }
    // Staging memory; alignment is a power of two (0 or 1 for none).
    virtual void* AllocateStaging(uint32_t size, uint32_t alignment) {
        (void)size, (void)alignment;
        return nullptr;
    }
    virtual void FreeStaging(void* block) { (void)block; }
    // Frame memory: valid until the current frame ends, freed by the device then, never by the caller. Any
    // thread may ask; alignment is a power of two (0 or 1 for none). Null without a frame heap (this base).
    virtual void* AllocateFrameMemory(uint32_t size, uint32_t alignment) {
        (void)size, (void)alignment;
        return nullptr;
    }
    // Waits until the current frame has completed.
    virtual void WaitForFrame() {}

    // The frame: BeginFrame waits for the previous frame and starts the next one, cleared to the colour
    // given (components 0 to 1); EndFrame processes and presents it (the flag is the caller's finish flag).
    // Devices that draw nothing keep the base, which does nothing; GetFrameNumber answers the number of the
    // current frame (1 for the first, 0 before any).
    virtual void BeginFrame(float red, float green, float blue, float alpha) {
        (void)red, (void)green, (void)blue, (void)alpha;
    }
    virtual void EndFrame(bool finishFlag) { (void)finishFlag; }
    virtual uint32_t GetFrameNumber() const { return 0; }
    // The frame number as the drawing code stamps it.
    int32_t GetFrameCounter() const { return int32_t(GetFrameNumber()); }

    // A render light for a 1488-byte light description; null when the device makes none (this base).
    virtual CommonRenderLight* CreateRenderLight(const uint8_t* description) {
        (void)description;
        return nullptr;
    }

    // Immediate primitives (32-byte vertices). The primitive draw takes a transform, a material, the
    // vertices, the primitive count, the render flags and a value; the vertex-list draw a view transform;
    // the indexed draw a view, the vertices and their format, two arguments, the count, the flags, the
    // material, an extra argument, a value and a state mask. This base draws nothing.
    virtual void DrawPrimitive(const Matrix& transform, const void* material, const void* vertices,
                               uint32_t count, uint32_t flags, float value) {
        (void)transform, (void)material, (void)vertices, (void)count, (void)flags, (void)value;
    }
    virtual void DrawVertexList(const Matrix& view, const void* vertices, uint32_t count, uint32_t flags,
                                float value) {
        (void)view, (void)vertices, (void)count, (void)flags, (void)value;
    }
    virtual void DrawIndexedPrimitive(const Matrix& view, const void* vertices, const void* format,
                                      uint32_t first, uint32_t second, uint32_t count, uint32_t flags,
                                      const void* material, const void* extra, float value,
                                      uint32_t stateMask) {
        (void)view, (void)vertices, (void)format, (void)first, (void)second, (void)count, (void)flags;
        (void)material, (void)extra, (void)value, (void)stateMask;
    }
    virtual const void* GetDefaultVertexFormat() const { return nullptr; }
    // Drawables: a model instance of a render model (null model: null) and a new bone matrix set, both
    // owned by the caller (released through their own Release).
    virtual CommonRenderModelInstance* CreateRenderModelInstance(CommonRenderModel* model) {
        return model != nullptr ? new CommonRenderModelInstance(model) : nullptr;
    }
    virtual MatrixState* CreateMatrixState() { return new MatrixState(); }

    // The calling thread's current scene (null while it draws none).
    static CommonScene* GetCurrentScene() { return s_currentScene; }
    static void SetCurrentScene(CommonScene* scene) { s_currentScene = scene; }
    // Draws made for a main view, counted by every render thread (a statistic).
    static void CountMainViewDraw() { s_mainViewDraws.fetch_add(1, std::memory_order_relaxed); }
    static uint32_t GetMainViewDrawCount() { return s_mainViewDraws.load(std::memory_order_relaxed); }

    // The current camera (null while none is set) and the LOD settings it is rendered with.
    const RenderCamera* GetCurrentCamera() const { return m_hasCamera ? &m_camera : nullptr; }
    void SetCurrentCamera(const RenderCamera& camera) {
        m_camera = camera;
        m_hasCamera = true;
    }
    void ClearCurrentCamera() { m_hasCamera = false; }
    RenderLODSettings& GetLODSettings() { return m_lodSettings; }

    // Whether the text language is Arabic; passed to the interface drawing of each frame.
    uint8_t m_arabicText = 0;

    // The pause display, set by the main loop's pause listener: shown, and its kind (4 for pause group 4,
    // else 0).
    void SetPauseDisplay(bool shown, int32_t kind) {
        m_pauseDisplayShown = shown;
        m_pauseDisplayKind = kind;
    }
    bool IsPauseDisplayShown() const { return m_pauseDisplayShown; }
    int32_t GetPauseDisplayKind() const { return m_pauseDisplayKind; }

    // The environment the game render's views blend: the shadow state, the light manager's shadow set-up
    // and the active view's third environment colour.
    RenderShadowState& GetShadowState() { return m_shadowState; }
    RenderLightManager& GetLightManager() { return m_lightManager; }
    RenderEnvironmentColor3& GetEnvironmentColor3() { return m_environmentColor3; }

private:
    RenderCamera m_camera;
    bool m_hasCamera = false;
    RenderLODSettings m_lodSettings;
    bool m_pauseDisplayShown = false;
    int32_t m_pauseDisplayKind = 0;
    RenderShadowState m_shadowState;
    RenderLightManager m_lightManager;
    RenderEnvironmentColor3 m_environmentColor3;
    inline static CommonRenderDevice* s_device = nullptr;
    inline static thread_local CommonScene* s_currentScene = nullptr;
    inline static std::atomic<uint32_t> s_mainViewDraws{0};
};

} // namespace qel
