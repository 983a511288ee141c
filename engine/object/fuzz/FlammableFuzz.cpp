// Fuzzes what the flammable component reads from outside: its design data (through their check), the
// remote call's transition request and the transition data set as a duplicate receives it. The first byte
// chooses: 0 design data {u32 pointer count, (u32 field offset, u32 target offset) per pointer, the data},
// the pointers applied as the section loader applies local relocations; 1 a request payload; 2 a data-set
// transfer. Data the check refuses never reach a component; accepted data make a component whose burn look
// runs over every zone and override without reading outside the data.
#include "engine/core/net/NetBitStream.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/FlammableComponent.h"
#include "engine/object/fire/FireServices.h"
#include "testing/QuietFatalPath.h"
#include "testing/RelocatedSection.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FireFuzzWorld {
    Instance* host = nullptr;
    Instance* client = nullptr;
    FireFuzzWorld() {
        InstanceArray::Get().Setup("InstanceArray");
        host = InstanceArray::Get().Alloc();
        host->SetUniqueID(77);
        host->m_flags |= Instance::IF_NET_LOCAL;
        client = InstanceArray::Get().Alloc();
        client->m_uniqueID = 78;
        client->m_flags |= Instance::IF_NET_REMOTE;
        qel::FireServices services;
        services.boneCount = [](Instance*, int32_t) { return 8; };
        services.frameStepSeconds = [](bool) { return 0.25f; };
        qel::SetFireServices(services);
    }
};

FireFuzzWorld& FireFuzz() {
    static FireFuzzWorld world;
    return world;
}

int FuzzDesignData(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    ash::testing::PatchedData patched;
    if (!ash::testing::LoadPatchedData(data, size, patched)) {
        return 0;
    }
    uint8_t* base = patched.base;
    const size_t dataSize = patched.size;
    std::string error;
    if (!qel::CheckFlammableData(base, base, dataSize, &error)) {
        if (error.empty()) {
            abort(); // a refusal always says why
        }
        return 0;
    }
    Instance* owner = FireFuzz().host;
    auto* fire = static_cast<qel::FlammableComponent*>(
        qel::FlammableComponent::CreateFromTypeData(owner, reinterpret_cast<const qel::FlammableData*>(base)));
    if (fire == nullptr) {
        abort();
    }
    const int32_t configs = fire->GetData()->burnConfigIndex + 1;
    for (int32_t index = -1; index <= configs; ++index) {
        fire->SelectSettings(index);
        fire->StartBurnLook(false, nullptr);
        for (int step = 0; step < 64 && fire->GetBurnZoneCount() > 0; ++step) {
            fire->Update();
        }
        fire->BurnLookStep(1.0e9f);
        fire->BurnLookStep(0.0f);
    }
    qel::FlammableComponent::Remove(uint32_t(owner->GetHandle()));
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        return FuzzDesignData(data, size);
    }
    FireFuzzWorld& world = FireFuzz();
    qel::FlammableData plain{};
    plain.profileA = plain.profileB = plain.burnConfigIndex = -1;
    auto* host = static_cast<qel::FlammableComponent*>(qel::FlammableComponent::CreateFromTypeData(world.host, &plain));
    auto* client =
        static_cast<qel::FlammableComponent*>(qel::FlammableComponent::CreateFromTypeData(world.client, &plain));
    if (host == nullptr || client == nullptr) {
        abort();
    }
    // The last byte may hold fewer bits than eight.
    const uint32_t bits = size == 0 ? 0 : uint32_t(size * 8 - (data[size - 1] & 7));
    qel::NetBitStream stream(data, bits);
    if (mode == 1) {
        qel::FlammableComponent::RPC_RequestFlammableTransition(2, stream);
        // Only a complete call applies anything.
        if (bits < 80 && host->GetTransitionSet().GetQueuedCount() != 0) {
            abort();
        }
    } else {
        const int32_t before = client->GetFireState()->state;
        const bool read = client->ReadDataSets(stream, false);
        if (!read && client->GetFireState()->state != before) {
            abort(); // a transfer cut short changes nothing
        }
    }
    qel::FlammableComponent::Remove(uint32_t(world.host->GetHandle()));
    qel::FlammableComponent::Remove(uint32_t(world.client->GetHandle()));
    qel::NetObject::ClearChanged();
    return 0;
}
