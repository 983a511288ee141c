#include "engine/stream/WorldFrame.h"

#include "engine/render/CommonRenderDevice.h"
#include "engine/stream/RenderLayer.h"

namespace {

constexpr float WorldFrameColourScale = 0.003921569f; // 1/255

struct WorldFrameState {
    float clearColour[4] = {};
    qel::ScreenEffectsStep screenEffects = nullptr;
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

void RenderBlackFrames(float red, float green, float blue) {
    for (uint32_t i = 0; i < BlackFrameCount; ++i) {
        SetClearColour(red, green, blue);
        RenderWorldFrame();
        if (s_worldFrame.screenEffects != nullptr) {
            s_worldFrame.screenEffects();
        }
        FinishRenderFrame(true);
    }
}

void SetScreenEffectsStep(ScreenEffectsStep step) {
    s_worldFrame.screenEffects = step;
}

} // namespace qel
