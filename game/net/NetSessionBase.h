// NetSessionBase: the co-op session, present exactly while a session runs (the network manager owns it).
// So far it carries the game-state request queue and the remote calls through which the host decides the
// game state: the host broadcasts changes (RPC 55), clients ask the host to move on (RPC 56), and the host's
// session flow answers the pending requests one player at a time.
//
// Main thread only. Reading a transferred queue that is truncated fails and leaves the queue unchanged.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {
class NetBitStream;
}
using NetBitStream = qel::NetBitStream;

struct GameStateRequestPendingEntry {
    uint64_t playerID = 0;
    int32_t requestedState = 0; // 0: none
};

// The replicated queue of pending game-state requests: at most 127 entries.
struct GameStateRequestPendingQueue_DS {
    static constexpr uint32_t MaxEntries = 127;
    std::vector<GameStateRequestPendingEntry> entries;
    bool changed = false;

    // The count in 7 bits, then each entry as 128 bits (player id, state, 32 unused bits).
    void Write(NetBitStream& stream) const;
    bool Read(NetBitStream& stream);
};

// The level the host published for the session's next load (empty: none yet).
struct NetUnitName_DS {
    char name[128] = {};
    bool changed = false;
};

// Marked changed by the host once its load may go ahead; its arrival sets a client's local players ready.
struct NetPreLoadData_DS {
    bool changed = false;
};

// The host's game time, marked changed when the host enters a level.
struct NetSynchronizedTime_DS {
    bool changed = false;
};

class NetSessionBase {
public:
    NetSessionBase(uint64_t hostID, bool isHost) : m_hostID(hostID), m_isHost(isHost) {}

    uint64_t GetHostID() const { return m_hostID; }
    bool IsHost() const { return m_isHost; }

    // Replaces the player's entry or appends one; marks the queue changed.
    void SetPendingGameStateRequest(uint64_t player, int32_t state);
    GameStateRequestPendingQueue_DS& GetPendingQueue() { return m_pendingQueue; }

    // Host only: RPC 55 to every peer (target 0), then every pending request is cleared.
    void SendSetGameState(int32_t id, uint64_t value);
    // Host: records its own request and hands the pending ones to the session flow. Client: RPC 56 to the
    // host.
    void RequestNextGameState(int32_t id);
    // Host only: the sender's request arrived (RPC 56).
    void OnRequestNextGameState(uint64_t sender, int32_t id);
    // Host only: answers a player's pending request (locally for the host's own id, else RPC 55 to it).
    void SetGameStateForPlayer(int32_t id, uint64_t player, uint64_t value);

    // The host's session flow: it is handed every pending entry whose requested state is not 0, and answers
    // with SetGameStateForPlayer when the session may move on. Installed by the session layer; without one
    // the requests stay pending.
    using SessionFlow = void (*)(NetSessionBase& session, const GameStateRequestPendingEntry& entry);
    static void SetSessionFlow(SessionFlow flow);

    // RPC 55 as received: target id (64 bits), state id (32 bits), value (64 bits).
    static void RPC_SetGameState(NetBitStream& parameters, bool generatedLocally);
    // RPC 56 as received by the host: state id (32 bits).
    static void RPC_RequestNextGameState(uint64_t sender, NetBitStream& parameters);

    NetUnitName_DS unitName;
    NetPreLoadData_DS preLoadData;
    NetSynchronizedTime_DS synchronizedTime;
    // Set when the network state that leaves the session starts while a level is loading or running.
    bool leavingInGame = false;

private:
    void HandPendingToSessionFlow();

    uint64_t m_hostID;
    bool m_isHost;
    GameStateRequestPendingQueue_DS m_pendingQueue;
};
