#include "game/shell/YvSteam.h"

#include "platform/app/YvComponentTable.h"
#include "testing/RecordingLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(YvSteamTest, MessagesGoToTheNotificationDisplayOrTheLogUntilOneIsConnected) {
    ash::testing::RecordingLog log;
    yv::detail::ComponentTable table{};
    table.log = &log;
    yv::detail::g_componentTable = &table;

    YvSteam steam;
    EXPECT_TRUE(steam.CheckStartupStatus(yv::SteamStartupStatus::NotRunning));
    EXPECT_TRUE(steam.CheckStartupStatus(yv::SteamStartupStatus::InitFailed));
    steam.DisplayMessage(L"Overlay \u00e9teint");
    std::vector<std::string> shown;
    steam.SetMessageDisplay([&shown](const std::string& text) { shown.push_back(text); });
    steam.DisplayMessage(L"Overlay disabled");
    steam.DisplayMessage(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Overlay disabled"});
    const std::vector<ash::testing::RecordingLog::Line> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "Steam");
    EXPECT_EQ(lines[0].text, "Overlay \xc3\xa9teint");
    yv::detail::g_componentTable = nullptr;
}

} // namespace
