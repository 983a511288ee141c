// LevelServices: the operations of other subsystems that the level change, the level load and the loading
// frames call, one entry per operation, grouped by the routine that first calls it, in call order.
//
// A subsystem connects its operations at start-up (SetLevelServices with a copy of the current record and
// its entries filled; ConnectLevelServices fills what exists in the tree). An entry that is not connected
// is skipped: its service does not exist, so nothing happens. A query that is not connected answers as if
// the service had nothing to say: false, 0, null or no unit, or the value its comment names (the shell
// counts as running, queues and streaming as drained, ids as -1 "none"). Main thread only; connect before
// the first level change.
#pragma once

#include <cstdint>
#include <type_traits>

// A stream unit as the level code sees it: an opaque handle of the stream system (null: no unit).
using LevelUnit = void*;

// The 16-byte world offset of a stream unit (the offset of its level transform; zero without one).
struct LevelUnitOffset {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// One entry of the global reward table: the reward id, then the indexes of the item records it grants.
struct RewardEntry {
    uint32_t rewardId = 0;
    const uint32_t* itemIndexes = nullptr;
    uint32_t itemCount = 0;
};
static_assert(sizeof(void*) != 8 || sizeof(RewardEntry) == 24, "reward entries are 24 bytes");

struct RewardTable {
    const RewardEntry* entries = nullptr;
    uint32_t count = 0;
};

struct LevelServices {
    // The waits: the shell-running test (true when missing), the sleep in milliseconds, the shell frame,
    // resource loading (true while work is in flight), the network manager's update, the macro
    // permutations and the end-of-frame job wait.
    bool (*isShellRunning)() = nullptr;
    void (*sleep)(uint32_t milliseconds) = nullptr;
    bool (*shellFrame)(float step) = nullptr;
    bool (*pumpResourceLoading)() = nullptr;
    void (*updateNetwork)(bool pumpOnly) = nullptr;
    void (*updateMacroPermutations)() = nullptr;
    void (*finishFrameJobs)() = nullptr;

    // The level-change request and its set-up.
    void (*resetPooledComponents)() = nullptr;        // PooledComponentSet::ResetAll
    void (*setSceneParameter)(float value) = nullptr; // the render device's scene parameter
    void (*stopPadVibration)(bool keep) = nullptr;    // every pad's vibration effects
    void (*clearPauseRequests)() = nullptr;           // the pause manager drops every request
    void (*clearPlayerWatchList)() = nullptr;         // each watched instance gets its end events
    void (*flushWidgetRemovals)() = nullptr;          // widgets whose fade-out with removal is pending
    void (*clearConversations)() = nullptr;           // the dialogue manager's conversations
    void (*resetSnowDeformation)() = nullptr;         // the snow-deformation state's reset flag
    void (*discardCheckpointSet)() = nullptr;         // the global checkpoint set is released and deleted
    void (*enableMotionBlur)() = nullptr;             // the render flag the action graph switches

    // ResetLevelManagers.
    void (*releaseLevelSoundSlot)() = nullptr;
    int32_t (*gameModeUiCollection)() = nullptr; // the UI collection the game mode names; -1 none (missing)
    void (*unloadUiCollection)(int32_t collection) = nullptr;
    void (*resetNoticeableActions)() = nullptr;
    void (*resetMissionObjectives)() = nullptr;
    void (*resetMarkerMap)(int32_t map) = nullptr; // 0 objects, 1 NPCs, 2 resources, 3 social puzzles
    void (*resetMapMarkers)() = nullptr;
    void (*discardCorpseGroups)() = nullptr; // only when the corpse manager is initialised

    // LoadLevel.
    void (*resetGlobalRamps)() = nullptr;
    void (*resetAiNavSlots)() = nullptr;
    void (*resetChromaScheme)() = nullptr;
    bool (*isContinueFromSave)() = nullptr;    // the save system's continue-from-save flag
    void (*resetSavedPlayerBlock)() = nullptr; // the first per-player block of the saved global state
    void (*resetMultibodyStepState)() = nullptr;
    void (*ensureSharedUiMovie)() = nullptr;
    void (*loadGlobalData)() = nullptr;          // Gameloop::LoadGlobalData
    void (*requestSavedPlayerZones)() = nullptr; // zones of the first two saved per-player blocks
    void (*waitFileSystemIdle)() = nullptr;      // the top file system's WaitIdle

    // StartLoadScreen.
    void (*pushPlatformState)(const char* name) = nullptr; // the platform game-state stack
    void (*resetFrameStats)() = nullptr;                   // four of the render device's frame counters
    const char* (*levelLoadMovieName)() = nullptr; // the load movie the level runnable's data names, or null
    int32_t (*openMovie)(const char* name) = nullptr; // the movie manager's id; -1 on failure (missing)
    int32_t (*currentGameState)() = nullptr;          // the game-state controller's current state
    int32_t (*previousGameState)() = nullptr;         // and its previous state
    void (*pushMenuState)(int32_t state, float transition) = nullptr;
    void (*updateMenuStates)() = nullptr;
    void (*pausePadVibration)() = nullptr;
    bool (*startMovie)(int32_t id, int32_t playMode) = nullptr; // false when the movie instance is gone
    void (*postLoadScreenSoundEvent)() = nullptr;               // the global sound data's load-screen event

    // SwitchLevel.
    void (*addGameModeObjectives)() = nullptr;
    void (*buildPlayerLookupTables)() = nullptr;
    void (*buildMarkerRecords)(int32_t map) = nullptr; // maps as in resetMarkerMap
    void (*buildMapMarkers)() = nullptr;
    void (*buildRegions)() = nullptr;
    void (*applySaveMarkerSections)() = nullptr;
    bool (*isHost)() = nullptr;
    bool (*isClient)() = nullptr;
    // The host publishes the level: phase 1 before the switch (zero offset), 0 once the unit is requested.
    void (*publishLevel)(const char* name, int32_t phase, const LevelUnitOffset& offset) = nullptr;
    LevelUnit (*findStreamUnit)(const char* name) = nullptr; // loading or loaded under that name
    LevelUnitOffset (*getUnitOffset)(LevelUnit unit) = nullptr;
    void (*resolveGameRules)() = nullptr;          // the game mode's rule object into the global game rules
    void (*sendEvent)(const char* name) = nullptr; // the named event, no target
    void (*loadUiCollection)(int32_t collection) = nullptr;
    uint32_t (*gameModeRuleObjectCount)() = nullptr;                    // object ids the game mode lists
    const void* (*resolveGameModeRuleObject)(uint32_t index) = nullptr; // null while not loaded
    void (*addNoticeableActionRecord)(const void* object) = nullptr;
    void (*addWorldStateRecord)(const void* object) = nullptr;
    void (*initCorpseGroups)() = nullptr;
    void (*setLevelLoading)(bool loading) = nullptr; // the stream system's level-loading flag
    bool (*levelRunnableHasData)() = nullptr;
    void (*applyRunnableObjectives)() = nullptr;
    void (*applyRunnableMarkers)() = nullptr;
    void (*applyRunnableMap)() = nullptr;
    void (*refreshObjectives)() = nullptr;

    // UnloadLevel: the load hold on pause group 2, the per-level resets, the unit request.
    void (*addLoadHold)() = nullptr;
    // Every resident unit's level instance killed and its zone released (StreamUnit::ReleaseLevel), so
    // that the table clear after it leaves no unit's zone held.
    void (*releaseUnitLevels)() = nullptr;
    void (*clearInstanceTable)() = nullptr;
    void (*clearTimelines)() = nullptr; // the placements' spare pool blocks and the timeline instances
    void (*resetWorldNamedValues)() = nullptr; // the global named values forgotten, spare pool blocks freed
    void (*resetGameTime)() = nullptr;
    void (*clearBarkTimers)() = nullptr;
    void (*clearGameplayRecords)() = nullptr;
    void (*resetGameplayNamedCounters)() = nullptr;
    void (*clearStreamUnitNodes)() = nullptr;
    void (*stopAllDialogue)(bool immediate) = nullptr;
    void (*clearInputNames)() = nullptr;
    void (*resetComponentCounters)() = nullptr;
    void (*clearSubtitles)() = nullptr;
    void (*resetEffectGlobals)() = nullptr;
    void (*finishPendingDumps)() = nullptr;
    void (*stepNamedValueLoader)(bool blocking) = nullptr;
    void (*levelLoadAndInit)(const char* name, int32_t mode) = nullptr; // dumps old units, requests this one

    // WaitForLevel.
    void (*pumpStreamUnits)(bool a, bool b) = nullptr;
    void (*pumpStreamLayers)() = nullptr;
    LevelUnitOffset (*publishedUnitOffset)() = nullptr; // the unit offset the host published
    uint32_t (*getUnitId)(LevelUnit unit) = nullptr;
    void (*setReplicatedKey)(uint32_t unitId, const LevelUnitOffset& offset) = nullptr;
    void (*applyReplicatedKey)() = nullptr;
    void (*updatePlayerUnits)() = nullptr;    // every local player's new unit to the player bookkeeping
    void (*ensurePlayerFxAnchor)() = nullptr; // the local player's effect anchor, when it has an instance
    void (*processStreamSignals)() = nullptr;
    void (*removeLoadHold)() = nullptr;

    // FinishLevelLoad.
    void (*setTextPromptsShown)() = nullptr;
    // Creates the player of the local player info (index 0) when the info exists without one; true when a
    // player had to be created.
    bool (*spawnMissingLocalPlayer)() = nullptr;
    void (*enableStatusScreen)() = nullptr; // the menu-state manager's statusScreenEnabled
    void (*notifyPlayersEnteredUnit)() = nullptr;
    void (*updateActiveStreamLayers)() = nullptr;
    void (*updateStreamLayerUnits)() = nullptr;
    void (*markUnitPlaced)(LevelUnit unit) = nullptr; // bit 0x80 of the unit's flags
    // Pending stream-layer work (budget in microseconds, pump flag, unit, two flags): true while some
    // remains.
    // qel::StreamingStep (time budget, include layers, layer budget, flush first, charge flush).
    bool (*pumpPendingStreamLayers)(uint32_t budgetUs, bool includeLayers, uint32_t layerBudgetUs, bool flushFirst,
                                    bool chargeFlush) = nullptr;
    bool (*isSettleTimeLimitEnabled)() = nullptr;
    uint64_t (*timeUs)() = nullptr;              // a monotonic clock in microseconds
    void (*notifyLevelLoadComplete)() = nullptr; // the loading menu (menu state 71), when it exists
    void (*applyPendingPathChoice)() = nullptr;  // applied to the local player and cleared, when pending
    void (*playerPostSpawnSetup)() = nullptr;
    uint64_t (*localPlayerInstance)() = nullptr; // the local player's instance handle (0: none)
    bool (*isLevelStartSkipMarked)() = nullptr;  // the main menu (menu state 14) marked a skip
    void (*runLevelStartNotification)(LevelUnit unit, int32_t mode) = nullptr;
    void (*startGlobalRamp)(int32_t ramp, float target, float frames, float delay) = nullptr;
    void (*notifyLevelLoaded)(LevelUnit unit) = nullptr; // the game notifier

    // GiveRewardItems.
    const RewardTable* (*rewardTable)() = nullptr;
    bool (*hasActiveProfile)() = nullptr;
    bool (*isRewardFlagSet)(uint32_t rewardId) = nullptr; // in the active local player profile
    void (*applyItem)(uint64_t instance, uint32_t itemIndex) = nullptr;

    // WaitForRenderQueues: both of the render device's command rings are empty (true when missing).
    bool (*areRenderQueuesEmpty)() = nullptr;

    // LoadingFrame.
    void (*handleSaveStatus)() = nullptr;
    void (*processSaveQueue)() = nullptr;
    void (*loadingFrameRenderStep)() = nullptr; // the game render's loading-frame step
    void (*processDeferredGameplayBirths)() = nullptr;
    void (*updateWidgets)() = nullptr;
    void (*updateUiMovies)() = nullptr;
    void (*updateInputDevices)(bool force) = nullptr;
    void (*frameStep)() = nullptr; // Gameloop::FrameStep
    void (*setClearColour)(float r, float g, float b) = nullptr;
    void (*renderWorldFrame)() = nullptr;
    void (*finishRenderFrame)(bool present) = nullptr;
    bool (*movieExists)(int32_t id) = nullptr;    // the movie slot still holds the movie
    bool (*isMoviePlaying)(int32_t id) = nullptr; // and it still plays
    void (*resumeSoundByKind)(int32_t kind) = nullptr;
    void (*resumeInputActiveStates)() = nullptr;
    void (*stopMovie)(int32_t id) = nullptr;  // stopped and released
    bool (*areListedUnitsLoaded)() = nullptr; // the network stream manager's list (true when missing)
    bool (*isStreamingIdle)(bool includeQueuedDumps) = nullptr; // true when missing
    void (*postLoadEndSoundEvent)() = nullptr;                  // the global sound data's loading-end event

    // StreamWaitFrame.
    void (*streamEndOfUpdate)(bool full) = nullptr;
    void (*showStreamWaitWidget)() = nullptr;
    void (*pumpUiEvents)() = nullptr;
    void (*tickEvents)(float frameTime, float renderFrameTime) = nullptr;
    void (*updateView)() = nullptr;
    void (*updateStreamUnits)() = nullptr; // Gameloop::UpdateStreamUnits

    // EndLoadingScreen.
    void (*popPlatformState)(const char* name, bool unused) = nullptr;
    int32_t (*currentMenuState)() = nullptr; // -3 (no menu) when missing
    void (*exitMenus)(bool mark) = nullptr;
    void (*clearMenuStack)() = nullptr;
};

void SetLevelServices(const LevelServices& services);
const LevelServices& GetLevelServices();

// Fills the entries whose implementation exists (the shell, the network manager, the menu states, the
// file system, the clock, the event system ...), leaving the others as they are; also installs the level
// change and loading operations into the game-state hooks and the network manager's level-change hooks.
void ConnectLevelServices();

// Calls an entry when it is connected.
template <typename... P, typename... A> inline void LevelServiceCall(void (*entry)(P...), A... args) {
    if (entry != nullptr) {
        entry(args...);
    }
}
// Asks an entry when it is connected, else answers the fallback.
template <typename R, typename... P, typename... A>
inline R LevelServiceAsk(R (*entry)(P...), std::type_identity_t<R> fallback, A... args) {
    return entry != nullptr ? entry(args...) : fallback;
}
