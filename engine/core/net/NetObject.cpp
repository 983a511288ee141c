#include "engine/core/net/NetObject.h"

#include "engine/core/net/NetBitStream.h"

#include <algorithm>
#include <unordered_map>

namespace qel {

namespace {

NetSessionQueries g_netSessionQueries;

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
