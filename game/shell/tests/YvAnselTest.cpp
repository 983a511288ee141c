#include "game/shell/YvAnsel.h"

#include "engine/core/math/Matrix.h"
#include "engine/fx/MovieManager.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "game/shell/FrameServices.h"
#include "game/shell/ShellGameQueries.h"
#include "game/sound/SoundManager.h"
#include "platform/app/YvComponentTable.h"
#include "platform/graphics/YvAnselImpl.h"
#include "testing/RecordingLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the recording services answer, and the calls they saw in order.
struct AnselGlueWorld {
    int32_t gameState = YvAnsel::PlayingGameState;
    int32_t menuState = -1;
    bool coop = false;
    bool movie = false;
    bool notification = false;
    bool timeline = false;
    bool freeMovementRefused = false;
    std::vector<std::string> calls;
};
AnselGlueWorld* s_anselGlueWorld = nullptr;

YvAnselServices AnselGlueRecordingServices() {
    YvAnselServices services;
    services.isMoviePlaying = [] { return s_anselGlueWorld->movie; };
    services.isNotificationShown = [] { return s_anselGlueWorld->notification; };
    services.getViewTransform = [](qel::Matrix& out) {
        out = qel::Matrix::Identity();
        out[3] = {10.0f, 20.0f, 30.0f, 1.0f};
        return true;
    };
    services.getViewFov = [] { return 1.0f; };
    services.getViewAspectRatio = [] { return 1.75f; };
    services.getViewNearPlane = [] { return 0.1f; };
    services.getViewFarPlane = [] { return 4000.0f; };
    services.enterPhotoMode = [] { s_anselGlueWorld->calls.push_back("enterPhotoMode"); };
    services.isFreeMovementRefused = [] { return s_anselGlueWorld->freeMovementRefused; };
    services.exitPhotoMode = [] { s_anselGlueWorld->calls.push_back("exitPhotoMode"); };
    services.isTimelineControllingPlayer = [] { return s_anselGlueWorld->timeline; };
    services.pauseSounds = [](uint32_t kind) {
        s_anselGlueWorld->calls.push_back("pauseSounds " + std::to_string(kind));
    };
    services.resumeSounds = [](uint32_t kind) {
        s_anselGlueWorld->calls.push_back("resumeSounds " + std::to_string(kind));
    };
    services.pausePadVibration = [] { s_anselGlueWorld->calls.push_back("pausePadVibration"); };
    services.resumePadVibration = [] { s_anselGlueWorld->calls.push_back("resumePadVibration"); };
    return services;
}

class YvAnselTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_anselGlueWorld = &m_world;
        ShellGameQueries queries;
        queries.currentGameState = [] { return s_anselGlueWorld->gameState; };
        queries.currentMenuState = [] { return s_anselGlueWorld->menuState; };
        queries.isCoopSession = [] { return s_anselGlueWorld->coop; };
        SetShellGameQueries(queries);
        SetYvAnselServices(AnselGlueRecordingServices());
        m_table.log = &m_log;
        m_table.ansel = &m_capture;
        yv::detail::g_componentTable = &m_table;
    }
    void TearDown() override {
        yv::detail::g_componentTable = nullptr;
        SetYvAnselServices(YvAnselServices{});
        SetShellGameQueries(ShellGameQueries{});
        s_anselGlueWorld = nullptr;
    }

    static bool AllowsFreeCamera(const yv::Ansel::SessionConfig& c) {
        return c.isTranslationAllowed && c.isRotationAllowed && c.isFovChangeAllowed && c.is360MonoAllowed &&
               c.is360StereoAllowed;
    }
    static bool AllowsNothing(const yv::Ansel::SessionConfig& c) {
        return !c.isTranslationAllowed && !c.isRotationAllowed && !c.isFovChangeAllowed &&
               !c.isPauseAllowed && !c.isHighresAllowed && !c.is360MonoAllowed && !c.is360StereoAllowed;
    }

    AnselGlueWorld m_world;
    ash::testing::RecordingLog m_log;
    yv::YvAnselImpl m_capture;
    yv::detail::ComponentTable m_table{};
    YvAnsel m_glue;
};

TEST_F(YvAnselTest, ASessionStartsOnlyDuringPlayWithNothingElseOnScreen) {
    struct Case {
        const char* name;
        int32_t gameState;
        int32_t menuState;
        bool movie;
        bool coop;
        bool notification;
        const char* logLine;
    };
    const Case cases[] = {
        {"menuing", 2, -1, false, false, false, "Active activated: playing: 0 menus-open 0 movies-playing 0"},
        {"menu open", 5, 0, false, false, false,
         "Active activated: playing: 1 menus-open 1 movies-playing 0"},
        {"movie", 5, -1, true, false, false, "Active activated: playing: 1 menus-open 0 movies-playing 1"},
        {"co-op", 5, -1, false, true, false, "Active activated: playing: 1 menus-open 0 movies-playing 0"},
        {"notification", 5, -1, false, false, true,
         "Active activated: playing: 1 menus-open 0 movies-playing 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.gameState = c.gameState;
        m_world.menuState = c.menuState;
        m_world.movie = c.movie;
        m_world.coop = c.coop;
        m_world.notification = c.notification;
        const size_t linesBefore = m_log.Texts("Ansel").size();
        yv::Ansel::SessionConfig config;
        EXPECT_FALSE(m_glue.StartSession(config));
        EXPECT_TRUE(AllowsNothing(config));
        EXPECT_TRUE(m_world.calls.empty()) << "no photo mode, sound or vibration change";
        const std::vector<std::string> lines = m_log.Texts("Ansel");
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines.back(), c.logLine);
    }
    yv::AnselCamera camera;
    m_capture.GetCamera(camera);
    EXPECT_EQ(camera.fov, 0.0f) << "a refused session hands no camera over";
}

TEST_F(YvAnselTest, AnAllowedSessionHandsTheViewOverEntersPhotoModeAndPausesSoundsAndVibration) {
    yv::Ansel::SessionConfig config;
    ASSERT_TRUE(m_glue.StartSession(config));
    EXPECT_TRUE(AllowsFreeCamera(config));
    EXPECT_TRUE(config.isPauseAllowed && config.isHighresAllowed);
    EXPECT_EQ(m_world.calls,
              (std::vector<std::string>{"enterPhotoMode", "pauseSounds 11", "pausePadVibration"}));

    yv::AnselCamera camera;
    m_capture.GetCamera(camera);
    EXPECT_FLOAT_EQ(camera.fov, 57.295776f); // one radian in degrees
    EXPECT_FLOAT_EQ(camera.aspectRatio, 1.75f);
    EXPECT_FLOAT_EQ(camera.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(camera.farPlane, 4000.0f);
    EXPECT_EQ(camera.position[0], 10.0f);
    EXPECT_EQ(camera.position[1], 20.0f);
    EXPECT_EQ(camera.position[2], 30.0f);
    EXPECT_FLOAT_EQ(camera.rotation[3], 1.0f); // the identity view

    m_world.calls.clear();
    m_glue.StopSession();
    EXPECT_EQ(m_world.calls,
              (std::vector<std::string>{"exitPhotoMode", "resumeSounds 11", "resumePadVibration"}));
}

// During a cinematic, or when photo mode refuses free movement, only pause and high-resolution shots.
TEST_F(YvAnselTest, AFixedCameraAllowsOnlyPauseAndHighResolution) {
    for (const bool timeline : {true, false}) {
        SCOPED_TRACE(timeline ? "cinematic" : "free movement refused");
        m_world.timeline = timeline;
        m_world.freeMovementRefused = !timeline;
        m_world.calls.clear();
        yv::Ansel::SessionConfig config;
        ASSERT_TRUE(m_glue.StartSession(config));
        EXPECT_TRUE(config.isPauseAllowed && config.isHighresAllowed);
        EXPECT_FALSE(config.isTranslationAllowed || config.isRotationAllowed || config.isFovChangeAllowed ||
                     config.is360MonoAllowed || config.is360StereoAllowed);
        EXPECT_EQ(m_world.calls.front(), "enterPhotoMode") << "photo mode is entered all the same";
    }
}

TEST_F(YvAnselTest, UnconnectedServicesAreSkipped) {
    SetYvAnselServices(YvAnselServices{});
    yv::Ansel::SessionConfig config;
    EXPECT_TRUE(m_glue.StartSession(config));
    EXPECT_TRUE(AllowsFreeCamera(config));
    yv::AnselCamera camera;
    m_capture.GetCamera(camera);
    EXPECT_EQ(camera.fov, 0.0f) << "without a view no camera is handed over";
    m_glue.StopSession();
    EXPECT_TRUE(m_world.calls.empty());
}

// A movie that opens and never runs by itself: a requested play counts as playing.
class AnselGlueMovie : public qel::BaseMovieInstance {
public:
    bool Open(const char*) override { return true; }
    void Close() override {}
    bool Play(uint32_t) override { return true; }
    void RequestStop() override {}
    bool IsRunning() const override { return false; }
};

// Connecting reaches the movie manager, the notification display, the sound manager and the frame
// services' pad vibration, and keeps the entries it does not fill.
TEST_F(YvAnselTest, ConnectedServicesReachTheMoviesNotificationsSoundsAndPads) {
    ConnectYvAnselServices();
    ASSERT_NE(GetYvAnselServices().enterPhotoMode, nullptr) << "entries without a service are kept";
    SoundManager sound;
    const GlobalSoundInfo soundInfo{0x1111, 0x2222};
    SetSoundManager(&sound);
    SetGlobalSoundInfo(&soundInfo);
    const FrameServices savedFrame = GetFrameServices();
    FrameServices frame = savedFrame;
    frame.pausePadVibration = [] { s_anselGlueWorld->calls.push_back("pads paused"); };
    frame.resumePadVibration = [] { s_anselGlueWorld->calls.push_back("pads resumed"); };
    SetFrameServices(frame);

    yv::Ansel::SessionConfig config;
    EXPECT_TRUE(m_glue.StartSession(config));
    m_glue.StopSession();
    EXPECT_EQ(sound.GetPostedEvents(), (std::vector<uint32_t>{0x1111, 0x2222})) << "sound pause kind 11";
    EXPECT_EQ(m_world.calls,
              (std::vector<std::string>{"enterPhotoMode", "pads paused", "exitPhotoMode", "pads resumed"}));

    const int32_t question = qel::GetNotificationDisplayManager()->ShowQuestion(0, nullptr, 0, "?", 0, -1);
    EXPECT_FALSE(m_glue.StartSession(config)) << "a queued notification";
    qel::GetNotificationDisplayManager()->Dismiss(question, -1);
    EXPECT_TRUE(m_glue.StartSession(config));

    qel::SetMovieInstanceFactory([]() -> qel::BaseMovieInstance* { return new AnselGlueMovie; });
    qel::MovieManager& movies = qel::MovieManager::Get();
    movies.RequestPlay(movies.OpenMovie("intro"), 0);
    EXPECT_FALSE(m_glue.StartSession(config)) << "a movie plays";
    movies.Reset();
    qel::SetMovieInstanceFactory(nullptr);

    SetFrameServices(savedFrame);
    SetGlobalSoundInfo(nullptr);
    SetSoundManager(nullptr);
}

TEST_F(YvAnselTest, RegisteringHandsTheGlueToTheCaptureService) {
    RegisterYvAnsel(&m_glue);
    EXPECT_EQ(m_capture.GetGameInterface(), &m_glue);
    RegisterYvAnsel(nullptr);
    EXPECT_EQ(m_capture.GetGameInterface(), nullptr);
    yv::detail::g_componentTable = nullptr;
    RegisterYvAnsel(&m_glue); // no table: nothing to register with
}

} // namespace
