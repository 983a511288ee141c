#include "game/shell/YvRenderer.h"

#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/IYvAnsel.h"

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

} // namespace

void YvRenderer::OnCloseRequested(uint64_t, uint64_t, uint64_t) {
    // Not while a photo capture runs: the player is busy with it.
    if (const yv::IYvAnsel* ansel = yv::GetAnsel(); ansel != nullptr && ansel->IsCaptureActive()) {
        return;
    }
    if (m_quitConfirmation) {
        m_quitConfirmation();
    }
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
    m_initialized = true;
}
