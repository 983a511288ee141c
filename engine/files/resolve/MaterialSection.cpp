#include "engine/files/resolve/MaterialSection.h"

#include "engine/render/CommonRenderDevice.h"

#include <cstring>

namespace qel {

int32_t MaterialSection::Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) {
    if (AddRefExisting(id, existed)) {
        return id;
    }
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (device == nullptr) {
        return -1;
    }
    Material* material = device->CreateMaterial();
    uint8_t* buffer = material != nullptr ? static_cast<uint8_t*>(device->AllocateStaging(size, 4)) : nullptr;
    if (buffer == nullptr || !InsertEntry(id, {material, buffer, 1, size, tag})) {
        device->FreeStaging(buffer);
        if (material != nullptr) {
            material->Destroy();
        }
        return -1;
    }
    return id;
}

void MaterialSection::Release(int32_t id) {
    ReleaseEntry(id, [](Entry& entry) {
        // The entries were made by the live device; it outlives every section it serves.
        CommonRenderDevice* device = CommonRenderDevice::Get();
        if (device != nullptr) {
            device->FreeStaging(entry.buffer);
        }
        entry.material->Destroy();
    });
}

uint32_t MaterialSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    Entry* entry = FindEntry(id);
    if (entry != nullptr && entry->buffer != nullptr) {
        const uint32_t room = offset < entry->size ? entry->size - offset : 0;
        memcpy(entry->buffer + offset, source, length < room ? length : room);
    }
    return length;
}

void MaterialSection::DataComplete(int32_t, const SectionDescriptor&) {}

void MaterialSection::Resolve(int32_t id, const SectionDescriptor&) {
    Entry* entry = FindEntry(id);
    if (entry == nullptr || entry->buffer == nullptr) {
        return;
    }
    entry->material->Build(entry->buffer, entry->size);
    entry->buffer = nullptr;
}

void* MaterialSection::GetObject(int32_t id) {
    Entry* entry = FindEntry(id);
    return entry != nullptr ? entry->material : nullptr;
}

void* MaterialSection::GetStorage(int32_t id) {
    Entry* entry = FindEntry(id);
    return entry != nullptr ? entry->buffer : nullptr;
}

uint32_t MaterialSection::GetTag(int32_t id) {
    Entry* entry = FindEntry(id);
    return entry != nullptr ? entry->tag : 0;
}

} // namespace qel
