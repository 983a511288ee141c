#include "engine/script/GarbageCollector.h"

#include "engine/core/LogChannel.h"
#include "engine/core/thread/Clock.h"

namespace qel {

GCObject::GCObject() {
    GetGarbageCollector().Register(this, true);
}

GarbageCollector& GetGarbageCollector() {
    return GarbageCollector::Impl::Get();
}

GarbageCollector::Impl& GarbageCollector::Impl::Get() {
    static Impl collector;
    return collector;
}

GarbageCollector::Impl::Impl() {
    InitTable();
    Calibrate();
}

GarbageCollector::Impl::~Impl() {
    // Objects still live at process end are released with the table.
    std::vector<GCObject*> objects;
    for (uint32_t index = 1; index < m_tableSize; ++index) {
        if (InUse(index) && m_table[index].object != nullptr) {
            objects.push_back(m_table[index].object);
            m_table[index].object = nullptr;
        }
    }
    s_phase = Phase_Idle;
    for (GCObject* object : objects) {
        delete object;
    }
}

void GarbageCollector::Impl::Calibrate() {
    m_tscPer100Us = int64_t(MeasureTscPerMicrosecond()) * 100;
}

void GarbageCollector::Impl::InitTable() {
    m_table.clear();
    m_table.shrink_to_fit();
    m_tableSize = 0;
    m_freeHead = 0;
    m_sweepHint = 0;
    m_cursor = 1;
    Grow();
}

void GarbageCollector::Impl::Grow() {
    // Only called with the free list empty: the new entries form one run and the whole list.
    const uint32_t first = m_tableSize == 0 ? 1u : m_tableSize;
    const uint32_t size = m_tableSize == 0 ? InitialEntries : m_tableSize + GrowEntries;
    m_table.resize(size, Entry{0, 0, nullptr});
    for (uint32_t index = first; index < size; ++index) {
        m_table[index] = Entry{(index + 1 < size ? index + 1 : 0u) << 1, 0, nullptr};
    }
    m_table[first].skip = size;
    m_freeHead = first;
    m_tableSize = size;
}

bool GarbageCollector::Impl::IsRunStart(uint32_t index) const {
    return index >= 1 && index < m_tableSize && !InUse(index) && (index == 1 || InUse(index - 1));
}

GarbageCollector::Impl::Entry* GarbageCollector::Impl::EntryOf(GCObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    const uint32_t index = object->GetIndex();
    if (index == 0 || index >= m_tableSize || !InUse(index) || m_table[index].object != object) {
        return nullptr;
    }
    return &m_table[index];
}

void GarbageCollector::Impl::SetMark(Entry& entry, bool marked) {
    entry.flags = marked ? (entry.flags | Flag_Marked) : (entry.flags & ~Flag_Marked);
    if (entry.object != nullptr) {
        const uint32_t header = GetHeader(entry.object);
        SetHeader(entry.object, marked ? (header | 1u) : (header & ~1u));
    }
}

bool GarbageCollector::Impl::IsEntryInUse(uint32_t index) const {
    return index >= 1 && index < m_tableSize && InUse(index);
}

bool GarbageCollector::Impl::IsEntryDead(uint32_t index) const {
    return IsEntryInUse(index) && (m_table[index].flags & Flag_Dead) != 0;
}

bool GarbageCollector::Impl::IsFreeListConsistent() const {
    uint32_t freeEntries = 0;
    for (uint32_t index = 1; index < m_tableSize; ++index) {
        if (InUse(index)) {
            continue;
        }
        ++freeEntries;
        if (IsRunStart(index)) {
            uint32_t end = index + 1;
            while (end < m_tableSize && !InUse(end)) {
                ++end;
            }
            if (m_table[index].skip != end) {
                return false;
            }
        }
    }
    uint32_t listed = 0;
    uint32_t previous = 0;
    for (uint32_t index = m_freeHead; index != 0; index = NextFree(m_table[index])) {
        if (index <= previous || index >= m_tableSize || InUse(index) || ++listed > freeEntries) {
            return false;
        }
        previous = index;
    }
    return listed == freeEntries;
}

void GarbageCollector::Impl::Register(GCObject* object, bool markNow) {
    if (m_freeHead == 0) {
        Grow();
    }
    const uint32_t index = m_freeHead;
    Entry& entry = m_table[index];
    const uint32_t next = NextFree(entry);
    if (next == index + 1) {
        // The rest of the run starts one later.
        m_table[next].skip = entry.skip;
    }
    m_freeHead = next;
    ++m_liveCount;
    m_registeredDuringCollection = true;

    entry = Entry{Flag_InUse, 0, object};
    SetHeader(object, index << 1);
    bool marked = false;
    if (s_phase == Phase_Marking) {
        marked = markNow;
    } else if (s_phase == Phase_Sweeping) {
        // Ahead of the sweep cursor the sweep would otherwise take it for garbage.
        marked = index >= m_cursor;
    }
    SetMark(entry, marked);

    if (s_phase == Phase_Sweeping && m_sweepHint == index) {
        m_sweepHint = m_freeHead != 0 && m_freeHead <= m_cursor ? m_freeHead : 0;
    }
}

uint32_t GarbageCollector::Impl::FreeEntry(uint32_t index, uint32_t hint) {
    // The run before index: from the hint when it is a run start below index, else from the head.
    uint32_t preceding = 0;
    uint32_t run = hint != 0 && hint < index && IsRunStart(hint) ? hint : m_freeHead;
    if (run != 0 && run < index) {
        for (;;) {
            const uint32_t next = NextFree(m_table[m_table[run].skip - 1]);
            if (next == 0 || next > index) {
                preceding = run;
                break;
            }
            run = next;
        }
    }
    const uint32_t following = preceding != 0 ? NextFree(m_table[m_table[preceding].skip - 1]) : m_freeHead;

    uint32_t runEnd = index + 1;
    uint32_t link = following;
    if (following == index + 1) {
        runEnd = m_table[following].skip;
    }
    m_table[index] = Entry{link << 1, 0, nullptr};
    if (preceding == 0) {
        m_freeHead = index;
    } else {
        m_table[m_table[preceding].skip - 1].flags = index << 1;
        if (m_table[preceding].skip == index) {
            m_table[preceding].skip = runEnd;
            return preceding;
        }
    }
    m_table[index].skip = runEnd;
    return index;
}

void GarbageCollector::Impl::AddRoot(GCObject* object) {
    Entry* entry = EntryOf(object);
    if (entry == nullptr) {
        return;
    }
    if ((entry->flags & RootMask) == RootMask) {
        // One more would wrap the count to 0 and let a held object be collected.
        ReportFatalError("Script object %s has too many roots\n", object->GetName());
        return;
    }
    entry->flags += RootStep;
}

void GarbageCollector::Impl::RemoveRoot(GCObject* object) {
    Entry* entry = EntryOf(object);
    if (entry == nullptr || (entry->flags & RootMask) == 0) {
        return;
    }
    entry->flags -= RootStep;
    if ((entry->flags & RootMask) == 0 && s_phase != Phase_Idle) {
        s_restart = true;
    }
}

void GarbageCollector::Impl::Pin(uint32_t index) {
    if (!IsEntryInUse(index)) {
        return;
    }
    if ((m_table[index].flags & PinMask) == PinMask) {
        // One more would carry into the mark bit.
        ReportFatalError("Script object table entry %u has too many weak handles\n", index);
        return;
    }
    m_table[index].flags += PinStep;
}

void GarbageCollector::Impl::Unpin(uint32_t index) {
    if (IsEntryInUse(index) && (m_table[index].flags & PinMask) != 0) {
        m_table[index].flags -= PinStep;
    }
}

GCObject* GarbageCollector::Impl::ResolveWeak(uint32_t index) const {
    if (!IsEntryInUse(index) || (m_table[index].flags & Flag_Dead) != 0) {
        return nullptr;
    }
    return m_table[index].object;
}

void GarbageCollector::Impl::MarkGrey(GCObject* object) {
    Entry* entry = EntryOf(object);
    if (entry == nullptr || (entry->flags & Flag_Marked) != 0) {
        return;
    }
    SetMark(*entry, true);
    if (s_greyFree == 0) {
        s_overflow = true;
    } else {
        m_grey[--s_greyFree] = object->GetIndex();
    }
}

void GarbageCollector::Impl::SetTraceFlag(GCObject* object, bool on) {
    if (Entry* entry = EntryOf(object)) {
        entry->flags = on ? (entry->flags | Flag_Trace) : (entry->flags & ~Flag_Trace);
    }
}

void GarbageCollector::Impl::SetNotifyFlag(GCObject* object, bool on) {
    if (Entry* entry = EntryOf(object)) {
        entry->flags = on ? (entry->flags | Flag_Notify) : (entry->flags & ~Flag_Notify);
    }
}

void GarbageCollector::Impl::TraceEntry(const Entry& entry) {
    if ((entry.flags & Flag_Trace) != 0 && entry.object != nullptr) {
        entry.object->Trace();
    }
}

bool GarbageCollector::Impl::PopGrey(uint32_t* index) {
    if (s_greyFree >= GreyStackSize) {
        return false;
    }
    *index = m_grey[s_greyFree++];
    return true;
}

void GarbageCollector::Impl::StartCycle() {
    if (s_phase == Phase_Idle) {
        s_phase = Phase_Marking;
        m_cursor = 1;
    }
}

bool GarbageCollector::Impl::TraceNextGrey(uint32_t& used) {
    uint32_t index = 0;
    if (!PopGrey(&index)) {
        return false;
    }
    if (IsEntryInUse(index)) {
        ++used;
        TraceEntry(m_table[index]);
    }
    return true;
}

void GarbageCollector::Impl::SkipFree() {
    // Only a run's first entry holds the run's end; the cursor can stand inside a run when an entry at the
    // cursor was freed and joined the run before it.
    // A run end that does not lie ahead (never the case while the list is sound) is taken one step at a time,
    // so a scan always ends.
    const uint32_t next = IsRunStart(m_cursor) ? m_table[m_cursor].skip : 0;
    m_cursor = next > m_cursor ? next : m_cursor + 1;
}

uint32_t GarbageCollector::Impl::MarkRoots(uint32_t budget) {
    uint32_t used = 0;
    while (used < budget) {
        if (TraceNextGrey(used)) {
            continue;
        }
        if (m_cursor >= m_tableSize) {
            m_cursor = 1;
            m_phase2 = true;
            break;
        }
        if (!InUse(m_cursor)) {
            SkipFree();
            continue;
        }
        Entry& entry = m_table[m_cursor++];
        const bool marked = (entry.flags & Flag_Marked) != 0;
        if ((entry.flags & RootMask) != 0 && !marked) {
            SetMark(entry, true);
            ++used;
            TraceEntry(entry);
        } else if (m_rescan && marked) {
            ++used;
            TraceEntry(entry);
        }
    }
    return used;
}

uint32_t GarbageCollector::Impl::MarkUnreachable(uint32_t budget) {
    uint32_t used = 0;
    while (used < budget) {
        if (s_overflow) {
            // Some grey objects were dropped: scan again from the roots, tracing every marked entry.
            s_overflow = false;
            m_rescan = true;
            m_phase2 = false;
            m_cursor = 1;
            break;
        }
        if (TraceNextGrey(used)) {
            continue;
        }
        if (m_cursor >= m_tableSize) {
            m_rescan = false;
            m_phase2 = false;
            m_cursor = 1;
            m_sweepHint = 0;
            s_phase = Phase_Sweeping;
            break;
        }
        if (!InUse(m_cursor)) {
            SkipFree();
            continue;
        }
        Entry& entry = m_table[m_cursor++];
        if ((entry.flags & Flag_Marked) == 0) {
            entry.flags |= Flag_Dead;
            ++used;
            if ((entry.flags & Flag_Notify) != 0 && entry.object != nullptr) {
                entry.object->OnUnreachable();
            }
        }
    }
    return used;
}

uint32_t GarbageCollector::Impl::Sweep(uint32_t budget) {
    uint32_t used = 0;
    while (used < budget) {
        if (m_cursor >= m_tableSize) {
            s_phase = Phase_Idle;
            m_cursor = 1;
            if (s_restart) {
                s_restart = false;
                StartCycle();
            }
            break;
        }
        ++used;
        const uint32_t index = m_cursor;
        if (!InUse(index)) {
            if (IsRunStart(index) && (m_sweepHint == 0 || m_table[m_sweepHint].skip <= index)) {
                m_sweepHint = index;
            }
            SkipFree();
            continue;
        }
        Entry& entry = m_table[index];
        if ((entry.flags & Flag_Marked) != 0) {
            SetMark(entry, false);
            ++m_cursor;
            continue;
        }
        // Garbage: the entry goes unless weak handles still hold it; the object goes in any case.
        GCObject* object = entry.object;
        if ((entry.flags & PinMask) == 0) {
            m_sweepHint = FreeEntry(index, m_sweepHint);
            m_cursor = m_table[m_sweepHint].skip;
        } else {
            entry.flags |= Flag_Dead;
            entry.object = nullptr;
            ++m_cursor;
        }
        if (object != nullptr) {
            --m_liveCount;
            delete object;
        }
    }
    return used;
}

void GarbageCollector::Impl::Step(uint32_t budget) {
    while (s_phase != Phase_Idle && budget > 0) {
        uint32_t used = 0;
        if (s_phase == Phase_Sweeping) {
            used = Sweep(budget);
        } else if (m_phase2) {
            used = MarkUnreachable(budget);
        } else {
            used = MarkRoots(budget);
        }
        budget -= used < budget ? used : budget;
    }
}

void GarbageCollector::Impl::RunUntilIdle() {
    while (s_phase != Phase_Idle) {
        Step(0xFFFFFFFFu);
    }
}

void GarbageCollector::Impl::FullCollect() {
    bool wasRunning = s_phase != Phase_Idle;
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

void GarbageCollector::Impl::CollectUntilStable() {
    uint32_t before = 0;
    do {
        before = m_liveCount;
        FullCollect();
    } while (m_liveCount != before && m_liveCount != 0);
}

void GarbageCollector::Impl::Delete(GCObject* object) {
    Entry* entry = EntryOf(object);
    if (entry == nullptr) {
        return;
    }
    const uint32_t index = object->GetIndex();
    SetMark(*entry, false);
    // An object the marking already found unreachable has heard OnUnreachable once.
    const bool notify = (entry->flags & (Flag_Notify | Flag_Dead)) == Flag_Notify;
    entry->flags |= Flag_Dead;
    if (notify) {
        object->OnUnreachable();
    }
    delete object;
    // The callbacks may have registered objects and grown the table: look the entry up again.
    Entry& current = m_table[index];
    current.object = nullptr;
    --m_liveCount;
    if ((current.flags & PinMask) != 0) {
        return; // freed by a sweep after the last unpin
    }
    const bool sweeping = s_phase == Phase_Sweeping;
    const uint32_t start = FreeEntry(index, sweeping ? m_sweepHint : 0);
    if (sweeping && index < m_cursor &&
        (m_sweepHint == 0 || m_sweepHint == index + 1 || start > m_sweepHint)) {
        // The freed entry is behind the sweep: its run is now the last one the sweep passed (or the hint's
        // run grew downwards to start at it).
        m_sweepHint = start;
    }
}

bool GarbageCollector::Impl::Shutdown() {
    if (m_liveCount > 0) {
        FullCollect();
    }
    if (m_liveCount > 0) {
        return false;
    }
    InitTable();
    s_greyFree = GreyStackSize;
    s_overflow = false;
    s_restart = false;
    return true;
}

} // namespace qel
