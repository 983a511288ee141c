// Writes the instance-state fuzzer's seeds into the folder given: a state stream written by
// Instance::WriteState from an instance with object, transform and hierarchy components, the same stream
// with a rigid-body state and dependent births, and saved-state blocks carrying a position, a rotation, a
// message payload and such a stream.
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool WriteStateSeed(const std::string& folder, const char* name, uint8_t mode, const std::string& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(char(mode));
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

template <class T> void PutSeedField(std::string& bytes, uint32_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// A saved-state block: the header, position and rotation, the message payload, the state stream.
std::string SavedStateBlock(const std::string& message, const std::string& state) {
    std::string block(InstanceSavedState::Vectors + 24, '\0');
    PutSeedField<uint32_t>(block, InstanceSavedState::Unit, 3);
    PutSeedField<uint32_t>(block, InstanceSavedState::MessageLength, uint32_t(message.size()));
    PutSeedField<uint32_t>(block, InstanceSavedState::StateLength, uint32_t(state.size()));
    PutSeedField<uint64_t>(block, InstanceSavedState::UniqueId, 0x1234567890ull);
    block[InstanceSavedState::Presence] =
        char(InstanceSavedState::PositionPresent | InstanceSavedState::RotationPresent);
    PutSeedField<float>(block, InstanceSavedState::Vectors, 1.0f);
    PutSeedField<float>(block, InstanceSavedState::Vectors + 16, 0.5f);
    block += message + state;
    block.resize((block.size() + 3) & ~size_t(3), '\0');
    PutSeedField<uint32_t>(block, InstanceSavedState::Header, uint32_t(block.size() / 4) << 8);
    return block;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    InstanceArray::Get().Setup("InstanceArray");
    Instance* instance = InstanceArray::Get().Alloc();
    qel::TransformComponent::Create(instance->GetHandle());
    qel::HierarchyComponent::Create(instance->GetHandle());
    qel::ObjectComponent::Create(instance->GetHandle());
    instance->m_flags = Instance::IF_AUTHORITY | Instance::IF_WORLD_STATE;
    Instance::StateStream measure;
    instance->WriteState(measure);
    std::string state(measure.position, '\0');
    Instance::StateStream write;
    write.data = reinterpret_cast<uint8_t*>(state.data());
    write.size = uint32_t(state.size());
    instance->WriteState(write);
    // The same items with a rigid-body state (length 3) and two dependent births (lengths 2 and 0).
    std::string full = std::string("\x01\x03"
                                   "xyz",
                                   5) +
                       state.substr(1);
    full[5 + 4] = char(full[5 + 4] | Instance::StatePart_Births);
    full += std::string("\x02\x02"
                        "ab"
                        "\x00",
                        5);
    bool written = WriteStateSeed(folder, "state", 0, state) &&
                   WriteStateSeed(folder, "state-full", 0, full) &&
                   WriteStateSeed(folder, "saved", 1, SavedStateBlock("hello", state)) &&
                   WriteStateSeed(folder, "saved-full", 1, SavedStateBlock("", full));
    return written ? 0 : 1;
}
