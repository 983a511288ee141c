// The stream-layer manager's persistence and replication: the two save records, the data set's transfer and
// the restore entry points of a unit's state graphs.
#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/core/net/NetBitStream.h"
#include "engine/instance/Instance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/StreamLayerComponent.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamUnit.h"

#include <cstring>
#include <string>

namespace qel {

namespace {

// A live component whose placement has no saved state and whose table has layers: its state is written.
bool WritesLiveState(const StreamLayerManager& manager, const StreamLayerComponent* component) {
    return component->GetLayerSet() != nullptr && component->GetLayerTableCount() > 0 &&
           component->GetInstance() != nullptr &&
           manager.FindSavedState(component->GetInstance()->GetUniqueID()) == nullptr;
}

StreamLayerStateRecord LiveState(const StreamLayerComponent* component) {
    StreamLayerStateRecord record;
    record.placementId = component->GetInstance()->GetUniqueID();
    record.count = component->GetLayerSet()->count;
    record.active = component->GetLayerSet()->active;
    record.loaded = component->GetLayerSet()->loaded;
    return record;
}

// The live component of a placement whose removal has not begun, or null.
StreamLayerComponent* ReceivingComponent(PlacementHashKey placementId) {
    Instance* instance = Instance::FindByUniqueID(placementId);
    if (instance == nullptr || (instance->m_flags & (Instance::IF_REMOVED | Instance::IF_REMOVING)) != 0) {
        return nullptr;
    }
    return Instance::GetComponentUnchecked<StreamLayerComponent>(instance);
}

} // namespace

void StreamLayerManager::NoteLayerSetChanged(PlacementHashKey placementId) {
    m_dataSet.GetChangedPlacements().insert(placementId);
    m_dataSet.MarkDirty();
}

const StreamLayerStateRecord* StreamLayerManager::FindSavedState(PlacementHashKey placementId) const {
    auto it = m_savedStates.find(placementId);
    return it != m_savedStates.end() ? &it->second : nullptr;
}

void StreamLayerManager::ApplyOrKeepState(const StreamLayerStateRecord& record) {
    if (StreamLayerComponent* component = ReceivingComponent(record.placementId)) {
        component->ApplyReceivedState(record);
        return;
    }
    StreamLayerStateRecord kept;
    kept.placementId = record.placementId;
    kept.count = record.count;
    kept.active = record.active;
    kept.loaded = record.loaded;
    m_savedStates[record.placementId] = kept;
}

// ---- save records ------------------------------------------------------------------------------------

size_t StreamLayerManager::GetLayerStatesSaveSize() const {
    const int64_t states = int64_t(m_savedStates.size()) + std::max(m_liveLayerSets, 0);
    return size_t(states) * StreamLayerStateRecordSize + LayerStatesSave::Records;
}

bool StreamLayerManager::SaveLayerStates(uint8_t* record, size_t size) const {
    if (record == nullptr || size < LayerStatesSave::Records) {
        return false;
    }
    std::memcpy(record + LayerStatesSave::GlobalOverride, &m_globalOverride, sizeof(StreamLayerBits));
    std::memcpy(record + LayerStatesSave::GlobalLoaded, &m_globalLoaded, sizeof(StreamLayerBits));
    std::memcpy(record + LayerStatesSave::GlobalActive, &m_globalActive, sizeof(StreamLayerBits));
    const size_t room = (size - LayerStatesSave::Records) / StreamLayerStateRecordSize;
    int32_t written = 0;
    auto put = [&](StreamLayerStateRecord state) {
        if (size_t(written) >= room) {
            return false;
        }
        state.padding = 0;
        std::memcpy(record + LayerStatesSave::Records + size_t(written) * StreamLayerStateRecordSize, &state,
                    sizeof(state));
        ++written;
        return true;
    };
    bool fitted = true;
    StreamLayerComponentIterator it;
    for (StreamLayerComponentIterator::Begin(&it); !it.IsEnd(); it.Next()) {
        if (WritesLiveState(*this, it.Get())) {
            fitted = put(LiveState(it.Get())) && fitted;
        }
    }
    for (const auto& [id, state] : m_savedStates) {
        fitted = put(state) && fitted;
    }
    std::memcpy(record + LayerStatesSave::Count, &written, 4);
    std::memset(record + LayerStatesSave::Count + 4, 0, 4);
    return fitted;
}

bool StreamLayerManager::SaveRequestRows(uint8_t* record, size_t size) const {
    if (record == nullptr || size < GetRequestRowsSaveSize()) {
        return false;
    }
    const int32_t count = int32_t(m_rows.size());
    std::memcpy(record + RequestRowsSave::Count, &count, 4);
    std::memset(record + RequestRowsSave::Count + 4, 0, 4);
    uint8_t* row = record + RequestRowsSave::Rows;
    for (const auto& [id, codes] : m_rows) {
        std::memcpy(row, &id, 8);
        std::memcpy(row + 8, codes.data(), codes.size());
        row += RequestRowsSave::RowSize;
    }
    return true;
}

bool StreamLayerManager::RestoreLayerStates(const uint8_t* record, size_t size) {
    LayerStatesView view;
    std::string error;
    if (!ReadLayerStatesRecord(record, size, &view, &error)) {
        ReportFatalError("Stream layers: %s; the saved layer states are not restored", error.c_str());
        return false;
    }
    m_globalOverride = view.globalOverride;
    m_globalLoaded = view.globalLoaded;
    m_globalActive = view.globalActive;
    m_savedStates.clear();
    for (int32_t i = 0; i < view.count; ++i) {
        ApplyOrKeepState(view.Record(i));
    }
    m_dataSet.MarkDirty();
    return true;
}

bool StreamLayerManager::RestoreRequestRows(const uint8_t* record, size_t size) {
    RequestRowsView view;
    std::string error;
    if (!ReadRequestRowsRecord(record, size, &view, &error)) {
        ReportFatalError("Stream layers: %s; the saved layer requests are not restored", error.c_str());
        return false;
    }
    m_rows.clear();
    for (int32_t i = 0; i < view.count; ++i) {
        const uint8_t* row = view.rows + size_t(i) * RequestRowsSave::RowSize;
        PlacementHashKey id = 0;
        std::memcpy(&id, row, 8);
        std::memcpy(m_rows[id].data(), row + 8, StreamLayer_RowSize);
    }
    return true;
}

// ---- replication -------------------------------------------------------------------------------------

bool StreamLayerManager::StreamLayerManager_DS::Transfer(NetBitStream& stream, uint32_t direction,
                                                         bool fullState) {
    StreamLayerManager& manager = *m_manager;
    if ((direction & Direction_Write) != 0) {
        StreamLayerComponentIterator it;
        for (StreamLayerComponentIterator::Begin(&it); !it.IsEnd(); it.Next()) {
            const StreamLayerComponent* component = it.Get();
            if (!WritesLiveState(manager, component)) {
                continue;
            }
            const PlacementHashKey id = component->GetInstance()->GetUniqueID();
            if (fullState || m_changed.count(id) != 0) {
                WriteLayerStateEntry(stream, LiveState(component));
            }
        }
        m_changed.clear();
        if (fullState) {
            for (const auto& [id, state] : manager.m_savedStates) {
                StreamLayerStateRecord entry = state;
                entry.placementId = id;
                WriteLayerStateEntry(stream, entry);
            }
        }
        WriteLayerStateEnd(stream);
        return true;
    }
    return ReadLayerStateEntries(
        stream,
        [](void* context, const StreamLayerStateRecord& record) {
            static_cast<StreamLayerManager*>(context)->ApplyOrKeepState(record);
        },
        &manager);
}

// ---- state graphs ------------------------------------------------------------------------------------

void StreamLayerManager::ProcessLocalState(const StreamUnit* unit, PlacementHashKey checkpointId) {
    if (checkpointId == 0 || unit == nullptr) {
        return;
    }
    ObjectZoneManager* zones = ObjectZoneManager::Get();
    if (m_checkpointZoneId == 0) {
        m_checkpointZoneId = zones->FindZoneIDByName("checkpoint");
    }
    // The checkpoint's zone: the live instance's, else the placement's among the level instance's layers.
    uint32_t zoneId = 0;
    if (const Instance* live = Instance::FindByUniqueID(checkpointId)) {
        zoneId = live->GetObjectZone() != nullptr ? live->GetObjectZone()->GetZoneId() : 0;
    } else if (const Instance* level =
                   Instance::FindByUniqueID(StreamUnit::GetPlacementID(unit->GetUnitID()))) {
        const ObjectZone* levelZone = level->GetObjectZone();
        const ObjectZoneSharedData* shared = levelZone != nullptr ? levelZone->GetSharedData() : nullptr;
        const StreamLayerComponent* component = Instance::GetComponentUnchecked<StreamLayerComponent>(level);
        const StreamLayerComponent::ZoneLayerRecord* zoneLayers =
            component != nullptr ? component->GetZoneLayers() : nullptr;
        for (int32_t list = -1;
             shared != nullptr && zoneId == 0 && list < (zoneLayers != nullptr ? zoneLayers->count : 0);
             ++list) {
            if (list >= 0 && !zoneLayers->shown.TestBit(uint32_t(list))) {
                continue;
            }
            uint32_t count = 0;
            const uint8_t* records = shared->GetLayerComponentTable(list).Find(TypeName_objectref, &count);
            for (uint32_t r = 0; records != nullptr && r < count; ++r) {
                const uint8_t* record = records + uint64_t(r) * ZoneComponentRecord_Size;
                uint64_t key = 0;
                std::memcpy(&key, record + ZoneComponentRecord_Key, 8);
                uint64_t id = 0;
                Instance::CombineUniqueID(&id, level, key);
                const uint8_t* descriptor = nullptr;
                std::memcpy(&descriptor, record + ZoneComponentRecord_Descriptor, sizeof(descriptor));
                if (id == checkpointId && descriptor != nullptr) {
                    std::memcpy(&zoneId, descriptor + ObjectRefDescriptor_ZoneId, 4);
                    break;
                }
            }
        }
    }
    if (zoneId == 0 || zoneId != m_checkpointZoneId) {
        return;
    }
    const ObjectZone* checkpointZone = zones->FindLoadedZone(zoneId);
    if (checkpointZone == nullptr) {
        PlatformLog("Stream",
                    "Stream layers: the local state of checkpoint %llx in %s is not run: the zone "
                    "\"checkpoint\" is not loaded",
                    static_cast<unsigned long long>(checkpointId), unit->GetName());
        return;
    }
    const auto* data = static_cast<const uint8_t*>(checkpointZone->FindTypeData(TypeName_checkpoint));
    if (data == nullptr) {
        return;
    }
    int32_t index = 0;
    std::memcpy(&index, data, 4);
    if (index == -1) {
        return;
    }
    DebugPrintf("StreamLayerManager::ProcessLocalState (%s checkpoint=%s) begin local state", unit->GetName(),
                checkpointZone->GetName());
    const UnitLevelData* level = unit->GetLevelData();
    if (level == nullptr || index < 0 || uint32_t(index) >= level->localStateCount) {
        PlatformLog("Stream", "Stream layers: checkpoint %llx names local state %d, which %s does not have",
                    static_cast<unsigned long long>(checkpointId), index, unit->GetName());
    } else if (m_graphs.startGraph != nullptr && level->localStates[index].graph != nullptr) {
        m_graphs.startGraph(level->localStates[index].graph, unit->GetUnitID(), 0, 0);
    }
    DebugPrintf("StreamLayerManager::ProcessLocalState (%s checkpoint=%s) end local state", unit->GetName(),
                checkpointZone->GetName());
}

void StreamLayerManager::ProcessWorldState(const StreamUnit* unit) {
    if (unit == nullptr) {
        return;
    }
    DebugPrintf("StreamLayerManager::ProcessWorldState (%s) begin world state", unit->GetName());
    const UnitLevelData* level = unit->GetLevelData();
    if (level != nullptr && level->worldStateGraph != nullptr && m_graphs.startGraph != nullptr) {
        m_graphs.startGraph(level->worldStateGraph, unit->GetUnitID(),
                            StreamUnit::GetPlacementID(unit->GetUnitID()), 2);
    }
    DebugPrintf("StreamLayerManager::ProcessWorldState (%s) end world state", unit->GetName());
}

} // namespace qel
