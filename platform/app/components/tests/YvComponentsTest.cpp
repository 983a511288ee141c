#include "platform/app/YvComponents.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvText.h"
#include "platform/log/IYvLog.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::PlatformHome;
using ash::testing::ReadFile;
using ash::testing::RunInChild;
using detail::ComponentId;

class NullAllocator : public Allocator::GameInterface {
public:
    void* Allocate(size_t size, size_t) override { return std::malloc(size); }
    void* Reallocate(void* block, size_t size, size_t) override { return std::realloc(block, size); }
    void Free(void* block) override { std::free(block); }
};

struct TraceEvent {
    ComponentId id;
    bool created;
};
std::vector<TraceEvent> g_events;
void Record(ComponentId id, bool created) {
    g_events.push_back({id, created});
}

class YvComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        detail::SetComponentTrace(&Record);
    }
    void TearDown() override {
        DestroyComponents();
        detail::SetComponentTrace(nullptr);
    }

    std::vector<ComponentId> Ids(bool created) const {
        std::vector<ComponentId> ids;
        for (const TraceEvent& event : g_events) {
            if (event.created == created) {
                ids.push_back(event.id);
            }
        }
        return ids;
    }

    PlatformHome m_home;
};

TEST_F(YvComponentsTest, ComponentsAreCreatedAndDestroyedInTheirFixedOrders) {
    using enum ComponentId;
    ASSERT_TRUE(CreateComponents(nullptr));
    const std::vector<ComponentId> creation = {
        ResourceLoader, App,       Exceptions,   Callstack, Log,          Settings, Input,      RazerChroma,
        EyeTracker,     Actions,   Localization, DXGI,      D3D,          Nvidia,   ADL,        SwapChain,
        Monitor,        Steam,     Epic,         MiniDump,  FailDialog,   Assert,   GameWindow, GameState,
        Launcher,       Benchmark, ConfigDialog, Ansel,     NvShadowPlay, DLSS};
    EXPECT_EQ(Ids(true), creation);
    EXPECT_NE(GetApp(), nullptr);
    EXPECT_NE(GetDLSS(), nullptr);
    EXPECT_NE(detail::g_componentTable->assert_, nullptr);

    g_events.clear();
    DestroyComponents();
    const std::vector<ComponentId> destruction = {
        ConfigDialog, Benchmark, Launcher,   GameState,  Actions, EyeTracker,    RazerChroma, Input,
        GameWindow,   Assert,    FailDialog, MiniDump,   Steam,   Epic,          Ansel,       NvShadowPlay,
        DLSS,         SwapChain, Nvidia,     ADL,        D3D,     DXGI,          Monitor,     Localization,
        Settings,     Log,       Callstack,  Exceptions, App,     ResourceLoader};
    EXPECT_EQ(Ids(false), destruction);
    EXPECT_EQ(detail::g_componentTable, nullptr);
}

TEST_F(YvComponentsTest, SecondCreateFailsAndKeepsTheFirstTableAndAllocator) {
    NullAllocator first;
    NullAllocator second;
    ASSERT_TRUE(CreateComponents(&first));
    IYvApp* app = GetApp();
    EXPECT_FALSE(CreateComponents(&second));
    EXPECT_EQ(GetApp(), app);
    EXPECT_EQ(detail::GetInstalledAllocator(), &first);
    DestroyComponents();
    EXPECT_EQ(detail::GetInstalledAllocator(), nullptr);
}

TEST_F(YvComponentsTest, DestroyWithoutTableOnlyClearsTheAllocator) {
    NullAllocator allocator;
    detail::InstallAllocator(&allocator);
    DestroyComponents();
    EXPECT_EQ(detail::GetInstalledAllocator(), nullptr);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(YvComponentsTest, PreInitializeWithoutTableFails) {
    AppConfig config;
    config.instance = &ash::testing::TestModule();
    EXPECT_FALSE(PreInitialize(config));
}

TEST_F(YvComponentsTest, NullFieldsAreSkippedDuringDestruction) {
    ASSERT_TRUE(CreateComponents(nullptr));
    IYvLog* log = GetLog();
    detail::g_componentTable->log = nullptr; // as if its allocation had failed
    g_events.clear();
    DestroyComponents();
    delete log;
    const std::vector<ComponentId> destroyed = Ids(false);
    EXPECT_EQ(destroyed.size(), 29u);
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), ComponentId::Log), 0);
}

TEST_F(YvComponentsTest, PreInitializeFailsWithoutVersionInformation) {
    ASSERT_TRUE(CreateComponents(nullptr));
    AppConfig config; // no module: the version information cannot be read
    EXPECT_FALSE(PreInitialize(config));
    EXPECT_FALSE(ash::testing::FileExists(m_home.LogPath()));
}

// The "Destroying" line must reach the file before the first component (the log included) goes away.
std::string g_logAtFirstDeletion;
std::string g_logPath;
void CaptureLogAtFirstDeletion(ComponentId, bool created) {
    if (!created && g_logAtFirstDeletion.empty()) {
        g_logAtFirstDeletion = ReadFile(g_logPath);
    }
}

TEST_F(YvComponentsTest, DestroyingIsLoggedBeforeAnyComponentIsDeleted) {
    g_logPath = m_home.LogPath();
    const int result = RunInChild([] {
        if (!ash::testing::StartPlatform()) {
            return 1;
        }
        detail::SetComponentTrace(&CaptureLogAtFirstDeletion);
        DestroyComponents();
        const std::string finalLog = ReadFile(g_logPath);
        if (g_logAtFirstDeletion.find("[YvApp] Destroying\n") == std::string::npos) {
            return 2;
        }
        // The log component is deleted late, so the closing line follows the "Destroying" line.
        if (finalLog.rfind("--- PORVIK log closed ---\n") <= finalLog.find("[YvApp] Destroying")) {
            return 3;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(YvComponentsTest, PreInitializeMakesTheFoldersAndOpensTheLog) {
    const std::string docs = m_home.DocumentsFolder();
    const std::string appData = m_home.Dir() / "data/Korrin Halden/Ashgrove/";
    const int result = RunInChild([&] {
        if (!ash::testing::StartPlatform(nullptr, "-nolauncher")) {
            return 1;
        }
        const IYvApp* app = GetApp();
        if (std::string(app->GetProductName()) != "Ashgrove" ||
            std::string(app->GetVersionText()) != "v1.0 build 1.2_64") {
            return 2;
        }
        if (WideToUtf8(app->GetDocumentsFolder()) != docs.c_str() ||
            WideToUtf8(app->GetAppDataFolder()) != appData.c_str()) {
            return 3;
        }
        if (std::string(app->GetConfig().commandLine.c_str()) != "-nolauncher") {
            return 4;
        }
        DestroyComponents();
        return 0;
    });
    EXPECT_EQ(result, 0);
    const std::string log = ReadFile(m_home.LogPath());
    EXPECT_NE(log.find("[YvApp] PreInit\n"), std::string::npos);
    EXPECT_NE(log.find("[YvApp] PreInit successful.\n"), std::string::npos);
}

} // namespace
} // namespace yv
