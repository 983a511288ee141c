#include "engine/stream/WorldFrame.h"

#include "engine/render/CommonRenderDevice.h"
#include "engine/scene/Scene.h"
#include "engine/stream/PrimitiveDraw.h"
#include "engine/stream/RenderLayer.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/WorldScene.h"

namespace {

constexpr float WorldFrameColourScale = 0.003921569f; // 1/255

struct WorldFrameState {
    float clearColour[4] = {};
    qel::ScreenEffectsStep screenEffects = nullptr;
    qel::LoadingView view;
    float viewOffset[4] = {};
    const qel::IDrawable* lastDrawable = nullptr;
};

WorldFrameState s_worldFrame;

} // namespace

namespace qel {

float SetClearColour(float red, float green, float blue) {
    s_worldFrame.clearColour[0] = red * WorldFrameColourScale;
    s_worldFrame.clearColour[1] = green * WorldFrameColourScale;
    s_worldFrame.clearColour[2] = blue * WorldFrameColourScale;
    return s_worldFrame.clearColour[0];
}

const float* GetClearColour() {
    return s_worldFrame.clearColour;
}

void ResetClearColour() {
    for (float& component : s_worldFrame.clearColour) {
        component = 0.0f;
    }
}

void RenderWorldFrame() {
    if (CommonRenderDevice* device = GetRenderLayerDevice()) {
        const float* colour = s_worldFrame.clearColour;
        device->BeginFrame(colour[0], colour[1], colour[2], colour[3]);
    }
}

void FinishRenderFrame(bool finishFlag) {
    if (CommonRenderDevice* device = GetRenderLayerDevice()) {
        device->EndFrame(finishFlag);
    }
}

void RenderEmptyFrames() {
    for (uint32_t i = 0; i < BlackFrameCount; ++i) {
        for (float& component : s_worldFrame.viewOffset) {
            component = 0.0f;
        }
        BeginLoadingFrame();
        if (s_worldFrame.screenEffects != nullptr) {
            s_worldFrame.screenEffects();
        }
        EndLoadingFrame(nullptr);
    }
}

void RenderBlackFrames(float red, float green, float blue) {
    SetClearColour(red, green, blue);
    RenderEmptyFrames();
}

void BeginLoadingFrame() {
    RenderWorldFrame();
    WaitForWorldJobs();
    if (Scene* scene = GetWorldScene()) {
        scene->PrepareFrame();
    }
    CommonRenderDevice* device = GetRenderLayerDevice();
    if (const RenderCamera* camera = device != nullptr ? device->GetCurrentCamera() : nullptr) {
        CaptureView(*camera);
    }
    SetViewMode(0);
}

void EndLoadingFrame(IDrawable* drawable) {
    if (Scene* scene = GetWorldScene()) {
        scene->Submit();
    }
    s_worldFrame.lastDrawable = drawable;
    // Lines and shapes queued during the loading frame are drawn with it.
    FlushPrimitives();
    FinishRenderFrame(true);
    StreamUnit::FinishPendingDumps();
}

void CaptureView(const RenderCamera& camera) {
    LoadingView& view = s_worldFrame.view;
    view = LoadingView{};
    view.matrix = camera.matrix;
    view.matrix[1].x = -view.matrix[1].x;
    view.matrix[1].y = -view.matrix[1].y;
    view.matrix[1].z = -view.matrix[1].z;
    view.fov = camera.fov;
    view.aspect = camera.aspect;
    for (int i = 0; i < 4; ++i) {
        view.offset[i] = s_worldFrame.viewOffset[i];
    }
}

const LoadingView& GetLoadingView() {
    return s_worldFrame.view;
}

void SetLoadingViewOffset(const float offset[4]) {
    for (int i = 0; i < 4; ++i) {
        s_worldFrame.viewOffset[i] = offset[i];
    }
}

const IDrawable* GetLastLoadingDrawable() {
    return s_worldFrame.lastDrawable;
}

void SetScreenEffectsStep(ScreenEffectsStep step) {
    s_worldFrame.screenEffects = step;
}

} // namespace qel
