// Tests of the level change and the loading frames: a LevelServices record whose operations write their
// names (with the arguments that matter) into one journal, and whose queries answer from a scripted world:
// a stream that has the unit loaded after a number of stream pumps, a shell that stops after a number of
// shell frames, settle and render-queue passes, a load movie and the game and menu states.
#pragma once

#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/LevelServices.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace levelfake {

struct World {
    std::vector<std::string> journal;
    // The shell: running until that many shell frames have run (-1: never stops).
    bool running = true;
    int32_t stopAfterFrames = -1;
    int32_t frames = 0;
    // The stream: the requested unit is loaded after pumpsToLoad stream pumps; only knownUnit exists.
    std::string requested;
    int32_t pumps = 0;
    int32_t pumpsToLoad = 2;
    std::string knownUnit = "lvl_a";
    int32_t extraResourcePasses = 0; // further answers "in flight" beyond the stream's own
    bool resourcesAlwaysBusy = false;
    int32_t spawnsNeeded = 1; // passes that still create the local player
    int32_t settlePasses = 0; // pending stream-layer work
    bool settleAlwaysPending = false;
    bool settleLimitEnabled = false;
    uint64_t nowUs = 0;
    uint64_t usPerClockRead = 0;
    int32_t renderBusyPasses = 0;
    // Movies and states.
    const char* loadMovieName = nullptr;
    int32_t openedMovieId = 7;
    bool movieExists = true;
    bool moviePlaying = true;
    int32_t moviePlayingFrames = -1; // -1: as moviePlaying; else plays for that many more asks
    bool unitsLoaded = true;
    bool streamingIdle = true;
    int32_t gameState = 3;
    int32_t previousGameState = 2;
    int32_t menuState = -3;
    bool host = false;
    bool client = false;
    const RewardTable* rewards = nullptr;
    bool activeProfile = true;
    std::set<uint32_t> unlockedRewards;
    int unitToken = 0;
};

inline World& W() {
    static World world;
    return world;
}

inline void Log(const std::string& entry) {
    W().journal.push_back(entry);
}

inline bool StreamLoaded() {
    return !W().requested.empty() && W().pumps >= W().pumpsToLoad;
}

// The journal without the entries named in drop.
inline std::vector<std::string> Journal(const std::set<std::string>& drop) {
    std::vector<std::string> kept;
    std::copy_if(W().journal.begin(), W().journal.end(), std::back_inserter(kept),
                 [&](const std::string& entry) { return drop.count(entry) == 0; });
    return kept;
}

// What one loading frame without a movie runs after the shell frame.
inline const std::set<std::string>& FrameInternals() {
    static const std::set<std::string> names = {
        "handleSaveStatus", "processSaveQueue", "loadingFrameRenderStep", "processDeferredGameplayBirths",
        "updateMenuStates", "updateWidgets",    "updateUiMovies",         "updateInputDevices",
        "frameStep",        "setClearColour",   "renderWorldFrame",       "finishRenderFrame",
        "sleep 1",          "sleep 5"};
    return names;
}

#define LEVELFAKE_LOG(entry) s.entry = [](auto...) { Log(#entry); }

inline LevelServices Recording() {
    LevelServices s;
    s.isShellRunning = [] { return W().running; };
    s.sleep = [](uint32_t ms) { Log("sleep " + std::to_string(ms)); };
    s.shellFrame = [](float) {
        World& w = W();
        Log(GetGameFrameState().loopMode == LoopMode_Paused ? "frame@paused" : "frame");
        if (w.stopAfterFrames >= 0 && ++w.frames >= w.stopAfterFrames) {
            w.running = false;
        }
        return w.running;
    };
    s.pumpResourceLoading = [] {
        World& w = W();
        if (w.resourcesAlwaysBusy) {
            return true;
        }
        if (w.extraResourcePasses > 0) {
            --w.extraResourcePasses;
            return true;
        }
        return !w.requested.empty() && !StreamLoaded();
    };
    s.updateNetwork = [](bool pumpOnly) { Log(pumpOnly ? "net pump" : "net update"); };
    LEVELFAKE_LOG(updateMacroPermutations);
    LEVELFAKE_LOG(finishFrameJobs);
    LEVELFAKE_LOG(resetPooledComponents);
    s.setSceneParameter = [](float value) { Log("setSceneParameter " + std::to_string(int(value))); };
    s.stopPadVibration = [](bool keep) { Log(keep ? "stopPadVibration 1" : "stopPadVibration 0"); };
    LEVELFAKE_LOG(clearPauseRequests);
    LEVELFAKE_LOG(clearPlayerWatchList);
    LEVELFAKE_LOG(flushWidgetRemovals);
    LEVELFAKE_LOG(clearConversations);
    LEVELFAKE_LOG(resetSnowDeformation);
    LEVELFAKE_LOG(discardCheckpointSet);
    LEVELFAKE_LOG(enableMotionBlur);
    LEVELFAKE_LOG(releaseLevelSoundSlot);
    LEVELFAKE_LOG(unloadUiCollection);
    LEVELFAKE_LOG(resetNoticeableActions);
    LEVELFAKE_LOG(resetMissionObjectives);
    s.resetMarkerMap = [](int32_t map) { Log("resetMarkerMap " + std::to_string(map)); };
    LEVELFAKE_LOG(resetMapMarkers);
    LEVELFAKE_LOG(discardCorpseGroups);
    LEVELFAKE_LOG(resetGlobalRamps);
    LEVELFAKE_LOG(resetAiNavSlots);
    LEVELFAKE_LOG(resetChromaScheme);
    LEVELFAKE_LOG(resetSavedPlayerBlock);
    LEVELFAKE_LOG(resetMultibodyStepState);
    LEVELFAKE_LOG(ensureSharedUiMovie);
    LEVELFAKE_LOG(loadGlobalData);
    LEVELFAKE_LOG(requestSavedPlayerZones);
    LEVELFAKE_LOG(waitFileSystemIdle);
    s.pushPlatformState = [](const char* name) { Log(std::string("pushPlatformState ") + name); };
    LEVELFAKE_LOG(resetFrameStats);
    s.levelLoadMovieName = [] { return W().loadMovieName; };
    s.openMovie = [](const char* name) {
        Log(std::string("openMovie ") + name);
        return W().openedMovieId;
    };
    s.currentGameState = [] { return W().gameState; };
    s.previousGameState = [] { return W().previousGameState; };
    s.pushMenuState = [](int32_t state, float) { Log("pushMenuState " + std::to_string(state)); };
    LEVELFAKE_LOG(updateMenuStates);
    LEVELFAKE_LOG(pausePadVibration);
    s.startMovie = [](int32_t id, int32_t mode) {
        Log("startMovie " + std::to_string(id) + " " + std::to_string(mode));
        return W().movieExists;
    };
    LEVELFAKE_LOG(postLoadScreenSoundEvent);
    LEVELFAKE_LOG(addGameModeObjectives);
    LEVELFAKE_LOG(buildPlayerLookupTables);
    s.buildMarkerRecords = [](int32_t map) { Log("buildMarkerRecords " + std::to_string(map)); };
    LEVELFAKE_LOG(buildMapMarkers);
    LEVELFAKE_LOG(buildRegions);
    LEVELFAKE_LOG(applySaveMarkerSections);
    s.isHost = [] { return W().host; };
    s.isClient = [] { return W().client; };
    s.publishLevel = [](const char* name, int32_t phase, const LevelUnitOffset& offset) {
        Log("publishLevel " + std::string(name) + " " + std::to_string(phase) + " " +
            std::to_string(int(offset.v[0])));
    };
    s.findStreamUnit = [](const char* name) -> LevelUnit {
        World& w = W();
        return StreamLoaded() && name != nullptr && w.knownUnit == name && w.requested == name ? &w.unitToken
                                                                                               : nullptr;
    };
    s.getUnitOffset = [](LevelUnit) {
        LevelUnitOffset offset;
        offset.v[0] = 16.0f;
        return offset;
    };
    LEVELFAKE_LOG(resolveGameRules);
    s.sendEvent = [](const char* name) { Log(std::string("sendEvent ") + name); };
    LEVELFAKE_LOG(loadUiCollection);
    LEVELFAKE_LOG(initCorpseGroups);
    s.setLevelLoading = [](bool on) { Log(on ? "setLevelLoading 1" : "setLevelLoading 0"); };
    LEVELFAKE_LOG(applyRunnableObjectives);
    LEVELFAKE_LOG(applyRunnableMarkers);
    LEVELFAKE_LOG(applyRunnableMap);
    LEVELFAKE_LOG(refreshObjectives);
    LEVELFAKE_LOG(addLoadHold);
    LEVELFAKE_LOG(clearInstanceTable);
    LEVELFAKE_LOG(clearTimelines);
    LEVELFAKE_LOG(resetWorldNamedValues);
    LEVELFAKE_LOG(resetGameTime);
    LEVELFAKE_LOG(clearBarkTimers);
    LEVELFAKE_LOG(clearGameplayRecords);
    LEVELFAKE_LOG(resetGameplayNamedCounters);
    LEVELFAKE_LOG(clearStreamUnitNodes);
    LEVELFAKE_LOG(stopAllDialogue);
    LEVELFAKE_LOG(clearInputNames);
    LEVELFAKE_LOG(resetComponentCounters);
    LEVELFAKE_LOG(clearSubtitles);
    LEVELFAKE_LOG(resetEffectGlobals);
    LEVELFAKE_LOG(finishPendingDumps);
    LEVELFAKE_LOG(stepNamedValueLoader);
    s.levelLoadAndInit = [](const char* name, int32_t mode) {
        Log("levelLoadAndInit " + std::string(name) + " " + std::to_string(mode));
        W().requested = name;
        W().pumps = 0;
    };
    s.pumpStreamUnits = [](bool, bool) {
        Log("pumpStreamUnits");
        ++W().pumps;
    };
    LEVELFAKE_LOG(pumpStreamLayers);
    s.publishedUnitOffset = [] {
        LevelUnitOffset offset;
        offset.v[0] = 32.0f;
        return offset;
    };
    s.getUnitId = [](LevelUnit) { return 5u; };
    s.setReplicatedKey = [](uint32_t id, const LevelUnitOffset& offset) {
        Log("setReplicatedKey " + std::to_string(id) + " " + std::to_string(int(offset.v[0])));
    };
    LEVELFAKE_LOG(applyReplicatedKey);
    LEVELFAKE_LOG(updatePlayerUnits);
    LEVELFAKE_LOG(ensurePlayerFxAnchor);
    LEVELFAKE_LOG(processStreamSignals);
    LEVELFAKE_LOG(removeLoadHold);
    LEVELFAKE_LOG(setTextPromptsShown);
    s.spawnMissingLocalPlayer = [] {
        if (W().spawnsNeeded <= 0) {
            return false;
        }
        --W().spawnsNeeded;
        Log("spawnMissingLocalPlayer");
        return true;
    };
    LEVELFAKE_LOG(enableStatusScreen);
    LEVELFAKE_LOG(notifyPlayersEnteredUnit);
    LEVELFAKE_LOG(updateActiveStreamLayers);
    LEVELFAKE_LOG(updateStreamLayerUnits);
    LEVELFAKE_LOG(markUnitPlaced);
    s.pumpPendingStreamLayers = [](uint32_t, bool, uint32_t, bool, bool) {
        World& w = W();
        if (w.settleAlwaysPending) {
            return true;
        }
        if (w.settlePasses > 0) {
            --w.settlePasses;
            return true;
        }
        return false;
    };
    s.isSettleTimeLimitEnabled = [] { return W().settleLimitEnabled; };
    s.timeUs = [] { return W().nowUs += W().usPerClockRead; };
    LEVELFAKE_LOG(notifyLevelLoadComplete);
    LEVELFAKE_LOG(applyPendingPathChoice);
    LEVELFAKE_LOG(playerPostSpawnSetup);
    s.localPlayerInstance = [] { return uint64_t(0x100000002); };
    s.runLevelStartNotification = [](LevelUnit, int32_t mode) {
        Log("runLevelStartNotification " + std::to_string(mode));
    };
    s.startGlobalRamp = [](int32_t ramp, float target, float frames, float delay) {
        Log("startGlobalRamp " + std::to_string(ramp) + " " + std::to_string(int(target)) + " " +
            std::to_string(int(frames)) + " " + std::to_string(int(delay)));
    };
    LEVELFAKE_LOG(notifyLevelLoaded);
    s.rewardTable = [] { return W().rewards; };
    s.hasActiveProfile = [] { return W().activeProfile; };
    s.isRewardFlagSet = [](uint32_t id) { return W().unlockedRewards.count(id) != 0; };
    s.applyItem = [](uint64_t instance, uint32_t item) {
        Log("applyItem " + std::to_string(instance) + " " + std::to_string(item));
    };
    s.areRenderQueuesEmpty = [] {
        if (W().renderBusyPasses > 0) {
            --W().renderBusyPasses;
            return false;
        }
        return true;
    };
    LEVELFAKE_LOG(handleSaveStatus);
    LEVELFAKE_LOG(processSaveQueue);
    LEVELFAKE_LOG(loadingFrameRenderStep);
    LEVELFAKE_LOG(processDeferredGameplayBirths);
    LEVELFAKE_LOG(updateWidgets);
    LEVELFAKE_LOG(updateUiMovies);
    LEVELFAKE_LOG(updateInputDevices);
    LEVELFAKE_LOG(frameStep);
    LEVELFAKE_LOG(setClearColour);
    LEVELFAKE_LOG(renderWorldFrame);
    LEVELFAKE_LOG(finishRenderFrame);
    s.movieExists = [](int32_t) { return W().movieExists; };
    s.isMoviePlaying = [](int32_t) {
        World& w = W();
        if (w.moviePlayingFrames >= 0) {
            return w.moviePlayingFrames-- > 0;
        }
        return w.moviePlaying;
    };
    s.resumeSoundByKind = [](int32_t kind) { Log("resumeSoundByKind " + std::to_string(kind)); };
    LEVELFAKE_LOG(resumeInputActiveStates);
    s.stopMovie = [](int32_t id) { Log("stopMovie " + std::to_string(id)); };
    s.areListedUnitsLoaded = [] { return W().unitsLoaded; };
    s.isStreamingIdle = [](bool) { return W().streamingIdle; };
    LEVELFAKE_LOG(postLoadEndSoundEvent);
    s.streamEndOfUpdate = [](bool full) { Log(full ? "streamEndOfUpdate 1" : "streamEndOfUpdate 0"); };
    LEVELFAKE_LOG(showStreamWaitWidget);
    LEVELFAKE_LOG(pumpUiEvents);
    s.tickEvents = [](float frameTime, float seconds) {
        Log("tickEvents " + std::to_string(int(frameTime)) + " " + std::to_string(int(seconds * 1000.0f)));
    };
    LEVELFAKE_LOG(updateView);
    LEVELFAKE_LOG(updateStreamUnits);
    s.popPlatformState = [](const char* name, bool) { Log(std::string("popPlatformState ") + name); };
    s.currentMenuState = [] { return W().menuState; };
    s.exitMenus = [](bool mark) { Log(mark ? "exitMenus 1" : "exitMenus 0"); };
    LEVELFAKE_LOG(clearMenuStack);
    return s;
}

#undef LEVELFAKE_LOG

// Every test starts from a fresh world, the recording record, a running frame record and no load screen;
// the record the tests found is put back afterwards.
class Scope {
public:
    Scope() : m_saved(GetLevelServices()), m_savedHooks(GetGameStateHooks()) {
        W() = World();
        SetLevelServices(Recording());
        GetGameFrameState() = GameFrameState();
        Gameloop::ResetLoadScreenState();
    }
    ~Scope() {
        SetLevelServices(m_saved);
        SetGameStateHooks(m_savedHooks);
        Gameloop::ResetLoadScreenState();
        GetGameFrameState() = GameFrameState();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    LevelServices m_saved;
    GameStateHooks m_savedHooks;
};

} // namespace levelfake
