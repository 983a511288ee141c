// The script garbage collector: every collected object (GCObject) has an entry in one dense object table
// and unreachable objects are reclaimed by an incremental, non-moving mark-and-sweep. Marking starts from
// the roots (entries with a root count); a bounded grey stack of 512 entries falls back to a rescan from
// the roots when it overflows; while marking, the write barrier marks newly stored references and objects
// created with mark-now are born marked. An unreachable object hears OnUnreachable (when its notify flag
// is set) before it is deleted. Weak handles are table indexes holding a pin: a pinned entry outlives its
// object (dead, resolving to null) until it is unpinned and swept.
//
// Free table entries form an ascending list; consecutive free entries are runs whose first entry holds the
// index just past the run, so every scan jumps over whole runs. The sweep remembers the last free run it
// passed (the sweep hint), so the entries it frees join the list without a walk.
//
// Collected objects are made with new and owned by the collector from their construction on (it deletes
// them); native code keeps one alive with AddRoot. One process-wide collector (GetGarbageCollector), the
// interface GarbageCollector implemented by GarbageCollector::Impl, created on first use with 7168 table
// entries and grown by 1024 when full. Main thread only; nothing is locked.
#pragma once

#include <cstdint>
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
    class Impl;

    static constexpr uint32_t InitialEntries = 7168;
    static constexpr uint32_t GrowEntries = 1024;
    static constexpr uint32_t GreyStackSize = 512;
    static constexpr uint32_t MinStepBudget = 100;

    enum Phase : uint8_t { Phase_Idle = 0, Phase_Marking = 1, Phase_Sweeping = 2 };

    // Completes the running cycle and one more (another while objects were made during the collection).
    virtual void FullCollect() = 0;
    // FullCollect until the live count stops changing (or is 0).
    virtual void CollectUntilStable() = 0;
    // Enters marking from the first entry when idle; otherwise nothing.
    virtual void StartCycle() = 0;
    // Advances the running cycle by at most budget work units.
    virtual void Step(uint32_t budget) = 0;
    // Deletes the object now (OnUnreachable first when its notify flag is set).
    virtual void Delete(GCObject* object) = 0;
    virtual uint32_t LiveCount() const = 0;
    virtual ~GarbageCollector() = default;
    // Collects fully; false when objects are still live, else the table is released (and made afresh, so
    // that a later registration still finds one).
    virtual bool Shutdown() = 0;
    virtual void Register(GCObject* object, bool markNow) = 0;

    // Native holders: a root keeps the object (and what it references) alive. The last root removed during
    // a cycle asks for another cycle after the sweep.
    virtual void AddRoot(GCObject* object) = 0;
    virtual void RemoveRoot(GCObject* object) = 0;
    // Weak handles: a table index holding one pin.
    virtual void Pin(uint32_t index) = 0;
    virtual void Unpin(uint32_t index) = 0;
    // The object of a weak handle: null when the entry is dead or its object is gone.
    virtual GCObject* ResolveWeak(uint32_t index) const = 0;
    // For Trace: marks an unmarked object and pushes it on the grey stack (a full stack sets the overflow
    // flag instead).
    virtual void MarkGrey(GCObject* object) = 0;
    virtual void SetTraceFlag(GCObject* object, bool on) = 0;
    virtual void SetNotifyFlag(GCObject* object, bool on) = 0;

    // Every store of a reference into collected memory goes through here: while marking, an unmarked
    // object is greyed. The mark is read from the object's header, so the common case touches no table.
    void WriteBarrier(GCObject* object) {
        if (s_phase == Phase_Marking && object != nullptr && !object->IsMarked()) {
            MarkGrey(object);
        }
    }

    static Phase GetPhase() { return s_phase; }
    static bool IsOverflowSet() { return s_overflow; }

protected:
    static void SetHeader(GCObject* object, uint32_t header) { object->m_header = header; }
    static uint32_t GetHeader(const GCObject* object) { return object->m_header; }

    // Process-wide state of the running cycle.
    static inline Phase s_phase = Phase_Idle;
    static inline uint32_t s_greyFree = GreyStackSize; // free slots of the grey stack; pushes go downwards
    static inline bool s_overflow = false;              // a push found the grey stack full
    static inline bool s_restart = false;               // another cycle is wanted after this sweep
};

class GarbageCollector::Impl final : public GarbageCollector {
public:
    // Entry flags.
    static constexpr uint32_t Flag_InUse = 1u << 0;
    static constexpr uint32_t Flag_Dead = 1u << 1;
    static constexpr uint32_t PinStep = 1u << 2;
    static constexpr uint32_t PinMask = 0xFFFCu;
    static constexpr uint32_t Flag_Marked = 1u << 16;
    static constexpr uint32_t Flag_Trace = 1u << 17;
    static constexpr uint32_t Flag_Notify = 1u << 18;
    static constexpr uint32_t RootStep = 0x80000u;
    static constexpr uint32_t RootMask = 0xFFF80000u;

    struct Entry {
        uint32_t flags;    // see above; a free entry holds the next free index in bits 1 to 31 (0: the end)
        uint32_t skip;     // first entry of a free run: the index just past the run
        GCObject* object;  // null once the object was deleted while the entry stays pinned
    };
    static_assert(sizeof(Entry) == 16, "object table entries are 16 bytes");

    // The process-wide collector.
    static Impl& Get();

    Impl();
    ~Impl() override;

    void FullCollect() override;
    void CollectUntilStable() override;
    void StartCycle() override;
    void Step(uint32_t budget) override;
    void Delete(GCObject* object) override;
    uint32_t LiveCount() const override { return m_liveCount; }
    bool Shutdown() override;
    void Register(GCObject* object, bool markNow) override;
    void AddRoot(GCObject* object) override;
    void RemoveRoot(GCObject* object) override;
    void Pin(uint32_t index) override;
    void Unpin(uint32_t index) override;
    GCObject* ResolveWeak(uint32_t index) const override;
    void MarkGrey(GCObject* object) override;
    void SetTraceFlag(GCObject* object, bool on) override;
    void SetNotifyFlag(GCObject* object, bool on) override;

    // Measures the processor time-stamp ticks per 100 microseconds over 10 ms of the engine clock's counter
    // (done once by the constructor; available for a time budget). A counter that does not advance (a
    // test's fixed counter) ends the measurement early and gives the fallback of 500 ticks per microsecond.
    void Calibrate();
    int64_t GetTscPer100Microseconds() const { return m_tscPer100Us; }

    uint32_t GetTableSize() const { return m_tableSize; }
    bool IsEntryInUse(uint32_t index) const;
    bool IsEntryDead(uint32_t index) const;
    uint32_t GetFreeHead() const { return m_freeHead; }
    uint32_t GetSweepHint() const { return m_sweepHint; }
    // Checks the free list against the table: ascending, every free entry on it once, each run's first
    // entry holding the run's end. For tests.
    bool IsFreeListConsistent() const;

private:
    static uint32_t NextFree(const Entry& entry) { return entry.flags >> 1; }
    bool InUse(uint32_t index) const { return (m_table[index].flags & Flag_InUse) != 0; }
    // A free entry that starts a run (the entry before it is not free).
    bool IsRunStart(uint32_t index) const;
    Entry* EntryOf(GCObject* object);
    void SetMark(Entry& entry, bool marked);
    void InitTable();
    void Grow();
    // Puts a freed entry on the free list, merging it with the runs around it; the search for the preceding
    // run starts at hint when that is a run start below index. Answers the start of the run now holding it.
    uint32_t FreeEntry(uint32_t index, uint32_t hint);
    void TraceEntry(const Entry& entry);
    bool PopGrey(uint32_t* index);
    // Traces the entry on top of the grey stack (counting it in used when it is in use); false when the
    // stack is empty.
    bool TraceNextGrey(uint32_t& used);
    // Moves the cursor over the free entry it stands on: the whole run from a run's first entry, else one.
    void SkipFree();
    uint32_t MarkRoots(uint32_t budget);
    uint32_t MarkUnreachable(uint32_t budget);
    uint32_t Sweep(uint32_t budget);
    void RunUntilIdle();

    std::vector<Entry> m_table; // entry 0 is never used
    uint32_t m_tableSize = 0;
    uint32_t m_freeHead = 0;
    uint32_t m_sweepHint = 0;
    uint32_t m_liveCount = 0;
    uint32_t m_cursor = 1;
    bool m_registeredDuringCollection = false;
    bool m_rescan = false;
    bool m_phase2 = false;
    int64_t m_tscPer100Us = 0;
    uint32_t m_grey[GreyStackSize] = {};
};

GarbageCollector& GetGarbageCollector();

} // namespace qel
