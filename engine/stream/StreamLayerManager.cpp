#include "engine/stream/StreamLayerManager.h"

#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/instance/Instance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamLayerClock.h"
#include "engine/stream/StreamLayerComponent.h"
#include "engine/stream/StreamUnit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace qel {

namespace {

void (*s_streamingIndicatorHook)(bool shown) = nullptr;
void (*s_streamingEffectsCleanup)() = nullptr;

StreamLayerComponent* LiveLayerComponent(PlacementHashKey placementId) {
    Instance* instance = Instance::FromHandle(Instance::FindHandleByUniqueID(placementId));
    return instance != nullptr ? Instance::GetComponentUnchecked<StreamLayerComponent>(instance) : nullptr;
}

// The level instance of a loaded unit, when it exists and has no pending work.
Instance* IdleLevelInstance(const StreamUnit* unit) {
    Instance* level = Instance::FindByUniqueID(StreamUnit::GetPlacementID(unit->GetUnitID()));
    return level != nullptr && level->m_initHolds == 0 ? level : nullptr;
}

// The unit record in state 1 or 2 with that ID, or null.
const StreamUnit* LoadingOrLoadedUnit(uint32_t unitId) {
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        const StreamUnit* unit = StreamUnit::GetUnit(i);
        if (unit != nullptr && uint16_t(unit->GetUnitID()) == uint16_t(unitId) &&
            (unit->GetState() == StreamUnit::State_Loading || unit->GetState() == StreamUnit::State_Loaded)) {
            return unit;
        }
    }
    return nullptr;
}

// Whether zone layer i of the component has a condition on the layer.
bool ZoneLayerMentions(const ObjectZoneSharedData* shared, int32_t zoneLayer, int32_t layer) {
    const uint8_t* info = shared->GetStreamLayerInfo(uint32_t(zoneLayer));
    if (info == nullptr) {
        return false;
    }
    uint32_t count = 0;
    std::memcpy(&count, info + StreamLayerEntry_ConditionCount, 4);
    const uint8_t* conditions = nullptr;
    std::memcpy(&conditions, info + StreamLayerEntry_Conditions, sizeof(conditions));
    for (uint32_t c = 0; conditions != nullptr && c < count; ++c) {
        int16_t conditionLayer = 0;
        std::memcpy(&conditionLayer, conditions + 4 * c + 2, 2);
        if (conditionLayer == layer) {
            return true;
        }
    }
    return false;
}

// Whether a record of the list (112-byte records, key at +88) under the level instance is still queued.
bool AnyQueued(const Instance* level, const uint8_t* records, uint32_t count, bool allQueues) {
    const PlacementManager& queue = PlacementManager::Get();
    for (uint32_t r = 0; records != nullptr && r < count; ++r) {
        uint64_t key = 0;
        std::memcpy(&key, records + uint64_t(r) * ZoneComponentRecord_Size + ZoneComponentRecord_Key, 8);
        uint64_t id = 0;
        Instance::CombineUniqueID(&id, level, key);
        if (queue.FindQueuedBirth(id, allQueues, allQueues) != nullptr ||
            (allQueues && queue.IsSlotWaiting(id))) {
            return true;
        }
    }
    return false;
}

} // namespace

StreamLayerManager::StreamLayerManager(uint8_t role)
    : NetWorldManager(NetWorldManager_StreamLayer, role), m_dataSet(this) {
    AddDataSet(&m_dataSet);
    m_savedStates.reserve(128);
}

StreamLayerManager* StreamLayerManager::Get() {
    static StreamLayerManager manager;
    return &manager;
}

StreamLayerManager* GetStreamLayerManager() {
    return StreamLayerManager::Get();
}

StreamLayerManager* CreateStreamLayerManager() {
    StreamLayerManager* manager = StreamLayerManager::Get();
    manager->Reset();
    manager->Register();
    return manager;
}

void StreamLayerManager::Reset() {
    m_rows.clear();
    m_waitCount = 0;
    m_resultCount = 0;
    m_layerInstanceCount = 0;
    m_liveLayerSets = 0;
    m_savedStates.clear();
    m_globalOverride.Clear();
    m_globalTouched.Clear();
    m_globalLoaded.Clear();
    m_globalActive.Clear();
    m_dataSet.GetChangedPlacements().clear();
    m_dataSet.MarkDirty();
    m_busy = false;
    m_layerDeactivated = false;
    m_worldRelocated = false;
    HideStreamingIndicator();
}

// ---- unit layers -------------------------------------------------------------------------------------

void StreamLayerManager::RequestLayer(PlacementHashKey placementId, int32_t layer, uint8_t code) {
    if (NetIsSessionClient()) {
        return; // clients receive layer sets through replication
    }
    if (StreamLayerComponent* component = LiveLayerComponent(placementId)) {
        component->ApplyRequest(layer, code);
        return;
    }
    QueueRequest(placementId, layer, code);
}

void StreamLayerManager::QueueRequest(PlacementHashKey placementId, int32_t layer, uint8_t code) {
    if (layer < 0) {
        return;
    }
    if (layer >= StreamLayer_RowSize) {
        PlatformLog("Stream",
                    "Stream layers: %s request for layer %d of placement %llx ignored: rows hold layers 0 "
                    "to %d",
                    GetLayerRequestName(code), layer, static_cast<unsigned long long>(placementId),
                    StreamLayer_RowSize - 1);
        return;
    }
    DebugPrintf("Queueing %s PlacementID(%llx):StreamLayerID(%d)", GetLayerRequestName(code),
                static_cast<unsigned long long>(placementId), layer);
    auto [it, created] = m_rows.try_emplace(placementId);
    if (created) {
        it->second.fill(0);
    }
    uint8_t& stored = it->second[size_t(layer)];
    if (code == stored) {
        return;
    }
    if (code == LayerRequest_Activate || code == LayerRequest_Deactivate ||
        code == LayerRequest_LoadAndHide || stored == LayerRequest_None) {
        stored = code;
    } else if (code == LayerRequest_Load) {
        if (stored == LayerRequest_Deactivate || stored == LayerRequest_Hide) {
            stored = LayerRequest_LoadAndHide;
        }
    } else if (code == LayerRequest_Hide) {
        if (stored == LayerRequest_Load || stored == LayerRequest_Activate) {
            stored = LayerRequest_LoadAndHide;
        }
    }
}

const std::array<uint8_t, StreamLayer_RowSize>*
StreamLayerManager::FindRequestRow(PlacementHashKey placementId) const {
    auto it = m_rows.find(placementId);
    return it != m_rows.end() ? &it->second : nullptr;
}

void StreamLayerManager::LoadUnitLayer(uint32_t unitId, int32_t layer) {
    RequestLayer(StreamUnit::GetPlacementID(unitId), layer, LayerRequest_Load);
}

void StreamLayerManager::ActivateUnitLayer(uint32_t unitId, int32_t layer) {
    RequestLayer(StreamUnit::GetPlacementID(unitId), layer, LayerRequest_Activate);
}

void StreamLayerManager::DeactivateUnitLayer(uint32_t unitId, int32_t layer) {
    RequestLayer(StreamUnit::GetPlacementID(unitId), layer, LayerRequest_Deactivate);
}

void StreamLayerManager::LoadAndHideUnitLayer(uint32_t unitId, int32_t layer) {
    RequestLayer(StreamUnit::GetPlacementID(unitId), layer, LayerRequest_LoadAndHide);
}

bool StreamLayerManager::IsUnitLayerActive(const StreamUnit* unit, int32_t layer) const {
    const StreamLayerComponent* component =
        unit != nullptr ? LiveLayerComponent(StreamUnit::GetPlacementID(unit->GetUnitID())) : nullptr;
    return component != nullptr && component->IsLayerActive(layer);
}

bool StreamLayerManager::IsUnitLayerLoaded(const StreamUnit* unit, int32_t layer) const {
    const StreamLayerComponent* component =
        unit != nullptr ? LiveLayerComponent(StreamUnit::GetPlacementID(unit->GetUnitID())) : nullptr;
    if (component == nullptr) {
        return false;
    }
    return layer == StreamLayer_Default || component->IsLayerLoaded(layer);
}

bool StreamLayerManager::UnitLayerCommon(uint32_t unitId, int32_t layer,
                                         StreamLayerComponent** component) const {
    const StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    Instance* level = unit != nullptr ? IdleLevelInstance(unit) : nullptr;
    *component = level != nullptr ? Instance::GetComponentUnchecked<StreamLayerComponent>(level) : nullptr;
    return *component != nullptr && !(*component)->IsLayerLoading(layer);
}

bool StreamLayerManager::IsUnitLayerReady(uint32_t unitId, int32_t layer) const {
    StreamLayerComponent* component = nullptr;
    if (!UnitLayerCommon(unitId, layer, &component)) {
        return false;
    }
    const StreamLayerComponent::ZoneLayerRecord* zoneLayers = component->GetZoneLayers();
    if (zoneLayers == nullptr) {
        return true;
    }
    static constexpr uint32_t Types[] = {TypeName_markup,     TypeName_meshref,      TypeName_objectref,
                                         TypeName_spawnpoint, TypeName_fxkillvolume, TypeName_treereflist,
                                         TypeName_wwisebank,  TypeName_lightinstance};
    const Instance* level = component->GetInstance();
    const ObjectZone* zone = level->GetObjectZone();
    const ObjectZoneSharedData* shared = zone != nullptr ? zone->GetSharedData() : nullptr;
    bool searched = false;
    for (int32_t i = 0; shared != nullptr && i < zoneLayers->count; ++i) {
        if (!zoneLayers->loaded.TestBit(uint32_t(i)) || !ZoneLayerMentions(shared, i, layer)) {
            continue;
        }
        searched = true;
        const SortedIDTable table = shared->GetLayerComponentTable(i);
        for (const uint32_t type : Types) {
            uint32_t count = 0;
            if (AnyQueued(level, table.Find(type, &count), count, true)) {
                return false;
            }
        }
    }
    return searched;
}

bool StreamLayerManager::IsUnitLayerUnloaded(uint32_t unitId, int32_t layer) const {
    StreamLayerComponent* component = nullptr;
    if (!UnitLayerCommon(unitId, layer, &component)) {
        return false;
    }
    const StreamLayerComponent::ZoneLayerRecord* zoneLayers = component->GetZoneLayers();
    if (zoneLayers == nullptr) {
        return true;
    }
    const ObjectZone* zone = component->GetInstance()->GetObjectZone();
    const ObjectZoneSharedData* shared = zone != nullptr ? zone->GetSharedData() : nullptr;
    for (int32_t i = 0; shared != nullptr && i < zoneLayers->count; ++i) {
        if (zoneLayers->loaded.TestBit(uint32_t(i)) && ZoneLayerMentions(shared, i, layer)) {
            return false;
        }
    }
    return true;
}

// ---- global layers -----------------------------------------------------------------------------------

bool StreamLayerManager::ChangeGlobal(int32_t g, bool wouldChange, int loaded, int active) {
    if (g < 0 || uint32_t(g) >= m_globalCount) {
        return false;
    }
    const uint32_t bit = uint32_t(g + 1);
    if (!wouldChange && m_globalOverride.TestBit(bit)) {
        return false;
    }
    m_globalOverride.SetBit(bit, true);
    m_globalTouched.SetBit(bit, true);
    if (loaded != 0) {
        m_globalLoaded.SetBit(bit, loaded > 0);
    }
    if (active != 0) {
        m_globalActive.SetBit(bit, active > 0);
    }
    return true;
}

void StreamLayerManager::ActivateGlobalLayer(int32_t g) {
    const uint32_t bit = uint32_t(g + 1);
    ChangeGlobal(g, !(m_globalLoaded.TestBit(bit) && m_globalActive.TestBit(bit)), 1, 1);
}

void StreamLayerManager::DeactivateGlobalLayer(int32_t g) {
    const uint32_t bit = uint32_t(g + 1);
    ChangeGlobal(g, m_globalLoaded.TestBit(bit) || m_globalActive.TestBit(bit), -1, -1);
}

void StreamLayerManager::LoadGlobalLayer(int32_t g) {
    ChangeGlobal(g, !m_globalLoaded.TestBit(uint32_t(g + 1)), 1, 0);
}

void StreamLayerManager::HideGlobalLayer(int32_t g) {
    ChangeGlobal(g, m_globalActive.TestBit(uint32_t(g + 1)), 0, -1);
}

void StreamLayerManager::UnloadGlobalLayer(int32_t g) {
    const uint32_t bit = uint32_t(g + 1);
    const bool active = m_globalActive.TestBit(bit);
    ChangeGlobal(g, m_globalLoaded.TestBit(bit) && !active, active ? 0 : -1, 0);
}

bool StreamLayerManager::IsGlobalLayerActive(int32_t g) const {
    return g >= 0 && uint32_t(g) < m_globalCount && m_globalActive.TestBit(uint32_t(g + 1));
}

void StreamLayerManager::SetGlobalLayerCount(uint32_t count) {
    m_globalOverride.Clear();
    m_globalLoaded.Clear();
    m_globalActive.Clear();
    if (count > uint32_t(StreamLayer_HighestInSet + 1)) {
        PlatformLog("Stream", "Stream layers: %u global layers listed; a layer set holds %d", count,
                    StreamLayer_HighestInSet + 1);
        count = uint32_t(StreamLayer_HighestInSet + 1);
    }
    m_globalCount = count;
}

// ---- frame work --------------------------------------------------------------------------------------

bool StreamLayerManager::Update(uint32_t budgetUs) {
    const uint64_t start = ReadStreamTimeStamp();
    if (m_globalTouched.Any()) {
        for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
            const StreamUnit* unit = StreamUnit::GetUnit(i);
            if (unit == nullptr || unit->GetState() != StreamUnit::State_Loaded) {
                continue;
            }
            const PlacementHashKey placement = StreamUnit::GetPlacementID(unit->GetUnitID());
            for (uint32_t g = 0; g < m_globalCount; ++g) {
                const uint32_t bit = g + 1;
                if (!m_globalTouched.TestBit(bit)) {
                    continue;
                }
                const uint8_t code = m_globalActive.TestBit(bit)   ? LayerRequest_Activate
                                     : m_globalLoaded.TestBit(bit) ? LayerRequest_LoadAndHide
                                                                   : LayerRequest_Deactivate;
                RequestLayer(placement, int32_t(g), code);
            }
        }
    }
    int64_t remaining = int64_t(budgetUs);
    if (budgetUs != 0) {
        remaining -= StreamMicrosecondsSince(start);
        if (remaining <= 0) {
            return true;
        }
    }
    bool busy = false;
    StreamLayerComponentIterator it;
    for (StreamLayerComponentIterator::Begin(&it); !it.IsEnd(); it.Next()) {
        StreamLayerComponent* component = it.Get();
        int64_t step = budgetUs != 0 ? remaining : 0;
        component->Update(&step);
        if (budgetUs != 0) {
            remaining = step;
            if (remaining <= 0) {
                return true;
            }
        }
        busy = busy || component->IsBusy();
    }
    return busy;
}

void StreamLayerManager::UpdateFrame(uint32_t budgetUs) {
    m_busy = Update(budgetUs);
}

bool StreamLayerManager::TakeLayerDeactivated() {
    const bool was = m_layerDeactivated;
    m_layerDeactivated = false;
    return was;
}

bool StreamLayerManager::TakeWorldRelocated() {
    const bool was = m_worldRelocated;
    m_worldRelocated = false;
    return was;
}

void SetStreamingStepEffectsCleanup(void (*cleanup)()) {
    s_streamingEffectsCleanup = cleanup;
}

bool StreamingStep(uint32_t timeBudgetUs, bool includeLayers, uint32_t layerBudgetUs, bool flushFirst,
                   bool chargeFlush) {
    StreamLayerManager* manager = GetStreamLayerManager();
    auto flush = [manager] {
        Instance::ProcessRemovalQueues(false, false);
        if (manager->TakeLayerDeactivated() && s_streamingEffectsCleanup != nullptr) {
            s_streamingEffectsCleanup();
        }
    };
    if (flushFirst) {
        flush();
    }
    const uint64_t start = ReadStreamTimeStamp();
    flush();
    const int64_t flushUs = StreamMicrosecondsSince(start);
    const bool exhausted = timeBudgetUs > 0 && chargeFlush && int64_t(timeBudgetUs) - flushUs <= 0;
    const uint32_t placementBudget =
        chargeFlush && timeBudgetUs > 0 ? uint32_t(int64_t(timeBudgetUs) - flushUs) : timeBudgetUs;
    bool busy = false;
    if (manager->TakeWorldRelocated()) {
        busy = true;
    } else if (!exhausted && PlacementManager::Get().ProcessQueue(placementBudget, false)) {
        busy = true;
    }
    if (!includeLayers) {
        return busy;
    }
    if (layerBudgetUs != 0) {
        manager->SetBusy(manager->Update(layerBudgetUs));
        return true;
    }
    const bool layersBusy = manager->Update(0);
    manager->SetBusy(layersBusy);
    if (busy || layersBusy) {
        return true;
    }
    const PlacementManager& queue = PlacementManager::Get();
    return queue.GetReadyCount() != 0 || queue.GetZoneWaitCount() != 0;
}

// ---- layer instances ---------------------------------------------------------------------------------

void StreamLayerManager::RegisterLayerInstance(Instance* instance, PlacementHashKey placementId,
                                               int32_t layer) {
    if (m_layerInstanceCount >= LayerInstanceCapacity) {
        return;
    }
    m_layerInstances[m_layerInstanceCount++] = {placementId, instance != nullptr ? instance->GetHandle() : 0,
                                                layer};
}

void StreamLayerManager::KillLayerInstances(PlacementHashKey placementId, int32_t layer) {
    uint32_t i = 0;
    while (i < m_layerInstanceCount) {
        LayerInstance& entry = m_layerInstances[i];
        if (entry.placementId != placementId || entry.layer != layer) {
            ++i;
            continue;
        }
        if (Instance* instance = Instance::FromHandle(entry.handle)) {
            instance->Kill();
        }
        --m_layerInstanceCount;
        if (m_layerInstanceCount != 0 && i != m_layerInstanceCount) {
            entry = m_layerInstances[m_layerInstanceCount];
            if (Instance::FromHandle(entry.handle) == nullptr) {
                entry.handle = 0;
            }
        }
    }
}

// ---- waits -------------------------------------------------------------------------------------------

void StreamLayerManager::WaitForInstance(PlacementHashKey placementId) {
    if (m_waitCount < WaitCapacity) {
        m_waits[m_waitCount++] = {Wait_Instance, placementId, 0, 0, 0};
    }
}

void StreamLayerManager::WaitForUnit(uint32_t unitId) {
    if (m_waitCount < WaitCapacity) {
        m_waits[m_waitCount++] = {Wait_Unit, 0, 0, uint16_t(unitId), 0};
    }
}

void StreamLayerManager::WaitForUnitLayer(uint32_t unitId, int32_t layer) {
    if (m_waitCount < WaitCapacity) {
        m_waits[m_waitCount++] = {Wait_UnitLayer, 0, layer, uint16_t(unitId), 0};
    }
}

bool StreamLayerManager::IsWaitSettled(WaitEntry& entry) const {
    entry.flags = 0;
    if (entry.kind == Wait_Instance) {
        const Instance* instance = Instance::FindByUniqueID(entry.placementId);
        if (instance != nullptr && instance->GetLifecycleState() == Instance::LIFECYCLE_LIVE) {
            entry.flags = 1;
            return true;
        }
        return false;
    }
    const StreamUnit* unit = LoadingOrLoadedUnit(entry.unitId);
    if (unit == nullptr) {
        return true;
    }
    if (unit->GetState() == StreamUnit::State_Loading) {
        return false;
    }
    Instance* level = IdleLevelInstance(unit);
    if (level == nullptr) {
        return false;
    }
    const StreamLayerComponent* component = Instance::GetComponentUnchecked<StreamLayerComponent>(level);
    if (entry.kind == Wait_Unit) {
        if ((component != nullptr && component->IsBusy()) ||
            PlacementManager::Get().HasQueuedPlacements(entry.unitId, true)) {
            return false;
        }
        entry.flags = 1;
        return true;
    }
    if (component == nullptr || component->GetLayerTable() == nullptr ||
        !component->IsLayerActive(entry.layer)) {
        return true;
    }
    if (component->IsLayerLoading(entry.layer)) {
        return false;
    }
    // The placements of the base content and of the shown zone layers that mention the layer.
    const ObjectZone* zone = level->GetObjectZone();
    const ObjectZoneSharedData* shared = zone != nullptr ? zone->GetSharedData() : nullptr;
    if (shared != nullptr) {
        uint32_t count = 0;
        if (AnyQueued(level, shared->GetComponentTable().Find(TypeName_objectref, &count), count, false)) {
            return false;
        }
        const StreamLayerComponent::ZoneLayerRecord* zoneLayers = component->GetZoneLayers();
        for (int32_t i = 0; zoneLayers != nullptr && i < zoneLayers->count; ++i) {
            if (zoneLayers->shown.TestBit(uint32_t(i)) && ZoneLayerMentions(shared, i, entry.layer) &&
                AnyQueued(level, shared->GetLayerComponentTable(i).Find(TypeName_objectref, &count), count,
                          false)) {
                return false;
            }
        }
    }
    entry.flags = 1;
    return true;
}

void StreamLayerManager::ProcessWaits() {
    m_resultCount = 0;
    bool pumped = false;
    const StreamGameHooks& hooks = GetStreamGameHooks();
    for (uint32_t i = 0; i < m_waitCount; ++i) {
        WaitEntry entry = m_waits[i];
        while (!IsWaitSettled(entry)) {
            // Quitting is never stuck behind a wait: it ends, not ready, when the shell stops.
            if (hooks.isShellRunning != nullptr && !hooks.isShellRunning()) {
                entry.flags = 0;
                break;
            }
            if (!pumped) {
                ShowStreamingIndicator();
                pumped = true;
            }
            if (hooks.loadingFrame != nullptr) {
                hooks.loadingFrame();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_results[m_resultCount++] = entry;
    }
    m_waitCount = 0;
    if (pumped) {
        HideStreamingIndicator();
    }
}

bool StreamLayerManager::GetUnitWaitResult(uint32_t unitId) const {
    for (uint32_t i = 0; i < m_resultCount; ++i) {
        if (m_results[i].kind == Wait_Unit && m_results[i].unitId == uint16_t(unitId)) {
            return (m_results[i].flags & 1) != 0;
        }
    }
    return false;
}

bool StreamLayerManager::GetUnitLayerWaitResult(uint32_t unitId, int32_t layer) const {
    for (uint32_t i = 0; i < m_resultCount; ++i) {
        if (m_results[i].kind == Wait_UnitLayer && m_results[i].unitId == uint16_t(unitId) &&
            m_results[i].layer == layer) {
            return (m_results[i].flags & 1) != 0;
        }
    }
    return false;
}

void StreamLayerManager::ShowStreamingIndicator() {
    if (m_indicatorWidget == -1) {
        m_indicatorWidget = 15;
        if (s_streamingIndicatorHook != nullptr) {
            s_streamingIndicatorHook(true);
        }
    }
}

void StreamLayerManager::HideStreamingIndicator() {
    if (m_indicatorWidget != -1) {
        m_indicatorWidget = -1;
        if (s_streamingIndicatorHook != nullptr) {
            s_streamingIndicatorHook(false);
        }
    }
}

void StreamLayerManager::SetStreamingIndicatorHook(void (*show)(bool shown)) {
    s_streamingIndicatorHook = show;
}

// ---- time of day -------------------------------------------------------------------------------------

void StreamLayerManager::ApplyTimeOfDayStreaming(const StreamUnit* unit) {
    const UnitLevelData* level = unit != nullptr ? unit->GetLevelData() : nullptr;
    if (level == nullptr || (level->timeOfDayFlags & UnitTimeOfDay_Enabled) == 0) {
        return;
    }
    const int32_t step = m_timeOfDay.currentGameFlowStep != nullptr ? m_timeOfDay.currentGameFlowStep() : -1;
    int32_t extra = 0;
    int32_t variant = -1;
    bool given = false;
    for (uint32_t i = 0; i < level->timeOfDayEntryCount; ++i) {
        const UnitTimeOfDayEntry& entry = level->timeOfDayEntries[i];
        if (entry.gameFlowStep == step ||
            (m_timeOfDay.sameStepGroup != nullptr && m_timeOfDay.sameStepGroup(entry.gameFlowStep, step))) {
            extra = entry.extraLayer;
            if (entry.timeOfDayOverride != -1) {
                variant = entry.timeOfDayOverride;
                given = true;
            }
            break;
        }
    }
    if (!given) {
        for (uint32_t j = 0; j < m_timeOfDay.variantCount; ++j) {
            if (m_timeOfDay.isActiveTimeOfDay != nullptr && m_timeOfDay.isActiveTimeOfDay(int32_t(j))) {
                variant = int32_t(j);
            }
        }
    }
    const bool global = (level->timeOfDayFlags & UnitTimeOfDay_GlobalLayers) != 0;
    const PlacementHashKey placement = StreamUnit::GetPlacementID(unit->GetUnitID());
    auto apply = [&](int32_t layer, bool on) {
        if (global) {
            on ? ActivateGlobalLayer(layer) : DeactivateGlobalLayer(layer);
        } else {
            RequestLayer(placement, layer, on ? LayerRequest_Activate : LayerRequest_Deactivate);
        }
    };
    for (uint32_t j = 0; j < m_timeOfDay.variantCount; ++j) {
        const bool on = int32_t(j) == variant;
        if (m_timeOfDay.firstLayers != nullptr) {
            apply(m_timeOfDay.firstLayers[j], on);
        }
        if (m_timeOfDay.secondLayers != nullptr) {
            apply(m_timeOfDay.secondLayers[j], on);
        }
    }
    for (uint32_t j = 0; m_timeOfDay.extraLayers != nullptr && j < m_timeOfDay.extraCount; ++j) {
        apply(m_timeOfDay.extraLayers[j], int32_t(j) == extra);
    }
}

void StreamLayerManager::ApplyTimeOfDayLayers(int32_t timeOfDayId, bool active) {
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        const StreamUnit* unit = StreamUnit::GetUnit(i);
        const UnitLevelData* level =
            unit != nullptr && unit->GetState() == StreamUnit::State_Loaded ? unit->GetLevelData() : nullptr;
        for (uint32_t e = 0; level != nullptr && e < level->timeOfDayLayerCount; ++e) {
            const UnitTimeOfDayLayer& entry = level->timeOfDayLayers[e];
            for (uint32_t k = 0; k < entry.timeOfDayIdCount; ++k) {
                if (int32_t(entry.timeOfDayIds[k]) == timeOfDayId) {
                    RequestLayer(StreamUnit::GetPlacementID(unit->GetUnitID()), entry.layer,
                                 active ? LayerRequest_Activate : LayerRequest_Deactivate);
                    break;
                }
            }
        }
    }
}

} // namespace qel
