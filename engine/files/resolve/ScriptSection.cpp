#include "engine/files/resolve/ScriptSection.h"

#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptType.h"

#include <cstring>

namespace qel {

ScriptSection::~ScriptSection() {
    for (auto it = m_types.Begin(); !it.IsEnd(); ++it) {
        if (ScriptType* type = static_cast<ScriptType*>(it->value->Get())) {
            type->SetResourceOwner(nullptr, nullptr);
        }
        delete it->value;
    }
}

ScriptType* ScriptSection::FindType(int32_t id) {
    auto it = m_types.Find(uint32_t(id));
    return it.IsEnd() ? nullptr : static_cast<ScriptType*>(it->value->Get());
}

ScriptType* ScriptSection::FindNamedType(int32_t id, uint16_t nameSymbol) {
    ScriptType* type = FindType(id);
    if (type == nullptr || nameSymbol == 0) {
        return type;
    }
    return ScriptType::IsOfTypeName(type, Symbol::FromIndex(nameSymbol)) ? type : nullptr;
}

void ScriptSection::Forget(int32_t id) {
    auto it = m_types.Find(uint32_t(id));
    if (!it.IsEnd()) {
        delete it->value;
        m_types.Erase(it);
    }
}

void ScriptSection::OnTypeUnloaded(void* section, int32_t id, ScriptType* type) {
    auto* self = static_cast<ScriptSection*>(section);
    // The id may meanwhile name a newer type: only the unloaded type's own entry goes.
    auto it = self->m_types.Find(uint32_t(id));
    if (!it.IsEnd() && (it->value->Get() == type || it->value->Get() == nullptr)) {
        self->Forget(id);
    }
}

int32_t ScriptSection::Create(int32_t id, uint16_t, uint32_t size, bool* existed) {
    if (ScriptType* type = FindType(id)) {
        type->AddRef();
        *existed = true;
        return id;
    }
    *existed = false;
    ScriptType* type = ScriptManager::CreateType(size);
    if (type == nullptr) {
        return -1;
    }
    WeakHandlePtr** slot = m_types.FindOrAdd(uint32_t(id));
    if (slot == nullptr) {
        delete type;
        return -1;
    }
    if (*slot == nullptr) {
        *slot = new WeakHandlePtr();
    }
    (*slot)->AssignObject(type);
    type->SetId(id);
    type->SetResourceOwner(this, &ScriptSection::OnTypeUnloaded);
    type->AddRef();
    return id;
}

void ScriptSection::Release(int32_t id) {
    if (ScriptType* type = FindType(id)) {
        type->Release();
    }
}

void ScriptSection::Discard(int32_t id) {
    if (ScriptType* type = FindType(id)) {
        type->Release();
    }
}

uint32_t ScriptSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    if (ScriptType* type = FindType(id)) {
        const uint32_t size = type->GetSize();
        const uint32_t room = offset < size ? size - offset : 0;
        memcpy(type->GetData() + offset, source, length < room ? length : room);
    }
    return length;
}

void ScriptSection::DataComplete(int32_t, const SectionDescriptor&) {}

void ScriptSection::Resolve(int32_t id, const SectionDescriptor&) {
    ScriptType* type = FindType(id);
    // A type is registered and queued once, however often its section is resolved.
    if (type != nullptr && !type->IsLoaded()) {
        ScriptManager::Get().RegisterType(type);
    }
}

void* ScriptSection::GetObject(int32_t id) {
    return FindType(id);
}

void* ScriptSection::GetStorage(int32_t id) {
    ScriptType* type = FindType(id);
    return type != nullptr ? type->GetData() : nullptr;
}

uint32_t ScriptSection::GetSize(int32_t id) {
    ScriptType* type = FindType(id);
    return type != nullptr ? type->GetSize() : 0;
}

uint32_t ScriptSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t ScriptSection::GetRefCountIfPresent(int32_t id) {
    ScriptType* type = FindType(id);
    return type != nullptr ? type->GetRefCount() : 0;
}

int32_t ScriptSection::FindId(int32_t id) {
    return FindType(id) != nullptr ? id : -1;
}

} // namespace qel
