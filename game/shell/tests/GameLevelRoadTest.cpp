// The game's level road on the sample data, in a child process: the game boots to the menus with the
// main-menu unit loaded, and a change to a level whose unit file is missing reports it and goes back to
// the menus.

#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/StreamUnit.h"
#include "game/net/GameStateController.h"
#include "game/net/NetManager.h"
#include "game/shell/GameMain.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/tests/GameMainTestSupport.h"
#include "platform/os/Dialogs.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/SampleDataSet.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using ash::testing::GameMainLogHasInOrder;
using ash::testing::OffscreenGameHome;
using ash::testing::RunGameMainInChild;

enum LevelRoadStep : int {
    LevelRoadStarted = 1,
    LevelRoadMenu,
    LevelRoadPause,
    LevelRoadBackInMenu,
    LevelRoadPrompt,
};

// Runs frames until the current game state is the given one; false when it is not reached in time.
bool LevelRoadRunUntil(GameMain& game, GameStateID state) {
    for (int frame = 0; frame < 300; ++frame) {
        if (NetManager::GetCurrentGameStateID() == state &&
            !NetManager::Get()->GetGameStateController().IsTransitionPending()) {
            return true;
        }
        game.Run(1);
    }
    return false;
}

// A level whose unit file is missing: the load pauses with "Missing DRM", shows the menus' streaming error
// and the Loading state returns to Menuing.
TEST(GameLevelRoadTest, AMissingLevelFileReportsItAndReturnsToTheMenus) {
    OffscreenGameHome offscreen;
    const int result = RunGameMainInChild([] {
        GameMain game(&ash::testing::TestModule(), nullptr);
        if (!game.Start("-nolauncher")) {
            return int{LevelRoadStarted};
        }
        if (!LevelRoadRunUntil(game, GameStateID_Menuing)) {
            return int{LevelRoadMenu};
        }
        Gameloop::RequestLevelChangeByName("no_such_level", 4);
        NetManager::RequestGameState(GameStateID_Loading, false, false);
        // The report comes during the load: the pause is requested there (Menuing clears every pause
        // request when it is entered again), and the prompt stays up in the menus.
        for (int frame = 0; frame < 300 && !qel::IsLevelDataMissing(); ++frame) {
            game.Run(1);
        }
        if (!qel::GetPauseManager()->HasRequest(10, "Missing DRM")) {
            return int{LevelRoadPause};
        }
        if (!LevelRoadRunUntil(game, GameStateID_Menuing)) {
            return int{LevelRoadBackInMenu};
        }
        // The prompt waits in the notification display's queue; the display shows it as the oldest one.
        qel::NotificationDisplayManagerBase* notifications = qel::GetNotificationDisplayManager();
        const int32_t report = qel::GetMissingDataNotification();
        const qel::NotificationDisplayManagerBase::Notification* shown =
            report != -1 && notifications->IsShowing(report) ? notifications->ShowNext() : nullptr;
        if (shown == nullptr || shown->id != report ||
            shown->text != "The level data could not be found. Returning to the main menu.") {
            return int{LevelRoadPrompt};
        }
        // Acknowledging it clears the missing-data state.
        notifications->OnAnswer(0, shown->context, false);
        if (qel::IsLevelDataMissing()) {
            return int{LevelRoadPrompt};
        }
        game.Stop();
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(GameMainLogHasInOrder(ash::testing::ReadFile(offscreen.home.LogPath()),
                                      {"[GameState] GAME_STATE_BOOTING -> GAME_STATE_MENUING",
                                       "[Stream] Unit loaded: zyx_main_menu (unit 1)",
                                       "[GameState] GAME_STATE_MENUING -> GAME_STATE_LOADING",
                                       "[GameState] GAME_STATE_LOADING -> GAME_STATE_MENUING"}))
        << ash::testing::ReadFile(offscreen.home.LogPath());
}

// A level whose unit file is damaged, with a person at the fail dialog: the person reads the fatal error and
// answers OK, the game goes on, and the level is reported as a missing one is, back in the menus; the run
// does not end.
TEST(GameLevelRoadTest, ADamagedLevelFileAnsweredByAPersonIsReportedAsMissingAndReturnsToTheMenus) {
    OffscreenGameHome offscreen;
    ash::testing::TempDir data;
    std::string error;
    ASSERT_TRUE(ashdata::SampleDataSet::Write(data.Path(), &error)) << error;
    ashdata::ArchiveBuilder patch;
    patch.SetRootName("data");
    patch.SetNumbers(0, 1);
    ASSERT_TRUE(patch.AddFile("data\\broken_level.drm", "not a resource file", ~0ull, &error)) << error;
    ASSERT_TRUE(patch.Write(data / "PATCH1.000", &error)) << error;
    const int result = RunGameMainInChild([&data] {
        if (chdir(data.Path().c_str()) != 0) {
            return int{LevelRoadStarted};
        }
        ash::testing::ScriptedDialogPresenter person;
        person.Script({ash::testing::ScriptedDialogPresenter::Command(1)}); // OK, to every dialog
        yv::os::SetDialogPresenter(&person);
        GameMain game(&ash::testing::TestModule(), nullptr);
        if (!game.Start("-nolauncher")) {
            return int{LevelRoadStarted};
        }
        if (!LevelRoadRunUntil(game, GameStateID_Menuing)) {
            return int{LevelRoadMenu};
        }
        const int dialogsBefore = person.Runs();
        Gameloop::RequestLevelChangeByName("broken_level", 4);
        NetManager::RequestGameState(GameStateID_Loading, false, false);
        for (int frame = 0; frame < 300 && !qel::IsLevelDataMissing(); ++frame) {
            game.Run(1);
        }
        if (!qel::GetPauseManager()->HasRequest(10, "Missing DRM") || person.Runs() == dialogsBefore) {
            return int{LevelRoadPause};
        }
        if (!LevelRoadRunUntil(game, GameStateID_Menuing) || qel::PCGameShell::IsEndedByFatalError() ||
            qel::StreamUnit::FindByName("broken_level") != nullptr) {
            return int{LevelRoadBackInMenu};
        }
        game.Stop();
        yv::os::SetDialogPresenter(nullptr);
        return 0;
    });
    EXPECT_EQ(result, 0);
    const std::string log = ash::testing::ReadFile(offscreen.home.LogPath());
    EXPECT_TRUE(GameMainLogHasInOrder(log, {"[GameState] GAME_STATE_MENUING -> GAME_STATE_LOADING",
                                            "[ASSERT] Fatal error: ", "broken_level.drm",
                                            "[Stream] Unit failed to load: broken_level",
                                            "[GameState] GAME_STATE_LOADING -> GAME_STATE_MENUING"}))
        << log;
    EXPECT_EQ(log.find("No one could answer the fatal error"), std::string::npos);
}

} // namespace
