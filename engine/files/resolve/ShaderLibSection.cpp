#include "engine/files/resolve/ShaderLibSection.h"

#include "engine/render/CommonRenderDevice.h"

namespace qel {

ShaderLibSection::Entry* ShaderLibSection::Find(int32_t id) const {
    auto it = m_entries.Find(uint32_t(id));
    return it.IsEnd() ? nullptr : &it->value;
}

int32_t ShaderLibSection::Create(int32_t id, uint16_t, uint32_t size, bool* existed) {
    if (Entry* entry = Find(id)) {
        ++entry->count;
        *existed = true;
        return id;
    }
    *existed = false;
    CommonRenderDevice* device = CommonRenderDevice::Get();
    ShaderLib* library = device != nullptr ? device->CreateEmptyShaderLib(size) : nullptr;
    if (library == nullptr) {
        return -1;
    }
    if (m_entries.Insert(uint32_t(id), {library, 1, size}).IsEnd()) {
        library->Release();
        return -1;
    }
    return id;
}

void ShaderLibSection::Release(int32_t id) {
    auto it = m_entries.Find(uint32_t(id));
    if (it.IsEnd() || --it->value.count != 0) {
        return;
    }
    it->value.library->Release();
    m_entries.Erase(it);
}

uint32_t ShaderLibSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    Entry* entry = Find(id);
    if (entry != nullptr && offset < entry->size) {
        const uint32_t room = entry->size - offset;
        const uint32_t taken = length < room ? length : room;
        entry->library->TakeBytes(source, offset, taken, offset + taken == entry->size);
    }
    return length;
}

void ShaderLibSection::DataComplete(int32_t, const SectionDescriptor&) {}

void* ShaderLibSection::GetObject(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->library : nullptr;
}

void* ShaderLibSection::GetStorage(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->library->GetData() : nullptr;
}

uint32_t ShaderLibSection::GetSize(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->size : 0;
}

uint32_t ShaderLibSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t ShaderLibSection::GetRefCountIfPresent(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->count : 0;
}

int32_t ShaderLibSection::FindId(int32_t id) {
    return Find(id) != nullptr ? id : -1;
}

bool ShaderLibSection::TryAddRef(int32_t id) {
    Entry* entry = Find(id);
    if (entry == nullptr || entry->count == 0) {
        return false;
    }
    ++entry->count;
    return true;
}

} // namespace qel
