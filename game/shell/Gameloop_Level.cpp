// The level change and the level load: the request, the set-up, the load with its switch, unload, wait
// and finish, and the waits they share.
#include "engine/core/LogChannel.h"
#include "game/net/GameState.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameloopLevel.h"

#include <cstring>

namespace {

bool g_levelUnloading = false;
bool g_levelLoadWait = false;

constexpr int32_t LevelMarkerMapCount = 4; // objects, NPCs, resources, social puzzles

bool LevelShellRunning() {
    return LevelServiceAsk(GetLevelServices().isShellRunning, true);
}

bool LevelResourcesInFlight() {
    return LevelServiceAsk(GetLevelServices().pumpResourceLoading, false);
}

// Waits for outstanding resource loads; withFrames sleeps 1 ms and shows a loading frame on each pass.
void LevelResourceWait(bool withFrames) {
    const LevelServices& s = GetLevelServices();
    do {
        if (withFrames) {
            LevelServiceCall(s.sleep, 1u);
            Gameloop::LoadingFrame();
        }
        LevelServiceCall(s.updateNetwork, true);
        LevelServiceCall(s.updateMacroPermutations);
        LevelServiceCall(s.finishFrameJobs);
    } while (LevelResourcesInFlight() && LevelShellRunning());
}

bool LevelRestoringSavedData() {
    const LevelServices& s = GetLevelServices();
    return (GetGameFrameState().loopFlags2 & LoopFlag2RestoringSaved) != 0 ||
           LevelServiceAsk(s.isContinueFromSave, false);
}

} // namespace

void ResetLevelManagers() {
    const LevelServices& s = GetLevelServices();
    LevelServiceCall(s.releaseLevelSoundSlot);
    const int32_t collection = LevelServiceAsk(s.gameModeUiCollection, -1);
    if (collection != -1) {
        LevelServiceCall(s.unloadUiCollection, collection);
    }
    LevelServiceCall(s.resetNoticeableActions);
    LevelServiceCall(s.resetMissionObjectives);
    for (int32_t map = 0; map < LevelMarkerMapCount; ++map) {
        LevelServiceCall(s.resetMarkerMap, map);
    }
    LevelServiceCall(s.resetMapMarkers);
    LevelServiceCall(s.discardCorpseGroups);
}

void SetLevelLoadWait(bool wait) {
    g_levelLoadWait = wait;
}

namespace Gameloop {

bool IsLevelUnloading() {
    return g_levelUnloading;
}

bool IsLevelLoadWait() {
    return g_levelLoadWait;
}

void RequestLevelChangeByName(const char* name, int32_t kind) {
    const LevelServices& s = GetLevelServices();
    if (name == nullptr) {
        name = "";
    }
    qel::DebugPrintf("[Gameloop::RequestLevelChangeByName](%s)\n", name);
    LevelResourceWait(kind == LevelChangeKindWithFrames);
    LevelServiceCall(s.resetPooledComponents);
    LevelServiceCall(s.setSceneParameter, -1.0f);
    GameFrameState& state = GetGameFrameState();
    if (state.levelChangeInProgress) {
        return;
    }
    LevelServiceCall(s.stopPadVibration, false);
    // The name may be the buffer itself (the Loading state passes nextUnitName): lower it in place.
    char lowered[sizeof(GameFrameState::nextUnitName)];
    size_t length = 0;
    for (; name[length] != '\0' && length + 1 < sizeof(lowered); ++length) {
        const char c = name[length];
        lowered[length] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    lowered[length] = '\0';
    std::memcpy(state.nextUnitName, lowered, length + 1);
    BeginLevelChange(kind);
}

void BeginLevelChange(int32_t kind) {
    const LevelServices& s = GetLevelServices();
    LevelServiceCall(s.clearPauseRequests);
    LevelServiceCall(s.clearPlayerWatchList);
    LevelServiceCall(s.flushWidgetRemovals);
    LevelServiceCall(s.clearConversations);
    LevelServiceCall(s.resetSnowDeformation);
    LevelServiceCall(s.discardCheckpointSet);
    LevelServiceCall(s.stopPadVibration, false);
    GameFrameState& state = GetGameFrameState();
    state.levelChangeInProgress = true;
    state.loopMode = LoopMode_Running;
    state.levelChangeKind = uint8_t(kind);
    ResetLevelManagers();
    LevelServiceCall(s.enableMotionBlur);
}

bool LoadLevel() {
    const LevelServices& s = GetLevelServices();
    GameFrameState& state = GetGameFrameState();
    LevelServiceCall(s.resetPooledComponents);
    LevelServiceCall(s.resetGlobalRamps);
    state.loopFlags &= ~LoopFlagLevelLoadClear;
    LevelServiceCall(s.resetAiNavSlots);
    LevelServiceCall(s.resetChromaScheme);
    if (!LevelRestoringSavedData()) {
        LevelServiceCall(s.resetSavedPlayerBlock);
    }
    state.worldUpdateCount = 0;
    state.world.Set(0.5f, -1.0f);
    LevelServiceCall(s.resetMultibodyStepState);
    LevelServiceCall(s.ensureSharedUiMovie);
    state.levelChangeInProgress = false;
    StartLoadScreen(state.nextUnitName);
    LevelServiceCall(s.loadGlobalData);
    // The switch works on a copy: the waits run the game, which may write the next-level buffer.
    char unitName[sizeof(GameFrameState::nextUnitName)];
    std::memcpy(unitName, state.nextUnitName, sizeof(unitName));
    unitName[sizeof(unitName) - 1] = '\0';
    SwitchLevel(unitName);
    if (LevelRestoringSavedData()) {
        LevelServiceCall(s.requestSavedPlayerZones);
    }
    const bool running = LevelShellRunning();
    if (running) {
        state.levelChangeKind = 0;
        LevelServiceCall(s.waitFileSystemIdle);
    }
    state.loopFlags2 &= ~LoopFlag2RestoringSaved;
    return running;
}

bool SwitchLevel(const char* unitName) {
    const LevelServices& s = GetLevelServices();
    LevelServiceCall(s.addGameModeObjectives);
    LevelServiceCall(s.buildPlayerLookupTables);
    for (int32_t map = 0; map < LevelMarkerMapCount; ++map) {
        LevelServiceCall(s.buildMarkerRecords, map);
    }
    LevelServiceCall(s.buildMapMarkers);
    LevelServiceCall(s.buildRegions);
    LevelServiceCall(s.applySaveMarkerSections);
    if (LevelServiceAsk(s.isHost, false) && s.publishLevel != nullptr) {
        s.publishLevel(unitName, 1, LevelUnitOffset());
    }
    UnloadLevel(unitName);
    if (LevelServiceAsk(s.isHost, false) && s.publishLevel != nullptr) {
        const LevelUnit unit = LevelServiceAsk(s.findStreamUnit, nullptr, unitName);
        const LevelUnitOffset offset =
            unit != nullptr ? LevelServiceAsk(s.getUnitOffset, LevelUnitOffset(), unit) : LevelUnitOffset();
        s.publishLevel(unitName, 0, offset);
    }
    bool result = true;
    if (LevelShellRunning()) {
        BroadcastGameRulesChanged();
        const int32_t collection = LevelServiceAsk(s.gameModeUiCollection, -1);
        if (collection != -1) {
            LevelServiceCall(s.loadUiCollection, collection);
        }
        RegisterGameModeRules();
        LevelServiceCall(s.initCorpseGroups);
        result = WaitForLevel(unitName);
        LevelServiceCall(s.setLevelLoading, false);
    }
    if (LevelServiceAsk(s.levelRunnableHasData, false)) {
        LevelServiceCall(s.applyRunnableObjectives);
        LevelServiceCall(s.applyRunnableMarkers);
        LevelServiceCall(s.applyRunnableMap);
    }
    LevelServiceCall(s.refreshObjectives);
    return result;
}

void BroadcastGameRulesChanged() {
    const LevelServices& s = GetLevelServices();
    LevelServiceCall(s.resolveGameRules);
    LevelServiceCall(s.sendEvent, GameRulesChangedEvent);
}

void RegisterGameModeRules() {
    const LevelServices& s = GetLevelServices();
    const uint32_t count = LevelServiceAsk(s.gameModeRuleObjectCount, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        const void* object = LevelServiceAsk(s.resolveGameModeRuleObject, nullptr, i);
        if (object == nullptr) {
            continue; // not loaded: nothing to register
        }
        LevelServiceCall(s.addNoticeableActionRecord, object);
        LevelServiceCall(s.addWorldStateRecord, object);
    }
}

void UnloadLevel(const char* unitName) {
    const LevelServices& s = GetLevelServices();
    LevelServiceCall(s.addLoadHold);
    LevelServiceCall(s.releaseUnitLevels);
    LevelServiceCall(s.clearInstanceTable);
    LevelServiceCall(s.clearTimelines);
    LevelServiceCall(s.resetWorldNamedValues);
    LevelServiceCall(s.resetGameTime);
    LevelServiceCall(s.clearBarkTimers);
    LevelServiceCall(s.clearGameplayRecords);
    LevelServiceCall(s.resetGameplayNamedCounters);
    LevelServiceCall(s.clearStreamUnitNodes);
    LevelServiceCall(s.stopAllDialogue, true);
    LevelServiceCall(s.clearInputNames);
    LevelServiceCall(s.resetComponentCounters);
    LevelServiceCall(s.clearSubtitles);
    LevelServiceCall(s.resetEffectGlobals);
    LevelServiceCall(s.finishPendingDumps);
    g_levelUnloading = true;
    LevelServiceCall(s.stepNamedValueLoader, false);
    LevelResourceWait(true);
    if (LevelShellRunning()) {
        LevelServiceCall(s.levelLoadAndInit, unitName, 0);
    }
}

bool WaitForLevel(const char* unitName) {
    const LevelServices& s = GetLevelServices();
    do {
        LevelServiceCall(s.sleep, 1u);
        LoadingFrame();
        LevelServiceCall(s.pumpStreamUnits, false, false);
        LevelServiceCall(s.pumpStreamLayers);
        LevelServiceCall(s.updateNetwork, true);
        LevelServiceCall(s.updateMacroPermutations);
        LevelServiceCall(s.finishFrameJobs);
    } while (LevelResourcesInFlight() && LevelShellRunning());
    if (LevelShellRunning()) {
        const LevelUnit unit = LevelServiceAsk(s.findStreamUnit, nullptr, unitName);
        if (unit == nullptr) {
            // The unload's load hold ends here too: a hold left behind would keep the level-load pause
            // group's sound and pads stopped through every later load.
            LevelServiceCall(s.removeLoadHold);
            return false;
        }
        if (LevelServiceAsk(s.isClient, false)) {
            const LevelUnitOffset offset = LevelServiceAsk(s.publishedUnitOffset, LevelUnitOffset());
            if (s.setReplicatedKey != nullptr) {
                s.setReplicatedKey(LevelServiceAsk(s.getUnitId, 0u, unit), offset);
            }
            LevelServiceCall(s.applyReplicatedKey);
        }
        FinishLevelLoad(unit);
        WaitForRenderQueues();
        LevelServiceCall(s.updatePlayerUnits);
    }
    LevelServiceCall(s.ensurePlayerFxAnchor);
    LevelServiceCall(s.processStreamSignals);
    LevelServiceCall(s.removeLoadHold);
    return true;
}

void FinishLevelLoad(LevelUnit unit) {
    const LevelServices& s = GetLevelServices();
    GameFrameState& state = GetGameFrameState();
    LevelServiceCall(s.setTextPromptsShown);
    const bool reduced = (state.flags & FrameFlagReducedUpdate) != 0;
    if (!reduced) {
        const int32_t current = LevelServiceAsk(s.currentGameState, 0);
        if (current != GameStateID_Menuing && current != GameStateID_ObjectViewer) {
            LevelResourceWait(true);
            while (LevelShellRunning()) {
                const bool spawned = LevelServiceAsk(s.spawnMissingLocalPlayer, false);
                if (spawned) {
                    LevelServiceCall(s.enableStatusScreen);
                }
                LevelServiceCall(s.sleep, 1u);
                LoadingFrame();
                LevelServiceAsk(s.pumpResourceLoading, false);
                LevelServiceCall(s.finishFrameJobs);
                if (!spawned) {
                    break;
                }
                LevelServiceCall(s.sleep, 5u);
                LevelServiceCall(s.updateNetwork, true);
            }
        }
        LevelServiceCall(s.notifyPlayersEnteredUnit);
        LevelServiceCall(s.updateActiveStreamLayers);
    }
    LevelServiceCall(s.updateStreamLayerUnits);
    LevelServiceCall(s.markUnitPlaced, unit);

    // Streaming settle; with the stream system's time limit on, at most 30 s from the first limited pass.
    bool haveStart = false;
    uint64_t startUs = 0;
    while (LevelShellRunning() && LevelServiceAsk(s.pumpPendingStreamLayers, false, SettleBudgetUs, true,
                                                  0u, true, false)) {
        if (LevelServiceAsk(s.isSettleTimeLimitEnabled, false)) {
            const uint64_t now = LevelServiceAsk(s.timeUs, uint64_t(0));
            if (!haveStart) {
                haveStart = true;
                startUs = now;
            } else if (now - startUs > SettleTimeLimitUs) {
                break;
            }
        } else {
            haveStart = false;
        }
        LevelServiceCall(s.sleep, 5u);
        state.loopMode = LoopMode_Paused;
        LoadingFrame();
        state.loopMode = LoopMode_Running;
        LevelServiceAsk(s.pumpResourceLoading, false);
        LevelServiceCall(s.finishFrameJobs);
        LevelServiceCall(s.updateNetwork, false);
    }
    WaitForRenderQueues();
    LevelServiceCall(s.notifyLevelLoadComplete);
    while (g_levelLoadWait && LevelShellRunning()) {
        LevelServiceCall(s.sleep, 5u);
        LevelServiceAsk(s.pumpResourceLoading, false);
        LoadingFrame();
        LevelServiceCall(s.updateNetwork, false);
        LevelServiceCall(s.finishFrameJobs);
    }
    if (!reduced) {
        LevelServiceCall(s.applyPendingPathChoice);
        if (LevelServiceAsk(s.currentGameState, 0) != GameStateID_Menuing) {
            LevelServiceCall(s.playerPostSpawnSetup);
            if (LevelServiceAsk(s.rewardTable, nullptr) != nullptr) {
                GiveRewardItems(LevelServiceAsk(s.localPlayerInstance, uint64_t(0)));
            }
            LevelServiceCall(s.runLevelStartNotification, unit,
                             LevelServiceAsk(s.isLevelStartSkipMarked, false) ? 0 : 2);
        }
    }
    if (LevelShellRunning()) {
        if (GetLoadMovieId() == NoLoadMovie) {
            // The picture fades in (a load movie covers it instead).
            LevelServiceCall(s.startGlobalRamp, ScreenFadeRamp, 100.0f, 0.0f, 0.0f);
            LevelServiceCall(s.startGlobalRamp, ScreenFadeRamp, 0.0f, 30.0f, 2.0f);
        }
        LevelServiceCall(s.notifyLevelLoaded, unit);
    }
    g_levelUnloading = false;
}

void GiveRewardItems(uint64_t playerInstance) {
    const LevelServices& s = GetLevelServices();
    const RewardTable* table = LevelServiceAsk(s.rewardTable, nullptr);
    if (table == nullptr || table->entries == nullptr || !LevelServiceAsk(s.hasActiveProfile, false)) {
        return;
    }
    for (uint32_t i = 0; i < table->count; ++i) {
        const RewardEntry& entry = table->entries[i];
        if (!LevelServiceAsk(s.isRewardFlagSet, false, entry.rewardId) || entry.itemIndexes == nullptr) {
            continue;
        }
        for (uint32_t item = 0; item < entry.itemCount; ++item) {
            LevelServiceCall(s.applyItem, playerInstance, entry.itemIndexes[item]);
        }
    }
}

void WaitForRenderQueues() {
    const LevelServices& s = GetLevelServices();
    for (;;) {
        if (!LevelResourcesInFlight() && LevelServiceAsk(s.areRenderQueuesEmpty, true)) {
            return;
        }
        if (!LevelShellRunning()) {
            return;
        }
        LevelServiceCall(s.sleep, 5u);
        LoadingFrame();
        LevelServiceCall(s.updateNetwork, false);
        LevelServiceCall(s.finishFrameJobs);
    }
}

} // namespace Gameloop
