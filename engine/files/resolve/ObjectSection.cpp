#include "engine/files/resolve/ObjectSection.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/object/ObjectList.h"

#include <cstring>

namespace qel {

namespace {
ObjectSectionHooks g_objectSectionHooks;
} // namespace

void ObjectSection::SetHooks(const ObjectSectionHooks& hooks) {
    g_objectSectionHooks = hooks;
}

const ObjectSectionHooks& ObjectSection::GetHooks() {
    return g_objectSectionHooks;
}

ObjectRecord* ObjectSection::Find(int32_t id) {
    return id >= 0 && g_objectSectionHooks.find != nullptr ? g_objectSectionHooks.find(uint32_t(id))
                                                           : nullptr;
}

int32_t ObjectSection::Create(int32_t id, uint16_t, uint32_t size, bool* existed) {
    *existed = false;
    if (ObjectRecord* record = Find(id)) {
        ++record->count;
        *existed = true;
        return id;
    }
    if (id < 0 || g_objectSectionHooks.create == nullptr) {
        return -1;
    }
    // The object header (the leading 48 bytes) is always there to be cleared and named, even when a file
    // declares less data.
    const uint32_t storage = size > ObjectData_ClearedBytes ? size : ObjectData_ClearedBytes;
    uint8_t* data = static_cast<uint8_t*>(GetDefaultHeapAllocator()->Alloc(storage, AllocCategory_General));
    if (data == nullptr) {
        return -1;
    }
    memset(data, 0, ObjectData_ClearedBytes);
    ObjectRecord* record = g_objectSectionHooks.create(uint32_t(id));
    if (record == nullptr) {
        GetDefaultHeapAllocator()->Free(data);
        return -1;
    }
    record->id = uint32_t(id);
    record->count = 1;
    record->state = State_Created;
    record->data = data;
    record->size = storage;
    record->object = data;
    return id;
}

void ObjectSection::Release(int32_t id) {
    ObjectRecord* record = Find(id);
    if (record == nullptr) {
        return;
    }
    // A second file that created the same object holds its own reference: the object goes with the last.
    if (record->count > 1) {
        --record->count;
        return;
    }
    if (record->state == State_Resolved) {
        if (g_objectSectionHooks.releaseObjectData != nullptr) {
            g_objectSectionHooks.releaseObjectData(record);
        }
        if (g_objectSectionHooks.unregister != nullptr) {
            g_objectSectionHooks.unregister(record);
        }
    }
    GetDefaultHeapAllocator()->Free(record->data);
    *record = ObjectRecord();
    if (g_objectSectionHooks.remove != nullptr) {
        g_objectSectionHooks.remove(uint32_t(id));
    }
}

uint32_t ObjectSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    if (ObjectRecord* record = Find(id); record != nullptr && record->data != nullptr) {
        const uint32_t room = offset < record->size ? record->size - offset : 0;
        memcpy(record->data + offset, source, length < room ? length : room);
    }
    return length;
}

void ObjectSection::DataComplete(int32_t, const SectionDescriptor&) {}

void ObjectSection::Resolve(int32_t id, const SectionDescriptor&) {
    ObjectRecord* record = Find(id);
    if (record == nullptr) {
        return;
    }
    if (g_objectSectionHooks.setUp != nullptr) {
        g_objectSectionHooks.setUp(record);
    }
    record->state = State_Resolved;
}

void ObjectSection::Activate(int32_t id) {
    ObjectRecord* record = Find(id);
    if (record != nullptr && g_objectSectionHooks.takeObjectData != nullptr) {
        g_objectSectionHooks.takeObjectData(record);
    }
}

void* ObjectSection::GetObject(int32_t id) {
    ObjectRecord* record = Find(id);
    return record != nullptr ? record->data : nullptr;
}

uint32_t ObjectSection::GetSize(int32_t id) {
    ObjectRecord* record = Find(id);
    return record != nullptr ? record->size : 0;
}

uint32_t ObjectSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t ObjectSection::GetRefCountIfPresent(int32_t id) {
    ObjectRecord* record = Find(id);
    return record != nullptr ? record->count : 0;
}

int32_t ObjectSection::FindId(int32_t id) {
    return Find(id) != nullptr ? id : -1;
}

void ObjectSection::SetOwner(int32_t id, void* owner) {
    if (ObjectRecord* record = Find(id)) {
        record->owner = owner;
    }
}

} // namespace qel
