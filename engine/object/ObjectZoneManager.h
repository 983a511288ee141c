// The object zone manager: the one owner of the loaded object zones. It names zones by the zone list
// ("<data folder>\zonelist.ids", see ZoneNameList), loads a zone's file "<data root><name>.drm" on request,
// counts who needs it, optionally loads the zones its "objectref" records name (its dependencies), tells
// waiting callbacks when a zone, or a zone with all its dependencies, is ready, and releases the file when
// the last request goes.
//
// Requests and releases may come from any thread: they wait in queues under the request lock until
// ProcessRequests drains them on the main thread (zones with releases first; inside one zone its loads,
// then its releases). The two callback lists (list 0: the zone is loaded; list 1: loaded with its
// dependencies) are guarded by the callback lock. Whoever needs both locks takes the request lock first;
// both are recursive, so callbacks run by ProcessRequests may request or release zones again. The request
// entries, the loaded zones and the zones themselves are touched on the main thread only.
//
// A request entry's flags: 0x1 dependencies wanted and not yet all loaded, 0x2 loaded with its
// dependencies (ready), 0x4 the dependency requests were issued.
//
// Zone id 0, unknown names and ids are refused quietly (false, null, 0). A zone whose file the file
// system does not have is not requested: LoadZone answers false and keeps no request entry. A damaged
// zone list or zone record is refused with a message through the fatal path (ReportFatalError).
#pragma once

#include "engine/core/thread/CriticalSection.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ZoneNameList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qel {

struct ResolveEntry;

class ObjectZoneManager {
public:
    enum RequestFlags : uint8_t {
        Request_Activating = 0x1,
        Request_Ready = 0x2,
        Request_DependenciesRequested = 0x4,
    };

    // One per requested zone id; as a callback it counts the dependency zones that still load.
    class RequestedObjectZone : public IObjectZoneLoadCallback {
    public:
        ResolveEntry* resource = nullptr;
        uint32_t zoneId = 0;
        uint32_t references = 0;
        uint32_t fullReferences = 0;
        uint32_t pendingDependencies = 0;
        uint8_t flags = 0;

        void OnObjectZoneLoaded(uint32_t zoneId) override;
        // The last flagged release went: releases the dependency requests (when issued) and stops being
        // ready unless the zone (when given) has no "objectref" zones.
        void Deactivate(ObjectZone* zone);
    };

    // Services of the placement queue: told when a zone becomes ready and when it stops being ready.
    struct PlacementHooks {
        void (*zoneReady)(uint32_t zoneId) = nullptr;
        void (*zoneUnloaded)(uint32_t zoneId) = nullptr;
    };

    // Creates the global manager when absent; Get answers it (creating it on first use).
    static ObjectZoneManager* Create();
    static ObjectZoneManager* Get();
    // Tests: forgets every zone, request, callback, queue and name without releasing anything.
    static void Reset();

    ~ObjectZoneManager();

    // ---- the zone list ----
    // Reads "<dataFolder>\zonelist.ids". False when the file is missing (empty list, no message) or
    // refused (empty list, reported through the fatal path).
    bool LoadZoneList(const char* dataFolder);
    // The same from the file's path.
    bool LoadZoneListFile(const char* path);
    // The same from text; origin names it in a refusal.
    bool SetZoneListText(const char* text, size_t size, const char* origin);
    void ClearZoneNames();
    uint32_t GetZoneCount() const { return m_names.GetZoneCount(); }
    uint32_t FindZoneIDByName(const char* name) const { return m_names.FindID(name); }
    // Null for id 0; "" for an id no line names.
    const char* GetZoneName(uint32_t zoneId) const { return m_names.GetName(zoneId); }
    const ZoneNameList& GetZoneList() const { return m_names; }
    // "<data root><name>.drm".
    static std::string ZoneFilePath(const char* name);

    // ---- zones ----
    // The zone section resolved a record: checks it against its section (found by its zone id), files a
    // zone for it and lets its shared data request its dependencies. A record that leaves its section is
    // reported through the fatal path and gets no zone.
    void OnZoneDataLoaded(const uint8_t* record);
    bool OnZoneDataLoaded(const uint8_t* record, const uint8_t* sectionBegin, size_t sectionSize);
    // The zone's file has completed: marks the zone loaded, serves list 0 and, when wanted, requests the
    // dependencies.
    void OnZoneFileLoaded(uint32_t zoneId);
    // The zone's section goes: the zone and its shared data are destroyed.
    void OnZoneSectionUnloaded(uint32_t zoneId);
    // The zone when present and loaded, else null.
    ObjectZone* FindLoadedZone(uint32_t zoneId) const;
    // The zone when present, loaded or not (its file may still be completing), else null.
    ObjectZone* FindZone(uint32_t zoneId) const;
    uint32_t GetZoneObjectCount() const { return uint32_t(m_zones.size()); }
    bool IsZoneResolved(uint32_t zoneId) const { return FindLoadedZone(zoneId) != nullptr; }
    // The request entry is ready (flag 0x2).
    bool IsZoneLoaded(uint32_t zoneId) const;
    // The zone's section is there but not resolved; without a section, whether a request entry exists.
    bool IsZonePending(uint32_t zoneId) const;
    // At least one "objectref" whose descriptor exists and is not excluded.
    static bool HasPendingObjectRefs(const ObjectZone* zone);

    // ---- requests ----
    bool RequestZone(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback,
                     int32_t priority);
    // Queues a release and removes the caller's callback; whether a callback was removed. False for id 0.
    bool ReleaseZone(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback);
    // Drains the queues (main thread); with timeLimited it stops once more than ProcessRequestsBudgetUs
    // microseconds of the time-stamp counter have passed, always finishing the current zone first (the
    // per-frame call; level and global-data loading drain everything).
    void ProcessRequests(bool timeLimited);
    static constexpr uint64_t ProcessRequestsBudgetUs = 500;
    // Replaces the time-stamp counter of ProcessRequests and its ticks per microsecond (null restores the
    // processor's counter, with its rate measured once). For tests.
    using TimeStampSource = uint64_t (*)();
    static void SetTimeStampSource(TimeStampSource source, uint64_t ticksPerMicrosecond);
    bool HasQueuedRequests() const;
    // Instance removal has emptied its queues (once per frame): the queued releases of zones without a
    // queued load are carried out now, so that the zones of destroyed instances go in the frame they did.
    // A zone with a load queued too is left to ProcessRequests, which takes its loads before its releases.
    void OnInstanceRemovalsComplete();
    // Carries out one load request at once.
    bool LoadZone(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback,
                  int32_t priority);
    // Carries out one release at once; false for id 0 or a zone without a request entry.
    bool ProcessRelease(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback);
    void AddZoneCallback(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback);
    bool RemoveZoneCallback(uint32_t zoneId, bool withDependencies, IObjectZoneLoadCallback* callback);
    // Calls and forgets the waiting callbacks of list 1 (full) or list 0.
    void ServeCallbacks(uint32_t zoneId, bool full);
    const RequestedObjectZone* FindRequest(uint32_t zoneId) const;
    uint32_t GetWaitingCallbackCount(uint32_t zoneId, bool full) const;
    bool TryLockRequests() { return m_requestLock.TryEnter(); }
    void UnlockRequests() { m_requestLock.Leave(); }

    // ---- usage records ----
    // Writes the zone's load-state record (see ObjectZoneSharedData::AcquireLoadState); 0 for a zone that
    // is not loaded or a buffer too small.
    uint32_t AcquireZoneUsage(uint32_t zoneId, uint32_t* words, uint32_t bytes);
    // Gives the record's references back and releases the zone at once; the record's size in bytes (4 when
    // the zone is no longer loaded: only the zone reference is given back).
    uint32_t ReleaseZoneUsage(const uint32_t* record);
    // The zone's shared data hold extra layer references (set by AcquireLoadState).
    void MarkHeldZoneData(uint32_t zoneId) { m_heldZoneData.insert(zoneId); }

    // ---- unit load counts ----
    // The query answers false when no current stream unit is loaded, else true and its id.
    void SetCurrentUnitQuery(bool (*query)(uint32_t* unitId)) { m_currentUnit = query; }
    void CountUnitLoad();
    // The current unit's count (0 when none yet), or -1 when no current unit is loaded (or its id is 0).
    int32_t GetUnitLoadCount() const;

    void SetPlacementHooks(const PlacementHooks& hooks) { m_placement = hooks; }

private:
    struct QueuedRequest {
        bool withDependencies;
        int32_t priority;
    };
    struct ZoneObjects {
        std::unique_ptr<ObjectZoneSharedData> shared;
        std::unique_ptr<ObjectZone> zone;
    };

    ObjectZoneManager() = default;
    void RequestEntryDependencies(RequestedObjectZone* entry);
    void FinishDependencies(RequestedObjectZone* entry);
    void Deliver(RequestedObjectZone* entry, bool withDependencies, IObjectZoneLoadCallback* callback);
    // A zone that is there is delivered to the callback at once; otherwise the callback waits for it.
    void DeliverOrWait(RequestedObjectZone* entry, ObjectZone* zone, bool withDependencies,
                       IObjectZoneLoadCallback* callback);
    void Clear();

    mutable CriticalSection m_requestLock;
    mutable CriticalSection m_callbackLock;
    ZoneNameList m_names;
    std::unordered_map<uint32_t, ZoneObjects> m_zones;
    std::unordered_map<uint32_t, std::unique_ptr<RequestedObjectZone>> m_requests;
    std::unordered_map<uint32_t, std::vector<IObjectZoneLoadCallback*>> m_callbacks[2];
    std::unordered_set<uint32_t> m_heldZoneData;
    std::map<uint32_t, std::vector<QueuedRequest>> m_loadQueue;
    std::map<uint32_t, std::vector<QueuedRequest>> m_releaseQueue;
    std::unordered_map<uint32_t, int32_t> m_unitLoads;
    bool (*m_currentUnit)(uint32_t* unitId) = nullptr;
    PlacementHooks m_placement;
};

// A held zone request {zone id, with-dependencies flag}, kept by value in components; empty when the id is
// 0. The holder does not release in its destructor: its owner calls Clear.
class ObjectZoneHolder {
public:
    // Nothing when both equal the held values; otherwise releases the held request and queues a load of the
    // new one (priority 3, no callback) when its id is not 0.
    void Set(uint32_t zoneId, bool withDependencies);
    // Releases the held request and empties the holder.
    void Clear();
    void Release() { Clear(); }
    // False when empty; without the flag, whether the zone is loaded, with it whether it is ready.
    bool IsLoaded() const;
    uint32_t GetZoneId() const { return m_zoneId; }
    bool GetFlag() const { return m_flag != 0; }

private:
    uint32_t m_zoneId = 0;
    uint8_t m_flag = 0;
};
using ObjectZoneHandle = ObjectZoneHolder;

// Connects the resolve system's object and zone sections, and the completion of zone files, to the object
// subsystem (start-up).
void InstallObjectResolveHooks();

} // namespace qel
