#include "engine/files/resolve/PoseSpaceDeformerSection.h"

#include "engine/core/memory/Allocator.h"
#include "engine/files/resolve/ResolveSystem.h"

#include <cstring>

namespace qel {

PoseSpaceDeformerSection::~PoseSpaceDeformerSection() {
    for (auto it = m_entries.Begin(); !it.IsEnd(); ++it) {
        GetSectionDataAllocator()->Free(it->value.data);
    }
}

PoseSpaceDeformerSection::Entry* PoseSpaceDeformerSection::Find(int32_t id) const {
    auto it = m_entries.Find(uint32_t(id));
    return it.IsEnd() ? nullptr : &it->value;
}

int32_t PoseSpaceDeformerSection::Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) {
    (void)tag;
    if (Entry* entry = Find(id)) {
        ++entry->count;
        *existed = true;
        return id;
    }
    *existed = false;
    Allocator* allocator = GetSectionDataAllocator();
    uint8_t* data =
        allocator != nullptr ? static_cast<uint8_t*>(allocator->Alloc(size, AllocCategory_General)) : nullptr;
    if (data == nullptr && size != 0) {
        return -1;
    }
    if (m_entries.Insert(uint32_t(id), {1, size, data}).IsEnd()) {
        allocator->Free(data);
        return -1;
    }
    return id;
}

void PoseSpaceDeformerSection::Release(int32_t id) {
    auto it = m_entries.Find(uint32_t(id));
    if (it.IsEnd() || --it->value.count != 0) {
        return;
    }
    GetSectionDataAllocator()->Free(it->value.data);
    m_entries.Erase(it);
}

uint32_t PoseSpaceDeformerSection::WriteData(int32_t id, const uint8_t* source, uint32_t length,
                                             uint32_t offset) {
    if (Entry* entry = Find(id)) {
        const uint32_t room = offset < entry->size ? entry->size - offset : 0;
        memcpy(entry->data + offset, source, length < room ? length : room);
    }
    return length;
}

void PoseSpaceDeformerSection::DataComplete(int32_t, const SectionDescriptor&) {}

void* PoseSpaceDeformerSection::GetObject(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->data : nullptr;
}

uint32_t PoseSpaceDeformerSection::GetSize(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->size : 0;
}

uint32_t PoseSpaceDeformerSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t PoseSpaceDeformerSection::GetRefCountIfPresent(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->count : 0;
}

int32_t PoseSpaceDeformerSection::FindId(int32_t id) {
    return Find(id) != nullptr ? id : -1;
}

} // namespace qel
