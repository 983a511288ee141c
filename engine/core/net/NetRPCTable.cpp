#include "engine/core/net/NetRPCTable.h"

#include "engine/core/net/NetBitStream.h"

namespace qel {

namespace {

constexpr uint32_t NetRPCTableSize = 128;

struct NetRPCEntry {
    const char* name = nullptr;
    NetRPCHandler handler = nullptr;
};

NetRPCEntry g_netRpcTable[NetRPCTableSize];
NetRPCHostSender g_netRpcHostSender = nullptr;
NetRPCBroadcastSender g_netRpcBroadcastSender = nullptr;

} // namespace

bool RegisterNetRPC(uint32_t number, const char* name, NetRPCHandler handler) {
    if (number >= NetRPCTableSize || handler == nullptr) {
        return false;
    }
    NetRPCEntry& entry = g_netRpcTable[number];
    if (entry.handler != nullptr && entry.handler != handler) {
        return false;
    }
    entry.name = name;
    entry.handler = handler;
    return true;
}

const char* GetNetRPCName(uint32_t number) {
    return number < NetRPCTableSize ? g_netRpcTable[number].name : nullptr;
}

bool DispatchNetRPC(uint32_t number, uint64_t sender, NetBitStream& parameters) {
    if (number >= NetRPCTableSize || g_netRpcTable[number].handler == nullptr) {
        return false;
    }
    g_netRpcTable[number].handler(sender, parameters);
    return true;
}

void SetNetRPCHostSender(NetRPCHostSender sender) {
    g_netRpcHostSender = sender;
}

bool SendNetRPCToHost(uint32_t number, const NetBitStream& parameters) {
    if (g_netRpcHostSender == nullptr) {
        return false;
    }
    g_netRpcHostSender(number, parameters);
    return true;
}

void SetNetRPCBroadcastSender(NetRPCBroadcastSender sender) {
    g_netRpcBroadcastSender = sender;
}

bool BroadcastNetRPC(uint32_t number, const NetBitStream& parameters, bool reliable) {
    if (g_netRpcBroadcastSender == nullptr) {
        return false;
    }
    g_netRpcBroadcastSender(number, parameters, reliable);
    return true;
}

} // namespace qel
