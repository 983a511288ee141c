// The global section table: one entry per typed section id that any loaded resource file refers to, with
// a reference count and a state, and the queues through which sections are created and read. Sections are
// requested and released by key; their objects are created through the section-type table, their data
// read in batches (SectionBatch) and resolved when every section of the requesting file has arrived.
//
// Everything here runs on the main thread (requests and releases from the resource receivers, the pump from
// the file-system update); the table and the queues have no locks. Absent keys answer null, false or 0.
// A key whose section type lies outside the section-type table, or has no section object, is refused with
// a fatal error and nothing is created.
//
// A section whose bytes cannot be read or do not check out (a read refused or cancelled below, bytes that
// end short, a relocation table or patch that is refused) is failed as a whole: MarkSectionFailed leaves
// its object unloaded and out of every queue (it is never read again, resolved or activated), and the
// next pump tells every listener OnSectionFailed, as it tells a loader that requests the section later.
// The last release discards the object; a request after that starts afresh.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/files/resolve/SectionDescriptor.h"

#include <cstdint>

namespace qel {

class IRavorSectionLoadListener;
class SectionBatch;
class SectionPatcher;

enum SectionState : uint16_t {
    SectionState_None = 0,     // no object (never created, or its creation was cancelled)
    SectionState_Queued = 1,   // waiting in a creation queue
    SectionState_Created = 2,  // object created, waiting in a load queue
    SectionState_Batched = 3,  // in a batch whose reading has not come to it yet
    SectionState_Arriving = 4, // its data are arriving
    SectionState_Loaded = 5,   // data and relocations in place, DataComplete called
    SectionState_Resolved = 6, // Resolve called and the record freed; also present without loading
};

constexpr uint16_t SectionEntryFlag_StateMask = 0x0F;
constexpr uint16_t SectionEntryFlag_Priority = 0x10;
constexpr uint16_t SectionEntryFlag_Record = 0x20;
constexpr uint16_t SectionEntryFlag_Key = 0x40;
// Its data could not be loaded: the object stays unloaded (state 2, in no queue) until the last release.
constexpr uint16_t SectionEntryFlag_Failed = 0x80;

// Created with an entry's first request, freed when the section is resolved or released.
struct SectionRecord {
    Array<IRavorSectionLoadListener*> listeners;
    SectionPatcher* patcher = nullptr;
    SectionBatch* batch = nullptr;
    SectionDescriptorAndLocator section = {};
    uint16_t pendingCreations = 0;
};

struct SectionEntry {
    SectionRecord* record = nullptr;
    uint32_t key = 0;
    uint16_t refCount = 0;
    uint16_t flags = 0;

    uint32_t GetState() const { return flags & SectionEntryFlag_StateMask; }
    void SetState(uint32_t state) { flags = uint16_t((flags & ~SectionEntryFlag_StateMask) | state); }
    bool IsPriority() const { return (flags & SectionEntryFlag_Priority) != 0; }
    bool HasFailed() const { return (flags & SectionEntryFlag_Failed) != 0; }
};

// A creation or load queue; a null element is a barrier.
struct SectionQueue {
    Array<SectionEntry*> entries;
    bool needsSorting = false;

    void Append(SectionEntry* entry) {
        entries.PushBack(entry);
        needsSorting = true;
    }
    // Takes the entry out when it is there; answers whether it was.
    bool Remove(SectionEntry* entry);
};

// The entry of a key, or null.
SectionEntry* FindSectionEntry(uint32_t key);
// The entry of a key, created (with the key stored) when absent; null when the key's section type lies
// outside the table or has no section object (fatal error).
SectionEntry* FindOrCreateSectionEntry(uint32_t key);
uint32_t GetSectionEntryCount();

// Requests the section for a loader (or null): answers true when the caller must wait for OnSectionLoaded,
// false when nothing will follow. *handle gets the object's handle, or -1.
bool RequestSection(SectionEntry* entry, const SectionDescriptorAndLocator& section,
                    IRavorSectionLoadListener* loader, int32_t* handle, bool urgent);
// Loads the data of a live section again; false when nothing was started.
bool RequestSectionReload(const SectionDescriptorAndLocator& section, IRavorSectionLoadListener* listener,
                          int32_t* handle, bool priority);
// Drops one reference of the key for a loader (or null); a key without an entry does nothing.
void ReleaseSection(uint32_t key, IRavorSectionLoadListener* loader);
// Adds one reference (an entry without references becomes present without loading); answers the previous
// count.
uint32_t AddSectionReference(uint32_t key);
// Switches deferred creation; answers the previous value.
bool SetDeferredCreation(bool on);
bool IsDeferredCreation();
// The number of resource files being resolved (kept by the resource entries); above zero means busy.
void AddResolvesInFlight(int32_t delta);
int32_t GetResolvesInFlight();
// The per-update pump: creations, then batches from the load queues.
void UpdateSections();
// The section system keeps no objects for reuse: returns at once.
void FlushReuseLists(uint32_t budgetMicroseconds);

// Called when a section's data and relocations are in place: state 5, DataComplete, listeners told.
void MarkSectionLoaded(SectionEntry* entry);
// Called when a section's data cannot be loaded: it stays unloaded and detached from its batch and patcher,
// and its listeners are told OnSectionFailed by the next pump (never from inside the caller).
void MarkSectionFailed(SectionEntry* entry);
// True while failed sections still have listeners to tell (the pump has work).
bool HasPendingSectionFailures();
// State 6: Resolve, then the record is freed.
void ResolveSectionEntry(SectionEntry* entry);
// Frees the entry's record and clears its flag.
void FreeSectionRecord(SectionEntry* entry);
// Appends a barrier to a queue and marks it for sorting.
void AppendCreationBarrier();

// The queues, for the batch builder and the file-system layer.
SectionQueue& GetCreationQueue(bool priority);
SectionQueue& GetLoadQueue(bool priority);

// Drops every entry, record and queue element without calling the section objects (tests and shutdown
// when nothing is in flight).
void ResetSectionTable();

} // namespace qel
