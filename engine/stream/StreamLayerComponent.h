// The per-instance half of stream layers, in component slot 19, from its own block pool. It serves a unit's
// level instance, whose layer set (for every layer of the unit's layer table: loaded? active?) is the target
// of every layer request for the unit's placement, and any instance whose object zone has zone layers:
// parts of its content that load, show, hide and unload as conditions on unit layers say.
//
// Each frame the manager steps every component under a budget (Update): changes of the layer set become
// notifications (layers activated and deactivated, other components' conditions made dirty, replication),
// then the zone layers are driven toward what their conditions ask. The light switches of changed layers
// and the unit's refresh run once per change (ApplyPendingLayers, which consumes the active-notify byte).
//
// A layer set exists only for a level instance whose "unit" layer table has at least one layer; layer
// requests and received states for a component without one change nothing (with a message for requests).
// Layers outside -1 to 382 are refused with a message. The layer set outlives the instance as the manager's
// saved state (Shutdown) and comes back when the placement is born again. Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/StreamLayerState.h"

#include <cstdint>

class Instance;

namespace qel {

class StreamUnit;

class StreamLayerComponent : public Component,
                             public IObjectZoneStreamLayerLoadCallback,
                             public IObjectZoneLoadCallback,
                             public PooledComponent<StreamLayerComponent> {
public:
    static constexpr uint8_t Flag_ShutDown = 0x1;

    struct LayerSet {
        int32_t count = 0;
        StreamLayerBits active;
        StreamLayerBits loaded;
        StreamLayerBits previousActive;
        StreamLayerBits previousLoaded;
        uint8_t initialised = 0;
        uint8_t activeChanged = 0;
        uint8_t loadedChanged = 0;
        uint8_t activeNotify = 0;
    };
    // Zone-layer sets are indexed by the zone layer itself (no shift).
    struct ZoneLayerRecord {
        StreamLayerBits loadRequested;
        StreamLayerBits loaded;
        StreamLayerBits shown;
        StreamLayerBits referencesRequested;
        StreamLayerBits hidePending;
        int32_t count = 0;
        int32_t pendingZoneRequests = 0;
        int32_t pendingRemovals = 0;
        uint8_t dirty = 0;
        uint8_t shuttingDown = 0;
    };

    StreamLayerComponent() = default;
    // Runs one more untimed update, lowers the manager's live layer-set count and frees both records.
    ~StreamLayerComponent() override;

    // Creates the component on the instance (slot 19) and initialises it; null when the pool has no room.
    static StreamLayerComponent* CreateFor(Instance* instance);
    // Removes the instance's component (destruction).
    static void RemoveFrom(Instance* instance);
    // Builds the records from the instance's object zone and, with a layer set, its active layers.
    void Init(Instance* instance);
    void InitActiveStreamLayers();

    // Changes layer L of the layer set as the request code says; false (with a message) without a layer set
    // or for a layer outside -1 to 382.
    bool ApplyRequest(int32_t layer, uint8_t code);
    // One step with an in/out budget in microseconds (0: none); the time spent is taken off the budget.
    void Update(int64_t* budgetUs);
    bool IsBusy() const;
    bool IsLayerActive(int32_t layer) const;
    bool IsLayerLoaded(int32_t layer) const;
    using LayerPredicate = bool (StreamLayerComponent::*)(int32_t layer) const;
    // Conditions {u16 unit ID, u16 layer ID}: groups must all hold, conditions in a group are alternatives.
    bool EvaluateConditions(uint32_t count, const uint8_t* conditions, LayerPredicate predicate) const;
    bool IsLayerLoading(int32_t layer) const;
    // Stores the layer set as the manager's saved state, drives every zone layer to unloaded and clears the
    // layers of the table (layer -1 stays); called when the instance's removal begins.
    void Shutdown();
    // Applies a received or restored state: only the layers whose bits differ change; layer -1 never.
    void ApplyReceivedState(const StreamLayerStateRecord& record);
    // The light switches of the layers whose active state changed, then the unit's refresh; consumes the
    // active-notify byte (nothing when it is clear).
    void ApplyPendingLayers();
    // Releases the object zones that zone layer i's objects reference.
    void ReleaseLayerZones(int32_t zoneLayer);
    // One removal that a hidden zone layer started has finished.
    void OnInstanceRemoved();
    // The game's wildcard unit ID (a condition naming it applies to every unit) and its global
    // condition-group count.
    static void SetConditionGlobals(uint16_t wildcardUnit, int32_t globalGroupCount);

    void OnStreamLayerLoaded(uint32_t zoneId, ObjectZoneSharedData* shared, uint32_t layer) override;
    void OnObjectZoneLoaded(uint32_t zoneId) override;

    Instance* GetInstance() const { return m_owner; }
    const LayerSet* GetLayerSet() const { return m_layerSet; }
    const ZoneLayerRecord* GetZoneLayers() const { return m_zoneLayers; }
    const uint8_t* GetLayerTable() const { return m_layerTable; }
    int32_t GetLayerTableCount() const;
    uint8_t GetFlags() const { return m_flags; }
    // The layer's name in the table: "default" for -1, "invalid" outside the table.
    const char* GetLayerName(int32_t layer) const;

private:
    void SetActiveBit(int32_t layer, bool value);
    void SetLoadedBit(int32_t layer, bool value);
    void UpdateLayerSetChanges();
    bool UpdateZoneLayers(uint64_t start, int64_t* budgetUs, bool timed);
    void ShowZoneLayer(int32_t zoneLayer);
    void HideZoneLayer(int32_t zoneLayer);
    void RequestReferences(int32_t zoneLayer);
    // Calls visit(zone ID) for every object reference of the zone layer that names a zone.
    template <typename Visit> void ForEachReferencedZone(int32_t zoneLayer, Visit visit) const;
    // Zone layer i's conditions and their count.
    const uint8_t* GetZoneLayerConditions(int32_t zoneLayer, uint32_t* count) const;
    // The component whose layer table conditions are evaluated against.
    const StreamLayerComponent* GetEvaluatingComponent() const;
    uint32_t GetUnitId() const;

    ZoneLayerRecord* m_zoneLayers = nullptr;
    LayerSet* m_layerSet = nullptr;
    ObjectZone* m_zone = nullptr;
    const uint8_t* m_layerTable = nullptr;
    uint8_t m_flags = 0;
};

// Walks the live components of the pool (pool order).
class StreamLayerComponentIterator {
public:
    // Positions the iterator on the first live component, or makes it empty.
    static void Begin(StreamLayerComponentIterator* iterator);
    bool IsEnd() const { return m_it.IsEnd(); }
    StreamLayerComponent* Get() const { return m_it.Get(); }
    void Next() { m_it.Next(); }

private:
    BlockPool<StreamLayerComponent>::Iterator m_it;
};

// The world update's step: every component's pending layer changes applied.
void ApplyAllPendingLayers();
// Start-up: the instance births create the component, and instance removal shuts it down and destroys it.
void InstallStreamLayerComponents();

} // namespace qel
