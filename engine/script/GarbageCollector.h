// The script garbage collector: every collected object (GCObject) has an entry in one dense object table
// and unreachable objects are reclaimed by an incremental, non-moving mark-and-sweep. Marking starts from
// the roots (entries with a root count); a bounded grey stack of 512 entries falls back to a rescan from
// the roots when it overflows; while marking, the write barrier marks newly stored references and objects
// created with mark-now are born marked. An unreachable object hears OnUnreachable (when its notify flag
// is set) before it is deleted. Weak handles are table indexes holding a pin: a pinned entry outlives its
// object (dead, resolving to null) until it is unpinned and swept.
//
// Collected objects are made with new and owned by the collector from their construction on (it deletes
// them); native code keeps one alive with AddRoot. One process-wide collector (GetGarbageCollector),
// created on first use with 7168 table entries and grown by 1024 when full. Main thread only; nothing is
// locked.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace qel {

class GCObject {
public:
    // Registers the object with the process's collector (mark-now set).
    GCObject();
    virtual ~GCObject() = default;
    GCObject(const GCObject&) = delete;
    GCObject& operator=(const GCObject&) = delete;

    // Greys every collected object this object references (GarbageCollector::MarkGrey); called only when
    // the entry's trace flag is set.
    virtual void Trace() {}
    // Called once when the object is found unreachable or deleted explicitly (notify flag only).
    virtual void OnUnreachable() {}
    virtual const char* GetName() const { return "EmptySymbol"; }

    uint32_t GetIndex() const { return m_header >> 1; }
    bool IsMarked() const { return (m_header & 1u) != 0; }

private:
    friend class GarbageCollector;
    uint32_t m_header = 0; // bit 0: the mark; bits 1 to 31: the table index
};

class GarbageCollector {
public:
    static constexpr uint32_t InitialEntries = 7168;
    static constexpr uint32_t GrowEntries = 1024;
    static constexpr uint32_t GreyStackSize = 512;
    static constexpr uint32_t MinStepBudget = 100;

    enum Phase : uint8_t { Phase_Idle = 0, Phase_Marking = 1, Phase_Sweeping = 2 };

    GarbageCollector();
    ~GarbageCollector();
    GarbageCollector(const GarbageCollector&) = delete;
    GarbageCollector& operator=(const GarbageCollector&) = delete;

    // Completes the running cycle and one more (another while objects were made during the collection).
    void FullCollect();
    // FullCollect until the live count stops changing (or is 0).
    void CollectUntilStable();
    // Enters marking from the first entry when idle; otherwise nothing.
    void StartCycle();
    // Advances the running cycle by at most budget work units.
    void Step(uint32_t budget);
    // Deletes the object now (OnUnreachable first when its notify flag is set).
    void Delete(GCObject* object);
    uint32_t LiveCount() const { return m_liveCount; }
    // Collects fully; false when objects are still live, else the table is freed.
    bool Shutdown();
    void Register(GCObject* object, bool markNow);

    void AddRoot(GCObject* object);
    // The last root of an object removed during a cycle asks for another cycle after the sweep.
    void RemoveRoot(GCObject* object);
    void Pin(uint32_t index);
    void Unpin(uint32_t index);
    // The object of a weak handle: null when the entry is dead or its object is gone.
    GCObject* ResolveWeak(uint32_t index) const;
    // While marking: marks an unmarked object and pushes it on the grey stack (overflow: the flag).
    void WriteBarrier(GCObject* object);
    // The same, for Trace: greys a referenced object.
    void MarkGrey(GCObject* object);
    void SetTraceFlag(GCObject* object, bool on);
    void SetNotifyFlag(GCObject* object, bool on);

    Phase GetPhase() const { return m_phase; }
    uint32_t GetTableSize() const { return static_cast<uint32_t>(m_entries.size()); }
    bool IsEntryInUse(uint32_t index) const;
    bool IsEntryDead(uint32_t index) const;
    bool IsOverflowSet() const { return m_overflow; }

private:
    struct Entry {
        GCObject* object = nullptr;
        uint32_t pins = 0;
        uint32_t roots = 0;
        bool inUse = false;
        bool dead = false;
        bool marked = false;
        bool trace = false;
        bool notify = false;
    };

    Entry* EntryOf(GCObject* object);
    void SetMark(Entry& entry, bool marked);
    void Grow();
    void FreeEntry(uint32_t index);
    void TraceEntry(Entry& entry);
    bool PopGrey(uint32_t* index);
    // Traces the entry on top of the grey stack (counting it in used when it lives); false when the stack
    // is empty.
    bool TraceNextGrey(uint32_t& used);
    uint32_t MarkRoots(uint32_t budget);
    uint32_t MarkUnreachable(uint32_t budget);
    uint32_t Sweep(uint32_t budget);
    void RunUntilIdle();

    std::vector<Entry> m_entries; // entry 0 is never used
    std::set<uint32_t> m_free;    // free entries, lowest first
    uint32_t m_liveCount = 0;
    uint32_t m_cursor = 1;
    Phase m_phase = Phase_Idle;
    bool m_registeredDuringCollection = false;
    bool m_rescan = false;
    bool m_phase2 = false;
    bool m_overflow = false;
    bool m_restart = false;
    std::vector<uint32_t> m_grey;
};

GarbageCollector& GetGarbageCollector();

} // namespace qel
