#include "engine/core/container/RCObject.h"

#include "engine/core/container/WeakHandleTable.h"

#include <atomic>

namespace qel {

RCObject::~RCObject() {
    WeakHandleTable::Release(m_weakHandle);
}

void RCObject::DeleteThis() {
    delete this;
}

void RCObjectThreadSafe::AddRef() {
    std::atomic_ref<uint16_t>(m_count).fetch_add(1, std::memory_order_relaxed);
}

void RCObjectThreadSafe::Release() {
    if (std::atomic_ref<uint16_t>(m_count).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        DeleteThis();
    }
}

uint16_t RCObjectThreadSafe::GetRefCount() const {
    return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(m_count)).load(std::memory_order_relaxed);
}

} // namespace qel
