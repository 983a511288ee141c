#include "engine/files/resolve/SectionTable.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/IRavorSectionLoadListener.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/SectionBatch.h"
#include "engine/files/resolve/SectionPatcher.h"

namespace qel {

namespace {

// Updates to wait before running queued creations once deferred creation has ended.
constexpr uint32_t SectionCreationDelay = 3;

struct SectionTableState {
    HashMap<uint32_t, SectionEntry> entries;
    SectionQueue creation;
    SectionQueue priorityCreation;
    SectionQueue load;
    SectionQueue priorityLoad;
    bool deferredCreation = false;
    uint32_t creationDelay = 0;
    int32_t resolvesInFlight = 0;
    // Keys of failed sections whose listeners the next pump tells (keys, not entries: an entry may go
    // before the pump runs).
    Array<uint32_t> failuresToTell;
};

SectionTableState& SectionTableData() {
    static SectionTableState* const state = new SectionTableState(); // lives until the process ends
    return *state;
}

// The reload listener: a section loaded again is resolved at once.
class RavorSectionReloadListener : public IRavorSectionLoadListener {
public:
    void OnSectionLoaded(uint32_t key) override {
        SectionEntry* entry = FindSectionEntry(key);
        if (entry != nullptr && entry->GetState() == SectionState_Loaded) {
            ResolveSectionEntry(entry);
        }
    }
    const char* GetRequesterName() override { return nullptr; }
};

RavorSectionReloadListener g_sectionReloadListener;

void RemoveSectionListener(SectionRecord* record, IRavorSectionLoadListener* listener) {
    if (record == nullptr || listener == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < record->listeners.GetCount(); ++i) {
        if (record->listeners[i] == listener) {
            record->listeners.EraseRange(&record->listeners[i], &record->listeners[i] + 1);
            return;
        }
    }
}

void AddSectionListener(SectionRecord* record, IRavorSectionLoadListener* listener) {
    if (record != nullptr && listener != nullptr) {
        record->listeners.PushBack(listener);
    }
}

SectionRecord* AttachSectionRecord(SectionEntry* entry, const SectionDescriptorAndLocator& section) {
    if (entry->record == nullptr) {
        entry->record = new SectionRecord();
    }
    entry->record->section = section;
    entry->record->section.descriptor.sectionFlags &= SectionFlag_RecordMask;
    entry->flags |= SectionEntryFlag_Record;
    return entry->record;
}

int32_t CreateSectionObject(ResolveSection* type, const SectionDescriptorAndLocator& section, uint32_t key,
                            bool* existed) {
    const SectionDescriptor& d = section.descriptor;
    const SectionReference reference{1, key, &section};
    *existed = false;
    return type->CreateFromDescriptor(reference, SectionObjectId(d.id), SectionResourceType(d.typeWord),
                                      d.tag, d.dataSize, existed);
}

void CreateQueuedSection(SectionEntry* entry) {
    SectionRecord* record = entry->record;
    if (record == nullptr) {
        return;
    }
    ResolveSection* type = GetSectionType(TypedSectionType(entry->key));
    int32_t handle = -1;
    bool failed = type == nullptr;
    if (!failed) {
        // One creation for every request that waited.
        uint32_t calls = record->pendingCreations > 0 ? record->pendingCreations : 1;
        record->pendingCreations = 0;
        for (uint32_t i = 0; i < calls; ++i) {
            bool existed = false;
            handle = CreateSectionObject(type, record->section, entry->key, &existed);
        }
        failed = handle == -1;
    }
    const Array<IRavorSectionLoadListener*> listeners = record->listeners;
    if (failed) {
        entry->SetState(SectionState_None);
    } else {
        entry->SetState(SectionState_Created);
        GetLoadQueue(entry->IsPriority()).Append(entry);
    }
    for (IRavorSectionLoadListener* listener : listeners) {
        listener->OnSectionCreated(record->section.descriptor, record->section.locator, failed ? -1 : handle,
                                   failed);
    }
}

void RunCreatePass() {
    SectionTableState& s = SectionTableData();
    // Take the queues first: listeners may request further sections while being told.
    Array<SectionEntry*> priority = std::move(s.priorityCreation.entries);
    Array<SectionEntry*> normal = std::move(s.creation.entries);
    s.priorityCreation.entries = Array<SectionEntry*>();
    s.creation.entries = Array<SectionEntry*>();
    s.priorityCreation.needsSorting = false;
    s.creation.needsSorting = false;
    for (SectionEntry* entry : priority) {
        if (entry != nullptr && entry->GetState() == SectionState_Queued) {
            CreateQueuedSection(entry);
        }
    }
    for (SectionEntry* entry : normal) {
        if (entry != nullptr && entry->GetState() == SectionState_Queued) {
            CreateQueuedSection(entry);
        }
    }
}

// Tells the listeners of failed sections; listeners may request and release sections meanwhile.
void TellSectionFailures() {
    SectionTableState& s = SectionTableData();
    while (!s.failuresToTell.IsEmpty()) {
        Array<uint32_t> keys = std::move(s.failuresToTell);
        s.failuresToTell = Array<uint32_t>();
        for (uint32_t key : keys) {
            SectionEntry* entry = FindSectionEntry(key);
            if (entry == nullptr || !entry->HasFailed() || entry->record == nullptr) {
                continue;
            }
            const Array<IRavorSectionLoadListener*> listeners = std::move(entry->record->listeners);
            entry->record->listeners = Array<IRavorSectionLoadListener*>();
            for (IRavorSectionLoadListener* listener : listeners) {
                listener->OnSectionFailed(key);
            }
        }
    }
}

uint32_t LeadingSectionCount(const SectionQueue& queue) {
    uint32_t count = 0;
    while (count < queue.entries.GetCount() && queue.entries[count] != nullptr) {
        ++count;
    }
    return count;
}

} // namespace

bool SectionQueue::Remove(SectionEntry* entry) {
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        if (entries[i] == entry) {
            entries.EraseRange(&entries[i], &entries[i] + 1);
            return true;
        }
    }
    return false;
}

SectionEntry* FindSectionEntry(uint32_t key) {
    auto it = SectionTableData().entries.Find(key);
    return it.IsEnd() ? nullptr : &it->value;
}

SectionEntry* FindOrCreateSectionEntry(uint32_t key) {
    const uint32_t type = TypedSectionType(key);
    if (GetSectionType(type) == nullptr) {
        ReportFatalError("Section %08x has section type %u, which has no section object", key, type);
        return nullptr;
    }
    SectionEntry* entry = SectionTableData().entries.FindOrAdd(key);
    if (entry != nullptr && (entry->flags & SectionEntryFlag_Key) == 0) {
        entry->key = key;
        entry->flags |= SectionEntryFlag_Key;
    }
    return entry;
}

uint32_t GetSectionEntryCount() {
    return uint32_t(SectionTableData().entries.GetCount());
}

SectionQueue& GetCreationQueue(bool priority) {
    return priority ? SectionTableData().priorityCreation : SectionTableData().creation;
}

SectionQueue& GetLoadQueue(bool priority) {
    return priority ? SectionTableData().priorityLoad : SectionTableData().load;
}

bool RequestSection(SectionEntry* entry, const SectionDescriptorAndLocator& section,
                    IRavorSectionLoadListener* loader, int32_t* handle, bool urgent) {
    *handle = -1;
    const uint32_t key = section.locator.key;
    if (TypedSectionType(key) == SectionType_Empty) {
        return false;
    }
    if (section.descriptor.sectionType != TypedSectionType(key) ||
        (section.descriptor.id & 0xFFFFFFu) != (key & 0xFFFFFFu)) {
        // The object is created under the key but filled and relocated under the descriptor: they must agree.
        ReportFatalError("Section %08x: its descriptor names section type %u and id %u", key,
                         unsigned(section.descriptor.sectionType), section.descriptor.id);
        return false;
    }
    if (entry == nullptr) {
        entry = FindOrCreateSectionEntry(key);
        if (entry == nullptr) {
            return false;
        }
    }
    ResolveSection* type = GetSectionType(TypedSectionType(key));
    if (type == nullptr) {
        ReportFatalError("Section %08x has section type %u, which has no section object", key,
                         TypedSectionType(key));
        return false;
    }
    if ((entry->flags & SectionEntryFlag_Key) == 0) {
        entry->key = key;
        entry->flags |= SectionEntryFlag_Key;
    }
    if (entry->refCount == 0) {
        AttachSectionRecord(entry, section);
    }
    ++entry->refCount;
    const bool wasPriority = entry->IsPriority();
    if (urgent) {
        entry->flags |= SectionEntryFlag_Priority;
    }
    const bool priority = entry->IsPriority();
    const int32_t id = SectionObjectId(section.descriptor.id);
    if (entry->GetState() == SectionState_None && TypedSectionType(key) == SectionType_Script &&
        type->GetRefCount(id) != 0) {
        entry->SetState(SectionState_Resolved);
    }
    SectionRecord* record = entry->record;
    if (!urgent && ((SectionTableData().deferredCreation && entry->GetState() == SectionState_None) ||
                    entry->GetState() == SectionState_Queued)) {
        if (entry->GetState() == SectionState_None) {
            entry->SetState(SectionState_Queued);
            GetCreationQueue(priority).Append(entry);
        }
        if (record != nullptr) {
            ++record->pendingCreations;
        }
        AddSectionListener(record, loader);
        return true;
    }
    if (entry->GetState() == SectionState_Queued) {
        // An urgent request: the section is created now.
        GetCreationQueue(true).Remove(entry);
        GetCreationQueue(false).Remove(entry);
        entry->SetState(SectionState_None);
    }
    bool existed = false;
    *handle = CreateSectionObject(type, section, key, &existed);
    if (!existed && *handle != -1) {
        if (record != nullptr) {
            for (; record->pendingCreations > 0; --record->pendingCreations) {
                bool again = false;
                CreateSectionObject(type, section, key, &again);
            }
        }
        entry->SetState(SectionState_Created);
        GetLoadQueue(priority).Append(entry);
    }
    if (entry->GetState() == SectionState_None) {
        return false;
    }
    if (entry->HasFailed()) {
        // Its data were refused before: the new requester is told so by the next pump, nothing is read.
        if (loader != nullptr) {
            AddSectionListener(entry->record, loader);
            SectionTableData().failuresToTell.PushBack(key);
        }
        return true;
    }
    if (urgent && !wasPriority && existed) {
        if (entry->GetState() == SectionState_Created) {
            GetLoadQueue(false).Remove(entry);
            GetLoadQueue(true).Append(entry);
        } else if (entry->GetState() == SectionState_Batched && record != nullptr &&
                   record->batch != nullptr && !record->batch->HasStarted()) {
            record->batch->RemoveSection(entry);
            record->batch = nullptr;
            GetLoadQueue(true).Append(entry);
            entry->SetState(SectionState_Created);
        }
    }
    if (loader != nullptr) {
        if (entry->GetState() == SectionState_Loaded || entry->GetState() == SectionState_Resolved) {
            loader->OnSectionLoaded(key);
        } else {
            AddSectionListener(entry->record, loader);
        }
    }
    return true;
}

bool RequestSectionReload(const SectionDescriptorAndLocator& section, IRavorSectionLoadListener* listener,
                          int32_t* handle, bool priority) {
    SectionEntry* entry = FindSectionEntry(section.locator.key);
    *handle = -1;
    if (entry == nullptr || entry->HasFailed()) {
        return false; // a section whose data were refused is not read again while it lives
    }
    const int32_t id = SectionObjectId(section.descriptor.id);
    *handle = id;
    if (entry->GetState() != SectionState_None && entry->GetState() != SectionState_Resolved) {
        if (entry->GetState() == SectionState_Loaded) {
            if (listener != nullptr) {
                listener->OnSectionLoaded(entry->key);
            }
        } else {
            AddSectionListener(entry->record, listener);
        }
        AddSectionListener(entry->record, &g_sectionReloadListener);
        return true;
    }
    ResolveSection* type = GetSectionType(TypedSectionType(entry->key));
    if (type == nullptr) {
        return false;
    }
    bool refused = false;
    type->Recreate(id, section.descriptor.tag, section.descriptor.dataSize, &refused);
    if (refused) {
        return false;
    }
    entry->SetState(SectionState_Created);
    SectionRecord* record = AttachSectionRecord(entry, section);
    entry->flags =
        uint16_t((entry->flags & ~SectionEntryFlag_Priority) | (priority ? SectionEntryFlag_Priority : 0));
    AddSectionListener(record, &g_sectionReloadListener);
    GetLoadQueue(priority).Append(entry);
    AddSectionListener(record, listener);
    return true;
}

void ReleaseSection(uint32_t key, IRavorSectionLoadListener* loader) {
    SectionEntry* entry = FindSectionEntry(key);
    if (entry == nullptr) {
        return;
    }
    SectionRecord* record = entry->record;
    if (entry->GetState() == SectionState_Queued && record != nullptr) {
        if (record->pendingCreations > 1) {
            --record->pendingCreations;
            --entry->refCount;
            RemoveSectionListener(record, loader);
            return;
        }
        record->pendingCreations = 0;
        const Array<IRavorSectionLoadListener*> listeners = std::move(record->listeners);
        record->listeners = Array<IRavorSectionLoadListener*>();
        for (IRavorSectionLoadListener* listener : listeners) {
            listener->OnSectionCreated(record->section.descriptor, record->section.locator, -1, true);
        }
        GetCreationQueue(true).Remove(entry);
        GetCreationQueue(false).Remove(entry);
        entry->SetState(SectionState_None);
    }
    ResolveSection* type = GetSectionType(TypedSectionType(key));
    const int32_t id = TypedSectionObjectId(key);
    const SectionReference reference{1, key, nullptr};
    if (entry->refCount > 0) {
        --entry->refCount;
    }
    if (entry->refCount > 0) {
        RemoveSectionListener(entry->record, loader);
        if (type != nullptr && entry->GetState() != SectionState_None) {
            type->ReleaseSection(reference, id);
        }
        return;
    }
    const uint32_t state = entry->GetState();
    if (state == SectionState_Created) {
        GetLoadQueue(true).Remove(entry);
        GetLoadQueue(false).Remove(entry);
    } else if ((state == SectionState_Batched || state == SectionState_Arriving) && record != nullptr) {
        if (record->batch != nullptr) {
            record->batch->RemoveSection(entry);
            record->batch = nullptr;
        }
        if (record->patcher != nullptr) {
            SectionPatcher* patcher = record->patcher;
            record->patcher = nullptr;
            patcher->Detach();
        }
        const Array<IRavorSectionLoadListener*> listeners = std::move(record->listeners);
        record->listeners = Array<IRavorSectionLoadListener*>();
        for (IRavorSectionLoadListener* listener : listeners) {
            listener->OnSectionCancelled();
        }
    }
    FreeSectionRecord(entry);
    SectionTableData().entries.EraseKey(key);
    if (type == nullptr) {
        return;
    }
    if (state == SectionState_Loaded || state == SectionState_Resolved) {
        type->ReleaseSection(reference, id);
    } else if (state >= SectionState_Created && state <= SectionState_Arriving) {
        type->DiscardSection(reference, id);
    }
}

uint32_t AddSectionReference(uint32_t key) {
    SectionEntry* entry = FindOrCreateSectionEntry(key);
    if (entry == nullptr) {
        return 0;
    }
    const uint32_t previous = entry->refCount;
    if (previous == 0) {
        entry->SetState(SectionState_Resolved);
    }
    ++entry->refCount;
    return previous;
}

bool SetDeferredCreation(bool on) {
    SectionTableState& s = SectionTableData();
    const bool previous = s.deferredCreation;
    s.deferredCreation = on;
    if (previous && !on && (!s.creation.entries.IsEmpty() || !s.priorityCreation.entries.IsEmpty())) {
        s.load.Append(nullptr);
        s.creationDelay = SectionCreationDelay;
    }
    return previous;
}

bool IsDeferredCreation() {
    return SectionTableData().deferredCreation;
}

void AddResolvesInFlight(int32_t delta) {
    SectionTableData().resolvesInFlight += delta;
}

int32_t GetResolvesInFlight() {
    return SectionTableData().resolvesInFlight;
}

void AppendCreationBarrier() {
    SectionTableData().creation.Append(nullptr);
}

void UpdateSections() {
    SectionTableState& s = SectionTableData();
    TellSectionFailures();
    if (!s.deferredCreation) {
        if (s.creationDelay > 0) {
            if (--s.creationDelay == 0) {
                RunCreatePass();
            }
        } else {
            RunCreatePass();
        }
    }
    BuildSectionBatches(s.priorityLoad, s.priorityLoad.entries.GetCount(), true);
    if (GetLiveSectionBatchCount() >= MaxLiveSectionBatches) {
        return;
    }
    // While creations wait, only the load queue's part before its first barrier is read.
    const uint32_t count =
        s.creation.entries.IsEmpty() ? s.load.entries.GetCount() : LeadingSectionCount(s.load);
    BuildSectionBatches(s.load, count, false);
}

void FlushReuseLists(uint32_t) {}

void MarkSectionLoaded(SectionEntry* entry) {
    entry->SetState(SectionState_Loaded);
    SectionRecord* record = entry->record;
    if (record == nullptr) {
        return;
    }
    record->batch = nullptr;
    if (ResolveSection* type = GetSectionType(TypedSectionType(entry->key))) {
        type->DataComplete(TypedSectionObjectId(entry->key), record->section.descriptor);
    }
    const Array<IRavorSectionLoadListener*> listeners = std::move(record->listeners);
    record->listeners = Array<IRavorSectionLoadListener*>();
    const uint32_t key = entry->key;
    for (IRavorSectionLoadListener* listener : listeners) {
        listener->OnSectionLoaded(key);
    }
}

void MarkSectionFailed(SectionEntry* entry) {
    if (entry == nullptr || entry->HasFailed()) {
        return;
    }
    entry->flags |= SectionEntryFlag_Failed;
    if (entry->GetState() == SectionState_Created) {
        // Waiting in a load queue; batched and arriving sections were taken out when their batch was built
        // (which may still be walking its queue now).
        GetLoadQueue(true).Remove(entry);
        GetLoadQueue(false).Remove(entry);
    }
    entry->SetState(SectionState_Created);
    if (entry->record != nullptr) {
        entry->record->batch = nullptr;
        entry->record->patcher = nullptr;
    }
    SectionTableData().failuresToTell.PushBack(entry->key);
}

bool HasPendingSectionFailures() {
    return !SectionTableData().failuresToTell.IsEmpty();
}

void ResolveSectionEntry(SectionEntry* entry) {
    entry->SetState(SectionState_Resolved);
    if (ResolveSection* type = GetSectionType(TypedSectionType(entry->key))) {
        SectionDescriptor descriptor = {};
        if (entry->record != nullptr) {
            descriptor = entry->record->section.descriptor;
        }
        type->Resolve(TypedSectionObjectId(entry->key), descriptor);
    }
    FreeSectionRecord(entry);
}

void FreeSectionRecord(SectionEntry* entry) {
    delete entry->record;
    entry->record = nullptr;
    entry->flags &= uint16_t(~SectionEntryFlag_Record);
}

void ResetSectionTable() {
    SectionTableState& s = SectionTableData();
    for (auto& node : s.entries) {
        delete node.value.record;
    }
    s.entries.Clear();
    for (SectionQueue* queue : {&s.creation, &s.priorityCreation, &s.load, &s.priorityLoad}) {
        *queue = SectionQueue();
    }
    s.deferredCreation = false;
    s.creationDelay = 0;
    s.resolvesInFlight = 0;
    s.failuresToTell = Array<uint32_t>();
}

} // namespace qel
