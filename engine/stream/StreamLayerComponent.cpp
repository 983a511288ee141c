#include "engine/stream/StreamLayerComponent.h"

#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLayerClock.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamUnit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qel {

namespace {

constexpr uint32_t LayerTableHash = HashTypeName("unit");
// Zone-layer sets hold 384 zone layers.
constexpr int32_t ZoneLayerCapacity = 384;

template <class T> T LayerRead(const uint8_t* data, uint32_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

const uint8_t* LayerEntry(const uint8_t* table, int32_t layer) {
    return LayerRead<const uint8_t*>(table, UnitLayerTable::Entries) +
           uint64_t(layer) * UnitLayerTable::EntrySize;
}

// The object's name ("" without an object zone).
const char* LayerObjectName(const Instance* instance) {
    const ObjectZone* zone = instance != nullptr ? instance->GetObjectZone() : nullptr;
    return zone != nullptr ? zone->GetName() : "";
}

// The game's wildcard unit: a condition naming it applies to every unit.
uint16_t g_wildcardUnit = 0xFFFF;
// The global condition-group count of the game's data.
int32_t g_globalGroupCount = 0;

void StreamLayerRemovalBegins(Instance* instance) {
    PlacementManager::Get().NoteRemoval(instance->GetHandle());
    if (StreamLayerComponent* component = Instance::GetComponentUnchecked<StreamLayerComponent>(instance)) {
        component->Shutdown();
    }
}

} // namespace

// ---- creation and destruction ------------------------------------------------------------------------

StreamLayerComponent* StreamLayerComponent::CreateFor(Instance* instance) {
    if (instance == nullptr) {
        return nullptr;
    }
    if (StreamLayerComponent* existing = Instance::GetComponentUnchecked<StreamLayerComponent>(instance)) {
        return existing;
    }
    StreamLayerComponent* component = Create(instance->GetHandle());
    if (component != nullptr) {
        component->Init(instance);
    }
    return component;
}

void StreamLayerComponent::RemoveFrom(Instance* instance) {
    if (instance != nullptr && Instance::GetComponentUnchecked<StreamLayerComponent>(instance) != nullptr) {
        GetPool().DestroyComponent(Instance::GetComponentUnchecked<StreamLayerComponent>(instance));
    }
}

StreamLayerComponent::~StreamLayerComponent() {
    // The last update needs the owner; a component whose instance is already gone only frees its records.
    if (m_owner != nullptr && Instance::FromHandle(GetPool().GetOwnerHandle(this)) == m_owner) {
        int64_t unlimited = 0;
        Update(&unlimited);
    }
    if (m_layerSet != nullptr) {
        GetStreamLayerManager()->AdjustLiveLayerSets(-1);
    }
    delete m_zoneLayers;
    delete m_layerSet;
}

void StreamLayerComponent::Init(Instance* instance) {
    m_owner = instance;
    m_zone = instance->m_objectRef != nullptr ? static_cast<ObjectZone*>(instance->m_objectRef)
                                              : instance->GetObjectZone();
    const ObjectZoneSharedData* shared = m_zone != nullptr ? m_zone->GetSharedData() : nullptr;
    const uint32_t zoneLayers = shared != nullptr ? shared->GetStreamLayerCount() : 0;
    if (zoneLayers != 0) {
        m_zoneLayers = new ZoneLayerRecord;
        m_zoneLayers->count = int32_t(std::min<uint32_t>(zoneLayers, ZoneLayerCapacity));
        m_zoneLayers->dirty = 1;
        if (zoneLayers > uint32_t(ZoneLayerCapacity)) {
            PlatformLog("Stream", "Stream layers: %s has %u zone layers; only the first %d are streamed",
                        m_zone->GetName(), zoneLayers, ZoneLayerCapacity);
        }
    }
    m_layerTable =
        m_zone != nullptr ? static_cast<const uint8_t*>(m_zone->FindTypeData(LayerTableHash)) : nullptr;
    if (GetLayerTableCount() > 0) {
        m_layerSet = new LayerSet;
        GetStreamLayerManager()->AdjustLiveLayerSets(1);
        InitActiveStreamLayers();
    }
}

int32_t StreamLayerComponent::GetLayerTableCount() const {
    // The zone check has kept the count to what a layer set holds.
    return m_layerTable != nullptr ? int32_t(LayerRead<uint32_t>(m_layerTable, UnitLayerTable::Count)) : 0;
}

const char* StreamLayerComponent::GetLayerName(int32_t layer) const {
    if (layer == StreamLayer_Default) {
        return "default";
    }
    if (layer < 0 || layer >= GetLayerTableCount()) {
        return "invalid";
    }
    const char* name = LayerRead<const char*>(LayerEntry(m_layerTable, layer), UnitLayerTable::EntryName);
    return name != nullptr ? name : "";
}

// ---- the layer set -----------------------------------------------------------------------------------

void StreamLayerComponent::SetActiveBit(int32_t layer, bool value) {
    const int32_t bit = StreamLayerBits::BitOf(layer);
    if (bit < 0) {
        return;
    }
    if (m_layerSet->activeChanged == 0) {
        m_layerSet->previousActive = m_layerSet->active;
        m_layerSet->activeChanged = 1;
    }
    m_layerSet->activeNotify = 1;
    m_layerSet->active.SetBit(uint32_t(bit), value);
}

void StreamLayerComponent::SetLoadedBit(int32_t layer, bool value) {
    const int32_t bit = StreamLayerBits::BitOf(layer);
    if (bit < 0) {
        return;
    }
    if (m_layerSet->loadedChanged == 0) {
        m_layerSet->previousLoaded = m_layerSet->loaded;
        m_layerSet->loadedChanged = 1;
    }
    m_layerSet->loaded.SetBit(uint32_t(bit), value);
}

bool StreamLayerComponent::ApplyRequest(int32_t layer, uint8_t code) {
    if (m_layerSet == nullptr) {
        PlatformLog("Stream", "Stream layers: %s request for layer %d of %s ignored: it has no layer set",
                    GetLayerRequestName(code), layer, LayerObjectName(m_owner));
        return false;
    }
    if (StreamLayerBits::BitOf(layer) < 0) {
        PlatformLog("Stream",
                    "Stream layers: %s request for layer %d of %s ignored: layers run from -1 to %d",
                    GetLayerRequestName(code), layer, LayerObjectName(m_owner), StreamLayer_HighestInSet);
        return false;
    }
    switch (code) {
    case LayerRequest_Load:
        SetLoadedBit(layer, true);
        break;
    case LayerRequest_Activate:
        SetLoadedBit(layer, true);
        SetActiveBit(layer, true);
        break;
    case LayerRequest_Deactivate:
        SetActiveBit(layer, false);
        SetLoadedBit(layer, false);
        break;
    case LayerRequest_Hide:
        SetActiveBit(layer, false);
        break;
    case LayerRequest_LoadAndHide:
        SetLoadedBit(layer, true);
        SetActiveBit(layer, false);
        break;
    default:
        break;
    }
    return true;
}

void StreamLayerComponent::InitActiveStreamLayers() {
    if (m_layerSet == nullptr || m_layerTable == nullptr) {
        return;
    }
    StreamLayerManager* manager = GetStreamLayerManager();
    const char* objectName = LayerObjectName(m_owner);
    DebugPrintf("InitActiveStreamLayers beginning for %s", objectName);
    const PlacementHashKey id = m_owner->GetUniqueID();
    const int32_t tableCount = GetLayerTableCount();
    if (const StreamLayerStateRecord* saved = manager->FindSavedState(id)) {
        StreamLayerStateRecord state = *saved;
        for (int32_t layer = 0; layer < tableCount; ++layer) {
            const uint8_t* entry = LayerEntry(m_layerTable, layer);
            if (entry[UnitLayerTable::EntryKeepSavedState] != 0) {
                continue;
            }
            const bool active = entry[UnitLayerTable::EntryActiveByDefault] != 0;
            const bool loaded = entry[UnitLayerTable::EntryLoadedByDefault] != 0 || active;
            state.loaded.SetBit(uint32_t(layer + 1), loaded);
            state.active.SetBit(uint32_t(layer + 1), active);
        }
        m_layerSet->count = state.count;
        m_layerSet->active = state.active;
        m_layerSet->loaded = state.loaded;
        m_layerSet->previousActive.Clear();
        m_layerSet->previousLoaded.Clear();
        m_layerSet->activeChanged = 1;
        m_layerSet->loadedChanged = 1;
        m_layerSet->initialised = 1;
        manager->EraseSavedState(id);
        SetLoadedBit(StreamLayer_Default, true);
        SetActiveBit(StreamLayer_Default, true);
    } else {
        m_layerSet->initialised = 1;
        m_layerSet->count = tableCount;
        SetLoadedBit(StreamLayer_Default, true);
        SetActiveBit(StreamLayer_Default, true);
        for (int32_t layer = 0; layer < tableCount; ++layer) {
            const uint8_t* entry = LayerEntry(m_layerTable, layer);
            if (entry[UnitLayerTable::EntryLoadedByDefault] != 0) {
                DebugPrintf("Default preload %s:%s", objectName, GetLayerName(layer));
                ApplyRequest(layer, LayerRequest_Load);
            }
            if (entry[UnitLayerTable::EntryActiveByDefault] != 0) {
                DebugPrintf("Default active %s:%s", objectName, GetLayerName(layer));
                ApplyRequest(layer, LayerRequest_Activate);
            } else {
                DebugPrintf("Default inactive %s:%s", objectName, GetLayerName(layer));
            }
        }
    }
    // The count of a saved state bounds the loops only within the table (and the set).
    m_layerSet->count = std::clamp(m_layerSet->count, 0, tableCount);
    if (const auto* row = manager->FindRequestRow(id)) {
        for (int32_t layer = 0; layer < m_layerSet->count; ++layer) {
            const uint8_t code = (*row)[size_t(layer)];
            if (code != LayerRequest_None) {
                DebugPrintf("InitActiveStreamLayers: Queued %s %s:%s", GetLayerRequestName(code), objectName,
                            GetLayerName(layer));
                ApplyRequest(layer, code);
            }
        }
        manager->EraseRequestRow(id);
    }
    const uint32_t globals = std::min<uint32_t>(manager->GetGlobalLayerCount(), StreamLayer_HighestInSet + 1);
    for (uint32_t g = 0; g < globals; ++g) {
        if (!manager->GetGlobalOverride().TestBit(g + 1)) {
            continue;
        }
        const bool active = manager->GetGlobalActive().TestBit(g + 1);
        SetLoadedBit(int32_t(g), active);
        SetActiveBit(int32_t(g), active);
    }
    manager->GetDataSet().MarkDirty();
    DebugPrintf("InitActiveStreamLayers ended for %s", objectName);
}

bool StreamLayerComponent::IsLayerActive(int32_t layer) const {
    return m_layerTable != nullptr && m_layerSet != nullptr && m_layerSet->active.TestLayer(layer);
}

bool StreamLayerComponent::IsLayerLoaded(int32_t layer) const {
    if (m_layerTable == nullptr || m_layerSet == nullptr) {
        return false;
    }
    return layer == StreamLayer_Default || m_layerSet->loaded.TestLayer(layer);
}

void StreamLayerComponent::ApplyReceivedState(const StreamLayerStateRecord& record) {
    if (m_layerTable == nullptr || m_layerSet == nullptr) {
        return;
    }
    if (!(record.active == m_layerSet->active)) {
        for (int32_t layer = 0; layer < m_layerSet->count; ++layer) {
            SetActiveBit(layer, record.active.TestBit(uint32_t(layer + 1)));
        }
    }
    if (!(record.loaded == m_layerSet->loaded)) {
        for (int32_t layer = 0; layer < m_layerSet->count; ++layer) {
            SetLoadedBit(layer, record.loaded.TestBit(uint32_t(layer + 1)));
        }
    }
}

// ---- the update --------------------------------------------------------------------------------------

uint32_t StreamLayerComponent::GetUnitId() const {
    return m_owner != nullptr ? Instance::GetStreamUnitId(m_owner) & 0xFFFF : 0;
}

void StreamLayerComponent::UpdateLayerSetChanges() {
    LayerSet& set = *m_layerSet;
    const StreamLayerBits changedLoaded = set.previousLoaded ^ set.loaded;
    const StreamLayerBits changedActive = set.previousActive ^ set.active;
    set.activeChanged = 0;
    set.loadedChanged = 0;
    const bool anyChange = changedLoaded.Any() || changedActive.Any();
    if (anyChange && m_zoneLayers != nullptr) {
        m_zoneLayers->dirty = 1;
    }
    StreamLayerManager* manager = GetStreamLayerManager();
    const PlacementHashKey id = m_owner != nullptr ? m_owner->GetUniqueID() : 0;
    for (int32_t layer = StreamLayer_Default; layer < set.count; ++layer) {
        const uint32_t bit = uint32_t(layer + 1);
        if (!changedActive.TestBit(bit) || set.active.TestBit(bit)) {
            continue;
        }
        // A deactivated layer takes the instances spawned into it along.
        manager->KillLayerInstances(id, layer);
        manager->SetLayerDeactivated();
    }
    if (!anyChange) {
        return;
    }
    const StreamLayerBits changed = changedLoaded | changedActive;
    const uint32_t unit = GetUnitId();
    StreamLayerComponentIterator it;
    for (StreamLayerComponentIterator::Begin(&it); !it.IsEnd(); it.Next()) {
        StreamLayerComponent* other = it.Get();
        if (other == this || other->m_zoneLayers == nullptr || other->m_zoneLayers->dirty != 0 ||
            other->m_owner == m_owner) {
            continue;
        }
        for (int32_t zoneLayer = 0; zoneLayer < other->m_zoneLayers->count && other->m_zoneLayers->dirty == 0;
             ++zoneLayer) {
            uint32_t count = 0;
            const uint8_t* conditions = other->GetZoneLayerConditions(zoneLayer, &count);
            for (uint32_t c = 0; c < count; ++c) {
                const uint16_t conditionUnit = LayerRead<uint16_t>(conditions, 4 * c);
                const int16_t conditionLayer = LayerRead<int16_t>(conditions, 4 * c + 2);
                const int32_t bit = StreamLayerBits::BitOf(conditionLayer);
                if ((conditionUnit == unit || conditionUnit == g_wildcardUnit) && bit >= 0 &&
                    changed.TestBit(uint32_t(bit))) {
                    other->m_zoneLayers->dirty = 1;
                    break;
                }
            }
        }
    }
    if (NetHasSession() && manager->GetNetRole() == NetObject::Role_Master) {
        manager->NoteLayerSetChanged(id);
    }
}

void StreamLayerComponent::Update(int64_t* budgetUs) {
    const bool setWork =
        m_layerSet != nullptr &&
        (m_layerSet->activeChanged != 0 || m_layerSet->loadedChanged != 0 || m_layerSet->activeNotify != 0);
    const bool zoneWork =
        m_zoneLayers != nullptr && (m_zoneLayers->dirty != 0 || m_zoneLayers->shuttingDown != 0);
    if (!setWork && !zoneWork) {
        return; // nothing to do costs no time
    }
    const bool timed = *budgetUs != 0 && (m_zoneLayers == nullptr || m_zoneLayers->shuttingDown == 0);
    const uint64_t start = ReadStreamTimeStamp();
    if (m_layerSet != nullptr && (m_layerSet->activeChanged != 0 || m_layerSet->loadedChanged != 0)) {
        UpdateLayerSetChanges();
    }
    if (m_layerSet != nullptr && m_layerSet->activeNotify != 0) {
        ApplyPendingLayers();
    }
    if (timed) {
        const int64_t spent = StreamMicrosecondsSince(start);
        if (spent >= *budgetUs) {
            *budgetUs -= spent;
            return;
        }
    }
    if (m_zoneLayers != nullptr && (m_zoneLayers->dirty != 0 || m_zoneLayers->shuttingDown != 0)) {
        UpdateZoneLayers(start, budgetUs, timed);
    } else if (timed) {
        *budgetUs -= StreamMicrosecondsSince(start);
    }
}

void StreamLayerComponent::ApplyPendingLayers() {
    if (m_layerTable == nullptr || m_layerSet == nullptr || m_layerSet->activeNotify == 0) {
        return;
    }
    const StreamUnit* unit = StreamUnit::FindByID(GetUnitId(), false);
    const StreamLayerBits difference = m_layerSet->active ^ m_layerSet->previousActive;
    m_layerSet->activeNotify = 0;
    if (!difference.Any()) {
        return;
    }
    LightManager* lights = LightManager::Get();
    for (int32_t layer = 0; layer < m_layerSet->count; ++layer) {
        const uint32_t bit = uint32_t(layer + 1);
        if (difference.TestBit(bit) && lights != nullptr) {
            lights->SetLightGroupSwitch(unit, layer, m_layerSet->active.TestBit(bit));
        }
    }
    // The unit's refresh: its environment is chosen again by the environment selection when it arrives.
    (void)unit;
}

bool StreamLayerComponent::IsBusy() const {
    if (m_zoneLayers == nullptr) {
        return false;
    }
    return m_zoneLayers->dirty != 0 || m_zoneLayers->pendingZoneRequests > 0 ||
           !(m_zoneLayers->loadRequested == m_zoneLayers->loaded) ||
           !(m_zoneLayers->referencesRequested == m_zoneLayers->loaded);
}

// ---- conditions and zone layers ----------------------------------------------------------------------

const StreamLayerComponent* StreamLayerComponent::GetEvaluatingComponent() const {
    if (m_layerTable != nullptr) {
        return this;
    }
    const StreamUnit* unit = StreamUnit::FindByID(GetUnitId(), false);
    if (unit == nullptr) {
        return nullptr;
    }
    Instance* level = Instance::FindByUniqueID(StreamUnit::GetPlacementID(unit->GetUnitID()));
    return level != nullptr ? Instance::GetComponentUnchecked<StreamLayerComponent>(level) : nullptr;
}

bool StreamLayerComponent::EvaluateConditions(uint32_t count, const uint8_t* conditions,
                                              LayerPredicate predicate) const {
    if (count == 0 || conditions == nullptr) {
        return true;
    }
    const StreamLayerComponent* evaluating = GetEvaluatingComponent();
    const uint8_t* table = evaluating != nullptr ? evaluating->m_layerTable : nullptr;
    const int32_t tableGroups = table != nullptr ? LayerRead<int32_t>(table, UnitLayerTable::GroupCount) : 0;
    const int32_t groups = std::max(0, g_globalGroupCount) + std::max(0, tableGroups);
    enum : uint8_t { None, Met, Failed };
    std::vector<uint8_t> marks(size_t(std::max(groups, 1)), None);
    const uint32_t unit = GetUnitId();
    bool applicable = false;
    for (uint32_t c = 0; c < count; ++c) {
        const uint16_t conditionUnit = LayerRead<uint16_t>(conditions, 4 * c);
        const int16_t layer = LayerRead<int16_t>(conditions, 4 * c + 2);
        if (conditionUnit != unit && conditionUnit != g_wildcardUnit) {
            continue;
        }
        applicable = true;
        int32_t group = 0;
        if (table != nullptr) {
            if (layer < 0 || layer >= evaluating->GetLayerTableCount()) {
                continue;
            }
            group = LayerRead<int32_t>(LayerEntry(table, layer), UnitLayerTable::EntryGroup);
            if (group < 0) {
                continue;
            }
        }
        if (size_t(group) >= marks.size()) {
            continue;
        }
        const bool holds = evaluating != nullptr && (evaluating->*predicate)(layer);
        if (holds) {
            marks[size_t(group)] = Met;
        } else if (marks[size_t(group)] != Met) {
            marks[size_t(group)] = Failed;
        }
    }
    if (!applicable) {
        return true;
    }
    return std::find(marks.begin(), marks.end(), uint8_t(Failed)) == marks.end();
}

const uint8_t* StreamLayerComponent::GetZoneLayerConditions(int32_t zoneLayer, uint32_t* count) const {
    *count = 0;
    const ObjectZoneSharedData* shared = m_zone != nullptr ? m_zone->GetSharedData() : nullptr;
    const uint8_t* info = shared != nullptr ? shared->GetStreamLayerInfo(uint32_t(zoneLayer)) : nullptr;
    if (info == nullptr) {
        return nullptr;
    }
    *count = LayerRead<uint32_t>(info, StreamLayerEntry_ConditionCount);
    return LayerRead<const uint8_t*>(info, StreamLayerEntry_Conditions);
}

bool StreamLayerComponent::IsLayerLoading(int32_t layer) const {
    if (m_zoneLayers == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < m_zoneLayers->count; ++i) {
        if (!m_zoneLayers->loadRequested.TestBit(uint32_t(i)) || m_zoneLayers->loaded.TestBit(uint32_t(i))) {
            continue;
        }
        uint32_t count = 0;
        const uint8_t* conditions = GetZoneLayerConditions(i, &count);
        for (uint32_t c = 0; c < count; ++c) {
            if (LayerRead<int16_t>(conditions, 4 * c + 2) == layer) {
                return true;
            }
        }
    }
    return false;
}

bool StreamLayerComponent::UpdateZoneLayers(uint64_t start, int64_t* budgetUs, bool timed) {
    ZoneLayerRecord& record = *m_zoneLayers;
    for (int32_t i = 0; i < record.count; ++i) {
        const uint32_t bit = uint32_t(i);
        bool wantLoaded = false;
        bool wantShown = false;
        if (record.shuttingDown == 0) {
            uint32_t count = 0;
            const uint8_t* conditions = GetZoneLayerConditions(i, &count);
            wantLoaded = EvaluateConditions(count, conditions, &StreamLayerComponent::IsLayerLoaded);
            wantShown = EvaluateConditions(count, conditions, &StreamLayerComponent::IsLayerActive);
        }
        if (record.shown.TestBit(bit) && !wantShown && !record.hidePending.TestBit(bit)) {
            const int32_t before = record.pendingRemovals;
            HideZoneLayer(i);
            if (record.pendingRemovals > before) {
                record.hidePending.SetBit(bit, true);
            }
        }
        if (record.loadRequested.TestBit(bit) && !wantLoaded && !record.hidePending.TestBit(bit)) {
            if (record.referencesRequested.TestBit(bit)) {
                ReleaseLayerZones(i);
            }
            // The reference that the load took goes back (the layer's data with the last one).
            if (ObjectZoneSharedData* shared = m_zone != nullptr ? m_zone->GetSharedData() : nullptr) {
                shared->ReleaseLayerResource(bit, this);
            }
            record.loadRequested.SetBit(bit, false);
            record.loaded.SetBit(bit, false);
        }
        if (!record.loadRequested.TestBit(bit) && wantLoaded) {
            record.loadRequested.SetBit(bit, true);
            if (ObjectZoneSharedData* shared = m_zone != nullptr ? m_zone->GetSharedData() : nullptr) {
                shared->LoadStreamLayer(bit, this);
            }
        }
        if (record.loaded.TestBit(bit) && !record.referencesRequested.TestBit(bit)) {
            RequestReferences(i);
        }
        if (!record.shown.TestBit(bit) && wantShown && !record.hidePending.TestBit(bit) &&
            record.loaded.TestBit(bit)) {
            record.shown.SetBit(bit, true);
            if (m_owner != nullptr && (m_owner->GetStateFlags() & Instance::ISF_INITIALISED) != 0) {
                ShowZoneLayer(i);
            }
        }
        if (timed) {
            const int64_t spent = StreamMicrosecondsSince(start);
            if (spent >= *budgetUs) {
                *budgetUs -= spent;
                return true;
            }
        }
    }
    record.dirty = 0;
    if (timed) {
        *budgetUs -= StreamMicrosecondsSince(start);
    }
    return false;
}

template <typename Visit> void StreamLayerComponent::ForEachReferencedZone(int32_t zoneLayer, Visit visit) const {
    const ObjectZoneSharedData* shared = m_zone != nullptr ? m_zone->GetSharedData() : nullptr;
    uint32_t count = 0;
    const uint8_t* records = shared != nullptr
                                 ? shared->GetLayerComponentTable(zoneLayer).Find(TypeName_objectref, &count)
                                 : nullptr;
    for (uint32_t r = 0; records != nullptr && r < count; ++r) {
        const uint8_t* descriptor = LayerRead<const uint8_t*>(
            records + uint64_t(r) * ZoneComponentRecord_Size, ZoneComponentRecord_Descriptor);
        const uint32_t zoneId =
            descriptor != nullptr ? LayerRead<uint32_t>(descriptor, ObjectRefDescriptor_ZoneId) : 0;
        if (zoneId != 0) {
            visit(zoneId);
        }
    }
}

void StreamLayerComponent::RequestReferences(int32_t zoneLayer) {
    ForEachReferencedZone(zoneLayer, [this](uint32_t zoneId) {
        ++m_zoneLayers->pendingZoneRequests;
        if (!ObjectZoneManager::Get()->RequestZone(zoneId, true, this, 3)) {
            --m_zoneLayers->pendingZoneRequests;
        }
    });
    m_zoneLayers->referencesRequested.SetBit(uint32_t(zoneLayer), true);
}

void StreamLayerComponent::ReleaseLayerZones(int32_t zoneLayer) {
    if (m_zoneLayers == nullptr || zoneLayer < 0 || zoneLayer >= m_zoneLayers->count) {
        return;
    }
    ForEachReferencedZone(zoneLayer, [this](uint32_t zoneId) {
        // A release that finds this component still waiting for the zone ends that wait.
        if (ObjectZoneManager::Get()->ReleaseZone(zoneId, true, this) && m_zoneLayers->pendingZoneRequests > 0) {
            --m_zoneLayers->pendingZoneRequests;
        }
    });
    m_zoneLayers->referencesRequested.SetBit(uint32_t(zoneLayer), false);
}

void StreamLayerComponent::ShowZoneLayer(int32_t zoneLayer) {
    // The zone layer's content joins the instance; its placements go through the placement queue.
    const ObjectZoneSharedData* shared = m_zone != nullptr ? m_zone->GetSharedData() : nullptr;
    if (shared != nullptr && m_owner != nullptr) {
        m_owner->OnStreamLayerLoaded(shared->GetLayerComponentTable(zoneLayer));
    }
}

void StreamLayerComponent::HideZoneLayer(int32_t zoneLayer) {
    m_zoneLayers->shown.SetBit(uint32_t(zoneLayer), false);
    if (m_owner == nullptr || (m_owner->GetStateFlags() & Instance::ISF_INITIALISED) == 0) {
        return;
    }
    const ObjectZoneSharedData* shared = m_zone != nullptr ? m_zone->GetSharedData() : nullptr;
    if (shared != nullptr) {
        m_owner->OnStreamLayerUnloaded(shared->GetLayerComponentTable(zoneLayer), nullptr);
    }
}

void StreamLayerComponent::OnInstanceRemoved() {
    if (m_zoneLayers == nullptr || m_zoneLayers->pendingRemovals <= 0) {
        return;
    }
    if (--m_zoneLayers->pendingRemovals == 0) {
        m_zoneLayers->dirty = 1;
        m_zoneLayers->hidePending.Clear();
    }
}

void StreamLayerComponent::OnStreamLayerLoaded(uint32_t, ObjectZoneSharedData*, uint32_t layer) {
    if (m_zoneLayers != nullptr && layer < uint32_t(m_zoneLayers->count)) {
        m_zoneLayers->loaded.SetBit(layer, true);
        m_zoneLayers->dirty = 1;
    }
}

void StreamLayerComponent::OnObjectZoneLoaded(uint32_t) {
    if (m_zoneLayers != nullptr && m_zoneLayers->pendingZoneRequests > 0) {
        --m_zoneLayers->pendingZoneRequests;
    }
}

void StreamLayerComponent::Shutdown() {
    m_flags |= Flag_ShutDown;
    if (m_layerSet != nullptr && m_owner != nullptr) {
        StreamLayerStateRecord record;
        record.placementId = m_owner->GetUniqueID();
        record.count = m_layerSet->count;
        record.active = m_layerSet->active;
        record.loaded = m_layerSet->loaded;
        GetStreamLayerManager()->StoreSavedState(record);
    }
    if (m_zoneLayers != nullptr) {
        m_zoneLayers->shuttingDown = 1;
    }
    if (m_layerSet != nullptr) {
        for (int32_t layer = 0; layer < m_layerSet->count; ++layer) {
            SetActiveBit(layer, false);
            SetLoadedBit(layer, false);
        }
    }
    int64_t unlimited = 0;
    Update(&unlimited);
}

// ---- the pool ----------------------------------------------------------------------------------------

void StreamLayerComponent::SetConditionGlobals(uint16_t wildcardUnit, int32_t globalGroupCount) {
    g_wildcardUnit = wildcardUnit;
    g_globalGroupCount = globalGroupCount;
}

void StreamLayerComponentIterator::Begin(StreamLayerComponentIterator* iterator) {
    iterator->m_it = StreamLayerComponent::GetPool().Begin();
}

void ApplyAllPendingLayers() {
    StreamLayerComponentIterator it;
    for (StreamLayerComponentIterator::Begin(&it); !it.IsEnd(); it.Next()) {
        it.Get()->ApplyPendingLayers();
    }
}

void InstallStreamLayerComponents() {
    InstanceBirthServices services = GetInstanceBirthServices();
    services.createStreamLayerComponent = [](Instance* instance) {
        StreamLayerComponent::CreateFor(instance);
    };
    SetInstanceBirthServices(services);
    Instance::AddRemovalStep(Instance::RemovalStep::StreamLayerRemoving, &StreamLayerRemovalBegins);
    Instance::AddRemovalStep(Instance::RemovalStep::ComponentsLast, &StreamLayerComponent::RemoveFrom);
}

} // namespace qel
