// One player of the session as the network layer knows it: the user it belongs to and, once a player is
// bound to it, that player and the player's instance.
//
// Owned by NetPlayerInfoManager; main thread only. The bound player and instance are not owned; whoever
// binds them unbinds them before they go.
#pragma once

#include <cstdint>

class Instance;
class Player;

class NetPlayerInfo {
public:
    explicit NetPlayerInfo(uint64_t userId) : m_userId(userId) {}

    uint64_t GetUserID() const { return m_userId; }
    // The instance of the bound player, or null when no player is bound yet.
    Instance* GetPlayerInstance() const { return m_playerInstance; }
    Player* GetPlayer() const { return m_player; }
    void BindPlayer(Player* player, Instance* instance) {
        m_player = player;
        m_playerInstance = instance;
    }
    void UnbindPlayer() { BindPlayer(nullptr, nullptr); }

private:
    uint64_t m_userId;
    Player* m_player = nullptr;
    Instance* m_playerInstance = nullptr;
};
