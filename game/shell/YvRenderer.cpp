#include "game/shell/YvRenderer.h"

#include "engine/files/lang/LocalizationTable.h"
#include "engine/stream/PauseManager.h"
#include "platform/app/IYvApp.h"
#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/IYvAnsel.h"
#include "platform/settings/IYvSettings.h"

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

} // namespace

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
