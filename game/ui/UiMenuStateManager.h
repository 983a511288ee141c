// UiMenuStateManager: the menu-state machine of the UI, as far as the game states drive it so far: the
// requested and current menu state, the 32-entry menu-state stack and the front end's enable flags.
//
// Process-wide (Get); main thread only. A request is applied by the next Update. Menu-state ids are those
// of the menu-state enumeration (0 to 125); the special state -3 is "no menu". Pushing onto a full stack
// drops the push (the request still stands).
#pragma once

#include <cstdint>

class UiMenuStateManager {
public:
    static constexpr int32_t NoMenu = -3;
    static constexpr int32_t MenuStateLegal = 0;
    static constexpr int32_t MenuStatePressStart = 2;
    static constexpr int32_t MenuStateMainMenu = 6;
    static constexpr int32_t MenuStateMultiplayerStart = 100;
    static constexpr uint32_t StackSize = 32;

    static UiMenuStateManager& Get();

    // Requests a change to the state and pushes it on the stack; a negative time takes the leaving state's
    // own default.
    void PushMenuState(int32_t id, float transitionTime);
    // Requests "no menu" with a transition time of 0; with mark, marks the manager (byte 255).
    void ExitMenus(bool mark);
    // Empties the stack (every entry -1).
    void ClearMenuStack();
    // Switches to the requested state.
    void Update();

    int32_t GetCurrentMenuState() const { return m_current; }
    int32_t GetRequestedMenuState() const { return m_requested; }
    float GetTransitionTime() const { return m_transitionTime; }
    uint32_t GetStackDepth() const { return m_stackDepth; }
    // The stack entry at depth index from the bottom, -1 when empty.
    int32_t GetStackEntry(uint32_t index) const { return index < StackSize ? m_stack[index] : -1; }
    uint8_t GetExitMark() const { return m_exitMark; }

    bool statusScreenEnabled = false;
    bool pauseMenuEnabled = false;

    // Back to the start values (start-up and tests).
    void Reset();

private:
    UiMenuStateManager() { Reset(); }

    int32_t m_current = NoMenu;
    int32_t m_requested = NoMenu;
    float m_transitionTime = 0.0f;
    int32_t m_stack[StackSize] = {};
    uint32_t m_stackDepth = 0;
    uint8_t m_exitMark = 0;
};
