#include "game/shell/SingleInstance.h"

#include "game/shell/GameMain.h"
#include "platform/os/MessageBox.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/ScopedEnv.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ash::testing::ReadFile;
using ash::testing::RunInChild;
using ash::testing::ScopedEnv;
using ash::testing::TempDir;

TEST(SingleInstanceTest, OneHolderAndRaiseRequestsReachTheListener) {
    TempDir runtime;
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.Path().c_str());
    EXPECT_EQ(SingleInstance::GetLockPath(), runtime / ("ZYNMUTEX-" + std::to_string(getuid()) + ".lock"));

    SingleInstance first;
    ASSERT_TRUE(first.Acquire());
    SingleInstance second;
    EXPECT_FALSE(second.Acquire());
    // Before the running game listens (no window yet) nobody takes the request.
    EXPECT_FALSE(SingleInstance::FindRunningGameWindow());

    ASSERT_TRUE(first.Listen());
    EXPECT_FALSE(first.PollRaiseRequests());
    EXPECT_TRUE(SingleInstance::FindRunningGameWindow());
    EXPECT_TRUE(first.PollRaiseRequests());
    EXPECT_FALSE(first.PollRaiseRequests()) << "one request, one answer";

    // The lock ends with its holder; a stale lock file is no obstacle.
    first.Release();
    EXPECT_FALSE(SingleInstance::FindRunningGameWindow());
    EXPECT_TRUE(second.Acquire());
}

bool SingleInstanceTestWait(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, milliseconds) == 1;
}

void SingleInstanceTestHome(const TempDir& home) {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
}

// A second game started while one runs stops in its start-up and the running game is asked for its window.
TEST(SingleInstanceTest, SecondGameStopsAndTheRunningGameIsAskedForItsWindow) {
    TempDir runtime;
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.Path().c_str());
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    TempDir firstHome;
    TempDir secondHome;
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);

    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        alarm(120);
        SingleInstanceTestHome(firstHome);
        int code = 0;
        {
            GameMain game(&ash::testing::TestModule(), nullptr);
            if (!game.Start("-nolauncher")) {
                _exit(1);
            }
            const char byte = 1;
            code = write(ready[1], &byte, 1) == 1 ? 0 : 2;
            for (int frames = 0; code == 0 && frames < 3000 && !SingleInstanceTestWait(done[0], 0);
                 ++frames) {
                game.Run(1);
            }
            game.Run(1); // the request of the second game arrived before done
            game.Stop();
        }
        _exit(code);
    }
    const bool started = SingleInstanceTestWait(ready[0], 100000);
    int second = -1;
    if (started) {
        second = RunInChild([&secondHome] {
            SingleInstanceTestHome(secondHome);
            ash::testing::ScriptedDialogPresenter presenter;
            presenter.Script({ash::testing::ScriptedDialogPresenter::Command(yv::os::MessageBoxOk)});
            yv::os::SetDialogPresenter(&presenter);
            GameMain game(&ash::testing::TestModule(), nullptr);
            const bool started = game.Start("-nolauncher");
            yv::os::SetDialogPresenter(nullptr);
            // The running game's window came forward: no message box.
            return started ? 1 : presenter.Runs();
        });
    }
    const char byte = 1;
    EXPECT_EQ(write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) {
        close(fd);
    }
    ASSERT_TRUE(started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(second, 0);

    const std::string secondLog = ReadFile(secondHome / "data/Ashgrove/Ashgrove.log");
    EXPECT_NE(secondLog.find("[Main] Another instance is running"), std::string::npos) << secondLog;
    EXPECT_EQ(secondLog.find("[YvApp] Creating window"), std::string::npos) << secondLog;
    const std::string firstLog = ReadFile(firstHome / "data/Ashgrove/Ashgrove.log");
    EXPECT_NE(firstLog.find("[Main] Another start asked for the game window"), std::string::npos) << firstLog;
}

// A game that holds the lock but has no window yet cannot be brought forward: the second start says why.
TEST(SingleInstanceTest, SecondGameExplainsWhenTheRunningGameHasNoWindow) {
    TempDir runtime;
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.Path().c_str());
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    ash::testing::PlatformHome home;
    SingleInstance running;
    ASSERT_TRUE(running.Acquire());
    const int result = RunInChild([] {
        ash::testing::ScriptedDialogPresenter presenter;
        presenter.Script({ash::testing::ScriptedDialogPresenter::Command(yv::os::MessageBoxOk)});
        yv::os::SetDialogPresenter(&presenter);
        GameMain game(&ash::testing::TestModule(), nullptr);
        const bool started = game.Start("-nolauncher");
        yv::os::SetDialogPresenter(nullptr);
        if (started || presenter.Runs() != 1) {
            return 1;
        }
        const yv::os::DialogState* box = presenter.LastState();
        const yv::os::DialogState::Control* text = box->FindControl(yv::os::MessageBoxTextId);
        // The localized texts of the sample data's table.
        if (box->Caption() != "The program has met an error and must close." || text == nullptr ||
            text->text != "The game is already running.") {
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(ReadFile(home.LogPath()).find("[Main] Another instance is running"), std::string::npos);
}

} // namespace
