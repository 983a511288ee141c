#include "engine/core/event/SystemObjMgr.h"

#include <atomic>
#include <new>
#include <utility>

namespace {

// Each new manager takes the next number.
std::atomic<uint32_t> s_systemObjMgrCounter{0};

} // namespace

SystemObjMgr::SystemObjMgr(const SystemObjPoolDescriptor* table) : m_descriptors(table) {
    uint32_t count = 0;
    for (const SystemObjPoolDescriptor* d = table;
         d != nullptr && d->typeId != SystemObjPoolDescriptor::EndOfTable; ++d, ++count) {
        auto* pool = new (std::nothrow) SystemObjPool();
        if (pool == nullptr) {
            continue; // the allocator has reported it; the manager goes on without this pool
        }
        pool->typeName = d->typeName;
        pool->create = d->create;
        pool->free = d->free;
        Reset(*pool);
        const uint32_t before = m_pools.GetCount();
        m_pools.PushBack(pool);
        if (m_pools.GetCount() == before) {
            delete pool;
        }
    }
    m_instanceNumber = s_systemObjMgrCounter.fetch_add(1);
    m_descriptorCount = count;
}

SystemObjMgr::~SystemObjMgr() {
    for (SystemObjPool* pool : m_pools) {
        delete pool;
    }
}

void SystemObjMgr::Update() {
    for (SystemObjPool* pool : m_pools) {
        ProcessDeferred(*pool);
    }
}

void SystemObjMgr::DestroyObject(SystemObjPool& pool, ObjBase* object) {
    object->OnDestroy();
    if (object->m_previous != nullptr) {
        object->m_previous->m_next = object->m_next;
    }
    if (object->m_next != nullptr) {
        object->m_next->m_previous = object->m_previous;
    }
    object->m_linked = 0;
    if (pool.free != nullptr) {
        pool.free(object);
    }
}

void SystemObjMgr::ProcessDeferred(SystemObjPool& pool) {
    qel::CriticalSectionLock lock(pool.lock);
    if (pool.countdownMode == 0) {
        // Destroying may defer further objects; those wait for the next processing.
        qel::Array<SystemObjPool::Deferred> due = std::move(pool.deferred);
        for (const SystemObjPool::Deferred& entry : due) {
            DestroyObject(pool, entry.object);
        }
    } else {
        uint32_t i = 0;
        while (i < pool.deferred.GetCount()) {
            SystemObjPool::Deferred& entry = pool.deferred[i];
            // An entry deferred with a countdown of 0 or less goes at once rather than never.
            if (--entry.countdown <= 0) {
                ObjBase* object = entry.object;
                const uint32_t last = pool.deferred.GetCount() - 1;
                pool.deferred[i] = pool.deferred[last];
                pool.deferred.Resize(last);
                DestroyObject(pool, object); // the moved entry is examined next
            } else {
                ++i;
            }
        }
    }
    // The requests are cleared before they are served: destroying everything processes the deferred list
    // again, which would otherwise serve the same request without end.
    const bool clear = pool.clearRequest != 0;
    const bool destroyAll = pool.destroyAllRequest != 0;
    pool.clearRequest = 0;
    pool.destroyAllRequest = 0;
    if (clear) {
        Reset(pool);
    } else if (destroyAll) {
        DestroyAll(pool);
    }
    if (clear || destroyAll) {
        pool.deferred.Resize(0);
    }
    if (pool.deferred.GetCapacity() > SystemObjPool::DeferredTrim) {
        qel::Array<SystemObjPool::Deferred> trimmed(pool.deferred); // capacity = count
        pool.deferred = std::move(trimmed);
    }
}

ObjBase* SystemObjMgr::First(SystemObjPool& pool) {
    ProcessDeferred(pool);
    ObjBase* first = pool.head.m_next;
    if (first != nullptr && first->m_linked != 0) {
        pool.cursor = first;
        return first;
    }
    return nullptr;
}

void SystemObjMgr::DestroyAll(SystemObjPool& pool) {
    pool.cursor = First(pool);
    while (pool.cursor != nullptr) {
        ObjBase* current = pool.cursor;
        ObjBase* next = current->m_next;
        if (next != nullptr && next->m_linked != 0) {
            pool.cursor = next;
        } else {
            pool.cursor = nullptr;
            ProcessDeferred(pool);
        }
        DestroyObject(pool, current);
    }
    pool.cursor = nullptr;
}

void SystemObjMgr::Reset(SystemObjPool& pool) {
    pool.deferred.Resize(0);
    if (pool.deferred.GetCapacity() > SystemObjPool::DeferredTrim) {
        pool.deferred = qel::Array<SystemObjPool::Deferred>();
        pool.deferred.Reserve(SystemObjPool::DeferredTrim);
    }
    pool.clearRequest = 0;
    pool.destroyAllRequest = 0;
    pool.head.m_linked = 0;
    pool.tail.m_linked = 0;
    pool.head.m_previous = nullptr;
    pool.head.m_next = &pool.tail;
    pool.tail.m_previous = &pool.head;
    pool.tail.m_next = nullptr;
    pool.cursor = nullptr;
    DestroyAll(pool);
}
