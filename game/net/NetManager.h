// The network manager: the id of this machine's local user (which the online layer sets when a user signs
// in; 0 until then), the game-state and network-state controllers, and the co-op session while one runs.
//
// Process-wide; main thread only. Create builds the one manager (replacing an earlier one) with the game's
// states; until then, and after Destroy, the game-state operations do nothing and the queries answer
// Default (0), idle, false or null. Every game-state change goes through RequestGameState and is applied by
// the next Update.
#pragma once

#include "game/net/GameState.h"
#include "game/net/NetState.h"

#include <cstdint>
#include <memory>
#include <vector>

class GameStateController;
class NetSessionBase;

class NetManager {
public:
    static uint64_t GetLocalUserID();
    static void SetLocalUserID(uint64_t userId);

    // Supplies the game's state object for an id, or null for an id the game has no state of its own for
    // (that id then gets a GameStatePlain).
    using GameStateFactory = GameState* (*)(GameStateID id);
    // Builds the manager: the nine game states registered in the order 0, 1, 2, 3, 4, 5, 6, 8, 7 with
    // Booting current, and the idle network state current.
    static NetManager* Create(GameStateFactory factory);
    static void Destroy();
    static NetManager* Get();

    // What start-up tells the first request: the front-end start flag and whether the game shell asks to
    // host or join a session.
    struct StartOptions {
        bool frontEndStart = false;
        bool hostSession = false;
        bool joinSession = false;
    };
    // The first real request: Menuing with the front-end start flag; else Loading when neither hosting nor
    // joining; else the network state that hosts (1) or joins (2), when the network state is idle.
    static void Init(const StartOptions& options);
    // Unless pumpOnly: the network-state controller's update, then the game-state controller's.
    static void Update(bool pumpOnly);

    // Asks the game-state controller for the state; when accepted, the requested state's forced flag is the
    // force argument and, with replicate on the host, the change is broadcast to the session.
    static void RequestGameState(int32_t id, bool replicate, bool force);
    static GameState* GetGameState(int32_t id);
    static GameStateID GetCurrentGameStateID();
    static GameStateID GetPreviousGameStateID();
    static GameStateID GetNextGameStateID();
    static NetStateID GetCurrentNetStateID();
    // In a session: the host records the request for its session flow, a client asks the host.
    static void RequestNextGameState(int32_t id);

    // The session: present while one runs. StartSession replaces an earlier one.
    static NetSessionBase* GetSession();
    static NetSessionBase* StartSession(uint64_t hostID);
    static void EndSession();
    static bool IsHost();
    static bool IsClient();

    // The level-load flag: cleared while the Loading state loads a level, set again once the level
    // streams in and when the state is left.
    static void SetLevelLoadFlag(bool on);
    static bool GetLevelLoadFlag();
    // The network manager's idle timer: the accumulated idle time becomes 0 and timing restarts now.
    static void ResetIdleTimer();
    static uint64_t GetIdleTimerStartUs();

    // Set when the signed-in user was lost before the quit to the menus: the quit then goes back to the
    // press-start menu.
    static void SetTitleReturn(bool on);
    static bool GetTitleReturn();

    // Network-event listeners (event 0x40000: the session has been left). A listener is registered once.
    static constexpr uint32_t EventSessionLeft = 0x40000u;
    using EventListener = void (*)(void* context, uint32_t event);
    static void AddEventListener(EventListener listener, void* context);
    static void RemoveEventListener(EventListener listener, void* context);
    static void NotifyListeners(uint32_t event);

    // Quit to the menus: in Loading to ResetIntros requests Quitting unless it is requested already; in
    // Menuing leaves the session and, with the title-return flag, returns to the menu.
    static void QuitToMenu();
    // The game's return to the front end after a session ended (installed at start-up; nothing until then).
    using ReturnToMenuHandler = void (*)();
    static void SetReturnToMenuHandler(ReturnToMenuHandler handler);
    static void ReturnToMenuAfterSessionEnd();
    // The host of the session was lost: the game's handler pauses a running level and tells the player
    // (installed at start-up; nothing until then).
    using HostLostHandler = void (*)();
    static void SetHostLostHandler(HostLostHandler handler);
    static void ReportHostLost();
    // The in-place reset: ResetIntros without a session; on the host a session-flow entry for it; nothing
    // on a client.
    static void RequestReset();

    // Unless LeavingPC is the requested network state already, asks for it (refused while that network
    // state is not registered).
    static void LeaveSession();
    static NetStateID GetNextNetStateID();

    // The level change: false while an earlier delayed change is still pending or when the level is not
    // present (IsLevelPresent shows its notice); otherwise the change is marked requested and true answered.
    // With a delay above 0 seconds the level (up to 127 characters), the flag and the checkpoint (up to 255)
    // are stored and the change happens in the Update that finds the delay run out (real time between
    // Updates that are not pump-only); with fade, the screen-fade ramp runs to 100 over delay x 30 frames.
    // Without a delay the change happens at once: the game writes the next level, then Loading is requested.
    // The flag asks to keep the current checkpoint (the game's Loading state then keeps the start point).
    static bool RequestLevelChange(const char* level, bool flag, const char* checkpoint, float delaySeconds,
                                   bool fade);
    static bool IsLevelChangeRequested();
    static bool IsLevelChangePending();
    // The checkpoint and flag of the latest accepted change (empty and false before one).
    static const char* GetLevelChangeCheckpoint();
    static bool GetLevelChangeFlag();
    static constexpr const char* LevelMissingNotice = "Error_Streaming_in_progress_no_wait";
    // True when the level's data file exists, as the game's presence query answers (present while no query
    // is installed); otherwise the game shows the notice LevelMissingNotice and false is answered.
    static bool IsLevelPresent(const char* level);
    // What the level change asks of the game (installed at start-up; a missing entry is skipped).
    struct LevelChangeHooks {
        void (*writeNextLevel)(const char* level, const char* checkpoint, bool flag) = nullptr;
        bool (*isLevelFilePresent)(const char* level) = nullptr;
        void (*showNotice)(const char* textId) = nullptr;
        void (*startScreenFade)(float target, float frames) = nullptr;
    };
    static void SetLevelChangeHooks(const LevelChangeHooks& hooks);
    static const LevelChangeHooks& GetLevelChangeHooks();
    // Back to the menus after a session ends or is left: with quit, in Loading to ResetIntros Quitting is
    // requested (unless it is already), in Menuing the session is left.
    static void ReturnToMainMenu(bool quit);

    GameStateController& GetGameStateController() { return *m_gameStates; }
    NetStateController& GetNetStateController() { return *m_netStates; }

    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;
    ~NetManager();

private:
    explicit NetManager(GameStateFactory factory);

    std::unique_ptr<GameStateController> m_gameStates;
    std::unique_ptr<NetStateController> m_netStates;
    std::unique_ptr<NetSessionBase> m_session;
    bool m_levelLoadFlag = true;
    bool m_titleReturn = false;
    uint64_t m_idleStartUs = 0;
    uint64_t m_idleAccumulatedUs = 0;
    struct EventListenerEntry {
        EventListener listener;
        void* context;
    };
    std::vector<EventListenerEntry> m_eventListeners;

    // Counts the delayed level change down and carries it out once its delay has run out.
    void UpdateLevelChange();
    static void CarryOutLevelChange(const char* level, const char* checkpoint, bool flag);
    struct PendingLevelChange {
        bool pending = false;
        bool flag = false;
        float remainingSeconds = 0.0f;
        uint64_t lastUs = 0;
        char level[128] = {};
        char checkpoint[256] = {};
    };
    PendingLevelChange m_levelChange;
    bool m_levelChangeRequested = false;
};
