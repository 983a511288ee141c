#include "engine/files/resolve/MaterialSection.h"

#include "engine/render/CommonRenderDevice.h"

#include <cstring>

namespace qel {

MaterialSection::Entry* MaterialSection::Find(int32_t id) const {
    auto it = m_entries.Find(uint32_t(id));
    return it.IsEnd() ? nullptr : &it->value;
}

int32_t MaterialSection::Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) {
    if (Entry* entry = Find(id)) {
        ++entry->count;
        *existed = true;
        return id;
    }
    *existed = false;
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (device == nullptr) {
        return -1;
    }
    Material* material = device->CreateMaterial();
    uint8_t* buffer = material != nullptr ? static_cast<uint8_t*>(device->AllocateStaging(size, 4)) : nullptr;
    if (buffer == nullptr || m_entries.Insert(uint32_t(id), {material, buffer, 1, size, tag}).IsEnd()) {
        device->FreeStaging(buffer);
        if (material != nullptr) {
            material->Destroy();
        }
        return -1;
    }
    return id;
}

void MaterialSection::Release(int32_t id) {
    auto it = m_entries.Find(uint32_t(id));
    if (it.IsEnd() || --it->value.count != 0) {
        return;
    }
    // The entries were made by the live device; it outlives every section it serves.
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (device != nullptr) {
        device->FreeStaging(it->value.buffer);
    }
    it->value.material->Destroy();
    m_entries.Erase(it);
}

uint32_t MaterialSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    Entry* entry = Find(id);
    if (entry != nullptr && entry->buffer != nullptr) {
        const uint32_t room = offset < entry->size ? entry->size - offset : 0;
        memcpy(entry->buffer + offset, source, length < room ? length : room);
    }
    return length;
}

void MaterialSection::DataComplete(int32_t, const SectionDescriptor&) {}

void MaterialSection::Resolve(int32_t id, const SectionDescriptor&) {
    Entry* entry = Find(id);
    if (entry == nullptr || entry->buffer == nullptr) {
        return;
    }
    entry->material->Build(entry->buffer, entry->size);
    entry->buffer = nullptr;
}

void* MaterialSection::GetObject(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->material : nullptr;
}

void* MaterialSection::GetStorage(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->buffer : nullptr;
}

uint32_t MaterialSection::GetSize(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->size : 0;
}

uint32_t MaterialSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t MaterialSection::GetRefCountIfPresent(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->count : 0;
}

uint32_t MaterialSection::GetTag(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->tag : 0;
}

int32_t MaterialSection::FindId(int32_t id) {
    return Find(id) != nullptr ? id : -1;
}

bool MaterialSection::TryAddRef(int32_t id) {
    Entry* entry = Find(id);
    if (entry == nullptr || entry->count == 0) {
        return false;
    }
    ++entry->count;
    return true;
}

} // namespace qel
