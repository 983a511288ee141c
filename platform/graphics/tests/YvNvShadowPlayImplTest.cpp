#include "platform/graphics/YvNvShadowPlayImpl.h"

#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponents.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"

#include <gtest/gtest.h>
#include <string>

namespace yv {
namespace {

// Initialisation keeps the locale, registers the overlay's platform state (cursor shown and free, at most
// one push) and logs the kit's load failure, since the kit's library does not exist here.
TEST(YvNvShadowPlayImplTest, InitializeKeepsTheLocaleRegistersTheStateAndLogsTheMissingKit) {
    ash::testing::PlatformHome home;
    const int code = ash::testing::RunInChild([] {
        if (!ash::testing::StartPlatform()) {
            return 1;
        }
        IYvNvShadowPlay* highlights = GetNvShadowPlay();
        highlights->Initialize("en-US");
        highlights->Initialize("en-US"); // a second call registers no second state
        if (highlights->GetDefaultLocale() != "en-US") {
            return 2;
        }
        const PlatformStateDesc* state = GetGameState()->FindState("NvShadowPlay");
        if (state == nullptr || state->priority != 999 || state->cursorVisibility != 1 ||
            state->cursorClip != 2 || state->maximum != 1) {
            return 3;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_NE(ash::testing::ReadFile(home.LogPath()).find("[NvShadow] Failure: NVGSDK_ERR_LOAD_LIBRARY"),
              std::string::npos);
}

// Groups are queued for the kit: opening also asks for the group's highlight count; nothing is handed over
// without the kit and the count stays 0.
TEST(YvNvShadowPlayImplTest, GroupRequestsAreQueuedInOrder) {
    YvNvShadowPlayImpl highlights;
    highlights.OpenGroup("Game");
    highlights.CloseGroup("Game", false);
    highlights.Update();
    const auto& queue = highlights.GetQueue();
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[0].kind, NvShadowPlayRequest::OpenGroup);
    EXPECT_EQ(queue[1].kind, NvShadowPlayRequest::GetNumberOfHighlights);
    EXPECT_EQ(queue[2].kind, NvShadowPlayRequest::CloseGroup);
    EXPECT_EQ(queue[2].text, "Game");
    EXPECT_FALSE(queue[2].destroyHighlights);
    EXPECT_FALSE(queue[0].inFlight);
    EXPECT_EQ(highlights.GetHighlightCount(), 0u);
}

TEST(YvNvShadowPlayImplTest, ResultNames) {
    EXPECT_STREQ(NvShadowPlayResultName(0), "NVGSDK_SUCCESS");
    EXPECT_STREQ(NvShadowPlayResultName(1006), "NVGSDK_SUCCESS_LINKED");
    EXPECT_STREQ(NvShadowPlayResultName(-1033), "NVGSDK_ERR_APP_SETTINGS_WRITE");
    EXPECT_STREQ(NvShadowPlayResultName(-1000), "Unknown code");
}

} // namespace
} // namespace yv
