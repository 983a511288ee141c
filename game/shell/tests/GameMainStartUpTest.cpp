#include "engine/render/CommonRenderDevice.h"
#include "engine/render/PCDeviceManager.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameMain.h"
#include "game/shell/tests/GameMainTestSupport.h"
#include "platform/app/IYvLocalization.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/YvAnselImpl.h"
#include "platform/settings/IYvSettings.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ash::testing::GameMainLogHasInOrder;
using ash::testing::OffscreenGameHome;
using ash::testing::ReadFile;
using ash::testing::RunGameMainInChild;

// Exit codes of the child: 0 the start-up stopped as it must.
enum GameMainStartUpStep : int {
    StartUpStepFolder = 1,
    StartUpStepStarted,
    StartUpStepNoDialog,
    StartUpStepFrames,
    StartUpStepSettings,
    StartUpStepRenderLayer,
    StartUpStepGameInterfaces,
};

// On the sample data the start-up logs its steps in order, the main loop measures its frames and the
// shutdown follows.
TEST(GameMainStartUpTest, StartUpStepsRunInOrderOnTheSampleData) {
    OffscreenGameHome offscreen;
    const int result = RunGameMainInChild([] {
        GameMain game(&ash::testing::TestModule(), nullptr);
        if (!game.Start("-nolauncher")) {
            return int{StartUpStepStarted};
        }
        // The game's side of the localized texts is registered: it answers the input-type texts.
        yv::String inputType;
        yv::GetLocalization()->GetTextById(inputType, 0, YvLocalizationEngine::CategoryInputType);
        if (std::string(inputType.c_str()) != "Unsupported input type") {
            return int{StartUpStepGameInterfaces};
        }
        // The render layer's device exists, drawing English text left to right.
        const qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get();
        if (device == nullptr || device->m_arabicText != 0) {
            return int{StartUpStepRenderLayer};
        }
        if (game.Run(3) != 3 || GetGameFrameState().stepMs == 0 || GetGameFrameState().lastTimeUs == 0) {
            return int{StartUpStepFrames};
        }
        int32_t latency = -1;
        int32_t settle = -1;
        yv::IYvSettings* settings = yv::GetSettings();
        if (!settings->GetInt("AnselCaptureLatency", yv::SettingsGroupGraphics, latency) || latency != 1 ||
            !settings->GetInt("AnselCaptureSettle", yv::SettingsGroupGraphics, settle) || settle != 0) {
            return int{StartUpStepSettings};
        }
        // The capture glue is registered, and an allowed capture is configured from those settings.
        auto* ansel = static_cast<yv::YvAnselImpl*>(yv::GetAnsel());
        if (ansel->GetGameInterface() == nullptr) {
            return int{StartUpStepGameInterfaces};
        }
        if (yv::GetApp()->IsAnselEnabled() &&
            (ansel->GetConfig().captureLatency != 1 || ansel->GetConfig().translationSpeed != 100.0f ||
             ansel->GetConfig().up[2] != 1.0f || ansel->GetConfig().forward[1] != 1.0f)) {
            return int{StartUpStepSettings};
        }
        game.Stop();
        if (qel::CommonRenderDevice::Get() != nullptr) {
            return int{StartUpStepRenderLayer};
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(GameMainLogHasInOrder(
        ReadFile(offscreen.home.LogPath()),
        {"[YvApp] PreInit successful.", "[Main] Current directory: ", "[Main] Working directory: ",
         "[Main] Setting up the file systems", "[Main] Mounting archives", "[Main] Data root: data\\",
         "[MultiCore] CPU count: logical = ", "[Main] Loading spec masks",
         "[Main] Starting the DLC package manager", "[Main] Selecting languages",
         "[Main] Text language: english, voice language: english", "[Main] No other instance is running",
         "[YvApp] Creating window...", "[YvApp] Renderer initialized", "[Main] Starting Ashgrove ",
         "[Main] Entering the main loop", "[YvApp] Destroying"}))
        << ReadFile(offscreen.home.LogPath());
}

// Without "bigfile.000" the start-up ends through the fatal path and the ordered shutdown, and the process
// goes on to exit normally.
TEST(GameMainStartUpTest, MissingMainArchiveStopsThroughTheFatalPath) {
    OffscreenGameHome offscreen;
    ash::testing::TempDir empty;
    const int result = RunGameMainInChild([&empty] {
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
    const std::string log = ReadFile(offscreen.home.LogPath());
    const size_t fatal = log.find("[ASSERT] Fatal error: Unable to open bigfile bigfile.000!");
    ASSERT_NE(fatal, std::string::npos) << log;
    EXPECT_NE(log.find("[YvApp] Destroying", fatal), std::string::npos) << log;
    EXPECT_EQ(log.find("[YvApp] Creating window"), std::string::npos) << log;
}

// Without a render API that works the start-up logs which one it asked for and stops in order; here the
// validated display settings ask for Direct3D 11, as this machine has no Direct3D 12.
TEST(GameMainStartUpTest, NoWorkingRenderApiStopsWithItsLogLine) {
    OffscreenGameHome offscreen;
    const int result = RunGameMainInChild([] {
        qel::SetRenderBackEndProbe(qel::RenderApi::Direct3D11, [] { return false; });
        GameMain game(&ash::testing::TestModule(), nullptr);
        if (game.Start("-nolauncher")) {
            return int{StartUpStepStarted};
        }
        return qel::GetPCDeviceManager() == nullptr && qel::CommonRenderDevice::Get() == nullptr
                   ? 0
                   : int{StartUpStepRenderLayer};
    });
    EXPECT_EQ(result, 0);
    const std::string log = ReadFile(offscreen.home.LogPath());
    const size_t failed = log.find("[Main] DirectX 11 is not supported.");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("[YvApp] Destroying", failed), std::string::npos) << log;
    EXPECT_EQ(log.find("Entering the main loop"), std::string::npos) << log;
}

} // namespace
