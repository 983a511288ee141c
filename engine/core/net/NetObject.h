// Replicated objects: NetObject is the base of every object whose state travels to the co-op peers, and
// NetDataSet one replicated block of an object's fields, written by the master and read by its duplicates
// through a NetBitStream. What exists is what the engine's replicated managers need: the object's network
// id and role, its entry in the global net-object map, its data sets and their dirty state with the list of
// changed objects waiting to be sent, the transfer of an object's data sets in both directions (which a
// loopback between two objects of one process also uses), and the session queries of the game.
//
// Main thread only. A read that runs out of data answers false; what it read before stays applied by the
// data set's own rules.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

class NetBitStream;
class NetObject;

// The game's session state, installed at start-up; without them there is no session.
struct NetSessionQueries {
    bool (*hasSession)() = nullptr;
    bool (*isSessionClient)() = nullptr;
    // The player id of the session's host (0 when unknown).
    uint64_t (*getHostId)() = nullptr;
};
void SetNetSessionQueries(const NetSessionQueries& queries);
// A co-op session exists.
bool NetHasSession();
// A session exists and this peer does not host it.
bool NetIsSessionClient();
// The host's player id in a session; 0 without a session or without the query.
uint64_t NetGetHostId();

class NetDataSet {
public:
    // The direction flag of a transfer: set when writing (on the master), clear when reading.
    static constexpr uint32_t Direction_Write = 0x2;

    explicit NetDataSet(NetObject* owner) : m_owner(owner) {}
    virtual ~NetDataSet() = default;
    NetDataSet(const NetDataSet&) = delete;
    NetDataSet& operator=(const NetDataSet&) = delete;

    // Writes (direction has Direction_Write) or reads the set; fullState asks for everything. False when a
    // read ran out of data.
    virtual bool Transfer(NetBitStream& stream, uint32_t direction, bool fullState) = 0;

    // Only on a master: queues the owner once in the changed list and sets the dirty bit.
    void MarkDirty();
    bool IsDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }
    NetObject* GetOwner() const { return m_owner; }

private:
    NetObject* m_owner;
    bool m_dirty = false;
};

class NetObject {
public:
    static constexpr uint8_t Role_Master = 0;
    static constexpr uint8_t Role_Duplicate = 1;
    static constexpr uint8_t Role_None = 2;

    NetObject(uint64_t netId, uint8_t role) : m_netId(netId), m_role(role) {}
    // Leaves the map and the changed list.
    virtual ~NetObject();
    NetObject(const NetObject&) = delete;
    NetObject& operator=(const NetObject&) = delete;

    virtual uint8_t GetNetRole() const { return m_role; }
    void SetNetRole(uint8_t role) { m_role = role; }
    bool IsRegistered() const { return m_registered; }
    virtual const char* GetTypeName() const { return "NetObject"; }
    virtual uint32_t GetNetTypeId() const { return 0; }
    uint64_t GetNetId() const { return m_overrideId != 0 ? m_overrideId : m_netId; }
    void SetOverrideId(uint64_t id) { m_overrideId = id; }

    // Enters the object in the global map under its id and in its role's list; false when the id is taken.
    virtual bool Register();
    // Leaves the map and the role's list; whether it was registered.
    virtual bool Unregister();
    static NetObject* Find(uint64_t netId);
    static uint32_t GetRoleCount(uint8_t role);
    // Whether the object is in the global list of that role.
    static bool IsInRoleList(const NetObject* object, uint8_t role);

    // Role changes made by the replication layer. BecomeMaster and BecomeDuplicate act only on an object
    // without a role, ReleaseMaster only on a master and ReleaseDuplicate only on a duplicate (released
    // objects have no role); a registered object moves between the global role lists. Each answers the role
    // the object has afterwards.
    virtual uint8_t ReleaseMaster();
    virtual uint8_t BecomeMaster();
    virtual uint8_t ReleaseDuplicate();
    virtual uint8_t BecomeDuplicate();
    // Whether the object also enters its class's second list of its role (no in the base).
    virtual bool UsesSecondLists() const { return false; }

    // The class ID from which a peer allocates the matching object, as 8 bits (0 in the base).
    virtual void WriteClassID(NetBitStream& stream) const;
    // What a peer that creates the object receives: the class ID, then every data set in full.
    void WriteConstruction(NetBitStream& stream);

    // The data sets, transferred in the order added (the owner keeps them alive).
    void AddDataSet(NetDataSet* dataSet) { m_dataSets.push_back(dataSet); }
    void WriteDataSets(NetBitStream& stream, bool fullState);
    bool ReadDataSets(NetBitStream& stream, bool fullState);
    // Data sets as they arrive from a peer: only the session's host may send them, and only a duplicate
    // takes them. Anything else is refused with a line in the log and nothing read; false then, or when a
    // read ran out of data.
    bool ReceiveDataSets(NetBitStream& stream, uint64_t sender, bool fullState);

    // The replica manager's changed list: objects whose dirty data sets wait to be sent.
    static bool IsChanged(const NetObject* object);
    static void ClearChanged();

private:
    friend class NetDataSet;

    uint8_t ChangeRole(uint8_t from, uint8_t to);

    uint64_t m_netId;
    uint64_t m_overrideId = 0;
    uint8_t m_role;
    bool m_registered = false;
    std::vector<NetDataSet*> m_dataSets;
};

// Refusals of the replication code (a peer's data that is not taken) go to the debug channel; tests may
// watch them through a sink. Answers the previous sink.
using NetMessageSink = void (*)(const char* text);
NetMessageSink SetNetMessageSink(NetMessageSink sink);
void NetMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True without a session; in a session, true when the object is the master.
bool HasNetAuthority(const NetObject* object);

} // namespace qel
