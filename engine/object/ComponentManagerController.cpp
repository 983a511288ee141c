#include "engine/object/ComponentManagerController.h"

#include "engine/object/ObjectZone.h"

#include <cstring>

namespace qel {
namespace {

// The heads of the two lists: controllers constructed but not yet registered, and controllers registered.
// Plain pointers, zero before any dynamic initialisation, so that controllers constructed during static
// initialisation link in whatever the order of the files. Keeping them apart makes RegisterAll register
// each controller once, however often it is called.
ComponentManagerController* s_waitingList = nullptr;
ComponentManagerController* s_registrationList = nullptr;

struct Registries {
    HashMap32<ComponentManagerController::AddFunction> add;
    HashMap32<ComponentManagerController::InstanceFunction> remove;
    HashMap32<ComponentManagerController::InstanceFunction> level2;
    HashMap32<ComponentManagerController::InstanceFunction> level1;
    HashMap32<ComponentManagerController::InstanceFunction> level0;
    Array<ComponentManagerController::FrameUpdateFunction> frameUpdates;
    Array<ComponentManagerController::EveryInstanceAddFunction> everyAdd;
    Array<ComponentManagerController::InstanceFunction> everyLevel2;
    Array<ComponentManagerController::InstanceFunction> everyLevel1;
    Array<ComponentManagerController::InstanceFunction> everyLevel0;
    Array<ComponentManagerController::InstanceFunction> everyDestroy;
};

Registries& GetRegistries() {
    static Registries s_registries;
    return s_registries;
}

template <class F> F* Store(HashMap32<F>& registry, F function, uint32_t typeHash) {
    F* slot = registry.FindOrAdd(typeHash);
    if (slot != nullptr) {
        *slot = function;
    }
    return slot;
}

template <class F> F Lookup(const HashMap32<F>& registry, uint32_t typeHash) {
    auto it = registry.Find(typeHash);
    return it.IsEnd() ? nullptr : it->value;
}

// One type-data entry of a zone record or of a placement override record: {u32 hash, 4 reserved, data}.
constexpr uint32_t TypeDataEntrySize = 16;
constexpr uint32_t TypeDataEntryData = 8;

struct EntryTable {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};

EntryTable ReadTable(const uint8_t* record, uint32_t countOffset, uint32_t entriesOffset) {
    EntryTable table;
    if (record == nullptr) {
        return table;
    }
    std::memcpy(&table.count, record + countOffset, 4);
    std::memcpy(&table.entries, record + entriesOffset, sizeof(table.entries));
    if (table.entries == nullptr) {
        table.count = 0;
    }
    return table;
}

uint32_t EntryHash(const EntryTable& table, uint32_t index) {
    uint32_t hash;
    std::memcpy(&hash, table.entries + index * TypeDataEntrySize, 4);
    return hash;
}

const void* EntryData(const EntryTable& table, uint32_t index) {
    const void* data;
    std::memcpy(&data, table.entries + index * TypeDataEntrySize + TypeDataEntryData, sizeof(data));
    return data;
}

// Runs the registry's function for each design entry of the instance's object reference: the placement
// override entries first (each one found is run and its hash remembered), then the zone's entries whose
// hash no override entry has handled. So an override entry replaces the object's entry of its type, and
// an override entry of a type without a function hides nothing.
template <class F, class Call>
void WalkDesignEntries(const Instance* instance, const HashMap32<F>& registry, Call call) {
    const ObjectZoneRef* ref = instance != nullptr ? instance->m_objectRef : nullptr;
    if (ref == nullptr) {
        return;
    }
    HashSet<uint32_t> handled;
    const EntryTable overrides =
        ReadTable(ref->GetOverrideRecord(), PlacementOverride_TypeDataCount, PlacementOverride_TypeData);
    for (uint32_t i = 0; i < overrides.count; ++i) {
        const uint32_t hash = EntryHash(overrides, i);
        if (F function = Lookup(registry, hash)) {
            call(function, EntryData(overrides, i));
            handled.Insert(hash);
        }
    }
    const ObjectZoneSharedData* shared = ref->GetSharedData();
    const EntryTable zone = ReadTable(shared != nullptr ? shared->GetZoneRecord() : nullptr,
                                      ZoneRecord_TypeDataCount, ZoneRecord_TypeData);
    for (uint32_t i = 0; i < zone.count; ++i) {
        const uint32_t hash = EntryHash(zone, i);
        if (handled.Contains(hash)) {
            continue;
        }
        if (F function = Lookup(registry, hash)) {
            call(function, EntryData(zone, i));
        }
    }
}

void RunInstanceRegistry(Instance* instance, const HashMap32<ComponentManagerController::InstanceFunction>& registry) {
    WalkDesignEntries(instance, registry,
                      [instance](ComponentManagerController::InstanceFunction function, const void*) {
                          function(instance);
                      });
}

void RunInstanceList(Instance* instance, const Array<ComponentManagerController::InstanceFunction>& list) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        list[i](instance);
    }
}

} // namespace

ComponentManagerController::ComponentManagerController() : m_next(s_waitingList) {
    s_waitingList = this;
}

ComponentManagerController::AddFunction* ComponentManagerController::RegisterAddFunction(AddFunction function,
                                                                                         uint32_t typeHash) {
    return Store(GetRegistries().add, function, typeHash);
}

ComponentManagerController::InstanceFunction*
ComponentManagerController::RegisterRemoveFunction(InstanceFunction function, uint32_t typeHash) {
    return Store(GetRegistries().remove, function, typeHash);
}

ComponentManagerController::InstanceFunction*
ComponentManagerController::RegisterLevel2Function(InstanceFunction function, uint32_t typeHash) {
    return Store(GetRegistries().level2, function, typeHash);
}

ComponentManagerController::InstanceFunction*
ComponentManagerController::RegisterLevel1Function(InstanceFunction function, uint32_t typeHash) {
    return Store(GetRegistries().level1, function, typeHash);
}

ComponentManagerController::InstanceFunction*
ComponentManagerController::RegisterLevel0Function(InstanceFunction function, uint32_t typeHash) {
    return Store(GetRegistries().level0, function, typeHash);
}

void ComponentManagerController::RegisterFrameUpdate(FrameUpdateFunction function) {
    GetRegistries().frameUpdates.PushBack(function);
}

void ComponentManagerController::RegisterEveryInstanceAdd(EveryInstanceAddFunction function) {
    GetRegistries().everyAdd.PushBack(function);
}

void ComponentManagerController::RegisterEveryInstanceLevel2(InstanceFunction function) {
    GetRegistries().everyLevel2.PushBack(function);
}

void ComponentManagerController::RegisterEveryInstanceLevel1(InstanceFunction function) {
    GetRegistries().everyLevel1.PushBack(function);
}

void ComponentManagerController::RegisterEveryInstanceLevel0(InstanceFunction function) {
    GetRegistries().everyLevel0.PushBack(function);
}

void ComponentManagerController::RegisterEveryInstanceDestroy(InstanceFunction function) {
    GetRegistries().everyDestroy.PushBack(function);
}

void ComponentManagerController::RegisterAll() {
    Array<ComponentManagerController*> waiting;
    for (ComponentManagerController* c = s_waitingList; c != nullptr; c = c->m_next) {
        waiting.PushBack(c);
    }
    s_waitingList = nullptr;
    while (!waiting.IsEmpty()) {
        uint32_t i = 0;
        while (i < waiting.GetCount()) {
            ComponentManagerController* controller = waiting[i];
            if (!controller->Initialise()) {
                ++i;
                continue;
            }
            controller->RegisterAdd();
            controller->RegisterRemove();
            controller->RegisterCallbacks();
            controller->m_next = s_registrationList;
            s_registrationList = controller;
            waiting.EraseRange(waiting.begin() + i, waiting.begin() + i + 1);
        }
    }
}

void ComponentManagerController::RunFrameUpdates() {
    const Array<FrameUpdateFunction>& list = GetRegistries().frameUpdates;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        list[i]();
    }
}

ComponentManagerController::AddFunction ComponentManagerController::FindAddFunction(uint32_t typeHash) {
    return Lookup(GetRegistries().add, typeHash);
}

ComponentManagerController::InstanceFunction ComponentManagerController::FindRemoveFunction(uint32_t typeHash) {
    return Lookup(GetRegistries().remove, typeHash);
}

ComponentManagerController::InstanceFunction ComponentManagerController::FindLevel2Function(uint32_t typeHash) {
    return Lookup(GetRegistries().level2, typeHash);
}

ComponentManagerController::InstanceFunction ComponentManagerController::FindLevel1Function(uint32_t typeHash) {
    return Lookup(GetRegistries().level1, typeHash);
}

ComponentManagerController::InstanceFunction ComponentManagerController::FindLevel0Function(uint32_t typeHash) {
    return Lookup(GetRegistries().level0, typeHash);
}

void ComponentManagerController::RunAddPhase(Instance* instance, ObjectZoneRef* ref) {
    WalkDesignEntries(instance, GetRegistries().add,
                      [instance](AddFunction function, const void* data) { function(instance, data); });
    const Array<EveryInstanceAddFunction>& list = GetRegistries().everyAdd;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        list[i](instance, ref);
    }
}

void ComponentManagerController::RunDestroyPhase(Instance* instance) {
    RunInstanceList(instance, GetRegistries().everyDestroy);
    RunInstanceRegistry(instance, GetRegistries().remove);
}

void ComponentManagerController::RunLevel2Phase(Instance* instance) {
    RunInstanceRegistry(instance, GetRegistries().level2);
    RunInstanceList(instance, GetRegistries().everyLevel2);
}

void ComponentManagerController::RunLevel1Phase(Instance* instance) {
    RunInstanceRegistry(instance, GetRegistries().level1);
    RunInstanceList(instance, GetRegistries().everyLevel1);
}

void ComponentManagerController::RunLevel0Phase(Instance* instance) {
    RunInstanceList(instance, GetRegistries().everyLevel0);
    RunInstanceRegistry(instance, GetRegistries().level0);
}

ComponentManagerController* ComponentManagerController::GetRegistrationList() {
    return s_registrationList;
}

void ComponentManagerController::ResetForTests() {
    Registries& r = GetRegistries();
    r.add.Clear();
    r.remove.Clear();
    r.level2.Clear();
    r.level1.Clear();
    r.level0.Clear();
    r.frameUpdates.Resize(0);
    r.everyAdd.Resize(0);
    r.everyLevel2.Resize(0);
    r.everyLevel1.Resize(0);
    r.everyLevel0.Resize(0);
    r.everyDestroy.Resize(0);
    s_waitingList = nullptr;
    s_registrationList = nullptr;
}

} // namespace qel
