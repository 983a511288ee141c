// SystemObjMgr: a manager of typed object pools, built from a static descriptor table. Each pool keeps an
// intrusive list of live ObjBase objects between two sentinels and a list of objects whose destruction is
// deferred (at the next processing, or after a countdown of processings).
//
// The manager owns its pools; a pool owns the objects linked in it and destroys them through the
// descriptor's free function (after the object's about-to-be-destroyed hook). Each pool has its own lock,
// taken while its deferred list is processed. Creation, Update and destruction run on the main thread.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/thread/CriticalSection.h"

#include <cstdint>

// Base of the objects of a pool. Slot 2 (OnDestroy) runs just before the pool destroys the object.
class ObjBase {
public:
    ObjBase() = default;
    virtual ~ObjBase() = default;
    ObjBase(const ObjBase&) = delete;
    ObjBase& operator=(const ObjBase&) = delete;

    virtual void Hook1() {}
    virtual void OnDestroy() {}
    virtual void Hook3() {}

    uint8_t m_linked = 0; // set while the object is in a pool's list
    ObjBase* m_next = nullptr;
    ObjBase* m_previous = nullptr;
};

// One row of a manager's descriptor table; a table ends with the type id EndOfTable.
struct SystemObjPoolDescriptor {
    static constexpr uint32_t EndOfTable = 0xFFFFFFFFu;

    uint32_t typeId;
    uint32_t sizing[3]; // stored, not used by the pool operations
    ObjBase* (*create)(uint32_t count);
    void (*free)(ObjBase* objects);
    const char* typeName;
};

// One pool of a manager.
struct SystemObjPool {
    struct Deferred {
        int32_t countdown;
        ObjBase* object;
    };

    // Deferred-list capacity above which the storage is trimmed.
    static constexpr uint32_t DeferredTrim = 2048;

    const char* typeName = nullptr;
    ObjBase head; // head.m_next is the first object
    ObjBase tail; // tail.m_previous is the last object
    qel::Array<Deferred> deferred;
    uint8_t clearRequest = 0;
    uint8_t destroyAllRequest = 0;
    ObjBase* (*create)(uint32_t count) = nullptr;
    void (*free)(ObjBase* objects) = nullptr;
    uint32_t countdownMode = 0; // 0: deferred objects go at the next processing; else entries count down
    ObjBase* cursor = nullptr;
    qel::CriticalSection lock;
};

class SystemObjMgr {
public:
    // One pool per descriptor up to the end of the table; the manager takes the next instance number.
    explicit SystemObjMgr(const SystemObjPoolDescriptor* table);
    // Frees the pools (objects still linked are not destroyed).
    virtual ~SystemObjMgr();
    SystemObjMgr(const SystemObjMgr&) = delete;
    SystemObjMgr& operator=(const SystemObjMgr&) = delete;

    // Processes every pool's deferred list.
    virtual void Update();

    // Destroys the due deferred objects, then serves a clear or destroy-all request; trims the list.
    static void ProcessDeferred(SystemObjPool& pool);
    // Processes the deferred list, then answers the first live object (the cursor moves to it) or null.
    static ObjBase* First(SystemObjPool& pool);
    // Destroys every live object.
    static void DestroyAll(SystemObjPool& pool);
    // Forgets every live object (they are not destroyed) and empties the deferred list.
    static void Reset(SystemObjPool& pool);
    // The object's OnDestroy, unlinking, then the pool's free function.
    static void DestroyObject(SystemObjPool& pool, ObjBase* object);

    uint32_t GetPoolCount() const { return m_pools.GetCount(); }
    SystemObjPool& GetPool(uint32_t index) { return *m_pools[index]; }
    const SystemObjPoolDescriptor* GetDescriptors() const { return m_descriptors; }
    uint32_t GetDescriptorCount() const { return m_descriptorCount; }
    uint32_t GetInstanceNumber() const { return m_instanceNumber; }

private:
    qel::Array<SystemObjPool*> m_pools;
    const SystemObjPoolDescriptor* m_descriptors;
    uint32_t m_descriptorCount = 0;
    uint32_t m_instanceNumber;
};
