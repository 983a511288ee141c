#include "game/net/NetSessionBase.h"

#include "engine/core/net/NetBitStream.h"
#include "game/net/NetManager.h"
#include "game/net/NetRPCInterface.h"

namespace {

NetSessionBase::SessionFlow g_netSessionFlow = nullptr;

} // namespace

void GameStateRequestPendingQueue_DS::Write(NetBitStream& stream) const {
    const uint32_t count = entries.size() < MaxEntries ? uint32_t(entries.size()) : MaxEntries;
    stream.WriteRanged(count, 0, MaxEntries);
    for (uint32_t i = 0; i < count; ++i) {
        stream.WriteBits(entries[i].playerID, 64);
        stream.WriteBits(uint32_t(entries[i].requestedState), 32);
        stream.WriteBits(0, 32);
    }
}

bool GameStateRequestPendingQueue_DS::Read(NetBitStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadRanged(count, 0, MaxEntries)) {
        return false;
    }
    std::vector<GameStateRequestPendingEntry> read(count);
    for (GameStateRequestPendingEntry& entry : read) {
        uint64_t player = 0;
        uint64_t state = 0;
        uint64_t unused = 0;
        if (!stream.ReadBits(player, 64) || !stream.ReadBits(state, 32) || !stream.ReadBits(unused, 32)) {
            return false;
        }
        entry.playerID = player;
        entry.requestedState = int32_t(uint32_t(state));
    }
    entries = std::move(read);
    return true;
}

void NetSessionBase::SetPendingGameStateRequest(uint64_t player, int32_t state) {
    std::vector<GameStateRequestPendingEntry>& entries = m_pendingQueue.entries;
    bool found = false;
    for (GameStateRequestPendingEntry& entry : entries) {
        if (entry.playerID == player) {
            entry.requestedState = state;
            found = true;
            break;
        }
    }
    if (!found && entries.size() < GameStateRequestPendingQueue_DS::MaxEntries) {
        if (entries.size() == entries.capacity()) {
            entries.reserve(entries.empty() ? 1 : entries.capacity() * 2);
        }
        entries.push_back({player, state});
    }
    m_pendingQueue.changed = true;
}

void NetSessionBase::SendSetGameState(int32_t id, uint64_t value) {
    if (!m_isHost) {
        return;
    }
    NetBitStream parameters;
    parameters.WriteBits(0, 64);
    parameters.WriteBits(uint32_t(id), 32);
    parameters.WriteBits(value, 64);
    NetRPCInterface::Call(NetRPC_SetGameState, parameters, 0, true);
    for (GameStateRequestPendingEntry& entry : m_pendingQueue.entries) {
        entry.requestedState = 0;
    }
    m_pendingQueue.changed = true;
}

void NetSessionBase::RequestNextGameState(int32_t id) {
    if (m_isHost) {
        SetPendingGameStateRequest(m_hostID, id);
        HandPendingToSessionFlow();
        return;
    }
    NetBitStream parameters;
    parameters.WriteBits(uint32_t(id), 32);
    NetRPCInterface::Call(NetRPC_RequestNextGameState, parameters, m_hostID, false);
}

void NetSessionBase::OnRequestNextGameState(uint64_t sender, int32_t id) {
    if (!m_isHost) {
        return;
    }
    SetPendingGameStateRequest(sender, id);
    HandPendingToSessionFlow();
}

void NetSessionBase::SetGameStateForPlayer(int32_t id, uint64_t player, uint64_t value) {
    if (!m_isHost) {
        return;
    }
    for (GameStateRequestPendingEntry& entry : m_pendingQueue.entries) {
        if (entry.playerID == player) {
            entry.requestedState = 0;
            m_pendingQueue.changed = true;
        }
    }
    if (player == m_hostID) {
        NetManager::RequestGameState(id, false, false);
        return;
    }
    NetBitStream parameters;
    parameters.WriteBits(player, 64);
    parameters.WriteBits(uint32_t(id), 32);
    parameters.WriteBits(value, 64);
    NetRPCInterface::Call(NetRPC_SetGameState, parameters, player, false);
}

void NetSessionBase::SetSessionFlow(SessionFlow flow) {
    g_netSessionFlow = flow;
}

void NetSessionBase::HandPendingToSessionFlow() {
    if (g_netSessionFlow == nullptr) {
        return;
    }
    // The flow may answer (and so change) entries while it is handed them: walk a copy.
    const std::vector<GameStateRequestPendingEntry> pending = m_pendingQueue.entries;
    for (const GameStateRequestPendingEntry& entry : pending) {
        if (entry.requestedState != 0) {
            g_netSessionFlow(*this, entry);
        }
    }
}

void NetSessionBase::RPC_SetGameState(NetBitStream& parameters, bool generatedLocally) {
    uint64_t target = 0;
    uint64_t id = 0;
    uint64_t value = 0;
    if (!parameters.ReadBits(target, 64) || !parameters.ReadBits(id, 32) || !parameters.ReadBits(value, 64)) {
        return;
    }
    if (target != 0 && (target != NetManager::GetLocalUserID() || generatedLocally)) {
        return;
    }
    NetManager::RequestGameState(int32_t(uint32_t(id)), false, true);
}

void NetSessionBase::RPC_RequestNextGameState(uint64_t sender, NetBitStream& parameters) {
    uint64_t id = 0;
    NetSessionBase* session = NetManager::GetSession();
    if (session == nullptr || !parameters.ReadBits(id, 32)) {
        return;
    }
    session->OnRequestNextGameState(sender, int32_t(uint32_t(id)));
}
