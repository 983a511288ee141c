// Resource entries: one shared, reference-counted entry per requested resource-file path (case-insensitive),
// found through a 64-bit path hash. A new entry reads and parses its file through a ResolveReceiver, waits
// for its prerequisites and sections, then completes: the requester gets the primary object and its
// callbacks run. Releasing the last reference unloads the sections, releases the dependencies and destroys
// the entry in the same call.
//
// Main thread only; nothing is locked. Entries are owned by the entry table; callers keep "holders"
// (variables that point at an entry) and give one reference back per request through Release. A null
// entry answers as resolved.
//
// A resource that cannot be loaded ends failed rather than loading forever: its file refused by the file
// systems (no request made) or cancelled below, its header region refused, a section whose data fail, or a
// prerequisite that failed. A failed entry has no receiver, so IsResolved answers true and every wait for it
// ends; HasFailed answers true, it holds no section, its primary object is null, and its requesters'
// callbacks ran with a null primary object. Requesting the path again answers the same failed entry until
// its last reference is released. Callers that poll IsResolved check HasFailed before they use the
// resource. A failed re-resolution leaves the entry the sections it held before (released with it).
#pragma once

#include "engine/core/container/Array.h"

#include <cstdint>

namespace qel {

class FileRequest;
class ResolveReceiver;
struct ResolveEntry;

// (primary object, context, argument, entry)
using ResolveCallback = void (*)(void* primaryObject, void* context, void* argument, ResolveEntry* entry);
// (unload context, entry)
using ResolveUnloadCallback = void (*)(void* unloadContext, ResolveEntry* entry);

// The typed section ids a resource holds, in the order they were registered.
struct LoadedSectionList {
    Array<uint32_t> keys;
    // Set once the list's sections have been released.
    bool finalised = false;
};

struct ResolveDependency {
    ResolveEntry* entry;
    // 1 for a prerequisite the parse waited for, 0 for a follow-up.
    uint8_t waited;
};

enum ResolveEntryFlags : uint8_t {
    ResolveEntryFlag_PrerequisitesRequested = 0x04,
    ResolveEntryFlag_Released = 0x08,
    ResolveEntryFlag_Completing = 0x10,
    ResolveEntryFlag_StreamLayerPaths = 0x20,
    ResolveEntryFlag_Failed = 0x40,
};

// Services of other subsystems that a completing resource calls; unset hooks are skipped.
struct ResolveCompletionHooks {
    // The script types that arrived with a resource are linked.
    void (*linkScriptTypes)() = nullptr;
    // A zone section (type 14) of the id has finished loading.
    void (*zoneLoaded)(uint32_t zoneId) = nullptr;
};
void SetResolveCompletionHooks(const ResolveCompletionHooks& hooks);
const ResolveCompletionHooks& GetResolveCompletionHooks();

struct ResolveEntry {
    FileRequest* m_request = nullptr;
    LoadedSectionList* m_loadedSections = nullptr;
    uint64_t m_contentDependence = ~0ull;
    int32_t m_refCount = 0;
    char* m_path = nullptr;
    uint64_t m_hash = 0;
    int32_t m_primarySection = -1;
    int32_t m_holds = 0;
    Array<ResolveDependency> m_dependencies;
    Array<ResolveEntry*> m_waiters;
    uint8_t m_flags = 0;
    ResolveReceiver* m_receiver = nullptr;
    // The receiver whose file request is still running (it may have completed already); it is told to
    // forget the entry when the entry goes first.
    ResolveReceiver* m_requestOwner = nullptr;
    // Another entry whose path has the same hash.
    ResolveEntry* m_nextSameHash = nullptr;

    // Requests the resource: an existing entry gains a reference (and, with join, the callback while it
    // loads); a new one starts loading. Priority is a file-request priority (1 high, 3 low).
    static ResolveEntry* Request(const char* path, ResolveCallback callback, void* context, void* argument,
                                 void** objectOut, ResolveUnloadCallback unloadCallback, void* unloadContext,
                                 uint8_t reserved, uint32_t priority, bool join);
    // The entry of the path, without a reference; null when unknown.
    static ResolveEntry* Find(const char* path);
    static ResolveEntry* AddRef(ResolveEntry** holder);
    // Releases one reference of the holder's entry; answers the remaining count and clears the holder at 0.
    static int32_t Release(ResolveEntry** holder);
    static int32_t GetRefCount(const ResolveEntry* entry);
    static bool IsResolved(const ResolveEntry* entry);
    // True when the resource ended failed (see above); false for a null entry and while it loads.
    static bool HasFailed(const ResolveEntry* entry);
    // Whether `from` is `target` or holds it through its dependencies, however deep. A resource that names
    // one of the files already holding it would close a loop of references that no release could open.
    static bool HoldsEntry(const ResolveEntry* from, const ResolveEntry* target);
    static bool IsResolvedDeep(const ResolveEntry* entry);
    static ResolveReceiver* GetLoadingReceiver(const ResolveEntry* entry);
    static const Array<ResolveDependency>* GetDependencies(const ResolveEntry* entry);
    static void* GetPrimaryObject(const ResolveEntry* entry);
    static ResolveEntry* SetStreamLayerPaths(ResolveEntry** holder, bool on);
    static void AddHold(ResolveEntry* entry);
    static void ReleaseHold(ResolveEntry* entry);
    // The callback every prerequisite and follow-up request passes: the resource's sections get the
    // entry as their owner.
    static void AssignOwner(void* primaryObject, void* context, void* argument, ResolveEntry* entry);

    // Drops one reference; at zero unloads and destroys the entry. Answers the remaining count.
    int32_t ReleaseReference();
};

// Number of entries in the table.
uint32_t GetResolveEntryCount();
// Visits the entries in the table's bucket order until the visitor answers false; the visitor must not
// change the table.
void VisitResolveEntries(bool (*visit)(ResolveEntry* entry, void* context), void* context);
// Number of sections kept for released entries while resource files are being read.
uint32_t GetKeptSectionCount();
// The end of one resource-file request started by Request (called by the receivers).
void EndResolveRequest();

} // namespace qel
