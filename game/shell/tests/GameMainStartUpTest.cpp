#include "game/shell/GameMain.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/ScopedEnv.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using ash::testing::PlatformHome;
using ash::testing::ReadFile;
using ash::testing::RunInChild;

// Exit codes of the child: 0 the start-up stopped as it must.
enum GameMainStartUpStep : int {
    StartUpStepFolder = 1,
    StartUpStepStarted,
    StartUpStepNoDialog,
};

// Without "bigfile.000" the start-up ends through the fatal path and the ordered shutdown, and the process
// goes on to exit normally.
TEST(GameMainStartUpTest, MissingMainArchiveStopsThroughTheFatalPath) {
    PlatformHome home;
    ash::testing::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    ash::testing::TempDir empty;
    const int result = RunInChild([&empty] {
        alarm(120);
        if (chdir(empty.Path().c_str()) != 0) {
            return int{StartUpStepFolder};
        }
        ash::testing::ScriptedDialogPresenter presenter;
        presenter.Script({ash::testing::ScriptedDialogPresenter::Command(1)});
        yv::os::SetDialogPresenter(&presenter);
        GameMain game(&ash::testing::TestModule(), nullptr);
        const bool started = game.Start("-nolauncher");
        yv::os::SetDialogPresenter(nullptr);
        if (started) {
            return int{StartUpStepStarted};
        }
        return presenter.Runs() == 1 ? 0 : int{StartUpStepNoDialog};
    });
    EXPECT_EQ(result, 0);
    const std::string log = ReadFile(home.LogPath());
    const size_t fatal = log.find("[ASSERT] Fatal error: Unable to open bigfile bigfile.000!");
    ASSERT_NE(fatal, std::string::npos) << log;
    EXPECT_NE(log.find("[YvApp] Destroying", fatal), std::string::npos) << log;
    EXPECT_EQ(log.find("[YvApp] Creating window"), std::string::npos) << log;
}

} // namespace
