// The placement queue: every birth of a placement (the "objectref" content of an instance, prepared birth
// parameters, a saved object respawned) goes through the one PlacementManager. A queued placement's object
// zone is requested and waited for; the placement is judged against progression state, network ownership
// and its own flags; then it is born in the streaming step under a time budget (ProcessQueue) or at once.
// Placements whose object asks for distance streaming take one of 40000 spawn slots instead and are born
// and removed as the streaming focuses come near and go away.
//
// A QueuedPlacementInfo lives in exactly one of the four queues (ready, zone-wait, blocked, network-held)
// or is deleted; it owns its birth parameters. Zone requests are counted per zone: the first placement of
// a zone requests it, the last one to go releases it. Placements of a zone that does not exist, without a
// zone ID, or beyond the spawn slots' capacity are dropped (the last with a line in the log); a birth whose
// zone is not loaded reports "not ready" and stays queued.
//
// Design data read here, inside the checked 60 bytes of an "objectref" descriptor: the object zone ID at
// +0x20, the network byte at +0x35, the blocked byte at +0x36 and the skip byte at +0x37. The object data
// of the placed object's zone carry its spawn kind (i32 at +0x10) and, for kinds 1 and 3, its spawn and
// despawn distances (f32 at +0x14 and +0x18). The "objectref" record itself may name linked instances
// (ObjectZone.h; the zone check keeps them inside their data).
//
// Spawn kinds: 1 is streamed by distance; 3 is streamed by the same distances, and inside the local
// camera's view cone its distance is scaled by the level-of-detail distance scale, so that spawns in view
// follow the detail setting as the scene does while those behind the camera keep their plain distances;
// kind 2 (streamed by the owner's level-of-detail nodes) and every other kind are born at once. A kind 1 or
// 3 object whose distances are not finite, whose spawn distance is not above 0 or whose despawn distance is
// negative is born at once with a line in the log. A placement with linked instances is born only once every
// linked instance is live; one whose flag is set but whose reference list is missing is logged and born
// without waiting. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Instance;
class InstanceBirthParams;

namespace qel {

struct ZoneComponentList;

using PlacementHashKey = uint64_t;

// Bytes of an "objectref" descriptor read by the queue.
constexpr uint32_t PlacementDescriptor_Network = 0x35;
constexpr uint32_t PlacementDescriptor_Blocked = 0x36;
constexpr uint32_t PlacementDescriptor_Skip = 0x37;
// The placed object's object data: spawn kind and the distances of kinds 1 and 3.
constexpr uint32_t ObjectData_SpawnKind = 0x10;
constexpr uint32_t ObjectData_SpawnDistance = 0x14;
constexpr uint32_t ObjectData_DespawnDistance = 0x18;

class PlacementManager {
public:
    static constexpr uint32_t SpawnSlotCapacity = 40000;

    // Spawn kinds of an object (its object data).
    static constexpr int32_t SpawnKind_Distance = 1;
    static constexpr int32_t SpawnKind_LevelOfDetail = 2;
    static constexpr int32_t SpawnKind_ViewScaled = 3;
    // The view cone of the scaling: the camera's view angle widened by 10 degrees (in radians).
    static constexpr float ViewConeMargin = 0.17453294f;

    // Info flags.
    static constexpr uint8_t Info_ObjectPlacement = 0x01;
    static constexpr uint8_t Info_ZoneCounted = 0x02;
    static constexpr uint8_t Info_HoldsOwner = 0x04; // the owner waits for this placement's decision
    static constexpr uint8_t Info_Queued = 0x08;
    static constexpr uint8_t Info_StateMask = 0x70;
    static constexpr uint8_t Info_StateShift = 4;
    static constexpr uint8_t Info_Born = 0x80;

    // Birth flags of a queued placement (kept with its parameters).
    static constexpr uint8_t Birth_Blocked = 0x01;
    static constexpr uint8_t Birth_Blocked2 = 0x02;
    static constexpr uint8_t Birth_Held = 0x04;
    static constexpr uint8_t Birth_DistanceStreamed = 0x08;
    static constexpr uint8_t Birth_ViewCone = 0x10;

    class QueuedPlacementInfo {
    public:
        QueuedPlacementInfo() = default;
        QueuedPlacementInfo(const QueuedPlacementInfo&) = delete;
        QueuedPlacementInfo& operator=(const QueuedPlacementInfo&) = delete;
        // Deletes the parameters and gives back a counted zone request.
        virtual ~QueuedPlacementInfo();

        uint8_t GetState() const { return uint8_t((flags & Info_StateMask) >> Info_StateShift); }
        void SetState(uint8_t state) {
            flags = uint8_t((flags & ~Info_StateMask) | ((state << Info_StateShift) & Info_StateMask));
        }

        PlacementHashKey placementId = 0;
        InstanceBirthParams* params = nullptr;
        const uint8_t* placementRecord = nullptr;
        const ZoneComponentList* sourceList = nullptr;
        uint64_t ownerHandle = 0;
        uint32_t zoneId = 0;
        uint8_t flags = 0;
        uint8_t ownerNotified = 0;
        // The placement's birth flags and, for distance streaming, its slot position and squared distances.
        uint8_t birthFlags = 0;
        Vector3 slotPosition;
        float spawnDistanceSq = 0.0f;
        float despawnDistanceSq = 0.0f;
    };

    struct SlotRecord {
        PlacementHashKey placementId = 0;
        const ZoneComponentList* sourceList = nullptr;
        const uint8_t* placementRecord = nullptr;
        uint16_t slotIndex = 0;
        uint16_t unitId = 0;
        uint32_t zoneId = 0; // the object zone requested for the slot
    };
    struct SpawnSlot {
        Vector3 position;
        uint64_t ownerHandle = 0;
        uint64_t bornHandle = 0;
        SlotRecord* record = nullptr;
        float spawnDistanceSq = 0.0f;
        float despawnDistanceSq = 0.0f;
        uint8_t born = 0;
        uint8_t network = 0;
        uint8_t viewCone = 0;
    };
    // A streaming focus position; kind 1 counts only for network objects.
    struct Focus {
        Vector3 position;
        int32_t kind = 0;
    };
    // The local player's camera: its position, forward direction and view angle (radians, from the forward
    // direction to the edge of the view).
    struct CameraView {
        Vector3 position;
        Vector3 forward;
        float viewAngle = 0.0f;
    };
    // The neighbours the queue asks: the streaming focuses (answers how many it wrote, at most max), the
    // sticky conditions of progression states (null: every condition holds) and whether this peer hosts or
    // joined a co-op session.
    // The view-cone scaling of spawn slots asks for the local player's camera (false: none) and the
    // level-of-detail distance scale (not connected: 1, no scaling).
    struct Services {
        uint32_t (*getFocuses)(Focus* out, uint32_t max) = nullptr;
        bool (*evaluateCondition)(const uint8_t* condition) = nullptr;
        bool (*getCamera)(CameraView* out) = nullptr;
        float (*getDistanceScale)() = nullptr;
    };

    static PlacementManager& Get();
    void SetServices(const Services& services) { m_services = services; }

    // Queues the placement record of an owner's content (the "objectref" record and the list it is in).
    bool QueueObjectPlacement(PlacementHashKey placementId, const ZoneComponentList* sourceList,
                              const uint8_t* placementRecord, int32_t unitId, int32_t extraValue,
                              Instance* owner, const Vector3& scale, bool allowBirth);
    // Queues a copy of prepared parameters (the second as an object placement that needs its zone).
    bool QueueBirthParams(const InstanceBirthParams& params, PlacementHashKey* outId);
    bool QueueObjectBirthParams(const InstanceBirthParams& params, PlacementHashKey* outId);
    bool QueuePrepared(QueuedPlacementInfo* info, PlacementHashKey* outId);
    // Queues the object of a saved spawn record {u32 object zone ID, i32 extra value} in the unit.
    bool QueueSavedObject(const uint8_t* savedRecord, uint32_t unitId);

    bool Process(QueuedPlacementInfo* info, bool allowBirth);

    bool RequestZoneFor(uint32_t zoneId, QueuedPlacementInfo* info);
    void ReleaseZoneFor(uint32_t zoneId, QueuedPlacementInfo* info);
    void OnZoneLoaded(uint32_t zoneId);
    void OnZoneUnloaded(uint32_t zoneId);

    bool PassesProgressionGate(PlacementHashKey placementId, const uint8_t* placementRecord, uint32_t zoneId);
    bool IsProgressionBlocked(PlacementHashKey placementId) const {
        return m_progressionBlocked.count(placementId) != 0;
    }

    bool HasQueuedPlacements(uint32_t unitId, bool includeHeld) const;
    InstanceBirthParams* FindQueuedBirth(PlacementHashKey placementId, bool searchBlocked,
                                         bool searchHeld) const;
    bool IsQueued(PlacementHashKey placementId) const {
        return FindQueuedBirth(placementId, true, true) != nullptr;
    }
    // Whether the spawn slot of the placement is still waiting for its birth.
    bool IsSlotWaiting(PlacementHashKey placementId) const;

    // The streaming step's share: births of the ready queue and the spawn slots; true when the budget ran
    // out, else whether the ready or zone-wait queue still holds placements.
    bool ProcessQueue(uint32_t budgetUs, bool force);
    // Births a queued placement when it is not blocked and its linked instances are all live.
    bool TryBirth(QueuedPlacementInfo* info);
    // Whether every linked instance of the info's placement record, resolved below the info's owner, is
    // live (lifecycle state 3); true for a placement without linked instances.
    bool AreLinkedInstancesLive(const QueuedPlacementInfo* info) const;
    // Whether the placement record names linked instances to wait for.
    static bool HasLinkedInstances(const uint8_t* placementRecord);
    // Births now: false with *notReady set when the object's zone is not loaded, false without it for a
    // refused birth (unit going, instance already there, blocked). The instance (or null) in *out.
    bool BirthNow(PlacementHashKey placementId, InstanceBirthParams* params, bool* notReady, Instance** out);
    // Whether the placement is not to be born now (held, blocked or made distance-streamed).
    bool CheckBirth(Instance* owner, QueuedPlacementInfo* info);

    void RemoveSlot(uint32_t slotIndex);
    void ReleaseHeldPlacement(PlacementHashKey placementId);
    bool RemovePlacement(PlacementHashKey placementId);
    void RemoveUnitPlacements(uint32_t unitId);
    InstanceBirthParams* FindBlockedBirth(PlacementHashKey placementId, bool* waiting) const;
    void BirthBlockedNow(PlacementHashKey placementId);
    // The instance's removal began (its spawned placements go at the next queue processing).
    void NoteRemoval(uint64_t handle) { m_removed.insert(handle); }
    void ShiftOrigin(const Vector3& offset);
    void Reset();

    uint32_t GetSpawnSlotCount() const { return m_slotCount; }
    const SpawnSlot* GetSpawnSlot(uint32_t index) const {
        return index < m_slotCount ? &m_slots[index] : nullptr;
    }
    uint32_t GetZoneRequestCount(uint32_t zoneId) const;
    size_t GetReadyCount() const { return m_ready.size(); }
    size_t GetZoneWaitCount() const { return m_zoneWait.size(); }
    size_t GetBlockedCount() const { return m_blocked.size(); }
    size_t GetHeldCount() const { return m_held.size(); }
    bool IsWaitingForLinks() const { return m_waiting; }

    // Birth parameters of a placement record in an owner's content.
    InstanceBirthParams* BuildBirthParams(PlacementHashKey placementId, Instance* owner,
                                          const uint8_t* placementRecord, int32_t unitId, int32_t extraValue,
                                          const Vector3& scale);

private:
    struct ZoneEntry {
        uint8_t loaded = 0;
        int32_t requests = 0;
        std::unordered_set<QueuedPlacementInfo*>* waiting = nullptr;
    };
    using Queue = std::unordered_map<PlacementHashKey, QueuedPlacementInfo*>;

    PlacementManager() = default;
    void Enqueue(Queue& queue, QueuedPlacementInfo* info);
    void Dequeue(QueuedPlacementInfo* info);
    // The owner learns the placement's decision (once); answer true: the placement will not be born now.
    void TellOwner(QueuedPlacementInfo* info, bool answer);
    void DropInfo(QueuedPlacementInfo* info);
    bool IsNetworkObject(const QueuedPlacementInfo* info) const;
    bool JudgeBlocked(QueuedPlacementInfo* info);
    bool TakeSpawnSlot(QueuedPlacementInfo* info);
    void EraseSlotRecord(PlacementHashKey placementId);
    bool ProcessSpawnSlots(uint64_t start, uint32_t budgetUs, bool timed, bool force);

    Services m_services;
    Queue m_ready;
    Queue m_zoneWait;
    Queue m_blocked;
    Queue m_held;
    std::unordered_set<PlacementHashKey> m_announced;
    std::unordered_set<PlacementHashKey> m_progressionBlocked;
    std::unordered_map<uint32_t, ZoneEntry> m_zones;
    std::unordered_map<PlacementHashKey, SlotRecord*> m_slotMap;
    std::vector<SpawnSlot> m_slots;
    uint32_t m_slotCount = 0;
    std::unordered_set<uint64_t> m_removed;
    bool m_waiting = false;
};

PlacementManager* GetPlacementManager();
// Start-up: connects the queue to the zone manager's placement hooks and to the instance births that
// queue placement children.
void InstallPlacementManager();

} // namespace qel
