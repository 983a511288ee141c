#include "engine/stream/StreamSignalTable.h"

#include "engine/core/container/ContainerMemory.h"
#include "engine/core/string/TextUtil.h"
#include "engine/instance/Instance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace qel {

namespace {

constexpr uint32_t StreamSignalTypeHash = HashTypeName("streamsignal");
// The zone-record check sees the signal data through these numbers.
static_assert(sizeof(StreamSignalData) == StreamSignalData_Size);
static_assert(offsetof(StreamSignalData, name) == StreamSignalData_Name);
static_assert(sizeof(StreamSignalData::name) == StreamSignalData_NameSize);
// In a "streamsignal" entry: the matrix (four rows of four floats) at 0, the entry ID at 88, the pointer to
// the signal data at 96.
constexpr uint32_t SignalEntry_Matrix = 0;
constexpr uint32_t SignalEntry_Id = ZoneComponentRecord_Key;
constexpr uint32_t SignalEntry_Data = ZoneComponentRecord_Descriptor;

std::unique_ptr<StreamSignalTable>& SignalTableHolder() {
    static std::unique_ptr<StreamSignalTable> table;
    return table;
}

template <typename T> T SignalTableRead(const uint8_t* at, uint32_t offset) {
    T value;
    memcpy(&value, at + offset, sizeof(T));
    return value;
}

Vector3 SignalTableRow(const uint8_t* matrix, uint32_t row) {
    Vector3 v;
    v.x = SignalTableRead<float>(matrix, row * 16);
    v.y = SignalTableRead<float>(matrix, row * 16 + 4);
    v.z = SignalTableRead<float>(matrix, row * 16 + 8);
    return v;
}

// The render settings' link whose own signal reference resolves to the slot's own signal (the first one).
const UnitLinkSource* SignalTableFindLink(const LevelRenderSettings* settings, uint64_t ownSignalId) {
    if (settings == nullptr || settings->links == nullptr || ownSignalId == 0) {
        return nullptr;
    }
    for (uint32_t i = 0; i < settings->linkCount; ++i) {
        const UnitLinkSource& link = settings->links[i];
        InstanceRef own;
        own.InitWithValue(link.placement, link.seed);
        if (own.GetUniqueID() == ownSignalId) {
            return &link;
        }
    }
    return nullptr;
}

} // namespace

const char* StreamSignal::GetName() const {
    return data != nullptr ? data->name : "";
}

uint32_t StreamSignal::GetFlags() const {
    return data != nullptr ? data->flags : 0;
}

float StreamSignal::GetHalfWidth() const {
    return data != nullptr ? data->halfWidth : 0.0f;
}

float StreamSignal::GetHalfHeight() const {
    return data != nullptr ? data->halfHeight : 0.0f;
}

uint64_t StreamUnitSeed(uint32_t unitId) {
    // h = id (the FNV basis for 0) times the FNV prime to the fourth, then the prime step with the byte 0xFF
    // four times: the root of a reference seeded with the unit's ID.
    return HashUniqueIDSeed(unitId);
}

uint64_t StreamSignalID(uint64_t seed, uint64_t entryId) {
    return Instance::Combine(seed, entryId);
}

StreamSignalTable::StreamSignalTable() {
    m_signals.Reserve(SignalMapSize);
}

StreamSignalTable::~StreamSignalTable() {
    Clear();
}

void StreamSignalTable::Clear() {
    for (auto& node : m_signals) {
        delete node.value;
    }
    m_signals.Clear();
    for (auto& node : m_units) {
        delete[] node.value.links;
    }
    m_units.Clear();
}

StreamSignal* StreamSignalTable::CreateSignalObject(uint64_t signalId, const StreamSignalData* data,
                                                    const uint8_t* entry, uint32_t unitId) {
    if (StreamSignal* existing = FindSignal(signalId)) {
        return existing;
    }
    auto* signal = new StreamSignal;
    signal->id = signalId;
    signal->data = data;
    signal->entry = entry;
    signal->unitId = unitId;
    if (entry != nullptr) {
        const uint8_t* matrix = entry + SignalEntry_Matrix;
        signal->axisX = SignalTableRow(matrix, 0);
        signal->axisY = SignalTableRow(matrix, 1);
        signal->axisZ = SignalTableRow(matrix, 2);
        signal->position = SignalTableRow(matrix, 3);
    }
    const Vector3 side = signal->axisX * signal->GetHalfWidth();
    const Vector3 up = signal->axisZ * signal->GetHalfHeight();
    signal->corners[0] = signal->position - side - up;
    signal->corners[1] = signal->position - side + up;
    signal->corners[2] = signal->position + side + up;
    signal->corners[3] = signal->position + side - up;
    signal->boxMin = signal->corners[0];
    signal->boxMax = signal->corners[0];
    for (const Vector3& corner : signal->corners) {
        signal->boxMin = {std::min(signal->boxMin.x, corner.x), std::min(signal->boxMin.y, corner.y),
                          std::min(signal->boxMin.z, corner.z), 0.0f};
        signal->boxMax = {std::max(signal->boxMax.x, corner.x), std::max(signal->boxMax.y, corner.y),
                          std::max(signal->boxMax.z, corner.z), 0.0f};
    }
    signal->normal = signal->axisY;
    if (m_signals.Insert(signalId, signal).IsEnd()) {
        delete signal;
        return nullptr;
    }
    return signal;
}

StreamUnitLinkList* StreamSignalTable::GetUnitSlots(uint32_t unitId) {
    return m_units.FindOrAdd(unitId);
}

void StreamSignalTable::SetUpSlot(StreamUnitLink* slot, UnitSignalEntry* entry) {
    slot->entry = entry;
    memset(slot->targetName, 0, sizeof(slot->targetName));
    if (entry->targetName != nullptr) {
        SafeCopy(slot->targetName, entry->targetName, StreamUnitLink::NameSize);
    }
    slot->targetUnitId = entry->targetUnitId;
    slot->valueA = entry->valueA;
    slot->valueB = entry->valueB;
    InstanceRef own;
    own.InitWithValue(entry->placement, entry->seed);
    slot->ownSignalId = own.GetUniqueID();
    InstanceRef target;
    target.InitWithValue(entry->targetPlacement, entry->targetSeed);
    slot->targetSignalId = target.GetUniqueID();
}

void StreamSignalTable::EraseUnitSignals(uint32_t unitId) {
    for (auto it = m_signals.Begin(); !it.IsEnd();) {
        if (it->value->unitId == unitId) {
            delete it->value;
            it = m_signals.Erase(it);
        } else {
            ++it;
        }
    }
}

StreamSignal* StreamSignalTable::FindSignal(uint64_t signalId) const {
    auto it = m_signals.Find(signalId);
    return it.IsEnd() ? nullptr : it->value;
}

const StreamUnitLinkList* StreamSignalTable::FindUnitSlots(uint32_t unitId) const {
    auto it = m_units.Find(unitId);
    return it.IsEnd() ? nullptr : &it->value;
}

void StreamSignalTable::AddUnit(const StreamUnit* unit) {
    if (unit == nullptr) {
        return;
    }
    const ObjectZoneManager* zones = ObjectZoneManager::Get();
    const ObjectZone* zone = zones != nullptr ? zones->FindLoadedZone(uint32_t(unit->GetZoneID())) : nullptr;
    const UnitLevelData* level = unit->GetLevelData();
    AddUnitParts(unit->GetUnitID(), zone, level != nullptr ? level->signals : nullptr,
                 level != nullptr ? level->signalCount : 0, level != nullptr ? level->renderSettings : nullptr);
}

void StreamSignalTable::AddUnitParts(uint32_t unitId, const ObjectZone* zone, UnitSignalEntry* signals,
                                     uint32_t signalCount, const LevelRenderSettings* settings) {
    const ZoneComponentList* entries = zone != nullptr ? zone->FindComponentData(StreamSignalTypeHash) : nullptr;
    if (entries != nullptr && entries->count != 0) {
        const uint64_t seed = StreamUnitSeed(unitId);
        for (uint32_t i = 0; i < entries->count; ++i) {
            const uint8_t* entry = entries->records + uint64_t(i) * ZoneComponentRecord_Size;
            const uint64_t id = StreamSignalID(seed, SignalTableRead<uint64_t>(entry, SignalEntry_Id));
            CreateSignalObject(id, SignalTableRead<const StreamSignalData*>(entry, SignalEntry_Data), entry,
                               unitId);
        }
    }
    StreamUnitLinkList* list = GetUnitSlots(unitId);
    if (list == nullptr) {
        return;
    }
    delete[] list->links;
    list->links = nullptr;
    list->count = signals != nullptr ? signalCount : 0;
    if (list->count != 0) {
        list->links = new StreamUnitLink[list->count];
    }
    for (uint32_t i = 0; i < list->count; ++i) {
        StreamUnitLink& slot = list->links[i];
        SetUpSlot(&slot, &signals[i]);
        slot.source = SignalTableFindLink(settings, slot.ownSignalId);
        if (slot.source != nullptr) {
            slot.blendDistance = slot.source->blendDistance;
            slot.linkByte = slot.source->linkByte;
        }
        if (StreamSignal* signal = FindSignal(slot.ownSignalId); signal != nullptr && signal->unitId == unitId) {
            signal->slotIndex = int32_t(i);
        }
    }
}

void StreamSignalTable::RemoveUnit(uint32_t unitId) {
    EraseUnitSignals(unitId);
    auto it = m_units.Find(unitId);
    if (it.IsEnd()) {
        return;
    }
    delete[] it->value.links;
    it->value.links = nullptr;
    it->value.count = 0;
    m_units.Erase(it);
}

StreamSignalTable* CreateStreamSignalTable() {
    std::unique_ptr<StreamSignalTable>& table = SignalTableHolder();
    if (!table) {
        table = std::make_unique<StreamSignalTable>();
    }
    return table.get();
}

StreamSignalTable* GetStreamSignalTable() {
    return SignalTableHolder().get();
}

} // namespace qel
