// The player infos of the session, in the order they were added (one per player; a user may have several).
//
// Process-wide; the manager owns the infos (AddPlayerInfo creates, RemovePlayerInfo and Clear destroy).
// Main thread only. Look-ups answer null for what is not there.
#pragma once

#include <cstdint>

class NetPlayerInfo;

class NetPlayerInfoManager {
public:
    // The n-th info of that user, or null.
    static NetPlayerInfo* FindPlayerInfo(uint64_t userId, uint32_t n);
    static uint32_t GetPlayerInfoCount();
    static NetPlayerInfo* GetPlayerInfo(uint32_t index);

    static NetPlayerInfo* AddPlayerInfo(uint64_t userId);
    static void RemovePlayerInfo(NetPlayerInfo* info);
    // Removes every info and forgets the listeners and the published order.
    static void Clear();

    // The number of infos of the network manager's local user.
    static uint32_t CountLocalUserPlayerInfos();
    // Per frame: each info's update (a local info publishes the current game state).
    static void Update();

    // Listeners of the infos' events (event 2: a player type changed). A listener is registered once;
    // context tells the registrations of one function apart.
    using Listener = void (*)(void* context, uint32_t event, NetPlayerInfo* info);
    static void AddListener(Listener listener, void* context);
    static void RemoveListener(Listener listener, void* context);
    static void NotifyListeners(uint32_t event, NetPlayerInfo* info);

    // Sets ready in the game-state record of every info of this machine and marks the records changed.
    static void SetLocalPlayersReady();
    // Host only (nothing on a client): sets or clears the flag on every info.
    static void SetFlagOnAllPlayers(uint32_t flag, bool on);
    // Sets or clears the flag on every info of this machine.
    static void SetFlagOnLocalPlayers(uint32_t flag, bool on);

    // The replicated order of the first two infos: the replicated id of each (0: no info there).
    struct PlayerOrder_DS {
        uint64_t ids[2] = {};
        bool changed = false;
    };
    static PlayerOrder_DS& GetPlayerOrder();
    // Publishes the order of this machine's list (outside a session or as host).
    static void PublishPlayerOrder();
    // As a client: when the first info is not the one published first, swaps it with the later info of
    // that id.
    static void ApplyPlayerOrder();
};
