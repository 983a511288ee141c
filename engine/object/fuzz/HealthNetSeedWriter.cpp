// Writes the seed corpus of the health replication fuzzer: the data sets a master writes and one call of
// each kind, as the component's senders write them (selector byte, then the bits).
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/object/fuzz/HealthNetFuzzSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct HealthNetSeed {
    uint32_t number;
    qel::NetBitStream parameters;
};

std::vector<HealthNetSeed>& HealthNetSent() {
    static std::vector<HealthNetSeed> sent;
    return sent;
}

bool HealthNetSeedWrite(const std::string& path, uint8_t selector, const qel::NetBitStream& stream) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const size_t bytes = stream.GetData().size();
    const bool written = std::fputc(selector, file) != EOF &&
                         std::fwrite(stream.GetData().data(), 1, bytes, file) == bytes;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    healthnet_fuzz::Receiver& receiver = healthnet_fuzz::TheReceiver();
    qel::HealthComponent* health = receiver.health;
    if (health == nullptr) {
        return 1;
    }
    qel::SetNetRPCBroadcastSender([](uint32_t number, const qel::NetBitStream& parameters, bool) {
        HealthNetSent().push_back(HealthNetSeed{number, parameters});
    });
    bool ok = true;

    // The data sets after a hit, as the master writes them.
    qel::DamageData hit;
    hit.amount = 30.0f;
    hit.damageType = 4;
    hit.damager = receiver.instance->GetHandle();
    health->ProcessDamage(hit);
    health->SetInvincibleFor(2000);
    qel::NetBitStream sets;
    health->WriteDataSets(sets, true);
    ok = HealthNetSeedWrite(folder + "/datasets", 0, sets) && ok;
    HealthNetSent().clear(); // the invincibility call of the host

    // The calls, sent by the component's senders (the host's for 20, 22 and 23; a client's for 21 and 24).
    receiver.instance->m_flags = (receiver.instance->m_flags & ~Instance::IF_NET_LOCAL) | Instance::IF_NET_REMOTE;
    health->SendDie();
    health->SendSetHitPoints(70, true);
    health->SendSetHitPoints(80, false);
    health->SendSetInvincible(-1, -1);
    healthnet_fuzz::ActAsClient() = true;
    receiver.instance->m_flags = (receiver.instance->m_flags & ~Instance::IF_NET_REMOTE) | Instance::IF_NET_LOCAL;
    health->SendContactDamage(hit);
    health->SendApplyDefaultHealing();
    qel::SetNetRPCBroadcastSender(nullptr);
    int n = 0;
    for (const HealthNetSeed& seed : HealthNetSent()) {
        const uint8_t selector = uint8_t(seed.number - 20 + 1);
        ok = HealthNetSeedWrite(folder + "/call" + std::to_string(n++), selector, seed.parameters) && ok;
    }
    if (HealthNetSent().size() != 6) {
        std::fprintf(stderr, "expected 6 calls, the senders sent %zu\n", HealthNetSent().size());
        return 1;
    }
    return ok ? 0 : 1;
}
