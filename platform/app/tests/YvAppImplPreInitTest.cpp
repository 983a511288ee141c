#include "platform/app/YvAppImpl.h"

#include "platform/app/DisplaySettingsChange.h"
#include "platform/app/YvComponentTable.h"
#include "platform/crash/YvCallstackImpl.h"
#include "platform/crash/YvExceptionsImpl.h"
#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvDLSSImpl.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "platform/os/Event.h"
#include "platform/os/MessageBox.h"
#include "platform/os/Screen.h"
#include "platform/os/System.h"
#include "platform/settings/YvSettingsImpl.h"
#include "platform/store/YvEpicImpl.h"
#include "platform/store/YvSteamImpl.h"
#include "platform/window/IYvGameWindow.h"
#include "testing/DisplayTestSupport.h"
#include "testing/NullRenderer.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"
#include "testing/ScriptedDialogs.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yv {
namespace {

// Pre-initialisation over services that record what they were asked and can be told to fail.
class YvAppImplPreInitTest : public ::testing::Test {
protected:
    using Calls = std::vector<std::string>;

    class RecordingExceptions : public YvExceptionsImpl {
    public:
        explicit RecordingExceptions(Calls& calls) : m_calls(calls) {}
        void Install() override { m_calls.push_back("exceptions.Install"); }
        void ParseCommandLine(const char* text) override {
            m_calls.push_back(std::string("exceptions.") + text);
        }
        bool SetAnnotation(const char* key, const char* value) override {
            m_calls.push_back(std::string("annotation ") + key + "=" + value);
            return std::string(value) != "same";
        }

    private:
        Calls& m_calls;
    };
    class RecordingCallstack : public YvCallstackImpl {
    public:
        explicit RecordingCallstack(Calls& calls) : m_calls(calls) {}
        void Initialize() override { m_calls.push_back("callstack.Initialize"); }

    private:
        Calls& m_calls;
    };
    class RecordingLogService : public ash::testing::RecordingLog {
    public:
        explicit RecordingLogService(Calls& calls) : m_calls(calls) {}
        bool Initialize() override {
            m_calls.push_back("log.Initialize");
            return succeed;
        }
        bool succeed = true;

    private:
        Calls& m_calls;
    };
    class RecordingSettings : public YvSettingsImpl {
    public:
        explicit RecordingSettings(Calls& calls) : m_calls(calls) {}
        bool Initialize() override {
            m_calls.push_back("settings.Initialize");
            return succeed;
        }
        bool succeed = true;

    private:
        Calls& m_calls;
    };
    class RecordingSteam : public YvSteamImpl {
    public:
        explicit RecordingSteam(Calls& calls) : m_calls(calls) {}
        void ParseCommandLine(const char* text) override { m_calls.push_back(std::string("steam.") + text); }
        void Initialize(uint32_t appId) override {
            m_calls.push_back("steam.Initialize " + std::to_string(appId));
        }

    private:
        Calls& m_calls;
    };
    class RecordingEpic : public YvEpicImpl {
    public:
        explicit RecordingEpic(Calls& calls) : m_calls(calls) {}
        void ParseCommandLine(const char* text) override { m_calls.push_back(std::string("epic.") + text); }
        void Initialize(EpicPlatformOptions options) override {
            m_calls.push_back(std::string("epic.Initialize ") + options.ProductId.c_str());
        }

    private:
        Calls& m_calls;
    };
    class RecordingSwapChain : public YvSwapChainImpl {
    public:
        explicit RecordingSwapChain(Calls& calls) : m_calls(calls) {}
        bool Init(uint32_t factoryVersion, uint32_t flags) override {
            m_calls.push_back("swapchain.Init " + std::to_string(factoryVersion) + " " +
                              std::to_string(flags));
            return succeed;
        }
        bool succeed = true;

    private:
        Calls& m_calls;
    };

    static void PreEnforce(const DisplaySettings&, const DisplaySettingsChange&) {}
    static void PostEnforce(const DisplaySettings&, const DisplaySettingsChange&) {}

    void SetUp() override {
        m_table.app = &m_app;
        m_table.exceptions = &m_exceptions;
        m_table.callstack = &m_callstack;
        m_table.log = &m_log;
        m_table.settings = &m_settings;
        m_table.steam = &m_steam;
        m_table.epic = &m_epic;
        m_table.swapChain = &m_swapChain;
        detail::g_componentTable = &m_table;

        m_config.instance = &ash::testing::TestModule();
        m_config.commandLine = "-nolauncher";
        m_config.storeAppId = 480;
        m_config.epicOptions.ProductId = "ashgrove-product";
        m_config.appDataSubFolder = L"Korrin Halden\\Ashgrove";
        m_config.preEnforceCallback = &PreEnforce;
        m_config.postEnforceCallback = &PostEnforce;
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    ash::testing::PlatformHome m_home;
    Calls m_calls;
    RecordingExceptions m_exceptions{m_calls};
    RecordingCallstack m_callstack{m_calls};
    RecordingLogService m_log{m_calls};
    RecordingSettings m_settings{m_calls};
    RecordingSteam m_steam{m_calls};
    RecordingEpic m_epic{m_calls};
    RecordingSwapChain m_swapChain{m_calls};
    detail::ComponentTable m_table{};
    YvAppImpl m_app;
    AppConfig m_config;
};

TEST_F(YvAppImplPreInitTest, StepsRunInOrderAndTheConfigurationIsKept) {
    ASSERT_TRUE(m_app.PreInit(m_config));
    EXPECT_EQ(m_calls,
              (Calls{"exceptions.-nolauncher", "steam.-nolauncher", "epic.-nolauncher", "exceptions.Install",
                     "callstack.Initialize", "log.Initialize", "settings.Initialize", "steam.Initialize 480",
                     "epic.Initialize ashgrove-product", "swapchain.Init 2 0"}));
    EXPECT_EQ(m_log.Texts("YvApp"), (std::vector<std::string>{"PreInit", "PreInit successful."}));
    EXPECT_TRUE(m_app.IsShutdownNeeded());
    EXPECT_FALSE(m_app.IsLauncherEnabled());
    EXPECT_EQ(m_app.GetConfig().storeAppId, 480u);
    EXPECT_EQ(m_app.GetPreEnforceCallback(), &PreEnforce);
    EXPECT_EQ(m_app.GetPostEnforceCallback(), &PostEnforce);
    EXPECT_EQ(m_app.GetRenderThreadEnforceCallback(), nullptr);
    EXPECT_STREQ(m_app.GetProductName(), "Ashgrove");
    EXPECT_EQ(WideToUtf8(m_app.GetDocumentsFolder()).c_str(), m_home.DocumentsFolder());
    EXPECT_EQ(WideToUtf8(m_app.GetAppDataFolder()).c_str(), m_home.Dir() / "data/Korrin Halden/Ashgrove/");
    EXPECT_TRUE(ash::testing::FileExists(m_home.Dir() / "data/Korrin Halden/Ashgrove"));
}

TEST_F(YvAppImplPreInitTest, FirstFailingStepEndsPreInit) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* lastCall;
        std::vector<std::string> logLines;
    };
    const Case cases[] = {
        {"no version information", [&] { m_config.instance = nullptr; }, "epic.-nolauncher", {}},
        {"log", [&] { m_log.succeed = false; }, "log.Initialize", {}},
        {"settings",
         [&] { m_settings.succeed = false; },
         "settings.Initialize",
         {"PreInit", "Failed to initialize settings."}},
        {"swap chain",
         [&] { m_swapChain.succeed = false; },
         "swapchain.Init 2 0",
         {"PreInit", "Failed to initialize swapchain."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_calls.clear();
        m_log.Clear();
        m_log.succeed = true;
        m_settings.succeed = true;
        m_swapChain.succeed = true;
        YvAppImpl app;
        m_table.app = &app;
        c.breakIt();
        EXPECT_FALSE(app.PreInit(m_config));
        EXPECT_FALSE(app.IsShutdownNeeded());
        ASSERT_FALSE(m_calls.empty());
        EXPECT_EQ(m_calls.back(), c.lastCall);
        EXPECT_EQ(m_log.Texts("YvApp"), c.logLines);
    }
}

TEST_F(YvAppImplPreInitTest, EmptyCommandLineIsNotForwardedAndAnnotationsMarkTheDescription) {
    m_config.commandLine = "";
    m_config.appDataSubFolder = L"";
    ASSERT_TRUE(m_app.PreInit(m_config));
    EXPECT_EQ(m_calls.front(), "exceptions.Install");
    EXPECT_STREQ(m_app.GetAppDataFolder(), L"");

    m_app.SetCrashAnnotation("Level", "Cave");
    EXPECT_EQ(m_calls.back(), "annotation Level=Cave");
    EXPECT_TRUE(m_app.IsDescriptionChanged());
}

} // namespace
} // namespace yv
