// NetRPCInterface: remote procedure calls of the session, as far as the game-state machine uses them.
//
// Sending goes through the transport that the session layer installs (SetSender); without one a call is
// dropped. Receiving: the transport hands every arrived call to Receive, which runs the registered handler
// of that number; unknown numbers and malformed parameters are ignored. Main thread only.
#pragma once

#include <cstdint>

namespace qel {
class NetBitStream;
}
using NetBitStream = qel::NetBitStream;

enum NetRPCNumber : uint32_t {
    NetRPC_SetCurrentGameState = 6,   // "NetPlayerInfo::RPC_SetCurrentGameState"
    NetRPC_HealthDie = 20,              // "HealthComponent::RPC_Die"
    NetRPC_HealthDoContactDamage = 21,  // "HealthComponent::RPC_DoContactDamage"
    NetRPC_HealthSetHitPoints = 22,     // "HealthComponent::RPC_SetHitPoints"
    NetRPC_HealthSetInvincible = 23,    // "HealthComponent::RPC_SetInvincible"
    NetRPC_HealthApplyDefaultHealing = 24, // "HealthComponent::RPC_ApplyDefaultHealing"
    NetRPC_RequestFlammableTransition = 44, // "FlammableComponent::RPC_RequestFlammableTransition"
    NetRPC_SetGameState = 55,         // "NetSession::RPC_SetGameState"
    NetRPC_RequestNextGameState = 56, // "NetSession::RPC_RequestNextGameState"
    NetRPC_RelocateWorld = 65,        // "Stream::RPC_RelocateWorld"
};

class NetRPCInterface {
public:
    // target: the receiving player's id (0 with broadcast true: every peer).
    using Sender = void (*)(uint32_t rpc, const NetBitStream& parameters, uint64_t target, bool broadcast);
    static void SetSender(Sender sender);
    static void Call(uint32_t rpc, const NetBitStream& parameters, uint64_t target, bool broadcast);

    // An arrived call: sender is the calling player's id; generatedLocally marks a call this machine sent.
    static void Receive(uint32_t rpc, uint64_t sender, NetBitStream& parameters, bool generatedLocally);

    // Enters the engine's calls that the game owns the numbers of (the health component's) in the engine's
    // RPC table, and routes the engine's broadcasts through Call (to every peer). Once at start-up.
    static void RegisterEngineCalls();
};
