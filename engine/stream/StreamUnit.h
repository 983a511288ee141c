// Stream units: the table of the 32 unit records a level is made of, the streaming globals beside it (main
// unit, level name, generation counter, focus records), the look-ups, and the unit's life: load, finish
// load, dump through the request queue, and the keep pass.
//
// A unit record is free (state 0), loading (1: its resource file was requested), loaded (2: finish load has
// run) or dumping (4: dump end has run, the record not yet freed). Only the low 7 bits of the state byte
// are the state; state changes keep the top bit. Lookups walk the table from index 0 and answer the first
// match. A record holds one reference on its resource entry from the request until it is freed; its level
// data, zone record and level record point into that resource and are cleared with it.
//
// Loads and dumps of linked units go through one request queue of 32 entries, worked in order by
// StreamProcessQueue: a dump spreads over frames while its unit's instances are destroyed, and a later load
// of the same unit waits behind it. The keep pass queues a dump for every unit not stamped with the current
// generation.
//
// Main thread only; nothing is locked. Failure: lookups answer null; a missing or broken resource leaves
// the unit without level data (null-guarded everywhere); a unit whose file failed stays loading until it is
// dumped (the level load reports it).
#pragma once

#include "engine/core/math/Vector3.h"
#include "engine/stream/UnitLevelData.h"

#include <cstdint>
#include <vector>

class Instance;

namespace qel {

class ScriptObject;
struct ResolveEntry;
struct UnitEnvironment;
struct StreamSignal;
struct StreamUnitLinkList;
class ObjectZone;

// A resident unit's level record: built when the unit's file has arrived, deleted when the record is reset.
struct StreamLevelRecord {
    // The base height; 16384000.0 or -16384000.0 (by the level header's flag 0x01) mean none.
    float baseHeight = 0.0f;
    // The level data (the level header), or null for a unit without level data.
    const UnitLevelData* levelData = nullptr;
    // The bytes of the level data's record from levelData on; what the level data point at lies inside.
    uint64_t levelDataSize = 0;
    // The unit ID as found in the loaded data (the zone record's first word).
    uint32_t unitId = 0;
    // The render settings and the signal list of the level data.
    const LevelRenderSettings* renderSettings = nullptr;
    const UnitSignalEntry* signals = nullptr;
    // The level's offset; its negation becomes the cell group's offset when the cell group is made.
    Vector3 offset;
    // The data record of the level's design ID (null: none).
    const void* designRecord = nullptr;
    // The start lists in effect (a runnable may override the level's defaults).
    const UnitStartList* activeStartLists[2] = {nullptr, nullptr};
};

// The placement the unit's level instance is born from.
struct StreamLevelPlacement {
    int32_t zoneId = 0;
    uint32_t kind = 0;
    const uint8_t* data = nullptr; // the level block
    Vector3 position;
    float scale = 1.0f;
};

class CellGroup;
class CellGroupUserData;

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

    // Base heights that mean none.
    static constexpr float BaseHeightNoneAbove = 16384000.0f;
    static constexpr float BaseHeightNoneBelow = -16384000.0f;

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

    // The unit's level record (null before its file arrived).
    StreamLevelRecord* GetLevelRecord() const { return m_levelRecord; }
    uint32_t GetLevelWord() const { return m_levelWord; }
    const uint8_t* GetLevelBytes() const { return m_levelBytes; }
    ScriptObject* GetScriptObject() const { return m_scriptObject; }
    // The live instance born from the level placement (null before finish load, after dump end, and once
    // something else has destroyed it).
    Instance* GetLevelInstance() const;
    const StreamLevelPlacement& GetLevelPlacement() const { return m_levelPlacement; }
    int32_t GetPendingRemovals() const { return m_pendingRemovals; }
    int32_t GetQueuedChildPlacements() const { return m_queuedChildPlacements; }
    bool IsDumpQueued() const { return m_dumpQueued != 0; }
    bool IsPinHeld() const { return m_pinHeld != 0; }
    uint8_t GetSaveFlags() const { return m_saveFlags; }
    void SetSaveFlags(uint8_t flags) { m_saveFlags = flags; }
    void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }

    // ---- Placement ID ----
    // The placement ID (unique ID) of the unit's level instance: the unit ID widened to 64 bits and hashed
    // with Instance::Combine from seed 0, that is from the 64-bit FNV offset basis. It depends on the unit ID
    // alone, so layer requests and saved layer states can name a unit that is not resident yet.
    static uint64_t GetPlacementID(uint32_t unitId);

    // ---- Look-ups ----
    // The record at a table index (0 to 31), or null.
    static StreamUnit* GetUnit(uint32_t index);
    // With loadedOnly only a loaded record matches; otherwise loading, loaded and dumping ones.
    static StreamUnit* FindByID(uint32_t unitId, bool loadedOnly);
    static StreamUnit* FindLoaded(uint32_t unitId) { return FindByID(unitId, true); }
    // The loading or loaded record of that name (letter case ignored); null for a null name.
    static StreamUnit* FindByName(const char* name);
    // The level record of the loaded unit with that ID, or null.
    static StreamLevelRecord* FindLoadedLevel(uint32_t unitId);
    static bool IsLoadingOrLoaded(uint32_t unitId);
    static StreamUnit* FindLoadingOrLoaded(uint32_t unitId);
    static int32_t GetZoneID(const StreamUnit* unit) { return unit != nullptr ? unit->m_zoneId : 0; }
    // The loaded zone record of the unit's zone, or null.
    static ObjectZone* GetZone(const StreamUnit* unit);
    // Whether the unit's resource has finished loading (true without a resource).
    static bool IsResourceLoaded(const StreamUnit* unit);
    // Whether the unit's resource ended failed (its file was refused as damaged or could not be read): the
    // unit can never load, and nothing of its file may be used. It stays loading until it is dumped.
    static bool HasLoadFailed(const StreamUnit* unit);
    // The instance code's counts: instances of the unit queued for removal, and child placements of its
    // instances still queued (both by 16-bit ID; the end of the table when no record matches).
    static void AddPendingRemoval(StreamUnit* unit);
    static void RemovePendingRemoval(StreamUnit* unit);
    static StreamUnit* AddQueuedChildPlacements(uint32_t unitId, int32_t delta);
    static StreamUnit* DoneQueuedChildPlacement(uint32_t unitId);
    static StreamUnit* TableEnd();
    // Keeps the unit's file (and with it its object zones) referenced across a level change, and lets go.
    static void PinZoneResources(StreamUnit* unit);
    static void UnpinZoneResources(StreamUnit* unit);

    // ---- Loading ----
    // Re-uses an in-use, not dumping record of that name: a loading one as it is; a loaded one is stamped 0
    // and, with a signal, hooked up to the source, else made the main unit. Null when there is none.
    static StreamUnit* FindForLink(const char* name, const UnitSignalEntry* signal, StreamUnit* source);
    // Requests or hooks up every unit that the unit's signals lead to (each target once).
    static void RequestLinkedUnits(StreamUnit* unit);
    // Builds the level record once the unit's file has arrived (entry: the unit's resource).
    static void CreateLevelRecord(StreamUnit* unit, ResolveEntry* entry);
    // State 1 -> 2 and everything that makes the unit live (see the load's step list in the source).
    static void FinishLoad(StreamUnit* unit, StreamUnit* source, bool asMain);
    static void CreateScriptObject(StreamUnit* unit);
    static void BirthLevelInstance(StreamUnit* unit);
    // Pumps loading (resources, zones, file system, the game's loading frame) until the unit is loaded;
    // ends early when its file failed, the record went away or the shell stopped. Always true.
    static bool WaitForLoad(StreamUnit* unit);

    // ---- Dump ----
    // First half of a dump; false when the unit was still loading and its load was cancelled instead.
    static bool DumpBegin(StreamUnit* unit);
    // Kills the instances owned by the unit's level instance (argument: through the object queue).
    static void KillLevelChildren(StreamUnit* unit, bool argument);
    // Second half of a dump: the record is left in state 4.
    static void DumpEnd(StreamUnit* unit, bool argument);
    // Dump end's level instance kill and zone release alone (the game shell's level unload).
    static void ReleaseLevel(StreamUnit* unit);
    // Dump begin; when it answered true: the level children killed, the removal queues worked once, dump
    // end. The record stays dumping until StreamFreeDumpedUnits.
    static bool Dump(StreamUnit* unit, bool argument);

    // ---- The names the game shell calls ----
    // One pump of the unit loader: the request queue worked (StreamProcessQueue), then, with no dump in
    // progress, the records dumped outside the queue freed, and the object zones' requests processed. Answers
    // whether any unit is still loading (a failed unit is not).
    static bool Pump(bool wait, bool dropLoads);
    // StreamDumpAllExcept.
    static void DumpAll(uint32_t keepId, bool argument);
    // StreamFreeDumpedUnits.
    static void FinishPendingDumps();
    // Processes the units' pending signals (units have no signals yet: nothing is pending).
    static void ProcessSignals();
    // The unit's world offset (zero without a unit or an applied host key).
    static Vector3 GetOffset(const StreamUnit* unit);
    // On a session client: stores the host's unit offset for the unit id, then applies it to the loaded
    // unit of that id. Nothing on the host or without a session (the game's session query, StreamGameHooks).
    static void SetReplicatedKey(uint32_t unitId, const Vector3& offset);
    static void ApplyReplicatedKey();

    // Returns the record to free (keeping the top bit of the state byte and the name): the level record
    // deleted, the resource released, every other field cleared.
    static void Reset(StreamUnit* unit);
    // Releases every record's resource, frees the table, empties the request queue and load groups, and
    // resets the streaming globals (shutdown, tests).
    static void ResetAll();

    // Takes a free record for the name and id and requests its file (main load without a signal, linked
    // load with one); null when none is free.
    static StreamUnit* BeginLoad(const char* name, uint32_t unitId, const char* path,
                                 const UnitSignalEntry* signal, StreamUnit* source);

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
        bool (*evaluateCondition)(const StreamUnit* unit, int32_t argument,
                                  const void* conditionData) = nullptr;
    };
    // Installs the answers (a null function restores that answer's default).
    static void SetEnvironmentLayerQueries(const EnvironmentLayerQueries& queries);

    // ---- Signals ----
    // The unit's signal slots (the stream signal table's list for its ID), or null.
    static const StreamUnitLinkList* GetSignalSlots(const StreamUnit* unit);
    // Hooks a unit that finished loading up: to the partner when one is given (and is another unit), else
    // to the unit of each focus record in turn, or without focus records to the main unit. Nothing for the
    // main unit itself.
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
    // ---- Portal links (StreamSignalLinks.h) ----
    // Makes the portals of the unit's signals in the cells of its cell group that hold them, one entry of
    // the user data's portal list per signal slot (none for a slot whose signal makes no portal); a
    // cell-link signal gets a pending signal link instead. Called when the unit's cell group is made.
    static void CreatePortals(StreamUnit* unit, CellGroupUserData* userData);
    // Links one signal of the unit into the cell of the partner's cell group behind it: the portal's (or,
    // for a cell-link signal, the pending link's) target is set and waits until both groups are ready.
    static void LinkSignal(StreamUnit* unit, uint32_t index, StreamUnit* partner);
    // After the unit's cell group appeared or moved: the group is marked ready, the pending links whose
    // sides are both ready are made, and the group completes.
    static void RefreshScene(StreamUnit* unit);
    // Where a detached unit is moved when it finishes loading, away from every hooked-up unit.
    static inline const Vector3 DetachedUnitOffset{32000.0f, 32000.0f, -32000.0f, 0.0f};
    // ---- Relocation (StreamUnit_Relocate.cpp) ----
    // Moves the unit and everything in it by the offset: the camera system's offset sum of the unit always;
    // then, unless every component is below 2^-16 in magnitude, its cell group, its offset, its level's base
    // height, its instances, timelines, level instance and the other systems' records of the unit.
    static void Relocate(StreamUnit* unit, const Vector3& offset);
    // The origin shift's move of a loaded unit: the same relocation.
    static void ShiftOrigin(StreamUnit* unit, const Vector3& delta);
    // ---- end of relocation ----
    // Moves an instance whose last movement crossed a signal of its unit into the unit behind it (see
    // StreamUnit_Signals.cpp for who stays where they are).
    static void UpdateInstanceUnit(Instance* instance);

    // ---- Scene (WorldScene.h) ----
    // The unit's cell group in the world scene: made when the unit finishes loading (CreateUnitCellGroup),
    // destroyed by the scene clean-up of its dump (ReleaseUnitCellGroup); null in between.
    CellGroup* GetCellGroup() const { return m_cellGroup; }
    void SetCellGroup(CellGroup* group) { m_cellGroup = group; }

private:
    CellGroup* m_cellGroup = nullptr;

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
    StreamLevelRecord* m_levelRecord = nullptr;
    uint32_t m_levelWord = 0;
    uint8_t m_levelBytes[3] = {};
    ScriptObject* m_scriptObject = nullptr;
    double m_loadTime = 0.0;
    const uint8_t* m_levelBlock = nullptr;
    StreamLevelPlacement m_levelPlacement;
    ObjectZone* m_zone = nullptr;
    // The level instance's handle (0: none): the instance may be destroyed by others (a level unload
    // clears the instance table), so it is looked up, never kept as a pointer.
    uint64_t m_levelInstance = 0;
    int32_t m_pendingRemovals = 0;
    int32_t m_queuedChildPlacements = 0;
    uint8_t m_pinHeld = 0;
    // The extra reference on the unit's file while pinned.
    ResolveEntry* m_pin = nullptr;
    // The load in flight: the unit its signal came from (null: none) and whether it is a main load.
    StreamUnit* m_loadSource = nullptr;
    uint8_t m_mainLoad = 0;

    friend struct StreamUnitAccess;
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
// Makes the unit id the main unit (the previous one kept when it changes), copies the name into the level
// name, and clears the relocation flag and the focus count, as every load that sets a main unit does.
void SetMainUnit(int32_t unitId, const char* name);
const char* GetStreamLevelName();
uint32_t GetStreamGeneration();
// Raises the generation counter by one and answers it.
uint32_t AdvanceStreamGeneration();
bool IsStreamRelocationPending();
void SetStreamRelocationPending(bool pending);

// One streaming focus (a player): the game fills position, unit and visible flag each frame.
struct StreamFocus {
    Vector3 position;
    uint32_t unitId = 0;
    uint32_t previousUnitId = 0;
    uint8_t changed = 0;
    void* cell = nullptr;
    uint8_t cellChanged = 0;
    uint8_t visible = 0;
};
constexpr uint32_t StreamFocusCapacity = 8;
uint32_t GetStreamFocusCount();
StreamFocus* GetStreamFocus(uint32_t index);
// Sets the focus count (at most 8); a load that sets a new main unit sets it to 0.
void SetStreamFocusCount(uint32_t count);

// The level load's requests of units by name.
// Requests the unit of that name through a signal that leads to it, searched from the focus units (else
// the main unit), then every unit in table order; true when such a signal was found.
bool StreamRequestByName(const char* name);
// Runs the level load on the name of the loaded unit whose ID is the main unit ID.
StreamUnit* StreamMoveIntoNewStreamUnit(int32_t flag);
// Makes the unit ID the main unit ID and then StreamMoveIntoNewStreamUnit.
StreamUnit* StreamSetMainUnitAndMove(uint32_t unitId, int32_t flag);
// One pump of the resource, zone and file systems; true when the file system had nothing outstanding.
bool StreamPump();

// The request queue of unit dumps and loads (at most 32, worked in order).
struct StreamRequest {
    static constexpr int32_t Kind_Done = 0;
    static constexpr int32_t Kind_Dump = 1;
    static constexpr int32_t Kind_Load = 2;
    int32_t kind = Kind_Done;
    uint16_t unitId = 0;
    uint16_t sourceUnitId = 0; // load: the unit whose signal leads here; 0 = by name
    uint16_t signalIndex = 0;  // load: that signal's index in the source's signal list
    uint8_t argument = 0;      // dump: second removal queue, and may be recorded in the saved state
    uint8_t started = 0;       // dump: dump begin has run
};
constexpr uint32_t StreamRequestCapacity = 32;
uint32_t GetStreamRequestCount();
const StreamRequest* GetStreamRequest(uint32_t index);
void StreamQueueDump(uint32_t unitId, bool argument);
void StreamQueueLoad(uint32_t unitId, uint16_t signalIndex, uint32_t sourceUnitId);
void StreamQueueLoadByName(uint32_t unitId);
uint32_t StreamCompactQueue();
void StreamProcessQueue(bool wait, bool dropLoads);
// Queues a dump for every unit not wanted in the current generation (from the last record to the first).
void StreamKeepPass();
// Dumps every unit but one at once; the main unit becomes none.
void StreamDumpAllExcept(uint32_t keepId, bool argument);
// Frees every record in state 4.
void StreamFreeDumpedUnits();
// False when the first queued request is a started dump of the unit: nothing may be born into it.
bool StreamMayBirthInUnit(uint32_t unitId);
bool StreamIsUnitBeingDumped(uint32_t unitId);
bool StreamIsLoadQueued(uint32_t unitId);
bool StreamIsFileSystemBusy();
// Installs the birth refusal into the instance birth services (a birth into a unit being dumped).
void InstallStreamBirthCheck();

// Load groups: units loaded one after the other.
void StreamAddLoadGroup(const std::vector<uint16_t>& unitIds);
void StreamClearLoadGroups();
uint32_t GetStreamLoadGroupCount();
// Advances the load groups after the unit finished loading.
void StreamAdvanceLoadGroups(uint32_t unitId);
// The loaded units whose level header has the snow flag.
uint32_t GetStreamSnowUnitCount();

// True when the file system has nothing outstanding, no unit is loading (nor, with includeDumps, dumping)
// and every loaded unit's resource has finished.
bool IsStreamingIdle(bool includeDumps);
// The stream system's step at the end of a world update (fullUpdate: the full update) and after the waits:
// one pump of the unit loader.
void StreamEndOfUpdate(bool fullUpdate);
// The stream system's update while the loop is paused: the pending signal hand-over.
void StreamPausedUpdate();
// The stream system's instance bookkeeping in the world update (the request queue's dumps go on in the
// loader's pump at the end of the update).
void StreamInstanceBookkeeping();

} // namespace qel
