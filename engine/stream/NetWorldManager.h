// NetWorldManager: the common frame of the replicated world managers (the markup manager and the
// stream-layer manager; the others join as they come). Each exists once per peer under a fixed network id,
// so that every peer knows it without an allocation message, and names its class on the wire with a small
// type id:
//
//   class               network id   type id  type name
//   MarkupManager       0x40FFFFF4   6        "MarkupManager"
//   StreamLayerManager  0x40FFFFFB   13       "StreamLayerManager"
//
// Besides the global registry of NetObject, each manager class keeps a registry of its own: a map from net id
// to object and, per role, a role list and a second list (circular, doubly linked, with a sentinel that comes
// with the first node and goes with the last, so an empty list has a null head). Registration and the role
// changes keep the class registry in step with the global one: the class step first, then the NetObject
// operation of the same name, whose answer is returned. A manager is constructed without a role (none) unless
// told otherwise; the replication layer makes it master or duplicate.
//
// Main thread only; the registries have no lock.
#pragma once

#include "engine/core/net/NetObject.h"

#include <cstdint>
#include <unordered_map>

namespace qel {

enum NetWorldManagerKind : uint8_t {
    NetWorldManager_Markup = 0,
    NetWorldManager_StreamLayer = 1,
    NetWorldManager_KindCount = 2,
};

struct NetWorldManagerClass {
    uint64_t netId;
    uint8_t typeId;
    const char* typeName;
};

const NetWorldManagerClass& GetNetWorldManagerClass(NetWorldManagerKind kind);

// One role list of a manager class.
class NetManagerList {
public:
    struct Node {
        Node* next = nullptr;
        Node* previous = nullptr;
        NetObject* object = nullptr;
    };

    NetManagerList() = default;
    ~NetManagerList();
    NetManagerList(const NetManagerList&) = delete;
    NetManagerList& operator=(const NetManagerList&) = delete;

    // Appends a node for the object (making the sentinel when the list is empty).
    Node* Append(NetObject* object);
    // Unlinks and frees the node (and the sentinel with the last node).
    void Remove(Node* node);
    // The sentinel; null while the list is empty.
    const Node* GetHead() const { return m_head; }
    uint32_t GetCount() const;
    bool Contains(const NetObject* object) const;

private:
    Node* m_head = nullptr;
};

struct NetClassRegistry {
    std::unordered_map<uint64_t, NetObject*> map;
    NetManagerList master;
    NetManagerList duplicate;
    NetManagerList masterSecond;
    NetManagerList duplicateSecond;
};

NetClassRegistry& GetNetClassRegistry(NetWorldManagerKind kind);

class NetWorldManager : public NetObject {
public:
    explicit NetWorldManager(NetWorldManagerKind kind, uint8_t role = Role_None);
    // Leaves the class registry, then the global one.
    ~NetWorldManager() override;

    const char* GetTypeName() const override;
    uint32_t GetNetTypeId() const override;
    void WriteClassID(NetBitStream& stream) const override;
    // The class map (false when the id is already there, nothing changed), the role list and the second list
    // of the role, then the global registry.
    bool Register() override;
    // Out of the class map and lists (false when the class map lacks the id), then the global registry.
    bool Unregister() override;
    uint8_t ReleaseMaster() override;
    uint8_t BecomeMaster() override;
    uint8_t ReleaseDuplicate() override;
    uint8_t BecomeDuplicate() override;
    bool UsesSecondLists() const override { return true; }

    NetWorldManagerKind GetKind() const { return m_kind; }
    NetClassRegistry& GetClassRegistry() const { return GetNetClassRegistry(m_kind); }

private:
    void EnterRoleLists(uint8_t role);
    void LeaveRoleLists(uint8_t role);

    NetWorldManagerKind m_kind;
    NetManagerList::Node* m_roleNode = nullptr;
    NetManagerList::Node* m_secondNode = nullptr;
    bool m_inSecondList = false;
};

} // namespace qel
