#include "engine/files/resolve/AnimLibSection.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/files/resolve/IAnimStore.h"

#include <cstring>

namespace qel {

namespace {
AnimLibSectionHooks g_animLibHooks;
} // namespace

AnimLibSection::~AnimLibSection() {
    for (auto it = m_entries.Begin(); !it.IsEnd(); ++it) {
        GetDefaultHeapAllocator()->Free(it->value.data);
    }
}

void AnimLibSection::SetHooks(const AnimLibSectionHooks& hooks) {
    g_animLibHooks = hooks;
}

AnimLibSection::Entry* AnimLibSection::Find(int32_t id) const {
    auto it = m_entries.Find(uint32_t(id));
    return it.IsEnd() ? nullptr : &it->value;
}

int32_t AnimLibSection::Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) {
    if (Entry* entry = Find(id)) {
        ++entry->count;
        *existed = true;
        return id;
    }
    *existed = false;
    uint8_t* data =
        static_cast<uint8_t*>(GetDefaultHeapAllocator()->Alloc(size != 0 ? size : 1, AllocCategory_General));
    if (data == nullptr) {
        return -1;
    }
    if (m_entries.Insert(uint32_t(id), {data, size, 1, tag, false}).IsEnd()) {
        GetDefaultHeapAllocator()->Free(data);
        return -1;
    }
    return id;
}

void AnimLibSection::Release(int32_t id) {
    auto it = m_entries.Find(uint32_t(id));
    if (it.IsEnd() || --it->value.count != 0) {
        return;
    }
    if (it->value.registered && g_animLibHooks.unregisterAnimLib != nullptr) {
        g_animLibHooks.unregisterAnimLib(uint32_t(id));
    }
    GetDefaultHeapAllocator()->Free(it->value.data);
    m_entries.Erase(it);
}

uint32_t AnimLibSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    if (Entry* entry = Find(id)) {
        const uint32_t room = offset < entry->size ? entry->size - offset : 0;
        memcpy(entry->data + offset, source, length < room ? length : room);
    }
    return length;
}

void AnimLibSection::DataComplete(int32_t, const SectionDescriptor&) {}

void AnimLibSection::Resolve(int32_t id, const SectionDescriptor&) {
    Entry* entry = Find(id);
    if (entry == nullptr) {
        return;
    }
    if (entry->size >= Library_Refs + sizeof(uint64_t)) {
        uint32_t count;
        uint8_t* refs;
        memcpy(&count, entry->data + Library_RefCount, sizeof(count));
        memcpy(&refs, entry->data + Library_Refs, sizeof(refs));
        const uintptr_t begin = reinterpret_cast<uintptr_t>(entry->data);
        const uintptr_t at = reinterpret_cast<uintptr_t>(refs);
        const bool inside = count != 0 && at >= begin && at <= begin + entry->size &&
                            uint64_t(count) * sizeof(AnimRef) <= begin + entry->size - at &&
                            at % alignof(AnimRef) == 0;
        if (inside) {
            AnimRef* animRefs = reinterpret_cast<AnimRef*>(refs);
            if (IAnimStore* store = GetAnimStore()) {
                store->ResolveAnimRefs(animRefs, count);
            } else {
                for (uint32_t i = 0; i < count; ++i) {
                    animRefs[i].index = 0xFFFF;
                }
            }
        }
    }
    if (g_animLibHooks.registerAnimLib != nullptr) {
        g_animLibHooks.registerAnimLib(uint32_t(id), entry->data);
    }
    entry->registered = true;
}

void* AnimLibSection::GetObject(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->data : nullptr;
}

uint32_t AnimLibSection::GetSize(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->size : 0;
}

uint32_t AnimLibSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t AnimLibSection::GetRefCountIfPresent(int32_t id) {
    Entry* entry = Find(id);
    return entry != nullptr ? entry->count : 0;
}

int32_t AnimLibSection::FindId(int32_t id) {
    return Find(id) != nullptr ? id : -1;
}

} // namespace qel
