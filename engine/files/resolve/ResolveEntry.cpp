#include "engine/files/resolve/ResolveEntry.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/DrmFormat.h"
#include "engine/files/resolve/ResolveReceiver.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/SectionTable.h"

#include <cstring>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace qel {

namespace {

struct ResolveEntryTableState {
    // Path hash to the first entry of that hash; entries of one hash are chained.
    HashMap<uint64_t, ResolveEntry*> entries;
    uint32_t count = 0;
    HashSet<uint32_t> keptSections;
    ResolveCompletionHooks hooks;
};

ResolveEntryTableState& ResolveEntryTable() {
    static ResolveEntryTableState* const state = new ResolveEntryTableState();
    return *state;
}

ResolveEntry* FindResolveEntryOf(const char* path, uint64_t hash) {
    auto it = ResolveEntryTable().entries.Find(hash);
    if (it.IsEnd()) {
        return nullptr;
    }
    for (ResolveEntry* entry = it->value; entry != nullptr; entry = entry->m_nextSameHash) {
        if (strcasecmp(entry->m_path, path) == 0) {
            return entry;
        }
    }
    return nullptr;
}

void InsertResolveEntry(ResolveEntry* entry) {
    ResolveEntryTableState& table = ResolveEntryTable();
    ResolveEntry** head = table.entries.FindOrAdd(entry->m_hash);
    if (head == nullptr) {
        return;
    }
    entry->m_nextSameHash = *head;
    *head = entry;
    ++table.count;
}

void RemoveResolveEntry(ResolveEntry* entry) {
    ResolveEntryTableState& table = ResolveEntryTable();
    auto it = table.entries.Find(entry->m_hash);
    if (it.IsEnd()) {
        return;
    }
    ResolveEntry** link = &it->value;
    while (*link != nullptr && *link != entry) {
        link = &(*link)->m_nextSameHash;
    }
    if (*link == nullptr) {
        return;
    }
    *link = entry->m_nextSameHash;
    --table.count;
    if (it->value == nullptr) {
        table.entries.Erase(it);
    }
}

void RemoveResolveEntryPointer(Array<ResolveEntry*>& list, ResolveEntry* entry) {
    for (uint32_t i = 0; i < list.GetCount();) {
        if (list[i] == entry) {
            list.EraseRange(&list[i], &list[i] + 1);
        } else {
            ++i;
        }
    }
}

bool IsResolvedDeepVisit(const ResolveEntry* entry, std::unordered_set<const ResolveEntry*>& visited) {
    if (!visited.insert(entry).second) {
        return true;
    }
    if (entry->m_receiver != nullptr) {
        return false;
    }
    for (const ResolveDependency& dependency : entry->m_dependencies) {
        if (dependency.entry != nullptr && !IsResolvedDeepVisit(dependency.entry, visited)) {
            return false;
        }
    }
    return true;
}

// Releases a loaded-section list's keys (skipping the empty section) and frees it.
void ReleaseLoadedSections(LoadedSectionList* list) {
    for (uint32_t key : list->keys) {
        if (key == 0 || TypedSectionType(key) == SectionType_Empty || (key & 0xFFFFFFu) == 0) {
            continue;
        }
        ReleaseSection(key, nullptr);
    }
    list->finalised = true;
    delete list;
}

} // namespace

void SetResolveCompletionHooks(const ResolveCompletionHooks& hooks) {
    ResolveEntryTable().hooks = hooks;
}

const ResolveCompletionHooks& GetResolveCompletionHooks() {
    return ResolveEntryTable().hooks;
}

uint32_t GetResolveEntryCount() {
    return ResolveEntryTable().count;
}

void VisitResolveEntries(bool (*visit)(ResolveEntry* entry, void* context), void* context) {
    for (auto it = ResolveEntryTable().entries.Begin(); !it.IsEnd(); ++it) {
        for (ResolveEntry* entry = it->value; entry != nullptr; entry = entry->m_nextSameHash) {
            if (!visit(entry, context)) {
                return;
            }
        }
    }
}

uint32_t GetKeptSectionCount() {
    uint32_t count = 0;
    for (auto it = ResolveEntryTable().keptSections.Begin(); !it.IsEnd(); ++it) {
        ++count;
    }
    return count;
}

void EndResolveRequest() {
    if (GetResolvesInFlight() <= 0) {
        return;
    }
    AddResolvesInFlight(-1);
    if (GetResolvesInFlight() == 0) {
        // The last read ended: the sections kept for released resources go now.
        HashSet<uint32_t>& kept = ResolveEntryTable().keptSections;
        Array<uint32_t> keys;
        for (auto it = kept.Begin(); !it.IsEnd(); ++it) {
            keys.PushBack(uint32_t(it->key));
        }
        kept.Clear();
        for (uint32_t key : keys) {
            ReleaseSection(key, nullptr);
        }
    }
}

ResolveEntry* ResolveEntry::Request(const char* path, ResolveCallback callback, void* context, void* argument,
                                    void** objectOut, ResolveUnloadCallback unloadCallback,
                                    void* unloadContext, uint8_t reserved, uint32_t priority, bool join) {
    (void)reserved;
    const uint64_t hash = ResolvePathHash(path);
    if (ResolveEntry* entry = FindResolveEntryOf(path, hash)) {
        if (objectOut != nullptr && entry->m_loadedSections != nullptr &&
            !entry->m_loadedSections->keys.IsEmpty()) {
            *objectOut = GetPrimaryObject(entry);
        }
        if (unloadCallback != nullptr && entry->m_receiver != nullptr) {
            entry->m_receiver->SetUnloadCallback(unloadCallback, unloadContext);
        }
        if (entry->m_receiver != nullptr && join) {
            entry->m_receiver->AddCallback(callback, context, argument, objectOut);
        }
        ++entry->m_refCount;
        return entry;
    }

    ResolveEntry* entry = new ResolveEntry();
    const size_t length = strlen(path);
    entry->m_path = new char[length + 1];
    memcpy(entry->m_path, path, length + 1);
    entry->m_hash = hash;
    InsertResolveEntry(entry);

    ResolveReceiver* receiver =
        new ResolveReceiver(entry, {callback, context, argument, objectOut}, unloadCallback, unloadContext);
    if (priority == FilePriority_High || priority == FilePriority_Normal) {
        receiver->SetUrgent();
    }
    FileSystem* top = GetMultiFileSystem();
    FileRequest* request = top != nullptr ? top->RequestRead(receiver, entry->m_path, 0) : nullptr;
    entry->m_request = request;
    ++entry->m_refCount;
    if (request == nullptr) {
        // A path the file systems refused has been reported by them: the resource fails at once, so that
        // nobody waits for a read that was never made.
        if (top == nullptr) {
            ReportFatalError("Resource file %s: no file system to read it from", entry->m_path);
        }
        receiver->Fail();
        return entry;
    }
    entry->m_requestOwner = receiver;
    receiver->SetRequestActive();
    AddResolvesInFlight(1);
    request->Submit(priority);
    return entry;
}

ResolveEntry* ResolveEntry::Find(const char* path) {
    return FindResolveEntryOf(path, ResolvePathHash(path));
}

ResolveEntry* ResolveEntry::AddRef(ResolveEntry** holder) {
    ResolveEntry* entry = *holder;
    if (entry != nullptr) {
        ++entry->m_refCount;
    }
    return entry;
}

int32_t ResolveEntry::Release(ResolveEntry** holder) {
    ResolveEntry* entry = *holder;
    if (entry == nullptr) {
        return 0;
    }
    const int32_t remaining = entry->ReleaseReference();
    if (remaining == 0) {
        *holder = nullptr;
    }
    return remaining;
}

int32_t ResolveEntry::GetRefCount(const ResolveEntry* entry) {
    return entry == nullptr ? -1 : entry->m_refCount;
}

bool ResolveEntry::IsResolved(const ResolveEntry* entry) {
    return entry == nullptr || entry->m_receiver == nullptr;
}

bool ResolveEntry::HasFailed(const ResolveEntry* entry) {
    return entry != nullptr && (entry->m_flags & ResolveEntryFlag_Failed) != 0;
}

bool ResolveEntry::IsResolvedDeep(const ResolveEntry* entry) {
    if (entry == nullptr) {
        return true;
    }
    std::unordered_set<const ResolveEntry*> visited;
    return IsResolvedDeepVisit(entry, visited);
}

bool ResolveEntry::HoldsEntry(const ResolveEntry* from, const ResolveEntry* target) {
    if (from == nullptr || target == nullptr) {
        return false;
    }
    std::unordered_set<const ResolveEntry*> visited;
    std::vector<const ResolveEntry*> open{from};
    while (!open.empty()) {
        const ResolveEntry* entry = open.back();
        open.pop_back();
        if (entry == target) {
            return true;
        }
        if (!visited.insert(entry).second) {
            continue;
        }
        for (const ResolveDependency& dependency : entry->m_dependencies) {
            if (dependency.entry != nullptr) {
                open.push_back(dependency.entry);
            }
        }
    }
    return false;
}

ResolveReceiver* ResolveEntry::GetLoadingReceiver(const ResolveEntry* entry) {
    return entry == nullptr ? nullptr : entry->m_receiver;
}

const Array<ResolveDependency>* ResolveEntry::GetDependencies(const ResolveEntry* entry) {
    return entry == nullptr ? nullptr : &entry->m_dependencies;
}

void* ResolveEntry::GetPrimaryObject(const ResolveEntry* entry) {
    if (entry == nullptr || entry->m_primarySection < 0 || entry->m_loadedSections == nullptr) {
        return nullptr;
    }
    const Array<uint32_t>& keys = entry->m_loadedSections->keys;
    // The index names the primary section only when every section before it applied; it must at least
    // stay inside the list.
    if (uint32_t(entry->m_primarySection) >= keys.GetCount()) {
        return nullptr;
    }
    const uint32_t key = keys[uint32_t(entry->m_primarySection)];
    ResolveSection* type = GetSectionType(TypedSectionType(key));
    return type == nullptr ? nullptr : type->GetObject(TypedSectionObjectId(key));
}

ResolveEntry* ResolveEntry::SetStreamLayerPaths(ResolveEntry** holder, bool on) {
    ResolveEntry* entry = *holder;
    if (entry != nullptr) {
        entry->m_flags = on ? uint8_t(entry->m_flags | ResolveEntryFlag_StreamLayerPaths)
                            : uint8_t(entry->m_flags & ~ResolveEntryFlag_StreamLayerPaths);
    }
    return entry;
}

void ResolveEntry::AddHold(ResolveEntry* entry) {
    if (entry != nullptr) {
        ++entry->m_holds;
    }
}

void ResolveEntry::ReleaseHold(ResolveEntry* entry) {
    if (entry == nullptr || (entry->m_flags & ResolveEntryFlag_Released) != 0 || entry->m_holds <= 0) {
        return;
    }
    if (--entry->m_holds == 0 && entry->m_receiver != nullptr &&
        entry->m_receiver->GetParseState() == ResolveReceiver::ParseState_WaitingForHolds) {
        entry->m_receiver->Complete();
    }
}

void ResolveEntry::AssignOwner(void* primaryObject, void* context, void* argument, ResolveEntry* entry) {
    (void)primaryObject, (void)context, (void)argument;
    if (entry == nullptr || entry->m_loadedSections == nullptr) {
        return;
    }
    for (uint32_t key : entry->m_loadedSections->keys) {
        if (key == 0) {
            continue;
        }
        if (ResolveSection* type = GetSectionType(TypedSectionType(key))) {
            type->SetOwner(TypedSectionObjectId(key), entry);
        }
    }
}

int32_t ResolveEntry::ReleaseReference() {
    if (--m_refCount > 0) {
        return m_refCount;
    }
    if (m_refCount < 0) {
        // Released more often than requested: the entry is already gone or going.
        m_refCount = 0;
    }
    m_flags |= ResolveEntryFlag_Released;

    if (GetResolvesInFlight() > 0 && m_receiver == nullptr && m_loadedSections != nullptr) {
        // Other resource files are being read and may list these sections again: keep them until the
        // last read ends.
        HashSet<uint32_t>& kept = ResolveEntryTable().keptSections;
        for (uint32_t key : m_loadedSections->keys) {
            if (key == 0 || kept.Contains(key)) {
                continue;
            }
            ResolveSection* type = GetSectionType(TypedSectionType(key));
            if (type != nullptr && type->TryAddRef(TypedSectionObjectId(key))) {
                kept.Insert(key);
                AddSectionReference(key);
            }
        }
    }

    // The request is cancelled last (its receiver may end at once), after everything that refers to it
    // has let the entry go.
    FileRequest* request = m_request;
    m_request = nullptr;
    const bool cancel = request != nullptr && request->GetState() != FileRequestState_Cancelled;
    if (m_requestOwner != nullptr) {
        m_requestOwner->ForgetEntry();
        m_requestOwner = nullptr;
    }

    if (m_loadedSections != nullptr) {
        ReleaseLoadedSections(m_loadedSections);
        m_loadedSections = nullptr;
    }
    if (ResolveReceiver* receiver = m_receiver) {
        m_receiver = nullptr;
        receiver->RunUnloadCallback(this);
        receiver->ForgetEntry();
        receiver->ReleaseSections();
        if (!cancel) {
            delete receiver;
        }
    }
    if (cancel) {
        request->Cancel();
    }

    RemoveResolveEntry(this);
    for (const ResolveDependency& dependency : m_dependencies) {
        RemoveResolveEntryPointer(dependency.entry->m_waiters, this);
    }
    for (ResolveEntry* waiter : m_waiters) {
        for (uint32_t i = 0; i < waiter->m_dependencies.GetCount();) {
            if (waiter->m_dependencies[i].entry == this) {
                waiter->m_dependencies.EraseRange(&waiter->m_dependencies[i], &waiter->m_dependencies[i] + 1);
            } else {
                ++i;
            }
        }
    }
    Array<ResolveDependency> dependencies = std::move(m_dependencies);
    m_dependencies = Array<ResolveDependency>();
    for (ResolveDependency& dependency : dependencies) {
        ResolveEntry* held = dependency.entry;
        Release(&held);
    }
    delete[] m_path;
    delete this;
    return 0;
}

} // namespace qel
