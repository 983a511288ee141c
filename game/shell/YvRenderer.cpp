#include "game/shell/YvRenderer.h"

#include "engine/files/lang/LocalizationTable.h"
#include "engine/render/PCDeviceManager.h"
#include "engine/stream/PauseManager.h"
#include "platform/app/IYvApp.h"
#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/IYvAnsel.h"
#include "platform/graphics/IYvD3D.h"
#include "platform/graphics/IYvSwapChain.h"
#include "platform/settings/IYvSettings.h"
#include "platform/window/IYvGameWindow.h"

#include <iterator>

namespace {

// The game's platform states: name, priority, cursor (visibility 1 show / 2 hide, clip 1 clip / 2 free),
// cursor name, lighting scheme, action set and the largest push count (0: the default).
struct GameStateEntry {
    const char* name;
    uint64_t priority;
    int32_t cursorVisibility;
    int32_t cursorClip;
    const char* cursorName;
    const char* lightingScheme;
    const char* actionSet;
    uint64_t maximum;
};

constexpr GameStateEntry GamePlatformStates[] = {
    {"Game", 11, 2, 1, "", "InGameScheme", "Set_InGame", 0},
    {"Menu", 20, 1, 2, "Game_Cursor_Arrow", "MenuScheme", "Set_Menus", 0},
    {"Notification", 21, 1, 2, "Game_Cursor_Arrow", "MenuScheme", "Set_Menus", 0},
    {"Menu_Hover", 22, 0, 0, "Game_Cursor_Hand", "", "", 0},
    {"RotateViewer", 23, 2, 1, "", "", "", 0},
    {"PhotoMode", 24, 0, 0, "", "", "Set_PhotoMode", 0},
    {"Loading", 50, 2, 1, "", "LoadingScheme", "", 1},
    {"LoadingNotification", 600, 1, 2, "Game_Cursor_Arrow", "", "", 0},
};

// Adapters that get the light defaults: every Intel adapter and one NVIDIA laptop adapter.
constexpr uint32_t YvRendererIntelVendor = 0x8086;
constexpr uint32_t YvRendererNvidiaVendor = 0x10DE;
constexpr uint32_t YvRendererWeakNvidiaDevice = 0x134B;
constexpr uint32_t YvRendererWeakNvidiaSubSys = 0x81414;

// The Direct3D service's API number while it runs Direct3D 12.
constexpr uint32_t YvRendererDirect3D12Api = 3;
// The anisotropy levels of the texture-filtering options 0 to 4.
constexpr int32_t YvRendererTextureFilters[] = {2, 4, 6, 10, 18};

// A platform component, or null while no component table exists (the render side may run outside it).
template <typename Component> Component* YvRendererComponent(Component* yv::detail::ComponentTable::*field) {
    return yv::detail::g_componentTable != nullptr ? yv::detail::g_componentTable->*field : nullptr;
}

} // namespace

void ConvertDisplaySettings(const yv::DisplaySettings& display, qel::PCRenderSettings& render) {
    if (const yv::IYvSwapChain* swapChain = YvRendererComponent(&yv::detail::ComponentTable::swapChain)) {
        const yv::SwapChainDescription description = swapChain->GetDescription();
        // No swap chain of any size yet: the size stays what it was rather than becoming 0 x 0.
        if (description.width != 0 && description.height != 0) {
            render.width = static_cast<uint16_t>(description.width);
            render.height = static_cast<uint16_t>(description.height);
            const float aspect =
                static_cast<float>(description.width) / static_cast<float>(description.height);
            render.aspectRatioMilli = static_cast<uint32_t>(aspect * 1000.0f);
        }
    }
    render.fullscreen = display.Fullscreen;
    render.exclusiveFullscreen = display.ExclusiveFullscreen;
    render.refreshRate = static_cast<uint8_t>(display.RefreshRate & 0xFFu);
    render.vsync = display.VSync ? 1 : 0;

    render.stereoEnabled = display.Stereoscopic3DMode != 0;
    render.stereoMode = static_cast<int32_t>(display.Stereoscopic3DMode);
    render.stereoSeparation = display.StereoSeparation;

    render.hdr = display.HDR ? 1 : 0;
    render.hdrScale = display.HDRScale;
    render.hdrContrast = display.HDRContrast;

    qel::PCRenderQualitySettings& quality = render.quality;
    quality = qel::RenderQualityPreset6;
    render.motionBlur = display.MotionBlur;
    quality.bloom1 = display.Bloom;
    quality.bloom2 = display.Bloom;
    quality.tessellation1 = display.Tessellation;
    quality.tessellation2 = display.Tessellation;
    quality.hairMode = display.TressFX != 0 ? 2 : 1;
    if (display.AA <= 4) {
        quality.antiAliasing = static_cast<int32_t>(display.AA);
    }
    if (display.DOFQuality <= 2) {
        quality.depthOfField = static_cast<int32_t>(display.DOFQuality);
    }
    const uint32_t shadows = display.ShadowQuality;
    quality.shadowMode = shadows == 0 ? 0 : (shadows < 2 ? 1 : 2);
    if (shadows <= 4) {
        quality.shadowLevel = shadows <= 1 ? 0 : (shadows == 2 ? 1 : 2);
    }
    quality.textureLevel = 2 - static_cast<int32_t>(display.TextureQuality);
    if (display.TextureFiltering < std::size(YvRendererTextureFilters)) {
        quality.textureFilter = YvRendererTextureFilters[display.TextureFiltering];
    }
    quality.lodLevel1 = static_cast<int32_t>(display.LevelOfDetail);
    quality.lodLevel2 = static_cast<int32_t>(display.LevelOfDetail);
    quality.highLod = display.LevelOfDetail >= 3;

    const yv::IYvD3D* d3d = YvRendererComponent(&yv::detail::ComponentTable::d3d);
    render.apiVersion = d3d != nullptr && d3d->GetApi() == YvRendererDirect3D12Api ? 12 : 11;
}

void YvRenderer::OnDisplaySettingsApplied(const yv::DisplaySettings& settings) {
    qel::PCDeviceManager* manager = qel::GetPCDeviceManager();
    if (manager == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_appliedLock);
    const bool first = !m_appliedOnce;
    if (first) {
        m_appliedSettings = settings;
        m_appliedOnce = true;
    }
    qel::PCRenderSettings render = manager->GetSettings();
    // Moving the window or changing the gamma decoding power alone does not touch the render device.
    m_appliedSettings.WindowLeft = settings.WindowLeft;
    m_appliedSettings.WindowTop = settings.WindowTop;
    m_appliedSettings.NormalizedGammaDecodingPower = settings.NormalizedGammaDecodingPower;
    if (!first && settings == m_appliedSettings) {
        return;
    }
    ConvertDisplaySettings(settings, render);
    const yv::IYvGameWindow* window = YvRendererComponent(&yv::detail::ComponentTable::gameWindow);
    manager->ApplySettings(window != nullptr ? window->GetHandle() : nullptr, render);
    m_appliedSettings = settings;
}

bool YvRenderer::CanShowQuitQuestion() const {
    return m_quitServices.showQuestion && m_quitServices.isQuestionShown &&
           m_quitServices.localChallengeState;
}

void YvRenderer::OnCloseRequested(uint64_t, uint64_t, uint64_t) {
    // Not while a photo capture runs: the player is busy with it.
    if (const yv::IYvAnsel* ansel = yv::GetAnsel(); ansel != nullptr && ansel->IsCaptureActive()) {
        return;
    }
    if (!CanShowQuitQuestion()) {
        if (m_quitConfirmation) {
            m_quitConfirmation();
        }
        return;
    }
    if (m_quitQuestionId != NoQuitQuestion && !m_quitServices.isQuestionShown(m_quitQuestionId)) {
        m_quitQuestionId = NoQuitQuestion;
    }
    // One question at a time, and none while a chosen challenge barrow's level loads.
    if (m_quitQuestionId != NoQuitQuestion ||
        m_quitServices.localChallengeState() == ChallengeStateStarting) {
        return;
    }
    if (qel::PauseManager* pause = qel::GetPauseManager()) {
        pause->RequestPause(nullptr, QuitPauseGroup, nullptr);
    }
    const char* text = qel::LocalizeString("MainMenu_QuitToWindows", nullptr);
    m_quitQuestionId = m_quitServices.showQuestion(text != nullptr ? text : "", m_quitAnswer);
}

void YvRenderer::OnQuitAnswer(int32_t answer, int32_t) {
    if (answer != 0) {
        if (yv::IYvApp* app = yv::GetApp()) {
            app->RequestQuit();
        }
    }
    if (qel::PauseManager* pause = qel::GetPauseManager()) {
        pause->ReleasePause(nullptr, QuitPauseGroup, nullptr);
    }
    m_quitQuestionId = NoQuitQuestion;
}

void YvRenderer::ApplyRecommendedDefaults(yv::DisplaySettings& settings) {
    AdapterIds ids;
    if (!m_adapterQuery || !m_adapterQuery(settings.Monitor, ids)) {
        return;
    }
    const bool intel = ids.vendorId == YvRendererIntelVendor;
    const bool weakNvidia = ids.vendorId == YvRendererNvidiaVendor &&
                            ids.deviceId == YvRendererWeakNvidiaDevice &&
                            ids.subSysId == YvRendererWeakNvidiaSubSys;
    if (!intel && !weakNvidia) {
        return;
    }
    if (yv::IYvSettings* store = yv::GetSettings()) {
        store->ApplyPreset(0, settings);
    }
    settings.EnableDX12 = false;
    settings.FullscreenWidth = 1280;
    settings.FullscreenHeight = 720;
}

void YvRenderer::Initialize(void* const*) {
    if (yv::IYvGameState* gameState = yv::GetGameState()) {
        for (const GameStateEntry& entry : GamePlatformStates) {
            yv::PlatformStateDesc desc(entry.name, entry.priority);
            desc.cursorVisibility = entry.cursorVisibility;
            desc.cursorClip = entry.cursorClip;
            desc.SetCursorName(entry.cursorName);
            desc.SetLightingScheme(entry.lightingScheme);
            desc.SetActionSet(entry.actionSet);
            if (entry.maximum != 0) {
                desc.SetMaximum(entry.maximum);
            }
            gameState->AddState(desc);
        }
    }
    // Every display setting exists in the store afterwards.
    if (yv::IYvSettings* store = yv::GetSettings()) {
        yv::DisplaySettings settings;
        yv::MakeDefaultDisplaySettings(settings);
        ApplyRecommendedDefaults(settings);
        store->ReadDisplaySettings(settings, false);
        store->WriteDisplaySettings(settings, false);
    }
    m_quitAnswer = [this](int32_t answer, int32_t unused) { OnQuitAnswer(answer, unused); };
    m_initialized = true;
}
