// One player of the session as the network layer knows it: the user it belongs to, the replicated record of
// its game state and, once a player is bound to it, that player and the player's instance.
//
// Owned by NetPlayerInfoManager; main thread only. The bound player and instance are not owned; whoever
// binds them unbinds them before they go. An info belongs to this machine when its user is the local user.
#pragma once

#include <cstdint>

class Instance;
namespace qel {
class NetBitStream;
}
using NetBitStream = qel::NetBitStream;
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

    // The replicated identity of the player; so far its player type (the index into the player-type
    // table of the UI's global data; 255 = none).
    struct Identity_DS {
        uint8_t playerType = 255;
        bool changed = false;
    };

    // Where the player is placed when it spawns without a spawn point of the level.
    struct SpawnPosition {
        float position[3] = {};
        float rotation[3] = {};
        bool valid = false;
    };

    static constexpr uint8_t NoPlayerType = 255;
    // A change of the info's record waiting for the player-info manager's update.
    static constexpr uint32_t PendingRecordChange = 2;
    // The player-info listeners' event for a changed player type.
    static constexpr uint32_t EventPlayerTypeChanged = 2;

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

    // Does nothing on an info of another machine; otherwise stores the type in the info and its identity,
    // marks both changed and, with notify, tells the player-info manager's listeners (event 2).
    void SetPlayerType(uint8_t type, bool notify);
    uint8_t GetPlayerType() const { return m_playerType; }
    uint32_t GetPendingRecordChanges() const { return m_pendingRecordChanges; }
    void ClearPendingRecordChanges() { m_pendingRecordChanges = 0; }

    // The id of the info's replicated object, and the id it migrated to (0: none).
    uint64_t netObjectID = 0;
    uint64_t migratedID = 0;
    // The migrated id when set, else the info's own.
    uint64_t GetReplicatedID() const { return migratedID != 0 ? migratedID : netObjectID; }

    GameState_DS gameState;
    Identity_DS identity;
    SpawnPosition spawnPosition;
    // Set by the network manager's level change on every info; cleared when the front end is entered.
    bool levelChangeMark = false;
    // The player's session flags (flag 2: the player has finished its part of a load or an in-place reset).
    uint32_t playerFlags = 0;
    static constexpr uint32_t PlayerFlagDone = 2;
    void SetPlayerFlag(uint32_t flag, bool on) {
        playerFlags = on ? (playerFlags | flag) : (playerFlags & ~flag);
    }

private:
    uint64_t m_userId;
    uint8_t m_playerType = NoPlayerType;
    uint32_t m_pendingRecordChanges = 0;
    Player* m_player = nullptr;
    Instance* m_playerInstance = nullptr;
};
