#include "game/net/NetRPCInterface.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/object/HealthComponent.h"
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

void NetRPCInterface::RegisterEngineCalls() {
    using qel::HealthComponent;
    static_assert(NetRPC_HealthDie == HealthComponent::RPC_DieNumber);
    static_assert(NetRPC_HealthDoContactDamage == HealthComponent::RPC_DoContactDamageNumber);
    static_assert(NetRPC_HealthSetHitPoints == HealthComponent::RPC_SetHitPointsNumber);
    static_assert(NetRPC_HealthSetInvincible == HealthComponent::RPC_SetInvincibleNumber);
    static_assert(NetRPC_HealthApplyDefaultHealing == HealthComponent::RPC_ApplyDefaultHealingNumber);
    qel::RegisterNetRPC(NetRPC_HealthDie, "HealthComponent::RPC_Die", &HealthComponent::RPC_Die);
    qel::RegisterNetRPC(NetRPC_HealthDoContactDamage, "HealthComponent::RPC_DoContactDamage",
                        &HealthComponent::RPC_DoContactDamage);
    qel::RegisterNetRPC(NetRPC_HealthSetHitPoints, "HealthComponent::RPC_SetHitPoints",
                        &HealthComponent::RPC_SetHitPoints);
    qel::RegisterNetRPC(NetRPC_HealthSetInvincible, "HealthComponent::RPC_SetInvincible",
                        &HealthComponent::RPC_SetInvincible);
    qel::RegisterNetRPC(NetRPC_HealthApplyDefaultHealing, "HealthComponent::RPC_ApplyDefaultHealing",
                        &HealthComponent::RPC_ApplyDefaultHealing);
    // The session transport chooses the delivery; the call goes to every peer.
    qel::SetNetRPCBroadcastSender([](uint32_t number, const NetBitStream& parameters, bool) {
        NetRPCInterface::Call(number, parameters, 0, true);
    });
}
