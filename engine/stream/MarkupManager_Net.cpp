// The markup manager's replication: the enabled-state list and the run-time zip lines with their data sets,
// the requests a client sends to the host, their handlers and the client's zip-line sync.
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/instance/Instance.h"
#include "engine/object/InstanceRef.h"
#include "engine/stream/MarkupManager.h"
#include "engine/stream/StreamUnit.h"

#include <cstring>
#include <string>

using qel::NetBitStream;
using qel::Vector3;

namespace {

constexpr uint32_t ZipLineEntryBits = 8 * sizeof(ZipLineEntry);

bool NeverReplicated(const Markup* markup) {
    return (markup->m_placement != nullptr &&
            (markup->m_placement->options & MarkupPlacement::Option_NeverReplicated) != 0) ||
           (markup->m_data != nullptr && (markup->m_data->initialFlags & MarkupData::InitialFlag_NeverReplicated) != 0);
}

// Bytes in memory order, 8 bits each.
void WriteBytes(NetBitStream& stream, const void* data, uint32_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i) {
        stream.WriteBits(bytes[i], 8);
    }
}

bool ReadBytes(NetBitStream& stream, void* data, uint32_t size) {
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i) {
        uint64_t value = 0;
        if (!stream.ReadBits(value, 8)) {
            return false;
        }
        bytes[i] = uint8_t(value);
    }
    return true;
}

void WriteFloat(NetBitStream& stream, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    stream.WriteBits(bits, 32);
}

bool ReadFloat(NetBitStream& stream, float& value) {
    uint64_t bits = 0;
    if (!stream.ReadBits(bits, 32)) {
        return false;
    }
    const uint32_t narrow = uint32_t(bits);
    std::memcpy(&value, &narrow, sizeof(value));
    return true;
}

void WritePoint(NetBitStream& stream, const Vector3& p) {
    WriteFloat(stream, p.x);
    WriteFloat(stream, p.y);
    WriteFloat(stream, p.z);
    WriteFloat(stream, p.w);
}

bool ReadPoint(NetBitStream& stream, Vector3& p) {
    return ReadFloat(stream, p.x) && ReadFloat(stream, p.y) && ReadFloat(stream, p.z) && ReadFloat(stream, p.w);
}

Vector3 ComponentMin(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, 0.0f};
}
Vector3 ComponentMax(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, 0.0f};
}

} // namespace

// Enabled states -----------------------------------------------------------------------------------------------

void MarkupManager::ReplicateEnabled(Markup* markup, bool enabled) {
    if (GetNetRole() == Role_Duplicate) {
        SendSetMarkupEnabled(markup, enabled);
    } else {
        SetReplicatedEnabled(markup, enabled);
    }
}

bool MarkupManager::SendSetMarkupEnabled(const Markup* markup, bool enabled) {
    if (markup == nullptr || NeverReplicated(markup) || GetNetRole() != Role_Duplicate || !qel::NetHasSession()) {
        return false;
    }
    NetBitStream parameters;
    parameters.WriteBits(markup->m_uniqueID, 64);
    parameters.WriteBit(enabled);
    return qel::SendNetRPCToHost(RPC_SetMarkupBoxEnabledNumber, parameters);
}

void MarkupManager::SetReplicatedEnabled(Markup* markup, bool enabled) {
    if (markup == nullptr || !qel::NetHasSession() || NeverReplicated(markup) || GetNetRole() == Role_Duplicate) {
        return;
    }
    markup->m_state |= Markup::State_HasNetEntry;
    qel::NetReplicatedArray<MarkupEnableEntry>& list = m_markupList.m_list;
    MarkupEnableEntry entry;
    entry.uniqueID = markup->m_uniqueID;
    entry.enabled = enabled ? 1 : 0;
    uint32_t found = list.GetCount();
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i].uniqueID == markup->m_uniqueID) {
            found = i;
            break;
        }
    }
    if (found < list.GetCount()) {
        if (list[found].enabled == entry.enabled) {
            return;
        }
        list.Set(found, entry);
    } else {
        list.Append(entry);
    }
    m_markupList.MarkDirty();
}

void MarkupManager::RemoveReplicatedEnabled(Markup* markup) {
    if (markup == nullptr || !qel::NetHasSession() || GetNetRole() == Role_Duplicate) {
        return;
    }
    qel::NetReplicatedArray<MarkupEnableEntry>& list = m_markupList.m_list;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i].uniqueID == markup->m_uniqueID) {
            list.Erase(i);
            m_markupList.MarkDirty();
            return;
        }
    }
}

void MarkupManager::ApplyEnabledList() {
    const qel::NetReplicatedArray<MarkupEnableEntry>& list = m_markupList.m_list;
    for (const MarkupEnableEntry& entry : list.GetElements()) {
        Markup* markup = FindMarkup(entry.uniqueID);
        if (markup == nullptr) {
            continue;
        }
        // Only the bit: the cover points and the game's reactions follow on the host's side.
        if (entry.enabled != 0) {
            markup->m_flags &= ~Markup::Flag_Disabled;
        } else {
            markup->m_flags |= Markup::Flag_Disabled;
        }
    }
}

bool MarkupManager::NetMarkupList_DS::Transfer(NetBitStream& stream, uint32_t direction, bool fullState) {
    if ((direction & Direction_Write) != 0) {
        m_list.Write(stream, fullState);
        return true;
    }
    std::string error;
    if (!m_list.Read(stream, error)) {
        MarkupMessage("MarkupManager::NetMarkupList_DS: received list refused (%s); nothing changed\n",
                      error.c_str());
        return false;
    }
    m_manager->ApplyEnabledList();
    return true;
}

void MarkupManager::ReceiveSetMarkupBoxEnabled(NetBitStream& parameters) {
    uint64_t uniqueID = 0;
    bool enabled = false;
    if (!parameters.ReadBits(uniqueID, 64) || !parameters.ReadBit(enabled)) {
        MarkupMessage("MarkupManager::RPC_SetMarkupBoxEnabled: the parameters end early; ignored\n");
        return;
    }
    if (GetNetRole() == Role_Duplicate) {
        MarkupMessage("MarkupManager::RPC_SetMarkupBoxEnabled: this peer is not the host; ignored\n");
        return;
    }
    Markup* markup = FindMarkup(uniqueID);
    if (markup == nullptr) {
        return;
    }
    if (enabled) {
        markup->Enable();
    } else {
        markup->Disable();
    }
}

void MarkupManager::RPC_SetMarkupBoxEnabled(uint64_t sender, NetBitStream& parameters) {
    (void)sender;
    if (MarkupManager* manager = GetMarkupManager()) {
        manager->ReceiveSetMarkupBoxEnabled(parameters);
    }
}

// Zip lines -------------------------------------------------------------------------------------------------

namespace {

// The zip-line limit and cable description of the main unit: the game's hook when one is installed, else
// the unit's own level header. False when neither has them.
bool ReadMainUnitZipLineSettings(const qel::StreamUnit* unit, int32_t& limit, const void*& cable) {
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    if (hooks.getZipLineSettings != nullptr) {
        return hooks.getZipLineSettings(unit, limit, cable);
    }
    const qel::UnitLevelData* level = unit != nullptr ? unit->GetLevelData() : nullptr;
    if (level == nullptr) {
        return false;
    }
    limit = level->zipLineLimit;
    cable = level->zipLineCable;
    return true;
}

} // namespace

qel::StreamUnit* MarkupManager::GetZipLineSettings(int32_t& limit, const void*& cable) const {
    qel::StreamUnit* unit = qel::StreamUnit::FindByID(uint32_t(qel::GetMainUnitID()), true);
    limit = 0;
    cable = nullptr;
    if (!ReadMainUnitZipLineSettings(unit, limit, cable)) {
        limit = 0;
        cable = nullptr;
    }
    if (limit < 0) {
        limit = 0;
    }
    return unit;
}

int32_t MarkupManager::GetTransferZipLineLimit() const {
    int32_t limit = 0;
    const void* cable = nullptr;
    if (ReadMainUnitZipLineSettings(qel::StreamUnit::FindByID(uint32_t(qel::GetMainUnitID()), true), limit,
                                    cable) &&
        limit >= 0) {
        return limit;
    }
    return DefaultTransferZipLineLimit;
}

bool MarkupManager::IsZipLineInUse(uint64_t id) const {
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    return hooks.isAttachedByPlayer != nullptr && hooks.isAttachedByPlayer(id);
}

void MarkupManager::FreeZipLineNode(ZipLineNode* node) {
    if (node->markup != nullptr) {
        OnMarkupRemoved(node->markup);
        FreeMarkup(node->markup);
    }
    delete node;
}

void MarkupManager::RemoveZipLineAt(uint32_t n) {
    ZipLineNode* node = m_zipLines[n];
    const uint64_t id = node->markup != nullptr ? node->markup->m_uniqueID : 0;
    for (uint32_t i = n; i + 1 < m_zipLines.GetCount(); ++i) {
        m_zipLines[i] = m_zipLines[i + 1];
    }
    m_zipLines.Resize(m_zipLines.GetCount() - 1);
    FreeZipLineNode(node);
    if (ActsLocally()) {
        std::vector<ZipLineEntry>& entries = m_zipLineList.m_entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].uniqueID == id) {
                entries.erase(entries.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
}

Markup* MarkupManager::CreateZipLine(uint64_t id, const Vector3& a, const Vector3& b, uint64_t ownerUniqueID) {
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    Instance* owner = ownerUniqueID != 0 ? Instance::FindByUniqueID(ownerUniqueID) : nullptr;
    const bool ownerHasComponent = owner != nullptr && hooks.hasDynamicMarkupComponent != nullptr &&
                                   hooks.hasDynamicMarkupComponent(owner);
    // A client makes an owned zip line only once its owner (with the component) exists here; a zip line
    // without an owner needs none.
    if (!ActsLocally() && ownerUniqueID != 0 && !ownerHasComponent) {
        return nullptr;
    }
    int32_t limit = 0;
    const void* cable = nullptr;
    qel::StreamUnit* mainUnit = GetZipLineSettings(limit, cable);

    // At the limit the oldest zip lines that no player rides make room.
    uint32_t n = 0;
    while (m_zipLines.GetCount() != 0 && int32_t(m_zipLines.GetCount()) >= limit && n < m_zipLines.GetCount()) {
        const Markup* markup = m_zipLines[n]->markup;
        if (markup != nullptr && IsZipLineInUse(markup->m_uniqueID)) {
            ++n;
            continue;
        }
        RemoveZipLineAt(n);
    }
    if (int32_t(m_zipLines.GetCount()) >= limit) {
        return nullptr;
    }

    Markup* markup = AllocMarkup(false);
    if (markup == nullptr) {
        return nullptr; // the pool is full (reported by AllocMarkup): no node and no list entry
    }
    if (ActsLocally()) {
        ZipLineEntry entry;
        entry.uniqueID = id;
        entry.ownerUniqueID = ownerUniqueID;
        entry.a = a;
        entry.b = b;
        m_zipLineList.m_entries.push_back(entry);
    }
    auto* node = new ZipLineNode;
    node->markup = markup;
    m_zipLines.PushBack(node);

    markup->m_uniqueID = id;
    markup->m_owner = nullptr;
    markup->m_placement = nullptr;
    markup->m_segmentCount = 1;
    markup->m_flags = ZipLineFlags;
    markup->m_streamUnit = mainUnit;
    markup->m_ownerSlot = 0;
    markup->m_changeTime = MarkupGameClock();
    markup->m_velocity = Vector3{};
    MarkupData& data = node->data;
    data = MarkupData{};
    data.creationFlags = ZipLineFlags;
    data.type = MarkupType_Zipline;
    data.centre = (a + b) * 0.5f;
    data.minOffset = ComponentMin(a, b);
    data.maxOffset = ComponentMax(a, b);
    MarkupData::SetPointCount(node->points, 2);
    node->points[1] = a;
    node->points[2] = b;
    data.pointBlock = node->points;
    data.cableDescription = cable;
    markup->m_data = &data;

    RegisterMarkup(markup);
    OnMarkupAdded(markup);
    if (ownerHasComponent && hooks.onOwnedZipLineCreated != nullptr) {
        hooks.onOwnedZipLineCreated(owner, markup, a, b);
    }
    return markup;
}

void MarkupManager::AddZipLine(const Vector3& a, const Vector3& b, uint64_t ownerUniqueID) {
    if (!ActsLocally()) {
        SendAddZipLine(a, b, ownerUniqueID);
        return;
    }
    const uint64_t id = qel::HashUniqueID32(uint32_t(qel::GetMainUnitID()), ++m_nextZipLineSerial);
    CreateZipLine(id, a, b, ownerUniqueID);
    m_zipLineList.MarkDirty();
}

bool MarkupManager::SendAddZipLine(const Vector3& a, const Vector3& b, uint64_t ownerUniqueID) {
    if (!qel::NetHasSession() || GetNetRole() != Role_Duplicate) {
        return false;
    }
    NetBitStream parameters;
    WritePoint(parameters, a);
    WritePoint(parameters, b);
    parameters.WriteBits(ownerUniqueID, 64);
    return qel::SendNetRPCToHost(RPC_AddZipLineNumber, parameters);
}

void MarkupManager::ReceiveAddZipLine(NetBitStream& parameters) {
    Vector3 a;
    Vector3 b;
    uint64_t owner = 0;
    if (!ReadPoint(parameters, a) || !ReadPoint(parameters, b) || !parameters.ReadBits(owner, 64)) {
        MarkupMessage("MarkupManager::RPC_AddZipLine: the parameters end early; ignored\n");
        return;
    }
    AddZipLine(a, b, owner);
}

void MarkupManager::RPC_AddZipLine(uint64_t sender, NetBitStream& parameters) {
    (void)sender;
    if (MarkupManager* manager = GetMarkupManager()) {
        manager->ReceiveAddZipLine(parameters);
    }
}

void MarkupManager::RemoveZipLine(uint64_t id) {
    if (!ActsLocally()) {
        return;
    }
    for (uint32_t n = 0; n < m_zipLines.GetCount(); ++n) {
        const Markup* markup = m_zipLines[n]->markup;
        if (markup != nullptr && markup->m_uniqueID == id) {
            RemoveZipLineAt(n);
            m_zipLineList.MarkDirty();
            return;
        }
    }
}

void MarkupManager::ClearZipLines() {
    m_zipLinesChanged = false;
    for (ZipLineNode* node : m_zipLines) {
        FreeZipLineNode(node);
    }
    m_zipLines.Resize(0);
    m_zipLineList.m_entries.clear();
}

bool MarkupManager::NetZipLineList_DS::Transfer(NetBitStream& stream, uint32_t direction, bool fullState) {
    (void)fullState;
    const uint32_t limit = uint32_t(m_manager->GetTransferZipLineLimit());
    if ((direction & Direction_Write) != 0) {
        // The list never outgrows the limit on the host; should it, the newest entries wait for room.
        const uint32_t count = m_entries.size() < limit ? uint32_t(m_entries.size()) : limit;
        stream.WriteRanged(count, 0, limit);
        for (uint32_t i = 0; i < count; ++i) {
            WriteBytes(stream, &m_entries[i], sizeof(ZipLineEntry));
        }
        return true;
    }
    uint32_t count = 0;
    if (!stream.ReadRanged(count, 0, limit)) {
        MarkupMessage("MarkupManager::NetZipLineList_DS: the count is missing or above %u; nothing changed\n",
                      limit);
        return false;
    }
    const uint64_t left = uint64_t(stream.GetBitCount()) - stream.GetReadOffset();
    if (uint64_t(count) * ZipLineEntryBits > left) {
        MarkupMessage("MarkupManager::NetZipLineList_DS: %u zip lines counted, the data ends early; nothing "
                      "changed\n",
                      count);
        return false;
    }
    std::vector<ZipLineEntry> entries(count);
    for (ZipLineEntry& entry : entries) {
        ReadBytes(stream, &entry, sizeof(ZipLineEntry));
    }
    m_entries.swap(entries);
    m_manager->m_zipLinesChanged = true;
    return true;
}

void MarkupManager::UpdateNet() {
    if (GetNetRole() == Role_Duplicate && m_zipLines.GetCount() != m_zipLineList.m_entries.size()) {
        m_zipLinesChanged = true;
    }
    ApplyNetZipLineList();
}

void MarkupManager::ApplyNetZipLineList() {
    if (!m_zipLinesChanged) {
        return;
    }
    m_zipLinesChanged = false;
    if (!qel::NetIsSessionClient()) {
        return;
    }
    const std::vector<ZipLineEntry> entries = m_zipLineList.m_entries; // creation may not touch it, but be safe
    size_t next = 0;
    for (uint32_t n = 0; n < m_zipLines.GetCount();) {
        const Markup* markup = m_zipLines[n]->markup;
        if (next < entries.size() && markup != nullptr && markup->m_uniqueID == entries[next].uniqueID) {
            ++n;
            ++next;
        } else {
            RemoveZipLineAt(n);
        }
    }
    for (; next < entries.size(); ++next) {
        const ZipLineEntry& entry = entries[next];
        CreateZipLine(entry.uniqueID, entry.a, entry.b, entry.ownerUniqueID);
    }
}

void MarkupManager::RegisterRPCs() {
    qel::RegisterNetRPC(RPC_AddZipLineNumber, "MarkupManager::RPC_AddZipLine", &MarkupManager::RPC_AddZipLine);
    qel::RegisterNetRPC(RPC_SetMarkupBoxEnabledNumber, "MarkupManager::RPC_SetMarkupBoxEnabled",
                        &MarkupManager::RPC_SetMarkupBoxEnabled);
}
