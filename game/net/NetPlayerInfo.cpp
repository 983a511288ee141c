#include "game/net/NetPlayerInfo.h"

#include "engine/core/net/NetBitStream.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetRPCInterface.h"

void NetPlayerInfo::GameState_DS::Write(NetBitStream& stream) const {
    stream.WriteBits(uint32_t(state), 32);
    stream.WriteBits(ready ? 1u : 0u, 1);
    stream.WriteBits(uint32_t(loadStep), 32);
}

bool NetPlayerInfo::GameState_DS::Read(NetBitStream& stream) {
    uint64_t readState = 0;
    uint64_t readReady = 0;
    uint64_t readStep = 0;
    if (!stream.ReadBits(readState, 32) || !stream.ReadBits(readReady, 1) || !stream.ReadBits(readStep, 32)) {
        return false;
    }
    state = int32_t(uint32_t(readState));
    ready = readReady != 0;
    loadStep = int32_t(uint32_t(readStep));
    return true;
}

bool NetPlayerInfo::IsLocal() const {
    return m_userId == NetManager::GetLocalUserID();
}

void NetPlayerInfo::Update() {
    const int32_t current = NetManager::GetCurrentGameStateID();
    if (IsLocal() && gameState.state != current) {
        SetCurrentGameState(current);
    }
}

void NetPlayerInfo::SetCurrentGameState(int32_t state) {
    if (IsLocal()) {
        gameState.state = state;
        gameState.changed = true;
        return;
    }
    if (NetManager::GetSession() == nullptr) {
        return;
    }
    NetBitStream parameters;
    parameters.WriteBits(uint32_t(state), 32);
    parameters.WriteBits(m_userId, 64);
    NetRPCInterface::Call(NetRPC_SetCurrentGameState, parameters, m_userId, false);
}

void NetPlayerInfo::RPC_SetCurrentGameState(NetBitStream& parameters) {
    uint64_t state = 0;
    uint64_t player = 0;
    if (!parameters.ReadBits(state, 32) || !parameters.ReadBits(player, 64)) {
        return;
    }
    NetPlayerInfo* info = NetPlayerInfoManager::FindPlayerInfo(player, 0);
    if (info != nullptr && info->IsLocal()) {
        info->gameState.state = int32_t(uint32_t(state));
        info->gameState.changed = true;
    }
}

void NetPlayerInfo::SetPlayerType(uint8_t type, bool notify) {
    if (!IsLocal()) {
        return;
    }
    m_pendingRecordChanges |= PendingRecordChange;
    m_playerType = type;
    identity.playerType = type;
    identity.changed = true;
    if (notify) {
        NetPlayerInfoManager::NotifyListeners(EventPlayerTypeChanged, this);
    }
}
