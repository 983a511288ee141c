// Fuzzes the reader of the named-value operation list: the input is one received transfer. It is applied
// or refused without crashing or reading past its end, and every value it leaves in the receiving component
// is of a stored kind (never a computed one, whose function address would come from the sender).
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/core/net/NetBitStream.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/script/SymbolManager.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The receiving component, made once; it is removed from its pool again at exit.
struct NamedValueFuzzReceiver {
    uint64_t handle = 0;
    qel::NamedValueComponent* component = nullptr;
    NamedValueFuzzReceiver() {
        const char* startUp[] = {"s1", "s2", "s3", "team"};
        qel::SymbolManager::LoadStaticSymbols(startUp, 4);
        InstanceArray::Get().Setup("InstanceArray");
        Instance* instance = InstanceArray::Get().Alloc();
        instance->m_uniqueID = 2;
        instance->m_flags |= Instance::IF_NET_REMOTE;
        handle = instance->GetHandle();
        component = qel::NamedValueComponent::CreateAndAttach(handle);
    }
    ~NamedValueFuzzReceiver() { qel::NamedValueComponent::Remove(uint32_t(handle)); }
};

qel::NamedValueComponent* FuzzReceiver() {
    static NamedValueFuzzReceiver receiver;
    return receiver.component;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    qel::NamedValueComponent* receiver = FuzzReceiver();
    if (receiver == nullptr || size > 1 << 20) {
        return 0;
    }
    qel::NetBitStream stream(data, uint32_t(size * 8));
    receiver->ReadDataSets(stream, false);
    if (stream.GetReadOffset() > size * 8) {
        abort();
    }
    bool storedOnly = true;
    receiver->GetValues().ForEach([&](qel::Symbol, const qel::NamedValue& value) {
        storedOnly = storedOnly && value.tag >= qel::NamedValue::Tag_Vector3 && value.tag <= qel::NamedValue::Tag_Bool;
    });
    if (!storedOnly || receiver->GetOperations().GetPendingCount() != 0) {
        abort();
    }
    receiver->GetValues().Clear();
    return 0;
}
