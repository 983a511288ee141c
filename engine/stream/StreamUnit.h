// Stream units: the table of the 32 unit records a level is made of, the streaming globals beside it (main
// unit, level name, generation counter) and the unit loader's pump, dump and idle test.
//
// A unit record is free (state 0), loading (1: its resource file was requested), loaded (2: the file has
// arrived and the unit is live) or dumping (4: dumped, the record not yet freed). Only the low 7 bits of
// the state byte are the state. Lookups walk the table from index 0 and answer the first match. A record
// holds one reference on its resource entry from the request until it is freed; its level data and object
// list point into that resource and are cleared with it.
//
// What the unit loader does here: loading units whose resource has finished become loaded; dumped units
// are freed by the pump (or FinishPendingDumps). Signals, scene cell groups, level instances and the
// request queue of linked units do not exist yet: a unit has no signals, its offset is zero unless a
// session host's key was applied, and dumps run at once.
//
// Main thread only; nothing is locked. Failure: lookups answer null; a missing or broken resource leaves
// the unit without level data (null-guarded everywhere).
#pragma once

#include "engine/core/math/Vector3.h"
#include "engine/stream/UnitLevelData.h"

#include <cstdint>

class Instance;

namespace qel {

struct ResolveEntry;
struct UnitEnvironment;
struct StreamSignal;
struct StreamUnitLinkList;

class StreamUnit {
public:
    static constexpr uint32_t UnitCount = 32;
    static constexpr uint32_t NameSize = 128;

    static constexpr uint8_t State_Free = 0;
    static constexpr uint8_t State_Loading = 1;
    static constexpr uint8_t State_Loaded = 2;
    static constexpr uint8_t State_Dumping = 4;
    static constexpr uint8_t StateMask = 0x7F;

    // Unit flags.
    static constexpr uint16_t UnitFlag_Detached = 0x0001;
    static constexpr uint16_t UnitFlag_Initialised = 0x0008;
    static constexpr uint16_t UnitFlag_Finished = 0x0040;
    static constexpr uint16_t UnitFlag_Focus = 0x0080;
    static constexpr uint16_t UnitFlag_WasMain = 0x0800;

    uint32_t GetUnitID() const { return m_unitId; }
    uint8_t GetState() const { return uint8_t(m_state & StateMask); }
    bool IsInUse() const { return GetState() == State_Loading || GetState() == State_Loaded; }
    const char* GetName() const { return m_name; }
    uint16_t GetUnitFlags() const { return m_unitFlags; }
    bool IsHidden() const { return m_hidden != 0; }
    void SetUnitFlags(uint16_t flags) { m_unitFlags = flags; }
    // The unit's level data, or null when its file carries none (or has not arrived).
    const UnitLevelData* GetLevelData() const { return m_levelData; }
    // The object zone of the unit's content: the first word of its loaded object list (0 before).
    int32_t GetZoneID() const { return m_zoneId; }
    // The loaded object list (the unit's zone record), or null.
    const void* GetObjectList() const { return m_objectList; }
    ResolveEntry* GetResource() const { return m_resource; }
    uint32_t GetGenerationStamp() const { return m_generationStamp; }
    void SetGenerationStamp(uint32_t stamp) { m_generationStamp = stamp; }
    // One pointer slot the game keeps per unit (its heightfield renderer); cleared when the record resets.
    void* GetGameSlot() const { return m_gameSlot; }
    void SetGameSlot(void* slot) { m_gameSlot = slot; }

    // The record at a table index (0 to 31), or null.
    static StreamUnit* GetUnit(uint32_t index);
    // With loadedOnly only a loaded record matches; otherwise loading, loaded and dumping ones.
    static StreamUnit* FindByID(uint32_t unitId, bool loadedOnly);
    static StreamUnit* FindLoaded(uint32_t unitId) { return FindByID(unitId, true); }
    // The loading or loaded record of that name (letter case ignored); a null name names the main unit.
    static StreamUnit* FindByName(const char* name);
    static bool IsLoadingOrLoaded(uint32_t unitId);
    // Whether the unit's resource has finished loading (true without a resource).
    static bool IsResourceLoaded(const StreamUnit* unit);
    // Whether the unit's resource ended failed (its file was refused as damaged or could not be read): the
    // unit can never load, and nothing of its file may be used. It stays loading until it is dumped.
    static bool HasLoadFailed(const StreamUnit* unit);

    // One pump of the unit loader: loading units whose resource finished become loaded (a failed one stays
    // as it is), dumped units are freed. wait and dropLoads belong to the request queue of linked units,
    // which does not exist yet. Answers whether any unit is still loading (a failed unit is not).
    static bool Pump(bool wait, bool dropLoads);
    // Dumps one unit: a loading unit's request is cancelled and its record freed at once; a loaded one is
    // left dumping (its record is freed by the next pump). False when the load was cancelled instead.
    static bool Dump(StreamUnit* unit, bool argument);
    // Dumps every unit in use except the one with keepId (0: none); the main unit becomes none.
    static void DumpAll(uint32_t keepId, bool argument);
    // Frees every dumping record (its resource released).
    static void FinishPendingDumps();
    // Processes the units' pending signals (units have no signals yet: nothing is pending).
    static void ProcessSignals();
    // The unit's world offset (zero without a unit or an applied host key).
    static Vector3 GetOffset(const StreamUnit* unit);
    // On a session client: stores the host's unit offset for the unit id, then applies it to the loaded
    // unit of that id. Nothing on the host or without a session (the game's session query, StreamGameHooks).
    static void SetReplicatedKey(uint32_t unitId, const Vector3& offset);
    static void ApplyReplicatedKey();

    // Returns the record to free (keeping the top bit of the state byte and the name).
    static void Reset(StreamUnit* unit);
    // Releases every record's resource, frees the table and resets the streaming globals (shutdown, tests).
    static void ResetAll();

    // The loader's own steps (StreamLoadLevel and the pump).
    // Takes a free record for the name and id, requests its file and answers it (null when none is free).
    static StreamUnit* BeginLoad(const char* name, uint32_t unitId, const char* path);
    // The file has arrived: builds the level data and makes the unit loaded.
    static void FinishLoad(StreamUnit* unit);

    // ---- Environment blending ----
    // The unit's share of the rendered view's environment (and of the sun and the colour grading): 1 for
    // the camera unit far from every signal, shared with the neighbours near a signal, 0 for every other
    // unit. CameraComponent::UpdateUnitBlendWeights is the one computation; it rewrites every record's
    // weight once per rendered view, and everything else only reads it.
    float GetBlendWeight() const { return m_blendWeight; }
    void SetBlendWeight(float weight) { m_blendWeight = weight; }
    // Set once the weight of a neighbour has been divided by the view's total (cleared with the weight).
    bool IsBlendWeightNormalised() const { return m_blendWeightNormalised != 0; }
    void SetBlendWeightNormalised(bool normalised) { m_blendWeightNormalised = normalised ? 1 : 0; }
    // The unit's current environment (inside its level data; valid while the unit is loaded), chosen by
    // SelectEnvironment; null until then or without render settings.
    const UnitEnvironment* GetCurrentEnvironment() const { return m_currentEnvironment; }
    void SetCurrentEnvironment(const UnitEnvironment* environment) { m_currentEnvironment = environment; }
    // Chooses the unit's current environment: its render settings' default, replaced by the first
    // environment record whose condition holds and then by every later one that holds and has a non-zero
    // priority. Nothing without render settings. Called when the unit finishes loading and whenever its
    // stream layers change.
    static void SelectEnvironment(StreamUnit* unit);
    // What environment selection asks the stream layers: whether a layer of the unit is active (by default
    // the stream-layer manager's answer), and whether a layer condition holds for the unit (by default
    // every condition holds, as it does for a unit without a stream-layer component).
    struct EnvironmentLayerQueries {
        bool (*isLayerActive)(const StreamUnit* unit, int32_t layer) = nullptr;
        bool (*evaluateCondition)(const StreamUnit* unit, int32_t argument, const void* conditionData) = nullptr;
    };
    // Installs the answers (a null function restores that answer's default).
    static void SetEnvironmentLayerQueries(const EnvironmentLayerQueries& queries);

    // ---- Signals ----
    // The unit's signal slots (the stream signal table's list for its ID), or null.
    static const StreamUnitLinkList* GetSignalSlots(const StreamUnit* unit);
    // Hooks a unit that finished loading up: to the partner when one is given (and is another unit), else
    // to the main unit. Nothing for the main unit itself.
    static void HookSignals(StreamUnit* unit, StreamUnit* partner);
    // The pairwise hook-up: the unit moves (once) so that its first signal joined to a partner signal
    // coincides with it, and every signal pair between the unit and the other loaded units is linked. A
    // detached unit neither hooks up nor is hooked up to. A signal whose partner signal is missing is a data
    // fault: the hook-up stops through the fatal-error path.
    static void HookSignalsTo(StreamUnit* unit, StreamUnit* partner);
    // The world offset that moves the unit's signal onto the partner's.
    static void SignalOffset(Vector3* out, const StreamUnit* partner, const StreamSignal* partnerSignal,
                             const StreamUnit* unit, const StreamSignal* unitSignal);
    // The same offset for the unit's first signal that leads into the main unit; zero when none does (or
    // its partner signal is not there).
    static void OffsetToMain(Vector3* out, const StreamUnit* unit, const StreamUnit* main);
    // Moves the unit by the offset (offsets below 2^-16 in every component do nothing).
    static void Relocate(StreamUnit* unit, const Vector3& offset);
    // Moves an instance whose last movement crossed a signal of its unit into the unit behind it (see
    // StreamUnit_Signals.cpp for who stays where they are).
    static void UpdateInstanceUnit(Instance* instance);

private:
    uint32_t m_unitId = 0;
    uint8_t m_state = 0;
    uint8_t m_hidden = 0;
    uint16_t m_unitFlags = 0;
    uint8_t m_saveFlags = 0;
    char m_name[NameSize] = {};
    const UnitLevelData* m_levelData = nullptr;
    int32_t m_zoneId = 0;
    void* m_objectList = nullptr;
    ResolveEntry* m_resource = nullptr;
    uint32_t m_generationStamp = 0;
    Vector3 m_offset;
    uint8_t m_dumpQueued = 0;
    void* m_gameSlot = nullptr;
    // Environment blending.
    float m_blendWeight = 0.0f;
    uint8_t m_blendWeightNormalised = 0;
    const UnitEnvironment* m_currentEnvironment = nullptr;
};

// The current stream unit: the unit the camera is in, set by the camera's per-frame step (0: none) and
// cleared when that unit's record is freed.
int32_t GetCurrentStreamUnitID();
void SetCurrentStreamUnitID(int32_t unitId);

// The streaming globals.
// The id of the unit the level revolves around; -1 when none (after a full dump).
int32_t GetMainUnitID();
int32_t GetPreviousMainUnitID();
// Makes the unit id the main unit (the previous one kept) and copies the name into the level name.
void SetMainUnit(int32_t unitId, const char* name);
const char* GetStreamLevelName();
uint32_t GetStreamGeneration();
// Raises the generation counter by one and answers it.
uint32_t AdvanceStreamGeneration();

// True when the file system has nothing outstanding, no unit is loading (nor, with includeDumps, dumping)
// and every loaded unit's resource has finished.
bool IsStreamingIdle(bool includeDumps);
// The stream system's step at the end of a world update (fullUpdate: the full update) and after the waits:
// one pump of the unit loader.
void StreamEndOfUpdate(bool fullUpdate);
// The stream system's update while the loop is paused: the pending signal hand-over.
void StreamPausedUpdate();
// The stream system's instance bookkeeping. Units own no instances yet (no level instances, no placement
// queue), so there is nothing to account; the world update may call it already.
void StreamInstanceBookkeeping();

} // namespace qel
