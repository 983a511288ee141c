// The platform game-state stack: named states, each with a priority and a push count, decide the mouse
// cursor, its visibility and clipping, the keyboard lighting scheme, the controller action set, a flag
// and whether the field-of-view correction applies. Among the pushed states, the highest priority that
// has an opinion on an attribute decides it. States live for the whole run; only their counts change.
//
// Threads: pushes and pops come from the main thread and from threads that show a fail dialog;
// ApplyCursor runs on the game window's message thread, Update on the main thread. Only Initialize and
// IsInitialized take the component's mutex. Unknown names are logged under "GameState" and ignored.
// Implemented once by yv::YvGameStateImpl, reached through yv::GetGameState.
#pragma once

#include "platform/app/IYvResourceLoader.h"

#include <cstdint>

namespace yv {

// A state's descriptor; names are cut to 127 characters.
struct PlatformStateDesc {
    static constexpr size_t NameSize = 128;

    // Count 0, minimum 0, maximum 1024, no cursor, every mode 0 (no opinion), empty names.
    PlatformStateDesc(const char* stateName, uint64_t statePriority);
    // Sets the maximum and clamps the count into minimum..maximum.
    void SetMaximum(uint64_t value);
    void SetCursorName(const char* value);
    void SetLightingScheme(const char* value);
    void SetActionSet(const char* value);

    char name[NameSize];
    uint64_t priority;
    uint64_t count = 0;
    uint64_t minimum = 0;
    uint64_t maximum = 1024;
    char cursorName[NameSize] = {};
    PictureHandle cursor = nullptr;
    int32_t cursorVisibility = 0; // 0 no opinion, 1 show, 2 hide
    int32_t cursorClip = 0;       // 0 no opinion, 1 clip to the window, 2 do not clip
    int32_t fieldOfView = 0;      // 0 no opinion, 1 apply the display settings' correction, 2 do not
    int32_t flag = 0;             // 0 no opinion, 1 set, 2 clear
    char lightingScheme[NameSize] = {};
    char actionSet[NameSize] = {};
};

// A window of the game as the windowing layer knows it (an SDL window here).
using NativeWindow = void*;

class IYvGameState {
public:
    virtual ~IYvGameState() = default;

    // Loads the default cursor ("Native_Cursor") and adds the four built-in states.
    virtual void CreateDefaultStates() = 0;
    virtual bool IsInitialized() = 0;
    // Once: sorts the states by priority, loads their cursors, asks the game window to refresh its cursor.
    virtual void Initialize() = 0;
    virtual void AddState(const PlatformStateDesc& desc) = 0;
    // Per frame: flag, field-of-view fade, lighting scheme and action set.
    virtual void Update(float frameSeconds) = 0;
    // Sets the cursor, its visibility and clipping for the window (null: only computes them).
    virtual void ApplyCursor(NativeWindow window, bool active) = 0;
    virtual bool IsCursorVisible() = 0;
    virtual bool IsCursorClipped() = 0;
    virtual PictureHandle GetCurrentCursor() = 0;
    virtual int32_t GetFlag() = 0;
    // fade * FOVCorrection + 1 - fade.
    virtual float GetFieldOfViewScale() = 0;
    // Exact, case-sensitive match; null when absent.
    virtual PlatformStateDesc* FindState(const char* name) = 0;
    virtual bool HasState(const char* name) = 0;
    virtual bool IsStateActive(const char* name) = 0;
    virtual void PushState(const char* name) = 0;
    virtual void PushStateDesc(PlatformStateDesc* desc) = 0;
    virtual void PopState(const char* name, bool unused) = 0;
    virtual void PopStateDesc(PlatformStateDesc* desc) = 0;
};

} // namespace yv
