// NetRPCTable: the engine's remote procedure calls. Engine classes enter their handlers here under the call's
// number and its name (the class name, two colons, "RPC_" and the call's name); the session layer hands every
// arrived call whose number it does not handle itself to DispatchNetRPC, and installs the transport through
// which SendNetRPCToHost reaches the session host (priority high, reliable ordered, ordering channel 0, not
// broadcast, not run locally), and the one through which BroadcastNetRPC reaches every peer.
//
// Main thread only. A number without a handler is ignored; without a transport a call is dropped.
#pragma once

#include <cstdint>

namespace qel {

class NetBitStream;

// sender: the calling player's id.
using NetRPCHandler = void (*)(uint64_t sender, NetBitStream& parameters);
using NetRPCHostSender = void (*)(uint32_t number, const NetBitStream& parameters);
// reliable: reliable and ordered, else unreliable (both with high priority on ordering channel 0).
using NetRPCBroadcastSender = void (*)(uint32_t number, const NetBitStream& parameters, bool reliable);

// Enters the handler; entering the same handler again changes nothing. False when the number is out of the
// table or taken by another handler.
bool RegisterNetRPC(uint32_t number, const char* name, NetRPCHandler handler);
// The name entered for the number (null when none).
const char* GetNetRPCName(uint32_t number);
// Runs the handler of the number; false when there is none.
bool DispatchNetRPC(uint32_t number, uint64_t sender, NetBitStream& parameters);

void SetNetRPCHostSender(NetRPCHostSender sender);
// Sends the call to the session host; false when no transport is installed.
bool SendNetRPCToHost(uint32_t number, const NetBitStream& parameters);

// The transport through which BroadcastNetRPC reaches every peer (not run locally).
void SetNetRPCBroadcastSender(NetRPCBroadcastSender sender);
// Sends the call to every peer of the session; false when no transport is installed.
bool BroadcastNetRPC(uint32_t number, const NetBitStream& parameters, bool reliable);

} // namespace qel
