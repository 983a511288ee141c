#include "engine/script/NativeScriptType.h"

#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"

namespace qel {

NativeScriptType::NativeScriptType(const char* packageName, const char* typeName)
    : m_packageName(packageName), m_typeName(typeName) {}

NativeScriptType::NativeScriptType(const char* packageName, const char* typeName, uint64_t valueSize,
                                   uint64_t valueAlignment, bool attach)
    : m_packageName(packageName), m_typeName(typeName), m_valueType(1), m_attach(attach ? 1 : 0),
      m_valueSize(valueSize), m_valueAlignment(valueAlignment) {}

NativeScriptType::~NativeScriptType() = default;

void NativeScriptType::Destroy() {
    delete this;
}

const char* NativeScriptType::GetText() {
    return "";
}

bool NativeScriptType::Bind(ScriptType* type) {
    m_boundType = type;
    if (type != nullptr) {
        type->SetNativeType(this);
    }
    m_bindResult = 1;
    return m_bindResult != 0;
}

ScriptObject* NativeScriptType::CreateObject(ScriptType* type) {
    // A script class without a native companion: a plain script object. Value types have no objects.
    if (IsValueType() || type == nullptr) {
        return nullptr;
    }
    return new ScriptObject(type);
}

void NativeScriptType::DestroyCompanion(void* companion) {
    (void)companion;
}

void NativeScriptType::ConstructValue(void* address, const void* initializer) {
    (void)address;
    (void)initializer;
}

void NativeScriptType::DestroyValue(void* address) {
    (void)address;
}

void NativeScriptType::CopyValue(void* destination, const void* source) {
    (void)destination;
    (void)source;
}

void NativeScriptType::AttachValue(void* address, ScriptObject* owner, const ScriptFunction* function) {
    (void)address;
    (void)owner;
    (void)function;
}

int32_t NativeScriptType::GetNativeValueSize() {
    return 0;
}

void NativeScriptType::FreeInitializer(void* holder) {
    (void)holder;
}

void* NativeScriptType::NewInitializer() {
    return nullptr;
}

bool NativeScriptType::SetNative(uint32_t index, ScriptNativeThunk thunk) {
    if (m_boundType == nullptr) {
        return false;
    }
    const ScriptImageHeader* image = m_boundType->GetImage();
    if (image == nullptr || m_boundType->GetSize() < sizeof(ScriptImageHeader) || index >= image->functions.Count()) {
        return false;
    }
    image->functions[index].thunk = thunk;
    return true;
}

ScriptObject* DefaultNativeType::CreateObject(ScriptType* type) {
    (void)type; // value types have no objects
    return nullptr;
}

} // namespace qel
