#include "engine/stream/NetWorldManager.h"

#include "engine/core/net/NetBitStream.h"

namespace qel {

namespace {

constexpr NetWorldManagerClass NetWorldManagerClasses[NetWorldManager_KindCount] = {
    {0x40FFFFF4, 6, "MarkupManager"},
    {0x40FFFFFB, 13, "StreamLayerManager"},
};

} // namespace

const NetWorldManagerClass& GetNetWorldManagerClass(NetWorldManagerKind kind) {
    return NetWorldManagerClasses[kind < NetWorldManager_KindCount ? kind : 0];
}

NetClassRegistry& GetNetClassRegistry(NetWorldManagerKind kind) {
    // Kept until the process ends, so that managers with static storage can leave them at exit.
    static auto* registries = new NetClassRegistry[NetWorldManager_KindCount];
    return registries[kind < NetWorldManager_KindCount ? kind : 0];
}

// Role lists -------------------------------------------------------------------------------------------------

NetManagerList::~NetManagerList() {
    while (m_head != nullptr) {
        Remove(m_head->next);
    }
}

NetManagerList::Node* NetManagerList::Append(NetObject* object) {
    if (m_head == nullptr) {
        m_head = new Node;
        m_head->next = m_head;
        m_head->previous = m_head;
    }
    Node* node = new Node;
    node->object = object;
    node->next = m_head;
    node->previous = m_head->previous;
    m_head->previous->next = node;
    m_head->previous = node;
    return node;
}

void NetManagerList::Remove(Node* node) {
    if (node == nullptr || node == m_head || m_head == nullptr) {
        return;
    }
    node->previous->next = node->next;
    node->next->previous = node->previous;
    delete node;
    if (m_head->next == m_head) {
        delete m_head;
        m_head = nullptr;
    }
}

uint32_t NetManagerList::GetCount() const {
    uint32_t count = 0;
    for (const Node* node = m_head != nullptr ? m_head->next : nullptr; node != nullptr && node != m_head;
         node = node->next) {
        ++count;
    }
    return count;
}

bool NetManagerList::Contains(const NetObject* object) const {
    for (const Node* node = m_head != nullptr ? m_head->next : nullptr; node != nullptr && node != m_head;
         node = node->next) {
        if (node->object == object) {
            return true;
        }
    }
    return false;
}

// Managers ---------------------------------------------------------------------------------------------------

NetWorldManager::NetWorldManager(NetWorldManagerKind kind, uint8_t role)
    : NetObject(GetNetWorldManagerClass(kind).netId, role), m_kind(kind) {}

NetWorldManager::~NetWorldManager() {
    NetWorldManager::Unregister();
}

const char* NetWorldManager::GetTypeName() const {
    return GetNetWorldManagerClass(m_kind).typeName;
}

uint32_t NetWorldManager::GetNetTypeId() const {
    return GetNetWorldManagerClass(m_kind).typeId;
}

void NetWorldManager::WriteClassID(NetBitStream& stream) const {
    stream.WriteBits(GetNetWorldManagerClass(m_kind).typeId, 8);
}

void NetWorldManager::EnterRoleLists(uint8_t role) {
    if (role != Role_Master && role != Role_Duplicate) {
        return;
    }
    NetClassRegistry& registry = GetClassRegistry();
    const bool master = role == Role_Master;
    m_roleNode = (master ? registry.master : registry.duplicate).Append(this);
    if (UsesSecondLists()) {
        m_secondNode = (master ? registry.masterSecond : registry.duplicateSecond).Append(this);
        m_inSecondList = true;
    }
}

void NetWorldManager::LeaveRoleLists(uint8_t role) {
    NetClassRegistry& registry = GetClassRegistry();
    const bool master = role == Role_Master;
    if (m_roleNode != nullptr) {
        (master ? registry.master : registry.duplicate).Remove(m_roleNode);
        m_roleNode = nullptr;
    }
    if (m_inSecondList && m_secondNode != nullptr) {
        (master ? registry.masterSecond : registry.duplicateSecond).Remove(m_secondNode);
    }
    m_secondNode = nullptr;
    m_inSecondList = false;
}

bool NetWorldManager::Register() {
    NetClassRegistry& registry = GetClassRegistry();
    if (!registry.map.emplace(GetNetId(), this).second) {
        return false;
    }
    EnterRoleLists(GetNetRole());
    if (!NetObject::Register()) {
        // Another object holds the id in the global map: the class registry does not keep this one either.
        registry.map.erase(GetNetId());
        LeaveRoleLists(GetNetRole());
        return false;
    }
    return true;
}

bool NetWorldManager::Unregister() {
    NetClassRegistry& registry = GetClassRegistry();
    auto it = registry.map.find(GetNetId());
    if (it == registry.map.end() || it->second != this) {
        return false;
    }
    registry.map.erase(it);
    LeaveRoleLists(GetNetRole());
    return NetObject::Unregister();
}

uint8_t NetWorldManager::BecomeMaster() {
    if (GetNetRole() != Role_None) {
        return GetNetRole();
    }
    if (GetClassRegistry().map.count(GetNetId()) != 0) {
        EnterRoleLists(Role_Master);
    }
    return NetObject::BecomeMaster();
}

uint8_t NetWorldManager::BecomeDuplicate() {
    if (GetNetRole() != Role_None) {
        return GetNetRole();
    }
    if (GetClassRegistry().map.count(GetNetId()) != 0) {
        EnterRoleLists(Role_Duplicate);
    }
    return NetObject::BecomeDuplicate();
}

uint8_t NetWorldManager::ReleaseMaster() {
    if (GetNetRole() != Role_Master) {
        return GetNetRole();
    }
    LeaveRoleLists(Role_Master);
    return NetObject::ReleaseMaster();
}

uint8_t NetWorldManager::ReleaseDuplicate() {
    if (GetNetRole() != Role_Duplicate) {
        return GetNetRole();
    }
    LeaveRoleLists(Role_Duplicate);
    return NetObject::ReleaseDuplicate();
}

} // namespace qel
