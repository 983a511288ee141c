#include "game/shell/FrameServicesConnection.h"

#include "engine/core/thread/Clock.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/fx/MovieManager.h"
#include "engine/fx/MoviePlayback.h"
#include "engine/fx/ScreenEffects.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptThread.h"
#include "engine/script/tests/ScriptImageTestSupport.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/WorldFrame.h"
#include "game/save/UserManagerPC.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/Gameloop.h"
#include "game/shell/PCGameShell.h"
#include "game/sound/SoundManager.h"
#include "game/ui/NuiServices.h"
#include "game/ui/UiInputManager.h"
#include "game/ui/UiMenuStateManager.h"
#include "game/ui/UiWidgetManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& ConnectionTestJournal() {
    static std::vector<std::string> journal;
    return journal;
}

uint64_t s_connectionTestNowUs = 0;

uint64_t ConnectionTestCounter() {
    return s_connectionTestNowUs;
}

// A movie that runs until it is stopped.
class ConnectionTestMovie : public qel::BaseMovieInstance {
public:
    bool Open(const char*) override { return true; }
    void Close() override {}
    bool Play(uint32_t) override { return true; }
    void RequestStop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }

private:
    bool m_running = true;
};

bool s_connectionTestGarbageDeleted = false;

class ConnectionTestGarbage : public qel::GCObject {
public:
    ~ConnectionTestGarbage() override { s_connectionTestGarbageDeleted = true; }
};

// A script thread that records the steps it is updated with.
class ConnectionTestThread : public qel::ScriptThread {
public:
    void Update(float seconds) override { steps.push_back(seconds); }
    bool IsAlive() const override { return true; }
    bool IsPausable() const override { return true; }
    void Pause() override {}
    void Resume() override {}
    void OnRemoved() override {}

    std::vector<float> steps;
};

class FrameServicesConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_connectionTestNowUs = 1000;
        qel::SetClockCounter(&ConnectionTestCounter, 1000000);
        GetGameFrameState() = GameFrameState();
        ConnectionTestJournal().clear();
        UiWidgetManager::GetInstance().Reset();
        qel::MovieManager::Get().Reset();
    }
    void TearDown() override {
        SetFrameServices(FrameServices());
        UserManagerPC::SetNoticeHandler(nullptr);
        UserManagerPC::Get().noticeId = -1;
        UiMenuStateManager::SetFrameSecondsSource(nullptr);
        NuiServices::SetSessionQuery(nullptr);
        UiInputManager::SetInputSource(UiInputSource());
        qel::SetScreenEffectsFrameSource(nullptr);
        qel::SetScreenEffectsStep(nullptr);
        qel::ResetGlobalRamps();
        qel::SetMovieInstanceFactory(nullptr);
        qel::MovieManager::Get().Reset();
        UiWidgetManager::GetInstance().Reset();
        SetSoundManager(nullptr);
        qel::SetClockCounter(nullptr, 0);
    }
};

// The connection fills the entries whose services exist and leaves every other entry as it was.
TEST_F(FrameServicesConnectionTest, ConnectsTheExistingServicesAndKeepsTheOtherEntries) {
    FrameServices before;
    before.updateOnline = [] { ConnectionTestJournal().push_back("online"); };
    before.updateWidgets = [] { ConnectionTestJournal().push_back("old widgets"); };
    SetFrameServices(before);
    ConnectFrameServices();
    const FrameServices& services = GetFrameServices();
    EXPECT_EQ(services.updateOnline, before.updateOnline);
    EXPECT_NE(services.updateWidgets, before.updateWidgets);
    EXPECT_EQ(services.updateChallengeMode, nullptr);
    for (const auto& entry :
         {services.updateWidgets, services.updateUsers, services.updateMoviePlayback,
          services.updateMacroPermutations, services.updateNotificationDisplay, services.collectAllGarbage,
          services.startGarbageCycle, services.saveInputState, services.restoreInputState}) {
        EXPECT_NE(entry, nullptr);
    }
    EXPECT_NE(services.pumpResourceLoading, nullptr);
    EXPECT_NE(services.isMoviePlaying, nullptr);
    EXPECT_NE(services.heldUserNotice, nullptr);
    EXPECT_NE(services.getGarbageObjectCount, nullptr);
    EXPECT_NE(services.stepGarbage, nullptr);
    EXPECT_NE(services.benchmarkFrame, nullptr);
    EXPECT_NE(services.updateScripts, nullptr);
    EXPECT_NE(services.isNotificationShowing, nullptr);
    EXPECT_NE(services.dismissNotification, nullptr);
    EXPECT_NE(services.pauseSoundByKind, nullptr);
    EXPECT_NE(services.resumeSoundByKind, nullptr);

    // The screen effects step by the game-time step in the current loop mode.
    qel::StartGlobalRamp(10, 100, 10, 0);
    GetGameFrameState().world.unscaledStep = 2.0f;
    GetGameFrameState().loopMode = LoopMode_Running;
    qel::UpdateScreenEffects();
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(10), 20.0f);
    GetGameFrameState().loopMode = LoopMode_Paused;
    qel::UpdateScreenEffects();
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(10), 20.0f) << "only the loading fade steps in this mode";
    GetGameFrameState().loopMode = LoopMode_Running;
    GetGameFrameState().world.unscaledStep = 1.0f;
    qel::RenderBlackFrames(0.0f, 0.0f, 0.0f); // each of the four black frames steps the screen effects once
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(10), 60.0f);

    // Sound by kind reaches the process's sound manager, and nothing happens without one.
    services.pauseSoundByKind(10);
    SoundManager sound;
    SetSoundManager(&sound);
    services.pauseSoundByKind(10);
    EXPECT_TRUE(sound.IsGloballyPaused());
    services.resumeSoundByKind(10);
    EXPECT_FALSE(sound.IsGloballyPaused());
}

// One main-loop frame reaches the connected services: the widget manager advances the fade of a released
// widget by the frame's step and removes it, the movie slot deletes a stopped movie, the user manager's
// update dismisses its held notice from the notification display that still queues it, and the shell
// frame updates the script threads and its garbage step collects an unreachable script object.
TEST_F(FrameServicesConnectionTest, OneMainLoopFrameRunsTheConnectedServices) {
    ConnectFrameServices();
    qel::NotificationDisplayManagerBase* notifications = qel::GetNotificationDisplayManager();
    const int32_t notice = notifications->ShowMessage(3, nullptr, 0, "signed out", 0, -1);
    const int32_t other = notifications->ShowMessage(4, nullptr, 0, "other", 0, -1);
    ASSERT_TRUE(notifications->IsShowing(notice));

    UiWidgetManager& widgets = UiWidgetManager::GetInstance();
    const int32_t fading = widgets.CreateWidget(5, -1, widgets.GetRootWidgetId(1));
    widgets.FindWidget(fading)->Hide(0.02f, true); // less than one frame of 1/30 s
    qel::SetMovieInstanceFactory([]() -> qel::BaseMovieInstance* { return new ConnectionTestMovie; });
    const int32_t movie = qel::MovieManager::Get().OpenMovie("intro");
    ASSERT_NE(movie, -1);
    EXPECT_TRUE(GetFrameServices().isMoviePlaying());
    qel::MovieManager::Get().StopMovie(movie);
    UserManagerPC::Get().noticeId = notice;
    s_connectionTestGarbageDeleted = false;
    new ConnectionTestGarbage;
    // The thread set holds counted references: the test's own reference keeps this stack thread from being
    // deleted when the set lets it go.
    ConnectionTestThread thread;
    thread.AddRef();
    qel::ScriptManager::AddThread(&thread);

    qel::PCGameShell shell;
    RegisterGameTypes();
    Gameloop::StartFrameClock();
    s_connectionTestNowUs += 33333;
    Gameloop::RunFrame();

    EXPECT_EQ(widgets.FindWidget(fading), nullptr);
    EXPECT_EQ(MoviePlayback::GetMovie(movie), nullptr);
    EXPECT_FALSE(GetFrameServices().isMoviePlaying());
    EXPECT_EQ(UserManagerPC::Get().noticeId, -1);
    EXPECT_TRUE(s_connectionTestGarbageDeleted);
    EXPECT_EQ(thread.steps.size(), 1u);
    qel::ScriptManager::RemoveThread(&thread);
    EXPECT_FALSE(notifications->IsShowing(notice));
    EXPECT_TRUE(notifications->IsShowing(other));
    notifications->Dismiss(other, -1);
    EXPECT_FALSE(notifications->IsShowing(other));
}

// The frame's script-map step is the script manager's deferred destruction: a script object marked for
// destruction has lost its member data once the connected entry has run.
TEST_F(FrameServicesConnectionTest, TheScriptMapStepDestroysObjectsMarkedForDestruction) {
    ConnectFrameServices();
    {
        scriptimage::LoadedScripts scripts("type Crate section=1 package=Test data=8\n"
                                           "  state Idle\n");
        ASSERT_TRUE(scripts.Register({"Crate"}));
        qel::ScriptManager::Get().LinkQueuedTypes();
        qel::ScriptObject* crate = qel::ScriptObject::Create(scripts["Crate"], nullptr);
        ASSERT_NE(crate, nullptr);
        qel::GetGarbageCollector().AddRoot(crate);
        crate->MarkForDestruction();
        ASSERT_NE(crate->GetData(), nullptr);
        GetFrameServices().flushChangedScriptMaps();
        EXPECT_EQ(crate->GetData(), nullptr);
        EXPECT_EQ(qel::ScriptManager::Get().GetDestructionCount(), 0u);
        qel::GetGarbageCollector().RemoveRoot(crate);
        qel::GetGarbageCollector().CollectUntilStable();
    }
    qel::ScriptManager::Shutdown();
}

// The connected zone entry runs the zone manager's requests with the time limit: a counter that moves on
// by a millisecond at each reading stops the call after the first zone.
uint64_t s_connectionTestTicks = 0;
uint64_t ConnectionTestTimeStamp() {
    return s_connectionTestTicks += 1000;
}

TEST_F(FrameServicesConnectionTest, ObjectZoneRequestsRunTimeLimitedEachFrame) {
    ConnectFrameServices();
    const FrameServices& services = GetFrameServices();
    ASSERT_NE(services.processObjectZoneRequests, nullptr);
    qel::ObjectZoneManager::Reset();
    qel::ObjectZoneManager::SetTimeStampSource(&ConnectionTestTimeStamp, 1);
    qel::ObjectZoneManager* manager = qel::ObjectZoneManager::Get();
    // Zones that no list names: each request is carried out and refused at once.
    ASSERT_TRUE(manager->RequestZone(100, false, nullptr, 3));
    ASSERT_TRUE(manager->RequestZone(101, false, nullptr, 3));
    services.processObjectZoneRequests();
    EXPECT_TRUE(manager->HasQueuedRequests()) << "the second zone waits for the next frame";
    services.processObjectZoneRequests();
    EXPECT_FALSE(manager->HasQueuedRequests());
    qel::ObjectZoneManager::SetTimeStampSource(nullptr, 0);
    qel::ObjectZoneManager::Reset();
}

} // namespace
