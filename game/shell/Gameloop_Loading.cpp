// The load screen and the substitute frames of the waits: the start of the load screen, the loading frame
// (a black frame with the UI, or the load movie kept going), the stream wait frame and the end of the load
// screen.
#include "engine/core/thread/Clock.h"
#include "game/net/GameState.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameloopLevel.h"

namespace {

int32_t g_loadMovieId = Gameloop::NoLoadMovie;
bool g_loadScreenActive = false;
int64_t g_loadStartTimeNs = 0;

bool LoadingShellRunning() {
    return LevelServiceAsk(GetLevelServices().isShellRunning, true);
}

// The load movie is stopped and released; no load movie from then on.
void LoadingReleaseMovie(const LevelServices& s) {
    LevelServiceCall(s.stopMovie, g_loadMovieId);
    g_loadMovieId = Gameloop::NoLoadMovie;
}

} // namespace

namespace Gameloop {

int32_t GetLoadMovieId() {
    return g_loadMovieId;
}

bool IsLoadScreenActive() {
    return g_loadScreenActive;
}

int64_t GetLoadStartTimeNs() {
    return g_loadStartTimeNs;
}

void ResetLoadScreenState() {
    g_loadMovieId = NoLoadMovie;
    g_loadScreenActive = false;
    g_loadStartTimeNs = 0;
    SetLevelLoadWait(false);
}

void StartLoadScreen(const char*) {
    const LevelServices& s = GetLevelServices();
    LevelServiceCall(s.pushPlatformState, LoadingPlatformState);
    g_loadScreenActive = true;
    g_loadStartTimeNs = int64_t(qel::TicksToMicroseconds(qel::GetRawTicks()) * 1000u);
    LevelServiceCall(s.resetFrameStats);
    if (const char* movie = LevelServiceAsk(s.levelLoadMovieName, nullptr);
        movie != nullptr && movie[0] != 0) {
        g_loadMovieId = LevelServiceAsk(s.openMovie, NoLoadMovie, movie);
    }
    if (g_loadMovieId == NoLoadMovie) {
        // The very first load after booting shows the legal screen in place of the loading menu.
        const bool firstLoad = LevelServiceAsk(s.currentGameState, 0) == GameStateID_Menuing &&
                               LevelServiceAsk(s.previousGameState, 0) == GameStateID_Booting;
        LevelServiceCall(s.pushMenuState, firstLoad ? MenuStateLegal : MenuStateLoading, -1.0f);
        LevelServiceCall(s.updateMenuStates);
    } else {
        LevelServiceCall(s.pausePadVibration);
        if (LevelServiceAsk(s.startMovie, false, g_loadMovieId, LoadMoviePlayMode)) {
            LevelServiceCall(s.postLoadScreenSoundEvent);
        } else {
            g_loadMovieId = NoLoadMovie;
        }
    }
    LoadingFrame();
}

bool LoadingFrame() {
    const LevelServices& s = GetLevelServices();
    const GameFrameState& state = GetGameFrameState();
    LevelServiceAsk(s.shellFrame, false, state.scaledStep);
    LevelServiceCall(s.handleSaveStatus);
    LevelServiceCall(s.processSaveQueue);
    LevelServiceCall(s.loadingFrameRenderStep);
    LevelServiceCall(s.processDeferredGameplayBirths);
    if (g_loadMovieId == NoLoadMovie) {
        LevelServiceCall(s.updateMenuStates);
        LevelServiceCall(s.updateWidgets);
        LevelServiceCall(s.updateUiMovies);
        LevelServiceCall(s.updateInputDevices, false);
        LevelServiceCall(s.frameStep);
        LevelServiceCall(s.setClearColour, 0.0f, 0.0f, 0.0f);
        LevelServiceCall(s.renderWorldFrame);
        LevelServiceCall(s.finishRenderFrame, true);
        return true;
    }
    bool result = true;
    bool finished = false;
    if (LevelServiceAsk(s.movieExists, false, g_loadMovieId)) {
        result = LevelServiceAsk(s.isMoviePlaying, false, g_loadMovieId);
        finished = !result;
    } else {
        g_loadMovieId = NoLoadMovie; // gone: no movie from now on
    }
    LevelServiceCall(s.updateMenuStates);
    LevelServiceCall(s.updateWidgets);
    LevelServiceCall(s.updateUiMovies);
    if (finished && g_loadScreenActive) {
        LevelServiceCall(s.resumeSoundByKind, LoadMovieSoundKind);
        LevelServiceCall(s.resumeInputActiveStates);
        LoadingReleaseMovie(s);
        g_loadScreenActive = false;
        if (LevelServiceAsk(s.areListedUnitsLoaded, true) && LevelServiceAsk(s.isStreamingIdle, true, true)) {
            LevelServiceCall(s.postLoadEndSoundEvent);
        } else {
            // Streaming still runs: the loading menu takes over from the movie.
            LevelServiceCall(s.pushMenuState, MenuStateLoading, -1.0f);
            LevelServiceCall(s.updateMenuStates);
        }
    }
    return result;
}

void StreamWaitFrame(bool showWaitWidget) {
    const LevelServices& s = GetLevelServices();
    LevelServiceAsk(s.pumpResourceLoading, false);
    LevelServiceCall(s.finishFrameJobs);
    LevelServiceCall(s.streamEndOfUpdate, false);
    if (showWaitWidget) {
        LevelServiceCall(s.showStreamWaitWidget);
    }
    LevelServiceCall(s.pumpUiEvents);
    LevelServiceCall(s.updateWidgets);
    LevelServiceCall(s.updateUiMovies);
    LevelServiceCall(s.tickEvents, 0.0f, GetGameFrameState().rawStep * (1.0f / 30.0f));
    LevelServiceCall(s.updateView);
    LevelServiceCall(s.frameStep);
    LevelServiceCall(s.updateStreamUnits);
}

void EndLoadingScreen() {
    const LevelServices& s = GetLevelServices();
    LevelServiceCall(s.popPlatformState, LoadingPlatformState, true);
    g_loadScreenActive = false;
    if (g_loadMovieId == NoLoadMovie) {
        if (LevelServiceAsk(s.currentMenuState, -3) > 5) {
            LevelServiceCall(s.exitMenus, false);
            LevelServiceCall(s.clearMenuStack);
            LevelServiceCall(s.updateMenuStates);
        }
    } else {
        // Waits for the movie to end. A movie that disappears counts as ended (the loading frame then
        // answers true for ever), and the wait ends with the shell.
        for (;;) {
            LevelServiceCall(s.sleep, 1u);
            if (!LoadingFrame() || g_loadMovieId == NoLoadMovie || !LoadingShellRunning()) {
                break;
            }
            LevelServiceCall(s.updateNetwork, false);
            LevelServiceAsk(s.pumpResourceLoading, false);
            LevelServiceCall(s.finishFrameJobs);
        }
        LevelServiceCall(s.resumeInputActiveStates);
        LevelServiceCall(s.resumeSoundByKind, LoadMovieSoundKind);
        if (g_loadMovieId != NoLoadMovie) {
            LoadingReleaseMovie(s);
        }
        SetLevelLoadWait(false);
        LevelServiceCall(s.postLoadEndSoundEvent);
    }
    LevelServiceCall(s.popPlatformState, LoadingPlatformState, true);
    g_loadScreenActive = false;
}

} // namespace Gameloop
