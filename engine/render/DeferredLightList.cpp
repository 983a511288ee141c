#include "engine/render/DeferredLightList.h"

namespace qel {

namespace {

inline void DeferredLightListPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

DeferredLightList& DeferredLightList::GetFrameList() {
    static DeferredLightList list;
    return list;
}

bool DeferredLightList::Add(DeferredLightRecord* record) {
    while (m_lock.test_and_set(std::memory_order_acquire)) {
        DeferredLightListPause();
    }
    bool added = false;
    if (record->listedInFrame != m_frame && m_count < Capacity) {
        record->listedInFrame = m_frame;
        m_records[m_count++] = record;
        added = true;
    }
    m_lock.clear(std::memory_order_release);
    return added;
}

void DeferredLightList::BeginFrame() {
    while (m_lock.test_and_set(std::memory_order_acquire)) {
        DeferredLightListPause();
    }
    m_count = 0;
    // A new frame number: records listed in an earlier frame may be listed again. The number skips the
    // value that marks a record never listed.
    m_frame = m_frame + 1 == DeferredLightRecord::NotListed ? 0 : m_frame + 1;
    m_lock.clear(std::memory_order_release);
}

} // namespace qel
