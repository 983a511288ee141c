// One player of the session as the network layer knows it: the user it belongs to, the replicated record of
// its game state and, once a player is bound to it, that player and the player's instance.
//
// Owned by NetPlayerInfoManager; main thread only. The bound player and instance are not owned; whoever
// binds them unbinds them before they go. An info belongs to this machine when its user is the local user.
#pragma once

#include <cstdint>

class Instance;
class NetBitStream;
class Player;

class NetPlayerInfo {
public:
    // The player's current game state, whether it has finished its part of the current load, and its
    // loading sub-step; replicated to every peer (32, 1 and 32 bits).
    struct GameState_DS {
        int32_t state = 0;
        bool ready = false;
        int32_t loadStep = 0;
        bool changed = false;

        void Write(NetBitStream& stream) const;
        bool Read(NetBitStream& stream);
    };

    explicit NetPlayerInfo(uint64_t userId) : m_userId(userId) {}

    uint64_t GetUserID() const { return m_userId; }
    bool IsLocal() const;
    // The instance of the bound player, or null when no player is bound yet.
    Instance* GetPlayerInstance() const { return m_playerInstance; }
    Player* GetPlayer() const { return m_player; }
    void BindPlayer(Player* player, Instance* instance) {
        m_player = player;
        m_playerInstance = instance;
    }
    void UnbindPlayer() { BindPlayer(nullptr, nullptr); }

    // Per frame: a local info publishes the current game state when its record differs.
    void Update();
    // On an info of this machine: writes the state and marks the record changed; on a remote info in a
    // session: asks its owner with RPC 6 (state, player id).
    void SetCurrentGameState(int32_t state);
    // RPC 6 as received by the owner: state (32 bits), player id (64 bits).
    static void RPC_SetCurrentGameState(NetBitStream& parameters);

    GameState_DS gameState;

private:
    uint64_t m_userId;
    Player* m_player = nullptr;
    Instance* m_playerInstance = nullptr;
};
