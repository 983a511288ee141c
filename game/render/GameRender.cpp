#include "game/render/GameRender.h"

#include "engine/camera/CameraManager.h"
#include "engine/core/event/EventSystem.h"
#include "engine/fx/ScreenEffects.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/scene/Scene.h"
#include "engine/stream/PrimitiveDraw.h"
#include "engine/stream/WorldFrame.h"
#include "engine/stream/WorldLights.h"

#include <algorithm>
#include <cstring>
#include <new>

using qel::Vector3;

namespace {

GameRender::ViewSteps& CurrentViewSteps() {
    static GameRender::ViewSteps steps = GameRender::GetDefaultViewSteps();
    return steps;
}

// A weighted sum held at the limit once it reaches it.
float AtmosphereAdd(float sum, float value) {
    constexpr float limit = GameRender::ViewAtmosphere::AtmosphereLimit;
    return std::min(sum + value, limit);
}

} // namespace

GameRender::GameRender() {
    for (int32_t i = 0; i < ViewCount; ++i) {
        m_views[i].camera.SetView(i);
    }
    m_views[0].enabled = true;
}

GameRender::~GameRender() {
    if (CameraComponent::GetEnvironmentOutput() == this) {
        CameraComponent::SetEnvironmentOutput(nullptr);
    }
}

void GameRender::SetUp() {
    m_lightFilter.reset(new (std::nothrow) GameLightFilter());
    m_terrainCallback.reset(new (std::nothrow) GameTerrainCallback(m_lightFilter.get()));
    m_deferredLightManager.reset(new (std::nothrow) DeferredLightManager());
    CameraComponent::SetEnvironmentOutput(this);
}

GameRender::ViewSteps GameRender::GetDefaultViewSteps() {
    ViewSteps steps;
    steps.updateLights = &qel::UpdateLightsForView;
    steps.updateBlendWeights = [](CameraComponent& camera) { return camera.UpdateUnitBlendWeights(); };
    steps.updateAmbientCoefficients = [](CameraComponent& camera) { camera.UpdateAmbientCoefficients(); };
    steps.updateEnvironment = [](CameraComponent& camera) { camera.UpdateEnvironment(); };
    return steps;
}

void GameRender::SetViewSteps(const ViewSteps& steps) {
    CurrentViewSteps() = steps;
}

GameRender::View& GameRender::GetView(int32_t index) {
    return const_cast<View&>(ViewOf(index));
}

int32_t GameRender::ResolveViewIndex(int32_t index) const {
    if (index < 0) {
        index = m_activeView;
    }
    return index >= 0 && index < ViewCount ? index : 0;
}

const GameRender::View& GameRender::ViewOf(int32_t index) const {
    return m_views[ResolveViewIndex(index)];
}

void GameRender::RenderViews() {
    for (int32_t i = 0; i < ViewCount; ++i) {
        if (m_views[i].enabled) {
            RenderView(i);
        }
    }
}

void GameRender::RenderView(int32_t index) {
    View& view = m_views[index];
    m_activeView = index;
    view.atmosphere = ViewAtmosphere{};
    const ViewSteps& steps = CurrentViewSteps();
    // The view's lights come before its environment blend; the blend weights before the two blends that
    // read them.
    if (steps.updateLights != nullptr) {
        steps.updateLights(CameraManager::Get()->GetViewVectorB(index));
    }
    if (steps.updateBlendWeights != nullptr) {
        steps.updateBlendWeights(view.camera);
    }
    if (steps.updateAmbientCoefficients != nullptr) {
        steps.updateAmbientCoefficients(view.camera);
    }
    if (steps.updateEnvironment != nullptr) {
        steps.updateEnvironment(view.camera);
    }
    m_activeView = NoActiveView;
}

void GameRender::SetAmbientCoefficients(int32_t view, const Vector3 (&coefficients)[10]) {
    std::copy(std::begin(coefficients), std::end(coefficients), GetView(view).ambientCoefficients);
}

void GameRender::AccumulateEnvironment(int32_t view, const uint8_t* atmosphere, float weight,
                                       const Vector3& offset) {
    if (atmosphere == nullptr) {
        return;
    }
    ViewAtmosphere& sum = GetView(view).atmosphere;
    sum.weightTotal += weight;
    if (weight > 0.0f) {
        for (uint32_t k = 0; k < 4; ++k) {
            sum.flags[k] = uint8_t(sum.flags[k] | atmosphere[k]);
        }
    }
    for (uint32_t k = 0; k < 4; ++k) {
        const float channel = float(sum.colour[k]) + float(atmosphere[4 + k]) * weight;
        sum.colour[k] = uint8_t(std::clamp(channel, 0.0f, 255.0f));
    }
    for (uint32_t word = 2; word < AtmosphereWords; ++word) {
        float value;
        std::memcpy(&value, atmosphere + word * 4, sizeof(value));
        if (word == 5 || word == 6) {
            value += offset.z; // the heights, in the unit's own space
        }
        sum.values[word] = AtmosphereAdd(sum.values[word], value * weight);
    }
}

void GameRender::SetEnvironmentColor1(int32_t view, const Vector3& colour) {
    GetView(view).environmentColor1 = colour;
}

void GameRender::SetEnvironmentColor2(int32_t view, const Vector3& colour) {
    GetView(view).environmentColor2 = colour;
}

void GameRender::SetEnvironmentColor3(int32_t view, const Vector3& colour, const Vector3& pair,
                                      const Vector3& quad) {
    View& block = GetView(view);
    block.environmentColor3 = colour;
    block.environmentColor3Pair = pair;
    block.environmentColor3Quad = quad;
    qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get();
    if (device != nullptr && ResolveViewIndex(view) == m_activeView) {
        device->GetEnvironmentColor3() = qel::RenderEnvironmentColor3{colour, pair, quad};
    }
}

void GameRender::SetAmbientColor(int32_t view, const Vector3& colour) {
    GetView(view).ambientColor = colour;
}

void GameRender::SetEnvironmentDistance(int32_t view, float distance) {
    View& block = GetView(view);
    if (distance != block.environmentDistanceReference) {
        block.environmentDistance = distance;
    }
}

void GameRender::SetViewFactor(int32_t view, int32_t factor) {
    GetView(view).viewFactor = factor;
}

void GameRender::SetShadowState(uint32_t word) {
    if (qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get()) {
        device->GetShadowState().Set(word);
    }
}

void GameRender::SetShadowSplits(int32_t cascadeCount, const float (&splits)[4]) {
    if (qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get()) {
        device->GetLightManager().SetShadowSplits(cascadeCount, splits);
    }
}

void GameRender::SetShadowParameters(float a, float b, float c, uint8_t flag) {
    if (qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get()) {
        device->GetLightManager().SetShadowParameters(a, b, c, flag);
    }
}

void GameRender::SetSunShadow(int32_t view, const CameraShadowSettings& shadow) {
    SunBlock& sun = GetView(view).sun;
    std::copy(std::begin(shadow.splits), std::end(shadow.splits), sun.splits);
    sun.cascadeCount = shadow.cascadeCount;
    sun.a = shadow.a;
    sun.b = shadow.b;
}

CameraColourOverride* GameRender::GetColourOverride(int32_t view, uint32_t slot) {
    return slot < ColourOverrideSlots ? &GetView(view).colourOverrides[slot] : nullptr;
}

bool GameRender::AreOverridesSuspended(int32_t view) const {
    return ViewOf(view).overridesSuspended;
}

bool GameRender::GetShadowOverride(int32_t view, uint32_t index, CameraShadowOverride* out, float* weight) const {
    if (index >= ShadowOverrideSlots || out == nullptr || weight == nullptr) {
        return false;
    }
    const ShadowOverrideSlot& slot = ViewOf(view).shadowOverrides[index];
    if (!slot.present) {
        return false;
    }
    *out = slot.values;
    *weight = slot.weight;
    return true;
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
    if (s_gameRender != nullptr) {
        s_gameRender->RenderViews();
    }
    // The primitives queued during the frame are drawn once, before the frame is presented.
    qel::FlushPrimitives();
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
