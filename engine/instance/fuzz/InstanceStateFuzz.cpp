// Fuzzes the instance-state stream (Instance::ReadState) and the saved-state block of a restored instance
// (ObjectInstanceBirthParams::SetSavedState, then birth, whose initialisation runs
// Instance::RestoreSavedState). The first byte chooses: even, the rest is a state stream read into a live
// instance with object, transform and hierarchy components; odd, the rest is a saved-state block. Either is
// read or refused without crashing or reading outside the bytes given, and the instance is destroyed again.
// A rigid-body state (a length byte, then that many bytes) and dependent births (the same shape) are read
// by stand-ins, so that the stream's own bounds are what is exercised.
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"
#include "testing/QuietFatalPath.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool ReadLengthPrefixed(Instance*, Instance::StateStream& stream) {
    uint8_t length = 0;
    uint8_t skipped[256];
    return stream.Read(&length, 1) && stream.Read(skipped, length);
}

uint32_t ReadDependentBirth(Instance*, const uint8_t* data, uint32_t size) {
    return size != 0 && uint32_t(data[0]) + 1 <= size ? uint32_t(data[0]) + 1 : 0;
}

void Prepare() {
    static const bool ready = [] {
        ash::testing::SilenceFatalPath();
        InstanceArray::Get().Setup("InstanceArray");
        Instance::StateHandlers rigidBody;
        rigidBody.read = &ReadLengthPrefixed;
        Instance::SetStateHandlers(Instance::State_RigidBody, rigidBody);
        InstanceBirthServices services;
        services.readDependentBirth = &ReadDependentBirth;
        SetInstanceBirthServices(services);
        return true;
    }();
    (void)ready;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Prepare();
    if (size == 0) {
        return 0;
    }
    // A copy of exactly the bytes given, so that the sanitizer sees any read past them.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) == 0) {
        Instance* instance = InstanceArray::Get().Alloc();
        qel::TransformComponent::Create(instance->GetHandle());
        qel::HierarchyComponent::Create(instance->GetHandle());
        qel::ObjectComponent::Create(instance->GetHandle());
        auto* stream = new uint8_t[bytes.size() + 1];
        std::copy(bytes.begin(), bytes.end(), stream);
        Instance::StateStream state;
        state.data = stream;
        state.size = uint32_t(bytes.size());
        instance->ReadState(state);
        if (state.position > state.size) {
            abort();
        }
        delete[] stream;
        instance->KillImmediately();
    } else {
        ObjectInstanceBirthParams params(0u, 3);
        if (params.SetSavedState(bytes.empty() ? nullptr : bytes.data(), bytes.size()) &&
            params.GetSavedState() != nullptr) {
            if (params.GetSavedStateSize() > bytes.size()) {
                abort();
            }
            if (Instance* instance = params.Birth()) {
                instance->KillImmediately();
            }
        }
    }
    // A restored instance whose flags say it was removed queued itself on the main queue as well; its
    // handle is stale now.
    InstanceRemovalQueue::GetMain().Clear();
    if (InstanceArray::Get().GetCount() != 0) {
        abort(); // everything born here went again
    }
    return 0;
}
