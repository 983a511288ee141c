// Fuzzes what the health component reads from peers: its data sets and the parameters of its five remote
// calls. The input is a selector byte and the received bits: selector & 7 picks the data sets (0) or the call
// 20 + (selector & 7) - 1; bit 3 makes this machine a session client. Whatever arrives is applied or refused
// without crashing or reading past its end; records a call queued are then processed as the host does.
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/object/fuzz/HealthNetFuzzSupport.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    if (size < 1 || size > (1u << 16)) {
        return 0;
    }
    healthnet_fuzz::Receiver& receiver = healthnet_fuzz::TheReceiver();
    if (receiver.health == nullptr) {
        abort();
    }
    static const bool registered = [] {
        using qel::HealthComponent;
        return qel::RegisterNetRPC(20, "HealthComponent::RPC_Die", &HealthComponent::RPC_Die) &&
               qel::RegisterNetRPC(21, "HealthComponent::RPC_DoContactDamage", &HealthComponent::RPC_DoContactDamage) &&
               qel::RegisterNetRPC(22, "HealthComponent::RPC_SetHitPoints", &HealthComponent::RPC_SetHitPoints) &&
               qel::RegisterNetRPC(23, "HealthComponent::RPC_SetInvincible", &HealthComponent::RPC_SetInvincible) &&
               qel::RegisterNetRPC(24, "HealthComponent::RPC_ApplyDefaultHealing",
                                   &HealthComponent::RPC_ApplyDefaultHealing);
    }();
    if (!registered) {
        abort();
    }
    const uint32_t selector = data[0];
    healthnet_fuzz::ActAsClient() = (selector & 0x8) != 0;
    qel::NetBitStream stream(data + 1, uint32_t(size - 1) * 8);
    const uint32_t kind = selector & 7;
    if (kind == 0) {
        receiver.health->ReadDataSets(stream, false);
    } else if (kind <= 5) {
        qel::DispatchNetRPC(20 + kind - 1, 1, stream);
    }
    if (stream.GetReadOffset() > stream.GetBitCount()) {
        abort();
    }
    healthnet_fuzz::ActAsClient() = false;
    qel::HealthComponent::ProcessQueuedDamage();
    if (receiver.health->GetQueuedDamageCount() != 0) {
        abort();
    }
    // The next input starts alive.
    if (receiver.health->GetHitPoints() <= 0) {
        receiver.health->ClearDeadFlag();
        receiver.health->SetHitPoints(100.0f);
    }
    return 0;
}
