#include "engine/object/ObjectTable.h"

#include "engine/core/container/HashMap.h"

#include <cstring>
#include <strings.h>

namespace qel {

namespace {

struct ObjectNamedSlot {
    char name[ObjectTable::NamedSlotNameSize];
    ObjectRecord* record;
};

struct ObjectTableState {
    HashMap<uint32_t, ObjectRecord*> records;
    const char* const* names = nullptr;
    uint32_t nameCount = 0;
    ObjectNamedSlot slots[ObjectTable::NamedSlotCount] = {};
    uint32_t slotsInUse = 0;
    ObjectManager* manager = nullptr;
    void (*reloadNames)() = nullptr;

    // The records still filed go with the table at exit.
    ~ObjectTableState() {
        for (auto it = records.Begin(); !it.IsEnd(); ++it) {
            delete it->value;
        }
    }
};

ObjectTableState& TableState() {
    static ObjectTableState state;
    return state;
}

} // namespace

ObjectRecord* ObjectTable::Find(uint32_t id) {
    auto it = TableState().records.Find(id);
    return it.IsEnd() ? nullptr : it->value;
}

ObjectRecord* ObjectTable::Create(uint32_t id) {
    ObjectRecord** slot = TableState().records.FindOrAdd(id);
    if (slot == nullptr) {
        return nullptr;
    }
    delete *slot;
    *slot = new ObjectRecord();
    return *slot;
}

void ObjectTable::Remove(uint32_t id) {
    auto it = TableState().records.Find(id);
    if (it.IsEnd()) {
        return;
    }
    delete it->value;
    TableState().records.Erase(it);
}

void ObjectTable::SetUpName(ObjectRecord* record) {
    if (record == nullptr) {
        return;
    }
    const ObjectTableState& state = TableState();
    const uint32_t index = record->id;
    if (index > state.nameCount && state.reloadNames != nullptr) {
        state.reloadNames();
    }
    record->name = index >= 1 && index <= state.nameCount ? state.names[index - 1] : nullptr;
    if (record->data != nullptr && record->size >= ObjectData_Name + sizeof(const char*)) {
        memcpy(record->data + ObjectData_Name, &record->name, sizeof(const char*));
    }
}

void ObjectTable::Register(ObjectRecord* record) {
    if (record == nullptr || record->name == nullptr) {
        return;
    }
    ObjectTableState& state = TableState();
    for (uint32_t i = 0; i < state.slotsInUse; ++i) {
        if (strcasecmp(state.slots[i].name, record->name) == 0) {
            state.slots[i].record = record;
            return;
        }
    }
}

int32_t ObjectTable::Unregister(const ObjectRecord* record) {
    ObjectTableState& state = TableState();
    for (uint32_t i = 0; record != nullptr && i < state.slotsInUse; ++i) {
        if (state.slots[i].record == record) {
            state.slots[i].record = nullptr;
            return int32_t(i);
        }
    }
    return -1;
}

void ObjectTable::SetObjectNames(const char* const* names, uint32_t count) {
    TableState().names = names;
    TableState().nameCount = names != nullptr ? count : 0;
}

void ObjectTable::SetNameListReloader(void (*reload)()) {
    TableState().reloadNames = reload;
}

int32_t ObjectTable::AddNamedSlot(const char* name) {
    ObjectTableState& state = TableState();
    if (state.slotsInUse >= NamedSlotCount || name == nullptr) {
        return -1;
    }
    ObjectNamedSlot& slot = state.slots[state.slotsInUse];
    strncpy(slot.name, name, NamedSlotNameSize - 1);
    slot.name[NamedSlotNameSize - 1] = '\0';
    slot.record = nullptr;
    return int32_t(state.slotsInUse++);
}

ObjectRecord* ObjectTable::GetNamedSlotObject(int32_t index) {
    const ObjectTableState& state = TableState();
    return index >= 0 && uint32_t(index) < state.slotsInUse ? state.slots[index].record : nullptr;
}

void ObjectTable::Reset() {
    ObjectTableState& state = TableState();
    for (auto it = state.records.Begin(); !it.IsEnd(); ++it) {
        delete it->value;
    }
    state.records.Clear();
    state.names = nullptr;
    state.nameCount = 0;
    state.reloadNames = nullptr;
    state.slotsInUse = 0;
    memset(state.slots, 0, sizeof(state.slots));
}

uint32_t ObjectTable::GetCount() {
    return uint32_t(TableState().records.GetCount());
}

ObjectManager::~ObjectManager() = default;

void ObjectManager::TakeObjectData(ObjectRecord*) {}

void ObjectManager::ReleaseObjectData(ObjectRecord*) {}

ObjectManager* ObjectManager::Get() {
    return TableState().manager;
}

void ObjectManager::Set(ObjectManager* manager) {
    TableState().manager = manager;
}

} // namespace qel
