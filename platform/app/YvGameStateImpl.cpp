#include "platform/app/YvGameStateImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/IYvRazerChroma.h"
#include "platform/input/IYvInput.h"
#include "platform/log/IYvLog.h"
#include "platform/os/Cursor.h"
#include "platform/settings/DisplaySettings.h"
#include "platform/window/IYvGameWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace yv {

namespace {

void CopyStateName(char (&target)[PlatformStateDesc::NameSize], const char* value) {
    std::snprintf(target, sizeof(target), "%s", value != nullptr ? value : "");
}

// The real cursor, the game window's focus update, the lighting service and the input service's controller
// support.
class SystemGameStateOutlets : public GameStateOutlets {
public:
    void RefreshWindowCursor() override {
        if (IYvGameWindow* window = GetGameWindow()) {
            window->PostFocusUpdate();
        }
    }
    void StartLightingScheme(const char* name) override {
        if (IYvRazerChroma* chroma = GetRazerChroma()) {
            chroma->StartScheme(name);
        }
    }
    void StopLightingScheme(const char* name) override {
        if (IYvRazerChroma* chroma = GetRazerChroma()) {
            chroma->StopScheme(name);
        }
    }
    void ActivateActionSet(const char* name) override {
        if (IYvInput* input = GetInput()) {
            input->ActivateActionSet(name);
        }
    }
    void SetWindowCursor(NativeWindow window, PictureHandle cursor) override {
        os::SetWindowCursor(window, cursor);
    }
    int ShowSystemCursor(bool show) override { return os::ShowCursor(show); }
    void ClipCursor(NativeWindow window, bool clip) override { os::ClipCursor(window, clip); }
};

// Showing or hiding moves the display count one step per call; a count far off is brought back in a
// bounded number of steps.
constexpr int MaxCursorCountSteps = 256;

} // namespace

PlatformStateDesc::PlatformStateDesc(const char* stateName, uint64_t statePriority)
    : priority(statePriority) {
    CopyStateName(name, stateName);
}

void PlatformStateDesc::SetMaximum(uint64_t value) {
    maximum = value;
    count = std::clamp(count, minimum, std::max(minimum, maximum));
}

void PlatformStateDesc::SetCursorName(const char* value) {
    CopyStateName(cursorName, value);
}

void PlatformStateDesc::SetLightingScheme(const char* value) {
    CopyStateName(lightingScheme, value);
}

void PlatformStateDesc::SetActionSet(const char* value) {
    CopyStateName(actionSet, value);
}

YvGameStateImpl::YvGameStateImpl(IYvResourceLoader* resourceLoader)
    : m_resourceLoader(resourceLoader), m_defaultOutlets(new (std::nothrow) SystemGameStateOutlets),
      m_outlets(m_defaultOutlets) {}

YvGameStateImpl::~YvGameStateImpl() {
    for (const PlatformStateDesc& state : m_states) {
        os::DestroyPicture(state.cursor);
    }
    os::DestroyPicture(m_defaultCursor);
    delete m_defaultOutlets;
}

void YvGameStateImpl::SetOutlets(GameStateOutlets* outlets) {
    m_outlets = outlets != nullptr ? outlets : m_defaultOutlets;
}

void YvGameStateImpl::CreateDefaultStates() {
    if (m_resourceLoader != nullptr && m_defaultCursor == nullptr) {
        m_defaultCursor = m_resourceLoader->LoadCursor("Native_Cursor");
    }
    PlatformStateDesc gamepad("GamepadActive", 100);
    gamepad.SetMaximum(1);
    gamepad.cursorVisibility = 2;
    AddState(gamepad);

    PlatformStateDesc steamCursor("SteamGamepadCursorActive", 101);
    steamCursor.SetMaximum(1);
    steamCursor.cursorVisibility = 1;
    AddState(steamCursor);

    PlatformStateDesc capturing("CapturingInput", 1000);
    capturing.cursorVisibility = 2;
    capturing.cursorClip = 1;
    AddState(capturing);

    PlatformStateDesc native("Native", 10000);
    native.SetCursorName("Native_Cursor");
    native.cursorVisibility = 1;
    native.cursorClip = 2;
    AddState(native);
}

bool YvGameStateImpl::IsInitialized() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_initialized;
}

void YvGameStateImpl::Initialize() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_initialized) {
        return;
    }
    std::stable_sort(
        m_states.begin(), m_states.end(),
        [](const PlatformStateDesc& a, const PlatformStateDesc& b) { return a.priority < b.priority; });
    for (PlatformStateDesc& state : m_states) {
        if (state.cursorName[0] != '\0' && state.cursor == nullptr && m_resourceLoader != nullptr) {
            state.cursor = m_resourceLoader->LoadCursor(state.cursorName);
        }
    }
    if (m_outlets != nullptr) {
        m_outlets->RefreshWindowCursor();
    }
    m_initialized = true;
}

void YvGameStateImpl::AddState(const PlatformStateDesc& desc) {
    m_states.push_back(desc);
}

PlatformStateDesc* YvGameStateImpl::FindState(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (PlatformStateDesc& state : m_states) {
        if (std::strcmp(state.name, name) == 0) {
            return &state;
        }
    }
    return nullptr;
}

bool YvGameStateImpl::IsStateActive(const char* name) {
    const PlatformStateDesc* state = FindState(name);
    return state != nullptr && state->count > 0;
}

void YvGameStateImpl::PushState(const char* name) {
    PlatformStateDesc* state = FindState(name);
    if (state == nullptr) {
        if (IYvLog* log = GetLog()) {
            log->Log("GameState", "Failed to push state named \"%s\".", name != nullptr ? name : "");
        }
        return;
    }
    PushStateDesc(state);
}

void YvGameStateImpl::PushStateDesc(PlatformStateDesc* desc) {
    if (desc == nullptr || desc->count >= desc->maximum) {
        return;
    }
    if (++desc->count == 1 && m_outlets != nullptr) {
        m_outlets->RefreshWindowCursor();
    }
}

void YvGameStateImpl::PopState(const char* name, bool) {
    PlatformStateDesc* state = FindState(name);
    if (state == nullptr) {
        if (IYvLog* log = GetLog()) {
            log->Log("GameState", "Failed to pop state named \"%s\".", name != nullptr ? name : "");
        }
        return;
    }
    PopStateDesc(state);
}

void YvGameStateImpl::PopStateDesc(PlatformStateDesc* desc) {
    if (desc == nullptr || desc->count == 0 || desc->count <= desc->minimum) {
        return;
    }
    if (--desc->count == 0 && m_outlets != nullptr) {
        m_outlets->RefreshWindowCursor();
    }
}

void YvGameStateImpl::Update(float frameSeconds) {
    m_flag = 0;
    bool applyFieldOfView = true;
    const char* scheme = "";
    const char* actionSet = "";
    for (const PlatformStateDesc& state : m_states) {
        if (state.count == 0) {
            continue;
        }
        if (state.flag != 0) {
            m_flag = state.flag == 1 ? 1 : 0;
        }
        if (state.lightingScheme[0] != '\0') {
            scheme = state.lightingScheme;
        }
        if (state.fieldOfView != 0) {
            applyFieldOfView = state.fieldOfView == 1;
        }
        if (state.actionSet[0] != '\0') {
            actionSet = state.actionSet;
        }
    }
    // A full fade takes a quarter of a second.
    if (applyFieldOfView) {
        m_fieldOfViewFade = std::min(1.0f, m_fieldOfViewFade + 4.0f * frameSeconds);
    } else {
        m_fieldOfViewFade = std::max(0.0f, m_fieldOfViewFade - 4.0f * frameSeconds);
    }
    if (m_lightingScheme != scheme) {
        if (m_outlets != nullptr) {
            if (!m_lightingScheme.empty()) {
                m_outlets->StopLightingScheme(m_lightingScheme.c_str());
            }
            if (scheme[0] != '\0') {
                m_outlets->StartLightingScheme(scheme);
            }
        }
        m_lightingScheme = scheme;
    }
    if (m_actionSet != actionSet) {
        if (m_outlets != nullptr) {
            m_outlets->ActivateActionSet(actionSet);
        }
        m_actionSet = actionSet;
    }
}

bool YvGameStateImpl::IsExclusiveFullscreen() const {
    const IYvApp* app = GetApp();
    return app != nullptr && app->GetDisplaySettings().IsExclusiveFullscreen();
}

float YvGameStateImpl::GetFieldOfViewScale() {
    const IYvApp* app = GetApp();
    const float correction = app != nullptr ? app->GetDisplaySettings().FOVCorrection : 1.0f;
    return m_fieldOfViewFade * correction + 1.0f - m_fieldOfViewFade;
}

void YvGameStateImpl::ApplyCursor(NativeWindow window, bool active) {
    PictureHandle cursor = m_defaultCursor;
    bool visible = true;
    bool clipped = false;
    for (const PlatformStateDesc& state : m_states) {
        if (state.count == 0) {
            continue;
        }
        if (state.cursor != nullptr) {
            cursor = state.cursor;
        }
        if (state.cursorVisibility != 0) {
            visible = state.cursorVisibility == 1;
        }
        if (state.cursorClip != 0) {
            clipped = state.cursorClip == 1;
        }
    }
    clipped = clipped || IsExclusiveFullscreen();

    if (window != nullptr && m_outlets != nullptr) {
        if (cursor != nullptr && cursor != m_currentCursor) {
            m_outlets->SetWindowCursor(window, cursor);
        }
        if (visible != m_cursorVisible) {
            for (int step = 0; step < MaxCursorCountSteps; ++step) {
                const int count = m_outlets->ShowSystemCursor(visible);
                if (visible ? count >= 0 : count < 0) {
                    break;
                }
            }
        }
        m_outlets->ClipCursor(window, clipped && active);
    }
    m_currentCursor = cursor;
    m_cursorVisible = visible;
    m_cursorClipped = clipped && active;
}

} // namespace yv
