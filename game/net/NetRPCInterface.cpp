#include "game/net/NetRPCInterface.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/stream/StreamRelocation.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetSessionBase.h"

namespace {

NetRPCInterface::Sender g_netRpcSender = nullptr;

} // namespace

void NetRPCInterface::SetSender(Sender sender) {
    g_netRpcSender = sender;
}

void NetRPCInterface::Call(uint32_t rpc, const NetBitStream& parameters, uint64_t target, bool broadcast) {
    if (g_netRpcSender != nullptr) {
        g_netRpcSender(rpc, parameters, target, broadcast);
    }
}

void NetRPCInterface::Receive(uint32_t rpc, uint64_t sender, NetBitStream& parameters,
                              bool generatedLocally) {
    switch (rpc) {
    case NetRPC_SetCurrentGameState:
        NetPlayerInfo::RPC_SetCurrentGameState(parameters);
        break;
    case NetRPC_SetGameState:
        NetSessionBase::RPC_SetGameState(parameters, generatedLocally);
        break;
    case NetRPC_RequestNextGameState:
        NetSessionBase::RPC_RequestNextGameState(sender, parameters);
        break;
    case NetRPC_RelocateWorld:
        qel::RPC_RelocateWorld(sender, parameters, generatedLocally);
        break;
    default:
        // The engine's calls (its replicated managers' requests).
        qel::DispatchNetRPC(rpc, sender, parameters);
        break;
    }
}
