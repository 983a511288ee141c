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
    static void Clear();

    // The number of infos of the network manager's local user.
    static uint32_t CountLocalUserPlayerInfos();
    // Per frame: each info's update (a local info publishes the current game state).
    static void Update();
};
