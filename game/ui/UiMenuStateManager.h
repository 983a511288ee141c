// UiMenuStateManager: the menu-state machine of the UI, as far as the game states drive it so far: the
// requested and current menu state, the 32-entry menu-state stack, the 126 menu-state slots, the front
// end's enable flags, the status screen's cool-down and the queries about where the player is in the menus.
//
// Process-wide (Get); main thread only. A request is applied by the next Update. Menu-state ids are those
// of the menu-state enumeration (0 to 125); the special state -3 is "no menu". Pushing onto a full stack
// drops the push (the request still stands). The manager does not own the menu-state objects in its slots.
// Update counts the status screen's cool-down down by the installed frame-seconds source (none: 0).
#pragma once

#include <cstdint>

class UiMenuStateBase;

class UiMenuStateManager {
public:
    static constexpr int32_t NoMenu = -3;
    static constexpr int32_t MenuStateLegal = 0;
    static constexpr int32_t MenuStatePressStart = 2;
    static constexpr int32_t MenuStateMainMenu = 6;
    static constexpr int32_t MenuStatePause = 39;
    static constexpr int32_t MenuStateLoading = 71;
    static constexpr int32_t MenuStateCampsiteLanding = 73;
    static constexpr int32_t MenuStateCampsiteSkills = 74;
    static constexpr int32_t MenuStateFastTravel = 79;
    static constexpr int32_t MenuStateGear = 80;
    static constexpr int32_t MenuStateWeaponUpgrades = 82;
    static constexpr int32_t MenuStateCollectibleRelicViewer = 84;
    static constexpr int32_t MenuStateCollectibleViewer = 85;
    static constexpr int32_t MenuStateStatus = 86;
    static constexpr int32_t MenuStateCollectiblesList = 90;
    static constexpr int32_t MenuStateMultiplayerStart = 100;
    static constexpr int32_t MenuStateChallengeBarrowResults = 109;
    static constexpr int32_t MenuStateCount = 126;
    static constexpr uint32_t StackSize = 32;

    static UiMenuStateManager& Get();

    // Requests a change to the state and pushes it on the stack; a negative time takes the leaving state's
    // own default.
    void PushMenuState(int32_t id, float transitionTime);
    // Requests "no menu" with a transition time of 0; with mark, marks the manager (byte 255).
    void ExitMenus(bool mark);
    // Empties the stack (every entry -1).
    void ClearMenuStack();
    // Switches to the requested state and counts the status screen's cool-down down (a negative cool-down,
    // or one that has run out, makes the status screen ready again).
    void Update();

    // The menu-state object of an id (0 to 125), null for any other id or an empty slot; SetMenuState
    // fills a slot (ids outside the range are ignored).
    UiMenuStateBase* GetMenuState(int32_t id) const;
    void SetMenuState(int32_t id, UiMenuStateBase* state);

    // The campsite landing (73) is on the stack, or the current state is campsite skills (74), fast
    // travel (79), gear (80) or weapon upgrades (82).
    bool IsInCampsite() const;
    // The status screen (86) is on the stack, or the current state is the collectibles list (90) or a
    // collectible viewer (84, 85).
    bool IsInStatusScreen() const;
    // The challenge-barrow results screen (109) is on the stack.
    bool IsInChallengeBarrowResults() const;
    // The status screen is enabled and ready and the player is not trading with a merchant.
    bool CanOpenStatusScreen() const;
    // Stores the cool-down (seconds) and clears statusScreenReady.
    void StartStatusCooldown(float seconds);
    float GetStatusCooldown() const { return m_statusCooldown; }
    // No menu may open for that many seconds (a longer block already running stands), counted down by
    // Update with the frame-seconds source.
    void BlockMenus(float seconds);
    bool AreMenusBlocked() const { return m_menuBlock > 0.0f; }
    float GetMenuBlock() const { return m_menuBlock; }

    // Where Update takes the frame step in seconds from (null: 0). Main thread; set at start-up.
    using FrameSecondsSource = float (*)();
    static void SetFrameSecondsSource(FrameSecondsSource source);
    // Whether the local player trades with a merchant (null: nobody trades).
    using TradingQuery = bool (*)();
    static void SetTradingQuery(TradingQuery query);

    int32_t GetCurrentMenuState() const { return m_current; }
    int32_t GetRequestedMenuState() const { return m_requested; }
    float GetTransitionTime() const { return m_transitionTime; }
    uint32_t GetStackDepth() const { return m_stackDepth; }
    // The stack entry at depth index from the bottom, -1 when empty.
    int32_t GetStackEntry(uint32_t index) const { return index < StackSize ? m_stack[index] : -1; }
    uint8_t GetExitMark() const { return m_exitMark; }

    bool statusScreenEnabled = false;
    bool statusScreenReady = true;
    bool pauseMenuEnabled = false;
    // Cleared while a skippable cinematic plays.
    bool menusAllowed = true;

    // Back to the start values (start-up and tests).
    void Reset();

private:
    UiMenuStateManager() { Reset(); }
    bool IsOnStack(int32_t id) const;

    int32_t m_current = NoMenu;
    int32_t m_requested = NoMenu;
    float m_transitionTime = 0.0f;
    int32_t m_stack[StackSize] = {};
    uint32_t m_stackDepth = 0;
    uint8_t m_exitMark = 0;
    float m_statusCooldown = 0.0f;
    float m_menuBlock = 0.0f;
    UiMenuStateBase* m_states[MenuStateCount] = {};
};
