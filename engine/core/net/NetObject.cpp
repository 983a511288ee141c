#include "engine/core/net/NetObject.h"

#include "engine/core/LogChannel.h"
#include "engine/core/net/NetBitStream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

namespace qel {

namespace {

NetSessionQueries g_netSessionQueries;
NetMessageSink g_netMessageSink = nullptr;

// The tables live until the process ends (never destroyed), so that replicated objects with static storage
// can leave them from their own destructors at exit.
std::unordered_map<uint64_t, NetObject*>& NetObjectMap() {
    static auto* map = new std::unordered_map<uint64_t, NetObject*>;
    return *map;
}

std::vector<NetObject*>& NetRoleList(uint8_t role) {
    static auto* lists = new std::vector<NetObject*>[3];
    return lists[role < 3 ? role : 2];
}

std::vector<NetObject*>& NetChangedList() {
    static auto* list = new std::vector<NetObject*>;
    return *list;
}

void NetEraseFrom(std::vector<NetObject*>& list, const NetObject* object) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

} // namespace

void SetNetSessionQueries(const NetSessionQueries& queries) {
    g_netSessionQueries = queries;
}

bool NetHasSession() {
    return g_netSessionQueries.hasSession != nullptr && g_netSessionQueries.hasSession();
}

bool NetIsSessionClient() {
    return NetHasSession() && g_netSessionQueries.isSessionClient != nullptr &&
           g_netSessionQueries.isSessionClient();
}

NetMessageSink SetNetMessageSink(NetMessageSink sink) {
    const NetMessageSink previous = g_netMessageSink;
    g_netMessageSink = sink;
    return previous;
}

void NetMessage(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (g_netMessageSink != nullptr) {
        g_netMessageSink(text);
    } else {
        DebugPrintf("%s", text);
    }
}

uint64_t NetGetHostId() {
    return NetHasSession() && g_netSessionQueries.getHostId != nullptr ? g_netSessionQueries.getHostId() : 0;
}

void NetDataSet::MarkDirty() {
    if (m_owner == nullptr || m_owner->GetNetRole() != NetObject::Role_Master) {
        return;
    }
    std::vector<NetObject*>& changed = NetChangedList();
    if (std::find(changed.begin(), changed.end(), m_owner) == changed.end()) {
        changed.push_back(m_owner);
    }
    m_dirty = true;
}

NetObject::~NetObject() {
    Unregister();
    NetEraseFrom(NetChangedList(), this);
}

bool NetObject::Register() {
    auto [it, inserted] = NetObjectMap().emplace(GetNetId(), this);
    if (!inserted) {
        return false;
    }
    NetRoleList(m_role).push_back(this);
    m_registered = true;
    return true;
}

bool NetObject::Unregister() {
    if (!m_registered) {
        return false;
    }
    auto it = NetObjectMap().find(GetNetId());
    if (it != NetObjectMap().end() && it->second == this) {
        NetObjectMap().erase(it);
    }
    for (uint8_t role = 0; role < 3; ++role) {
        NetEraseFrom(NetRoleList(role), this);
    }
    m_registered = false;
    return true;
}

NetObject* NetObject::Find(uint64_t netId) {
    auto it = NetObjectMap().find(netId);
    return it != NetObjectMap().end() ? it->second : nullptr;
}

uint32_t NetObject::GetRoleCount(uint8_t role) {
    return uint32_t(NetRoleList(role).size());
}

void NetObject::WriteDataSets(NetBitStream& stream, bool fullState) {
    // A set that could not send everything marks itself dirty again while it writes: the object then stays
    // in the changed list for the next send.
    bool stillDirty = false;
    for (NetDataSet* dataSet : m_dataSets) {
        dataSet->ClearDirty();
        dataSet->Transfer(stream, NetDataSet::Direction_Write, fullState);
        stillDirty = stillDirty || dataSet->IsDirty();
    }
    if (!stillDirty) {
        NetEraseFrom(NetChangedList(), this);
    }
}

bool NetObject::ReadDataSets(NetBitStream& stream, bool fullState) {
    for (NetDataSet* dataSet : m_dataSets) {
        if (!dataSet->Transfer(stream, 0, fullState)) {
            return false;
        }
    }
    return true;
}

bool NetObject::ReceiveDataSets(NetBitStream& stream, uint64_t sender, bool fullState) {
    if (!NetHasSession() || sender != NetGetHostId()) {
        NetMessage("NetObject %s: data sets from player %llx refused: the sender is not the session host\n",
                    GetTypeName(), static_cast<unsigned long long>(sender));
        return false;
    }
    if (GetNetRole() != Role_Duplicate) {
        NetMessage("NetObject %s: data sets refused: this peer's object is not a duplicate\n", GetTypeName());
        return false;
    }
    return ReadDataSets(stream, fullState);
}

bool NetObject::IsInRoleList(const NetObject* object, uint8_t role) {
    const std::vector<NetObject*>& list = NetRoleList(role);
    return std::find(list.begin(), list.end(), object) != list.end();
}

uint8_t NetObject::ChangeRole(uint8_t from, uint8_t to) {
    if (m_role != from) {
        return m_role;
    }
    if (m_registered) {
        NetEraseFrom(NetRoleList(from), this);
        NetRoleList(to).push_back(this);
    }
    m_role = to;
    return m_role;
}

uint8_t NetObject::ReleaseMaster() {
    return ChangeRole(Role_Master, Role_None);
}

uint8_t NetObject::BecomeMaster() {
    return ChangeRole(Role_None, Role_Master);
}

uint8_t NetObject::ReleaseDuplicate() {
    return ChangeRole(Role_Duplicate, Role_None);
}

uint8_t NetObject::BecomeDuplicate() {
    return ChangeRole(Role_None, Role_Duplicate);
}

void NetObject::WriteClassID(NetBitStream& stream) const {
    stream.WriteBits(0, 8);
}

void NetObject::WriteConstruction(NetBitStream& stream) {
    WriteClassID(stream);
    for (NetDataSet* dataSet : m_dataSets) {
        dataSet->Transfer(stream, NetDataSet::Direction_Write, true);
    }
}

bool NetObject::IsChanged(const NetObject* object) {
    const std::vector<NetObject*>& changed = NetChangedList();
    return std::find(changed.begin(), changed.end(), object) != changed.end();
}

void NetObject::ClearChanged() {
    NetChangedList().clear();
}

bool HasNetAuthority(const NetObject* object) {
    return !NetHasSession() || (object != nullptr && object->GetNetRole() == NetObject::Role_Master);
}

} // namespace qel
