#include "engine/files/resolve/ShaderLibSection.h"

#include "engine/render/CommonRenderDevice.h"

namespace qel {

int32_t ShaderLibSection::Create(int32_t id, uint16_t, uint32_t size, bool* existed) {
    if (AddRefExisting(id, existed)) {
        return id;
    }
    CommonRenderDevice* device = CommonRenderDevice::Get();
    ShaderLib* library = device != nullptr ? device->CreateEmptyShaderLib(size) : nullptr;
    if (library == nullptr) {
        return -1;
    }
    if (!InsertEntry(id, {library, 1, size})) {
        library->Release();
        return -1;
    }
    return id;
}

void ShaderLibSection::Release(int32_t id) {
    ReleaseEntry(id, [](Entry& entry) { entry.library->Release(); });
}

uint32_t ShaderLibSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    Entry* entry = FindEntry(id);
    if (entry != nullptr && offset < entry->size) {
        const uint32_t room = entry->size - offset;
        const uint32_t taken = length < room ? length : room;
        entry->library->TakeBytes(source, offset, taken, offset + taken == entry->size);
    }
    return length;
}

void ShaderLibSection::DataComplete(int32_t, const SectionDescriptor&) {}

void* ShaderLibSection::GetObject(int32_t id) {
    Entry* entry = FindEntry(id);
    return entry != nullptr ? entry->library : nullptr;
}

void* ShaderLibSection::GetStorage(int32_t id) {
    Entry* entry = FindEntry(id);
    return entry != nullptr ? entry->library->GetData() : nullptr;
}

} // namespace qel
