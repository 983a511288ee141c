#include "engine/script/GarbageCollector.h"

namespace qel {

GCObject::GCObject() {
    GetGarbageCollector().Register(this, true);
}

GarbageCollector& GetGarbageCollector() {
    static GarbageCollector collector;
    return collector;
}

GarbageCollector::GarbageCollector() {
    m_grey.reserve(GreyStackSize);
    Grow();
}

GarbageCollector::~GarbageCollector() {
    // Objects still live at process end are released with the table.
    for (Entry& entry : m_entries) {
        delete entry.object;
        entry.object = nullptr;
    }
}

void GarbageCollector::Grow() {
    const uint32_t first = m_entries.empty() ? 1u : static_cast<uint32_t>(m_entries.size());
    const uint32_t size = m_entries.empty() ? InitialEntries : first + GrowEntries;
    m_entries.resize(size);
    for (uint32_t index = first; index < size; ++index) {
        m_free.insert(index);
    }
}

GarbageCollector::Entry* GarbageCollector::EntryOf(GCObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    const uint32_t index = object->GetIndex();
    if (index == 0 || index >= m_entries.size() || m_entries[index].object != object) {
        return nullptr;
    }
    return &m_entries[index];
}

void GarbageCollector::SetMark(Entry& entry, bool marked) {
    entry.marked = marked;
    if (entry.object != nullptr) {
        entry.object->m_header = marked ? (entry.object->m_header | 1u) : (entry.object->m_header & ~1u);
    }
}

bool GarbageCollector::IsEntryInUse(uint32_t index) const {
    return index < m_entries.size() && m_entries[index].inUse;
}

bool GarbageCollector::IsEntryDead(uint32_t index) const {
    return index < m_entries.size() && m_entries[index].dead;
}

void GarbageCollector::Register(GCObject* object, bool markNow) {
    if (m_free.empty()) {
        Grow();
    }
    const uint32_t index = *m_free.begin();
    m_free.erase(m_free.begin());
    ++m_liveCount;
    m_registeredDuringCollection = true;
    Entry& entry = m_entries[index];
    entry = Entry();
    entry.inUse = true;
    entry.object = object;
    object->m_header = index << 1;
    bool marked = false;
    if (m_phase == Phase_Marking) {
        marked = markNow;
    } else if (m_phase == Phase_Sweeping) {
        // Ahead of the sweep cursor the sweep would otherwise take it for garbage.
        marked = index >= m_cursor;
    }
    SetMark(entry, marked);
}

void GarbageCollector::FreeEntry(uint32_t index) {
    Entry& entry = m_entries[index];
    entry = Entry();
    m_free.insert(index);
}

void GarbageCollector::AddRoot(GCObject* object) {
    if (Entry* entry = EntryOf(object)) {
        ++entry->roots;
    }
}

void GarbageCollector::RemoveRoot(GCObject* object) {
    Entry* entry = EntryOf(object);
    if (entry == nullptr || entry->roots == 0) {
        return;
    }
    if (--entry->roots == 0 && m_phase != Phase_Idle) {
        m_restart = true;
    }
}

void GarbageCollector::Pin(uint32_t index) {
    if (IsEntryInUse(index)) {
        ++m_entries[index].pins;
    }
}

void GarbageCollector::Unpin(uint32_t index) {
    if (IsEntryInUse(index) && m_entries[index].pins > 0) {
        --m_entries[index].pins;
    }
}

GCObject* GarbageCollector::ResolveWeak(uint32_t index) const {
    if (!IsEntryInUse(index) || m_entries[index].dead) {
        return nullptr;
    }
    return m_entries[index].object;
}

void GarbageCollector::MarkGrey(GCObject* object) {
    Entry* entry = EntryOf(object);
    if (entry == nullptr || entry->marked) {
        return;
    }
    SetMark(*entry, true);
    if (m_grey.size() >= GreyStackSize) {
        m_overflow = true;
    } else {
        m_grey.push_back(object->GetIndex());
    }
}

void GarbageCollector::WriteBarrier(GCObject* object) {
    if (m_phase == Phase_Marking) {
        MarkGrey(object);
    }
}

void GarbageCollector::SetTraceFlag(GCObject* object, bool on) {
    if (Entry* entry = EntryOf(object)) {
        entry->trace = on;
    }
}

void GarbageCollector::SetNotifyFlag(GCObject* object, bool on) {
    if (Entry* entry = EntryOf(object)) {
        entry->notify = on;
    }
}

void GarbageCollector::TraceEntry(Entry& entry) {
    if (entry.trace && entry.object != nullptr) {
        entry.object->Trace();
    }
}

bool GarbageCollector::PopGrey(uint32_t* index) {
    if (m_grey.empty()) {
        return false;
    }
    *index = m_grey.back();
    m_grey.pop_back();
    return true;
}

void GarbageCollector::StartCycle() {
    if (m_phase == Phase_Idle) {
        m_phase = Phase_Marking;
        m_cursor = 1;
    }
}

bool GarbageCollector::TraceNextGrey(uint32_t& used) {
    uint32_t index = 0;
    if (!PopGrey(&index)) {
        return false;
    }
    Entry& entry = m_entries[index];
    if (entry.inUse) {
        TraceEntry(entry);
        ++used;
    }
    return true;
}

uint32_t GarbageCollector::MarkRoots(uint32_t budget) {
    uint32_t used = 0;
    while (used < budget) {
        if (TraceNextGrey(used)) {
            continue;
        }
        if (m_cursor >= m_entries.size()) {
            m_cursor = 1;
            m_phase2 = true;
            break;
        }
        Entry& entry = m_entries[m_cursor++];
        if (!entry.inUse) {
            continue;
        }
        if (entry.roots > 0 && !entry.marked) {
            SetMark(entry, true);
            TraceEntry(entry);
            ++used;
        } else if (m_rescan && entry.marked) {
            TraceEntry(entry);
            ++used;
        }
    }
    return used;
}

uint32_t GarbageCollector::MarkUnreachable(uint32_t budget) {
    uint32_t used = 0;
    while (used < budget) {
        if (m_overflow) {
            // Some grey objects were dropped: scan again from the roots, tracing every marked entry.
            m_overflow = false;
            m_rescan = true;
            m_phase2 = false;
            m_cursor = 1;
            break;
        }
        if (TraceNextGrey(used)) {
            continue;
        }
        if (m_cursor >= m_entries.size()) {
            m_rescan = false;
            m_phase2 = false;
            m_cursor = 1;
            m_phase = Phase_Sweeping;
            break;
        }
        Entry& entry = m_entries[m_cursor++];
        if (entry.inUse && !entry.marked) {
            entry.dead = true;
            if (entry.notify && entry.object != nullptr) {
                entry.object->OnUnreachable();
            }
            ++used;
        }
    }
    return used;
}

uint32_t GarbageCollector::Sweep(uint32_t budget) {
    uint32_t used = 0;
    while (used < budget) {
        if (m_cursor >= m_entries.size()) {
            m_phase = Phase_Idle;
            m_cursor = 1;
            if (m_restart) {
                m_restart = false;
                StartCycle();
            }
            break;
        }
        ++used;
        Entry& entry = m_entries[m_cursor];
        if (!entry.inUse) {
            // A run of free entries is one step.
            while (m_cursor < m_entries.size() && !m_entries[m_cursor].inUse) {
                ++m_cursor;
            }
            continue;
        }
        ++m_cursor;
        if (entry.marked) {
            SetMark(entry, false);
            continue;
        }
        GCObject* object = entry.object;
        if (entry.pins == 0) {
            FreeEntry(m_cursor - 1);
        } else {
            entry.dead = true;
            entry.object = nullptr;
        }
        if (object != nullptr) {
            --m_liveCount;
            delete object;
        }
    }
    return used;
}

void GarbageCollector::Step(uint32_t budget) {
    while (m_phase != Phase_Idle && budget > 0) {
        uint32_t used = 0;
        if (m_phase == Phase_Sweeping) {
            used = Sweep(budget);
        } else if (m_phase2) {
            used = MarkUnreachable(budget);
        } else {
            used = MarkRoots(budget);
        }
        budget -= used < budget ? used : budget;
    }
}

void GarbageCollector::RunUntilIdle() {
    while (m_phase != Phase_Idle) {
        Step(0xFFFFFFFFu);
    }
}

void GarbageCollector::FullCollect() {
    bool wasRunning = m_phase != Phase_Idle;
    StartCycle();
    m_registeredDuringCollection = false;
    for (;;) {
        RunUntilIdle();
        if (!(m_registeredDuringCollection || wasRunning)) {
            break;
        }
        m_registeredDuringCollection = false;
        wasRunning = false;
        StartCycle();
    }
}

void GarbageCollector::CollectUntilStable() {
    uint32_t before = 0;
    do {
        before = m_liveCount;
        FullCollect();
    } while (m_liveCount != before && m_liveCount != 0);
}

void GarbageCollector::Delete(GCObject* object) {
    Entry* entry = EntryOf(object);
    if (entry == nullptr) {
        return;
    }
    SetMark(*entry, false);
    entry->dead = true;
    if (entry->notify) {
        object->OnUnreachable();
    }
    entry->object = nullptr;
    --m_liveCount;
    const uint32_t index = object->GetIndex();
    delete object;
    if (m_entries[index].pins == 0) {
        FreeEntry(index);
    }
}

bool GarbageCollector::Shutdown() {
    if (m_liveCount > 0) {
        FullCollect();
    }
    if (m_liveCount > 0) {
        return false;
    }
    m_entries.clear();
    m_free.clear();
    m_grey.clear();
    Grow();
    return true;
}

} // namespace qel
