// The stream-layer manager: the one object that everything else talks to about stream layers (named slices
// of a unit's content that load, show, hide and unload while the unit stays resident). Layer IDs index the
// game-wide list of layer names; -1 is the "default" layer, the unit's base content.
//
// It routes layer requests (Load, Activate, Deactivate, Hide, LoadAndHide) to the live layer set of a
// placement or keeps them in the placement's request row until the placement is born; keeps the global
// layers, whose state is forced on every loaded unit; steps every stream-layer component under a
// microsecond budget; keeps the layer sets of placements that are not live (saved states) and replicates
// layer sets to the co-op peers (its data set); remembers instances spawned into unit layers (399 at most)
// and kills them with their layer; serves the waits for instances, units and unit layers (32 at most) with
// the streaming indicator; and switches the time-of-day layers.
//
// It is a replicated world manager (network id 0x40FFFFFB, type id 13, "StreamLayerManager"). Only the session
// host (or a game without a session) changes layers: requests on a co-op client are dropped. The manager
// exists for the whole process (GetStreamLayerManager); CreateStreamLayerManager resets and registers it.
//
// The names the game shell used for the same operations: Update (the per-frame update) and Pump and
// UpdateUnits (the loading waits' and the level load's passes) are UpdateFrame(0); DoTimedWork (budget) is
// UpdateFrame (budget); PumpPending is qel::StreamingStep; ApplyUnitState (unit) is
// ApplyTimeOfDayStreaming; ShowWaitWidget is ShowStreamingIndicator; SetLayerTable is SetGlobalLayerCount.
//
// Failure: a negative layer ID is dropped at queueing and one above 383 is refused with a line in the log;
// full wait lists and registries drop the new entry quietly; waits end, not ready, when the shell stops
// running. Damaged save records are refused through the fatal path and change nothing. Main thread only.
#pragma once

#include "engine/stream/NetWorldManager.h"
#include "engine/stream/StreamLayerState.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

class Instance;

namespace qel {

class NetBitStream;
class StreamLayerComponent;
class StreamUnit;

class StreamLayerManager : public NetWorldManager {
public:
    static constexpr uint64_t NetId = 0x40FFFFFB;
    static constexpr uint32_t NetTypeId = 13;
    static constexpr uint32_t WaitCapacity = 32;
    static constexpr uint32_t LayerInstanceCapacity = 399;

    enum WaitKind : uint32_t { Wait_Instance = 0, Wait_Unit = 1, Wait_UnitLayer = 2 };
    struct WaitEntry {
        uint32_t kind = 0;
        PlacementHashKey placementId = 0;
        int32_t layer = 0;
        uint16_t unitId = 0;
        uint8_t flags = 0; // bit 0: ready (results only)
    };
    struct LayerInstance {
        PlacementHashKey placementId = 0;
        uint64_t handle = 0;
        int32_t layer = 0;
    };

    // The replicated layer sets: live sets that changed (or all, with the full-state flag), then the saved
    // states (full state only), each as a placement ID and a 112-byte record, ended by the null ID.
    class StreamLayerManager_DS : public NetDataSet {
    public:
        explicit StreamLayerManager_DS(StreamLayerManager* owner) : NetDataSet(owner), m_manager(owner) {}
        bool Transfer(NetBitStream& stream, uint32_t direction, bool fullState) override;
        std::unordered_set<PlacementHashKey>& GetChangedPlacements() { return m_changed; }

    private:
        StreamLayerManager* m_manager;
        std::unordered_set<PlacementHashKey> m_changed;
    };

    // The game's time-of-day data: the first and second layer of each variant, the extra layers, and the
    // game-flow and time-of-day queries (absent: step -1, no variant active).
    struct TimeOfDayServices {
        const int32_t* firstLayers = nullptr;
        const int32_t* secondLayers = nullptr;
        uint32_t variantCount = 0;
        const int32_t* extraLayers = nullptr;
        uint32_t extraCount = 0;
        int32_t (*currentGameFlowStep)() = nullptr;
        bool (*sameStepGroup)(int32_t a, int32_t b) = nullptr;
        bool (*isActiveTimeOfDay)(int32_t variant) = nullptr;
    };
    // The action graphs a unit's state graphs start through (absent: nothing starts).
    struct GraphServices {
        void (*startGraph)(const void* graph, uint32_t unitId, PlacementHashKey placementId,
                           uint32_t flags) = nullptr;
    };

    explicit StreamLayerManager(uint8_t role = Role_Master);
    ~StreamLayerManager() override = default;
    static StreamLayerManager* Get();

    // Type name, type id, class ID and registries: the replicated managers' common frame (NetWorldManager).

    // Empties the per-level state; the data set is marked dirty.
    void Reset();

    // ---- unit layers ----
    void RequestLayer(PlacementHashKey placementId, int32_t layer, uint8_t code);
    void QueueRequest(PlacementHashKey placementId, int32_t layer, uint8_t code);
    void LoadUnitLayer(uint32_t unitId, int32_t layer);
    void ActivateUnitLayer(uint32_t unitId, int32_t layer);
    void DeactivateUnitLayer(uint32_t unitId, int32_t layer);
    void LoadAndHideUnitLayer(uint32_t unitId, int32_t layer);
    bool IsUnitLayerActive(const StreamUnit* unit, int32_t layer) const;
    bool IsUnitLayerLoaded(const StreamUnit* unit, int32_t layer) const;
    bool IsUnitLayerReady(uint32_t unitId, int32_t layer) const;
    bool IsUnitLayerUnloaded(uint32_t unitId, int32_t layer) const;
    // The request row of a placement (384 codes), or null.
    const std::array<uint8_t, StreamLayer_RowSize>* FindRequestRow(PlacementHashKey placementId) const;
    void EraseRequestRow(PlacementHashKey placementId) { m_rows.erase(placementId); }
    size_t GetRequestRowCount() const { return m_rows.size(); }

    // ---- global layers (index g, bit g + 1) ----
    void ActivateGlobalLayer(int32_t g);
    void DeactivateGlobalLayer(int32_t g);
    void LoadGlobalLayer(int32_t g);
    void HideGlobalLayer(int32_t g);
    void UnloadGlobalLayer(int32_t g);
    bool IsGlobalLayerActive(int32_t g) const;
    // Clears the override, loaded and active sets (not the touched set) and takes the count.
    void SetGlobalLayerCount(uint32_t count);
    uint32_t GetGlobalLayerCount() const { return m_globalCount; }
    const StreamLayerBits& GetGlobalOverride() const { return m_globalOverride; }
    const StreamLayerBits& GetGlobalTouched() const { return m_globalTouched; }
    const StreamLayerBits& GetGlobalLoaded() const { return m_globalLoaded; }
    const StreamLayerBits& GetGlobalActive() const { return m_globalActive; }

    // ---- frame work ----
    // Global propagation, then every component stepped under the budget (0: none); whether layer
    // streaming is busy.
    bool Update(uint32_t budgetUs);
    // Update, its answer kept as the busy flag.
    void UpdateFrame(uint32_t budgetUs);
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    // Set by layer deactivation; the streaming step's flush takes it.
    void SetLayerDeactivated() { m_layerDeactivated = true; }
    bool TakeLayerDeactivated();

    // ---- layer instances ----
    void RegisterLayerInstance(Instance* instance, PlacementHashKey placementId, int32_t layer);
    void KillLayerInstances(PlacementHashKey placementId, int32_t layer);
    uint32_t GetLayerInstanceCount() const { return m_layerInstanceCount; }
    const LayerInstance& GetLayerInstance(uint32_t index) const { return m_layerInstances[index]; }

    // ---- waits ----
    void WaitForInstance(PlacementHashKey placementId);
    void WaitForUnit(uint32_t unitId);
    void WaitForUnitLayer(uint32_t unitId, int32_t layer);
    void ProcessWaits();
    bool GetUnitWaitResult(uint32_t unitId) const;
    bool GetUnitLayerWaitResult(uint32_t unitId, int32_t layer) const;
    uint32_t GetWaitCount() const { return m_waitCount; }
    uint32_t GetWaitResultCount() const { return m_resultCount; }
    void ShowStreamingIndicator();
    void HideStreamingIndicator();
    bool IsStreamingIndicatorShown() const { return m_indicatorWidget != -1; }
    // The UI's indicator: shown (true) and removed (false).
    static void SetStreamingIndicatorHook(void (*show)(bool shown));

    // ---- time of day ----
    void ApplyTimeOfDayStreaming(const StreamUnit* unit);
    void ApplyTimeOfDayLayers(int32_t timeOfDayId, bool active);
    void SetTimeOfDayServices(const TimeOfDayServices& services) { m_timeOfDay = services; }

    // ---- persistence and replication ----
    // The sizes the save code allocates.
    size_t GetLayerStatesSaveSize() const;
    size_t GetRequestRowsSaveSize() const {
        return m_rows.size() * RequestRowsSave::RowSize + RequestRowsSave::Rows;
    }
    // Write into a record of the size above (bytes 0 to 15 are left to the save code); false when too small.
    bool SaveLayerStates(uint8_t* record, size_t size) const;
    bool SaveRequestRows(uint8_t* record, size_t size) const;
    // Read a record back; a record whose counts run past its data is refused (fatal path), nothing changed.
    bool RestoreLayerStates(const uint8_t* record, size_t size);
    bool RestoreRequestRows(const uint8_t* record, size_t size);
    // A record for a placement: applied to its live component, else kept as its saved state.
    void ApplyOrKeepState(const StreamLayerStateRecord& record);
    const StreamLayerStateRecord* FindSavedState(PlacementHashKey placementId) const;
    void StoreSavedState(const StreamLayerStateRecord& record) { m_savedStates[record.placementId] = record; }
    void EraseSavedState(PlacementHashKey placementId) { m_savedStates.erase(placementId); }
    size_t GetSavedStateCount() const { return m_savedStates.size(); }
    StreamLayerManager_DS& GetDataSet() { return m_dataSet; }
    void AdjustLiveLayerSets(int32_t delta) { m_liveLayerSets += delta; }
    int32_t GetLiveLayerSetCount() const { return m_liveLayerSets; }
    // A layer set changed on the master of a session: the placement joins the changed set.
    void NoteLayerSetChanged(PlacementHashKey placementId);

    // The checkpoint's local-state graph of the unit (from the checkpoint data's first field), and the
    // unit's world-state graph.
    void ProcessLocalState(const StreamUnit* unit, PlacementHashKey checkpointId);
    void ProcessWorldState(const StreamUnit* unit);
    void SetGraphServices(const GraphServices& services) { m_graphs = services; }

    // The streaming settle's time limit (30 s) applies only while this is set (off by default).
    void SetSettleTimeLimitEnabled(bool enabled) { m_settleTimeLimit = enabled; }
    bool IsSettleTimeLimitEnabled() const { return m_settleTimeLimit; }
    // Set by the world relocation; the next streaming step counts as busy.
    void SetWorldRelocated() { m_worldRelocated = true; }
    bool TakeWorldRelocated();

private:
    bool ChangeGlobal(int32_t g, bool wouldChange, int loaded, int active);
    bool IsWaitSettled(WaitEntry& entry) const;
    bool UnitLayerCommon(uint32_t unitId, int32_t layer, StreamLayerComponent** component) const;

    StreamLayerManager_DS m_dataSet;
    std::unordered_map<PlacementHashKey, std::array<uint8_t, StreamLayer_RowSize>> m_rows;
    WaitEntry m_waits[WaitCapacity];
    uint32_t m_waitCount = 0;
    WaitEntry m_results[WaitCapacity];
    uint32_t m_resultCount = 0;
    uint32_t m_layerInstanceCount = 0;
    LayerInstance m_layerInstances[LayerInstanceCapacity];
    int32_t m_liveLayerSets = 0;
    std::unordered_map<PlacementHashKey, StreamLayerStateRecord> m_savedStates;
    StreamLayerBits m_globalOverride;
    StreamLayerBits m_globalTouched;
    StreamLayerBits m_globalLoaded;
    StreamLayerBits m_globalActive;
    uint32_t m_globalCount = 0;
    int32_t m_indicatorWidget = -1;
    bool m_busy = false;
    bool m_layerDeactivated = false;
    bool m_worldRelocated = false;
    bool m_settleTimeLimit = false;
    TimeOfDayServices m_timeOfDay;
    GraphServices m_graphs;
    uint32_t m_checkpointZoneId = 0;
};

StreamLayerManager* GetStreamLayerManager();
// Start-up: the manager reset and registered as a replicated object.
StreamLayerManager* CreateStreamLayerManager();

// The streaming step of the loading loops and the frame: the removal flush, the placement births under the
// time budget, and (with includeLayers) the layer update; whether streaming is still busy.
bool StreamingStep(uint32_t timeBudgetUs, bool includeLayers, uint32_t layerBudgetUs, bool flushFirst,
                   bool chargeFlush);
// The effects system's two clean-up passes after a layer deactivation (connected by the effects side).
void SetStreamingStepEffectsCleanup(void (*cleanup)());

} // namespace qel
