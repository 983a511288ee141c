#include "engine/core/container/WeakRef.h"

#include "engine/core/container/RCObject.h"

namespace qel {

WeakRef::WeakRef() {
    WeakHandleTable::Init(WeakHandleTable::DefaultEntryCount);
}

WeakRef::WeakRef(RCObject* object) : WeakRef() {
    AssignObject(object);
}

WeakRef::WeakRef(const WeakRef& other) : WeakRef() {
    Assign(other);
}

WeakRef& WeakRef::operator=(const WeakRef& other) {
    Assign(other);
    return *this;
}

WeakRef::~WeakRef() {
    Drop();
}

void WeakRef::Drop() {
    if (m_entry != nullptr) {
        WeakHandleTable::DropEntry(m_entry);
        m_entry = nullptr;
    }
}

void WeakRef::AssignObject(RCObject* object) {
    Drop();
    if (object == nullptr) {
        return;
    }
    if (object->m_weakHandle == 0) {
        const uint16_t handle = WeakHandleTable::Add(object);
        WeakHandleEntry* entry = WeakHandleTable::GetEntry(handle);
        if (entry == nullptr) {
            return; // the table is full (reported): the reference stays null
        }
        object->m_weakHandle = handle;
        ++entry->count;
    }
    m_entry = WeakHandleTable::GetEntry(object->m_weakHandle);
    if (m_entry != nullptr) {
        ++m_entry->count;
    }
}

void WeakRef::Assign(const WeakRef& other) {
    // The other's entry gains its count before the old one is dropped, so assigning a reference to
    // itself (or to one sharing its entry) never frees the entry in between.
    WeakHandleEntry* entry = other.m_entry;
    if (entry != nullptr) {
        ++entry->count;
    }
    Drop();
    m_entry = entry;
}

RCObject* WeakRef::Get() {
    if (m_entry == nullptr) {
        return nullptr;
    }
    if (m_entry->object != nullptr) {
        return m_entry->object;
    }
    Drop();
    return nullptr;
}

bool WeakRef::NotEqual(WeakRef& a, WeakRef& b) {
    return a.Get() != b.Get();
}

} // namespace qel
