#include "engine/object/ObjectZoneManager.h"

#include "engine/core/LogChannel.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ObjectSection.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/files/resolve/ZoneSection.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectList.h"

#include "engine/core/thread/Clock.h"

#include <cstring>
#include <x86intrin.h>

namespace qel {

namespace {

constexpr uint32_t ManagerObjectRefHash = HashTypeName("objectref");
constexpr uint32_t ManagerObjectHash = HashTypeName("object");
constexpr uint32_t ManagerUnitHash = HashTypeName("unit");

template <class T> T ReadManagerField(const uint8_t* base, uint64_t offset) {
    T value;
    memcpy(&value, base + offset, sizeof(T));
    return value;
}

// Calls visit(zone id, excluded) for every "objectref" record of the zone whose descriptor exists.
template <class Visit> void ForEachObjectRef(const ObjectZone* zone, Visit visit) {
    const ZoneComponentList* list = zone != nullptr ? zone->FindComponentData(ManagerObjectRefHash) : nullptr;
    for (uint32_t i = 0; list != nullptr && list->records != nullptr && i < list->count; ++i) {
        const uint8_t* descriptor = ReadManagerField<const uint8_t*>(
            list->records + uint64_t(i) * ZoneComponentRecord_Size, ZoneComponentRecord_Descriptor);
        if (descriptor != nullptr) {
            visit(ReadManagerField<uint32_t>(descriptor, ObjectRefDescriptor_ZoneId),
                  ReadManagerField<uint32_t>(descriptor, ObjectRefDescriptor_Excluded) != 0);
        }
    }
}

// The file priority of a request (1 high to 3 low).
uint32_t ZoneFilePriority(int32_t priority) {
    return priority >= 1 && priority <= 3 ? uint32_t(priority) : 3u;
}

ObjectZoneManager*& GlobalZoneManager() {
    static ObjectZoneManager* manager = nullptr;
    return manager;
}

struct ZoneManagerOwner {
    ~ZoneManagerOwner() {
        delete GlobalZoneManager();
        GlobalZoneManager() = nullptr;
    }
};

void SetUpObjectRecord(ObjectRecord* record) {
    ObjectList::SetObjectName(record);
    ObjectList::BindNamedSlot(record);
}

void UnregisterObjectRecord(ObjectRecord* record) {
    ObjectList::ClearNamedObjectSlot(record);
}

void TakeObjectRecordData(ObjectRecord* record) {
    if (ObjectManager* manager = ObjectManager::Get()) {
        manager->TakeObjectData(record);
    }
}

void ReleaseObjectRecordData(ObjectRecord* record) {
    if (ObjectManager* manager = ObjectManager::Get()) {
        manager->ReleaseObjectData(record);
    }
}

} // namespace

// ---- creation ----

ObjectZoneManager* ObjectZoneManager::Create() {
    static ZoneManagerOwner owner;
    if (GlobalZoneManager() == nullptr) {
        GlobalZoneManager() = new ObjectZoneManager();
    }
    return GlobalZoneManager();
}

ObjectZoneManager* ObjectZoneManager::Get() {
    ObjectZoneManager* manager = GlobalZoneManager();
    return manager != nullptr ? manager : Create();
}

void ObjectZoneManager::Reset() {
    Get()->Clear();
}

ObjectZoneManager::~ObjectZoneManager() {
    Clear();
}

void ObjectZoneManager::Clear() {
    m_requestLock.Enter();
    for (auto& [id, objects] : m_zones) {
        objects.shared->ClearZoneRecord();
    }
    // The shared data queue releases of their dependencies as they go: drop the zones first.
    std::unordered_map<uint32_t, ZoneObjects> zones;
    zones.swap(m_zones);
    zones.clear();
    m_requests.clear();
    m_callbackLock.Enter();
    m_callbacks[0].clear();
    m_callbacks[1].clear();
    m_callbackLock.Leave();
    m_heldZoneData.clear();
    m_loadQueue.clear();
    m_releaseQueue.clear();
    m_unitLoads.clear();
    m_names.Clear();
    m_currentUnit = nullptr;
    m_placement = PlacementHooks();
    m_requestLock.Leave();
}

// ---- the zone list ----

std::string ObjectZoneManager::ZoneFilePath(const char* name) {
    return std::string(GetDataRootPath()) + name + ".drm";
}

bool ObjectZoneManager::LoadZoneList(const char* dataFolder) {
    std::string path = dataFolder != nullptr ? dataFolder : "";
    if (!path.empty() && path.back() != '\\') {
        path += '\\';
    }
    path += "zonelist.ids";
    return LoadZoneListFile(path.c_str());
}

bool ObjectZoneManager::LoadZoneListFile(const char* path) {
    ClearZoneNames();
    uint64_t size = 0;
    void* text = LoadWholeFile(path, 0, false, &size);
    if (text == nullptr) {
        return false;
    }
    const bool read = SetZoneListText(static_cast<const char*>(text), size_t(size), path);
    ::operator delete(text);
    return read;
}

bool ObjectZoneManager::SetZoneListText(const char* text, size_t size, const char* origin) {
    std::string error;
    if (!m_names.Parse(text, size, &error)) {
        ReportFatalError("The zone list %s is damaged: %s", origin != nullptr ? origin : "", error.c_str());
        return false;
    }
    return true;
}

void ObjectZoneManager::ClearZoneNames() {
    m_names.Clear();
}

// ---- zones ----

void ObjectZoneManager::OnZoneDataLoaded(const uint8_t* record) {
    if (record == nullptr) {
        return;
    }
    // The zone section files its data under the zone id; the record must lie in that block.
    const uint32_t id = ReadManagerField<uint32_t>(record, ZoneRecord_Id);
    ResolveSection* section = GetSectionType(SectionType_Zone);
    const uint8_t* begin =
        section != nullptr ? static_cast<const uint8_t*>(section->GetObject(int32_t(id))) : nullptr;
    const size_t size = section != nullptr ? section->GetSize(int32_t(id)) : 0;
    OnZoneDataLoaded(record, begin, size);
}

bool ObjectZoneManager::OnZoneDataLoaded(const uint8_t* record, const uint8_t* sectionBegin,
                                         size_t sectionSize) {
    std::string error;
    if (!CheckZoneRecord(record, sectionBegin, sectionSize, &error)) {
        // Name the zone's file when the zone list knows the zone, so that the damaged file can be found.
        // Only a record whose id lies inside its section can be named.
        const bool idInside = sectionBegin != nullptr && record >= sectionBegin &&
                              size_t(record - sectionBegin) + ZoneRecord_Id + sizeof(uint32_t) <= sectionSize;
        const char* name = idInside ? m_names.GetName(ReadManagerField<uint32_t>(record, ZoneRecord_Id)) : nullptr;
        if (name != nullptr) {
            ReportFatalError("Damaged zone data in %s: %s", ZoneFilePath(name).c_str(), error.c_str());
        } else {
            ReportFatalError("Damaged zone data: %s", error.c_str());
        }
        return false;
    }
    const uint32_t type = ReadManagerField<uint32_t>(record, ZoneRecord_Type);
    if (type != ManagerObjectHash && type != ManagerUnitHash) {
        return false;
    }
    ZoneObjects objects;
    objects.shared = std::make_unique<ObjectZoneSharedData>(record);
    objects.zone = std::make_unique<ObjectZone>(objects.shared.get());
    ObjectZoneSharedData* shared = objects.shared.get();
    const uint32_t id = shared->GetZoneId();
    OnZoneSectionUnloaded(id);
    m_zones.emplace(id, std::move(objects));
    shared->RequestDependencies();
    return true;
}

void ObjectZoneManager::OnZoneFileLoaded(uint32_t zoneId) {
    ObjectZone* zone = FindZone(zoneId);
    if (zone != nullptr) {
        zone->GetSharedData()->SetLoaded(true);
    }
    DebugPrintf("Finished loading object %s(%d)", GetZoneName(zoneId) != nullptr ? GetZoneName(zoneId) : "",
                int(zoneId));
    m_requestLock.Enter();
    auto it = m_requests.find(zoneId);
    if (it != m_requests.end()) {
        RequestedObjectZone* entry = it->second.get();
        // Hold the entry while its callbacks run; given back below, which may release it.
        ++entry->references;
        const bool full = entry->fullReferences > 0;
        if (full) {
            ++entry->fullReferences;
        }
        if ((entry->flags & Request_Activating) != 0 || !HasPendingObjectRefs(zone)) {
            RequestEntryDependencies(entry);
        }
        ServeCallbacks(zoneId, false);
        ProcessRelease(zoneId, full, nullptr);
    }
    m_requestLock.Leave();
}

void ObjectZoneManager::OnZoneSectionUnloaded(uint32_t zoneId) {
    auto it = m_zones.find(zoneId);
    if (it == m_zones.end()) {
        return;
    }
    ZoneObjects objects = std::move(it->second);
    m_zones.erase(it);
    objects.shared->ClearZoneRecord();
    objects.zone.reset();
    objects.shared.reset();
}

ObjectZone* ObjectZoneManager::FindZone(uint32_t zoneId) const {
    auto it = m_zones.find(zoneId);
    return it != m_zones.end() ? it->second.zone.get() : nullptr;
}

ObjectZone* ObjectZoneManager::FindLoadedZone(uint32_t zoneId) const {
    ObjectZone* zone = FindZone(zoneId);
    return zone != nullptr && zone->GetSharedData()->IsLoaded() ? zone : nullptr;
}

bool ObjectZoneManager::IsZoneLoaded(uint32_t zoneId) const {
    const RequestedObjectZone* entry = FindRequest(zoneId);
    return entry != nullptr && (entry->flags & Request_Ready) != 0;
}

bool ObjectZoneManager::IsZonePending(uint32_t zoneId) const {
    if (zoneId == 0) {
        return false;
    }
    auto* section = static_cast<ZoneSection*>(GetSectionType(SectionType_Zone));
    const uint32_t state = section != nullptr ? section->GetZoneState(int32_t(zoneId)) : 0;
    if (state != 0) {
        return state == 1;
    }
    return FindRequest(zoneId) != nullptr;
}

bool ObjectZoneManager::HasPendingObjectRefs(const ObjectZone* zone) {
    bool found = false;
    ForEachObjectRef(zone, [&](uint32_t, bool excluded) { found = found || !excluded; });
    return found;
}

// ---- requests ----

bool ObjectZoneManager::RequestZone(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback,
                                    int32_t priority) {
    if (zoneId == 0) {
        return false;
    }
    m_requestLock.Enter();
    AddZoneCallback(zoneId, withDependencies, callback);
    m_loadQueue[zoneId].push_back({withDependencies, priority});
    m_requestLock.Leave();
    return true;
}

bool ObjectZoneManager::ReleaseZone(uint32_t zoneId, bool withDependencies,
                                    IObjectZoneLoadCallback* callback) {
    if (zoneId == 0) {
        return false;
    }
    m_requestLock.Enter();
    m_releaseQueue[zoneId].push_back({withDependencies, 3});
    const bool removed = RemoveZoneCallback(zoneId, withDependencies, callback);
    m_requestLock.Leave();
    return removed;
}

void ObjectZoneManager::OnInstanceRemovalsComplete() {
    m_requestLock.Enter();
    for (auto it = m_releaseQueue.begin(); it != m_releaseQueue.end();) {
        const uint32_t zoneId = it->first;
        if (m_loadQueue.find(zoneId) != m_loadQueue.end()) {
            ++it; // its loads go first: ProcessRequests takes both in order
            continue;
        }
        std::vector<QueuedRequest> releases;
        releases.swap(it->second);
        it = m_releaseQueue.erase(it);
        // Releasing may queue the releases of the zone's dependencies; the map's iterators stay valid.
        for (const QueuedRequest& release : releases) {
            ProcessRelease(zoneId, release.withDependencies, nullptr);
        }
    }
    m_requestLock.Leave();
}

bool ObjectZoneManager::HasQueuedRequests() const {
    m_requestLock.Enter();
    const bool queued = !m_loadQueue.empty() || !m_releaseQueue.empty();
    m_requestLock.Leave();
    return queued;
}

namespace {

// The time-stamp counter that the time-limited request processing reads, and its ticks per microsecond
// (measured once, on first use, for the processor's counter).
ObjectZoneManager::TimeStampSource g_zoneTimeStampSource = nullptr;
uint64_t g_zoneTicksPerMicrosecond = 0;

uint64_t ZoneReadTimeStamp() {
    return g_zoneTimeStampSource != nullptr ? g_zoneTimeStampSource() : __rdtsc();
}

uint64_t ZoneTicksPerMicrosecond() {
    if (g_zoneTicksPerMicrosecond == 0) {
        g_zoneTicksPerMicrosecond = MeasureTscPerMicrosecond();
    }
    return g_zoneTicksPerMicrosecond;
}

} // namespace

void ObjectZoneManager::SetTimeStampSource(TimeStampSource source, uint64_t ticksPerMicrosecond) {
    g_zoneTimeStampSource = source;
    g_zoneTicksPerMicrosecond = source != nullptr ? ticksPerMicrosecond : 0;
}

void ObjectZoneManager::ProcessRequests(bool timeLimited) {
    m_requestLock.Enter();
    const uint64_t start = timeLimited ? ZoneReadTimeStamp() : 0;
    while (!m_loadQueue.empty() || !m_releaseQueue.empty()) {
        // Zones with releases first, so that memory goes before new files are requested.
        const uint32_t zoneId =
            !m_releaseQueue.empty() ? m_releaseQueue.begin()->first : m_loadQueue.begin()->first;
        std::vector<QueuedRequest> loads;
        std::vector<QueuedRequest> releases;
        if (auto it = m_loadQueue.find(zoneId); it != m_loadQueue.end()) {
            loads.swap(it->second);
            m_loadQueue.erase(it);
        }
        if (auto it = m_releaseQueue.find(zoneId); it != m_releaseQueue.end()) {
            releases.swap(it->second);
            m_releaseQueue.erase(it);
        }
        // Inside one zone its loads come first: a release queued with a load still finds the request.
        for (const QueuedRequest& load : loads) {
            LoadZone(zoneId, load.withDependencies, nullptr, load.priority);
        }
        for (const QueuedRequest& release : releases) {
            ProcessRelease(zoneId, release.withDependencies, nullptr);
        }
        if (!loads.empty()) {
            if (IsZoneResolved(zoneId)) {
                ServeCallbacks(zoneId, false);
            }
            if (IsZoneLoaded(zoneId)) {
                ServeCallbacks(zoneId, true);
            }
        }
        // The current zone is always finished; the budget is looked at between zones.
        if (timeLimited && (ZoneReadTimeStamp() - start) / ZoneTicksPerMicrosecond() > ProcessRequestsBudgetUs) {
            break;
        }
    }
    m_requestLock.Leave();
}

bool ObjectZoneManager::LoadZone(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback,
                                 int32_t priority) {
    if (zoneId == 0) {
        return false;
    }
    m_requestLock.Enter();
    auto it = m_requests.find(zoneId);
    if (it != m_requests.end() && it->second->resource != nullptr) {
        RequestedObjectZone* entry = it->second.get();
        ++entry->references;
        if (!withDependencies && callback == nullptr) {
            m_requestLock.Leave();
            return true;
        }
        ObjectZone* zone = FindLoadedZone(zoneId);
        if (withDependencies) {
            ++entry->fullReferences;
            if ((entry->flags & (Request_Activating | Request_Ready)) == 0) {
                entry->flags |= Request_Activating;
                if (zone != nullptr) {
                    RequestEntryDependencies(entry);
                }
            }
        }
        DeliverOrWait(entry, zone, withDependencies, callback);
        m_requestLock.Leave();
        return true;
    }
    // First request: only a listed zone whose file the file system has (a missing file would otherwise
    // reach the archive's fatal path).
    const char* name = GetZoneName(zoneId);
    FileSystem* top = GetMultiFileSystem();
    const std::string path = name != nullptr && name[0] != '\0' ? ZoneFilePath(name) : std::string();
    ResolveEntry* resource = nullptr;
    if (!path.empty() && top != nullptr && top->FileExists(path.c_str())) {
        resource = ResolveEntry::Request(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         0, ZoneFilePriority(priority), false);
    }
    if (resource == nullptr) {
        if (it != m_requests.end()) {
            m_requests.erase(it);
        }
        m_requestLock.Leave();
        return false;
    }
    auto created = std::make_unique<RequestedObjectZone>();
    RequestedObjectZone* entry = created.get();
    m_requests[zoneId] = std::move(created);
    entry->resource = resource;
    entry->references = 1;
    entry->zoneId = zoneId;
    entry->pendingDependencies = 0;
    entry->flags = withDependencies ? Request_Activating : 0;
    entry->fullReferences = withDependencies ? 1 : 0;
    if (!ResolveEntry::IsResolved(resource)) {
        AddZoneCallback(zoneId, withDependencies, callback);
        DebugPrintf("Loading object %s(%d)", name, int(zoneId));
        m_requestLock.Leave();
        return true;
    }
    // The file was there already. A file that failed before its zone was filed has no zone: it counts as
    // not loaded, and a callback waits (until released) rather than being told of a zone that is absent.
    ObjectZone* zone = FindLoadedZone(zoneId);
    DebugPrintf("Loading object %s(%d) (already loaded)", name, int(zoneId));
    if (zone != nullptr && withDependencies) {
        RequestEntryDependencies(entry);
    }
    DeliverOrWait(entry, zone, withDependencies, callback);
    m_requestLock.Leave();
    return true;
}

void ObjectZoneManager::DeliverOrWait(RequestedObjectZone* entry, ObjectZone* zone, bool withDependencies,
                                      IObjectZoneLoadCallback* callback) {
    if (callback == nullptr) {
        return;
    }
    if (zone == nullptr) {
        AddZoneCallback(entry->zoneId, withDependencies, callback);
    } else {
        Deliver(entry, withDependencies, callback);
    }
}

void ObjectZoneManager::Deliver(RequestedObjectZone* entry, bool withDependencies,
                                IObjectZoneLoadCallback* callback) {
    if (withDependencies && (entry->flags & Request_Ready) == 0) {
        AddZoneCallback(entry->zoneId, true, callback);
        return;
    }
    callback->OnObjectZoneLoaded(entry->zoneId);
}

void ObjectZoneManager::RequestEntryDependencies(RequestedObjectZone* entry) {
    entry->flags |= Request_Activating | Request_DependenciesRequested;
    entry->pendingDependencies = 1;
    ForEachObjectRef(FindZone(entry->zoneId), [&](uint32_t dependency, bool excluded) {
        if (excluded) {
            return;
        }
        ++entry->pendingDependencies;
        if (!RequestZone(dependency, true, entry, 3)) {
            --entry->pendingDependencies;
        }
    });
    if (--entry->pendingDependencies == 0) {
        FinishDependencies(entry);
    }
}

void ObjectZoneManager::FinishDependencies(RequestedObjectZone* entry) {
    entry->flags = uint8_t((entry->flags & ~Request_Activating) | Request_Ready);
    entry->pendingDependencies = 0;
    const uint32_t zoneId = entry->zoneId;
    ServeCallbacks(zoneId, true);
    if (m_placement.zoneReady != nullptr) {
        m_placement.zoneReady(zoneId);
    }
}

void ObjectZoneManager::RequestedObjectZone::OnObjectZoneLoaded(uint32_t) {
    if (pendingDependencies > 0 && --pendingDependencies == 0) {
        ObjectZoneManager::Get()->FinishDependencies(this);
    }
}

void ObjectZoneManager::RequestedObjectZone::Deactivate(ObjectZone* zone) {
    if ((flags & (Request_Activating | Request_Ready)) == 0) {
        return;
    }
    bool hadDependents = zone == nullptr;
    ForEachObjectRef(zone, [&](uint32_t dependency, bool) {
        hadDependents = true;
        if ((flags & Request_DependenciesRequested) != 0) {
            ObjectZoneManager::Get()->ReleaseZone(dependency, true, this);
        }
    });
    flags = uint8_t(flags & ~(Request_Activating | Request_DependenciesRequested | Request_Ready));
    if (!hadDependents) {
        flags |= Request_Ready;
    }
    pendingDependencies = 0;
}

bool ObjectZoneManager::ProcessRelease(uint32_t zoneId, bool withDependencies,
                                       IObjectZoneLoadCallback* callback) {
    if (zoneId == 0) {
        return false;
    }
    m_requestLock.Enter();
    auto it = m_requests.find(zoneId);
    if (it == m_requests.end()) {
        m_requestLock.Leave();
        return false;
    }
    RequestedObjectZone* entry = it->second.get();
    RemoveZoneCallback(zoneId, withDependencies, callback);
    bool notify = false;
    if (withDependencies && entry->fullReferences > 0 && --entry->fullReferences == 0) {
        entry->Deactivate(FindLoadedZone(zoneId));
        notify = (entry->flags & Request_Ready) == 0;
    }
    if (entry->references > 0 && --entry->references == 0) {
        notify = notify || (entry->flags & Request_Ready) != 0;
        if (m_heldZoneData.erase(zoneId) != 0) {
            if (ObjectZone* zone = FindZone(zoneId)) {
                zone->GetSharedData()->ReleaseStreamLayerRefs();
            }
        }
        ResolveEntry* resource = entry->resource;
        m_requests.erase(it);
        m_callbackLock.Enter();
        m_callbacks[0].erase(zoneId);
        m_callbacks[1].erase(zoneId);
        m_callbackLock.Leave();
        ResolveEntry::Release(&resource);
    }
    if (notify && m_placement.zoneUnloaded != nullptr) {
        m_placement.zoneUnloaded(zoneId);
    }
    m_requestLock.Leave();
    return true;
}

void ObjectZoneManager::AddZoneCallback(uint32_t zoneId, bool withDependencies,
                                        IObjectZoneLoadCallback* callback) {
    if (callback == nullptr) {
        return;
    }
    m_callbackLock.Enter();
    m_callbacks[withDependencies ? 1 : 0][zoneId].push_back(callback);
    m_callbackLock.Leave();
}

bool ObjectZoneManager::RemoveZoneCallback(uint32_t zoneId, bool withDependencies,
                                           IObjectZoneLoadCallback* callback) {
    if (callback == nullptr) {
        return false;
    }
    bool removed = false;
    m_callbackLock.Enter();
    auto& list = m_callbacks[withDependencies ? 1 : 0];
    auto it = list.find(zoneId);
    if (it != list.end()) {
        std::vector<IObjectZoneLoadCallback*>& waiting = it->second;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i] == callback) {
                waiting.erase(waiting.begin() + ptrdiff_t(i));
                removed = true;
                break;
            }
        }
        if (waiting.empty()) {
            list.erase(it);
        }
    }
    m_callbackLock.Leave();
    return removed;
}

void ObjectZoneManager::ServeCallbacks(uint32_t zoneId, bool full) {
    std::vector<IObjectZoneLoadCallback*> waiting;
    m_callbackLock.Enter();
    auto& list = m_callbacks[full ? 1 : 0];
    if (auto it = list.find(zoneId); it != list.end()) {
        waiting.swap(it->second);
        list.erase(it);
    }
    m_callbackLock.Leave();
    for (IObjectZoneLoadCallback* callback : waiting) {
        callback->OnObjectZoneLoaded(zoneId);
    }
}

const ObjectZoneManager::RequestedObjectZone* ObjectZoneManager::FindRequest(uint32_t zoneId) const {
    auto it = m_requests.find(zoneId);
    return it != m_requests.end() ? it->second.get() : nullptr;
}

uint32_t ObjectZoneManager::GetWaitingCallbackCount(uint32_t zoneId, bool full) const {
    m_callbackLock.Enter();
    const auto& list = m_callbacks[full ? 1 : 0];
    auto it = list.find(zoneId);
    const uint32_t count = it != list.end() ? uint32_t(it->second.size()) : 0;
    m_callbackLock.Leave();
    return count;
}

// ---- usage records ----

uint32_t ObjectZoneManager::AcquireZoneUsage(uint32_t zoneId, uint32_t* words, uint32_t bytes) {
    ObjectZone* zone = FindLoadedZone(zoneId);
    return zone != nullptr ? zone->GetSharedData()->AcquireLoadState(words, bytes) : 0;
}

uint32_t ObjectZoneManager::ReleaseZoneUsage(const uint32_t* record) {
    const uint32_t zoneId = record[0] & 0x3FFFFFFFu;
    const bool flag = (record[0] & 0x40000000u) != 0;
    uint32_t size = 4;
    if (ObjectZone* zone = FindLoadedZone(zoneId)) {
        size = zone->GetSharedData()->ReleaseLoadState(record);
    }
    ProcessRelease(zoneId, flag, nullptr);
    return size;
}

// ---- unit load counts ----

void ObjectZoneManager::CountUnitLoad() {
    uint32_t unitId = 0;
    if (m_currentUnit == nullptr || !m_currentUnit(&unitId) || unitId == 0) {
        return;
    }
    ++m_unitLoads[unitId];
}

int32_t ObjectZoneManager::GetUnitLoadCount() const {
    uint32_t unitId = 0;
    if (m_currentUnit == nullptr || !m_currentUnit(&unitId) || unitId == 0) {
        return -1;
    }
    auto it = m_unitLoads.find(unitId);
    return it != m_unitLoads.end() ? it->second : 0;
}

// ---- the holder ----

void ObjectZoneHolder::Set(uint32_t zoneId, bool withDependencies) {
    const uint8_t flag = withDependencies ? 1 : 0;
    if (zoneId == m_zoneId && flag == m_flag) {
        return;
    }
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    if (m_zoneId != 0) {
        manager->ReleaseZone(m_zoneId, m_flag != 0, nullptr);
    }
    m_zoneId = zoneId;
    m_flag = flag;
    if (zoneId != 0) {
        manager->RequestZone(zoneId, withDependencies, nullptr, 3);
    }
}

void ObjectZoneHolder::Clear() {
    if (m_zoneId != 0) {
        ObjectZoneManager::Get()->ReleaseZone(m_zoneId, m_flag != 0, nullptr);
    }
    m_zoneId = 0;
    m_flag = 0;
}

bool ObjectZoneHolder::IsLoaded() const {
    if (m_zoneId == 0) {
        return false;
    }
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    return m_flag != 0 ? manager->IsZoneLoaded(m_zoneId) : manager->IsZoneResolved(m_zoneId);
}

// ---- hooks ----

void InstallObjectResolveHooks() {
    ObjectZoneManager::Create();
    ObjectSectionHooks objects;
    objects.create = &ObjectList::AddRecord;
    objects.find = &ObjectList::FindRecord;
    objects.remove = &ObjectList::RemoveRecord;
    objects.setUp = &SetUpObjectRecord;
    objects.unregister = &UnregisterObjectRecord;
    objects.takeObjectData = &TakeObjectRecordData;
    objects.releaseObjectData = &ReleaseObjectRecordData;
    ObjectSection::SetHooks(objects);

    ZoneSectionHooks zones = ZoneSection::GetHooks();
    zones.activateObjectZone = [](const uint8_t* record) {
        ObjectZoneManager::Get()->OnZoneDataLoaded(record);
    };
    zones.deactivateObjectZone = [](uint32_t zoneId) {
        ObjectZoneManager::Get()->OnZoneSectionUnloaded(zoneId);
    };
    ZoneSection::SetHooks(zones);

    ResolveCompletionHooks completion = GetResolveCompletionHooks();
    completion.zoneLoaded = [](uint32_t zoneId) { ObjectZoneManager::Get()->OnZoneFileLoaded(zoneId); };
    SetResolveCompletionHooks(completion);
}

} // namespace qel
