#include "game/ui/UiMenuStateManager.h"

#include <gtest/gtest.h>

namespace {

float s_menuTestFrameSeconds = 0.0f;
bool s_menuTestTrading = false;

TEST(UiMenuStateManagerTest, RequestsApplyAtTheUpdateAndAFullStackDropsFurtherPushes) {
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.Reset();
    menus.PushMenuState(UiMenuStateManager::MenuStateMainMenu, -1.0f);
    EXPECT_EQ(menus.GetCurrentMenuState(), UiMenuStateManager::NoMenu);
    menus.Update();
    EXPECT_EQ(menus.GetCurrentMenuState(), UiMenuStateManager::MenuStateMainMenu);

    for (int32_t id = 0; id < 40; ++id) {
        menus.PushMenuState(id, 0.0f);
    }
    EXPECT_EQ(menus.GetStackDepth(), UiMenuStateManager::StackSize);
    EXPECT_EQ(menus.GetStackEntry(UiMenuStateManager::StackSize - 1), 30);
    EXPECT_EQ(menus.GetStackEntry(UiMenuStateManager::StackSize), -1);
    EXPECT_EQ(menus.GetRequestedMenuState(), 39);

    menus.ExitMenus(true);
    menus.ClearMenuStack();
    menus.Update();
    EXPECT_EQ(menus.GetCurrentMenuState(), UiMenuStateManager::NoMenu);
    EXPECT_EQ(menus.GetStackDepth(), 0u);
    EXPECT_EQ(menus.GetStackEntry(0), -1);
    EXPECT_EQ(menus.GetExitMark(), 255);
    menus.Reset();
}

// Where the player is: campsite and status screen by the stack or by the current state, the challenge
// results only by the stack.
TEST(UiMenuStateManagerTest, MenuPlaceQueriesReadTheStackAndTheCurrentState) {
    struct PlaceCase {
        const char* name;
        int32_t stacked; // -1: nothing pushed
        int32_t current;
        bool campsite;
        bool statusScreen;
        bool challengeResults;
    };
    const PlaceCase cases[] = {
        {"no menu", -1, UiMenuStateManager::NoMenu, false, false, false},
        {"campsite landing stacked", 73, 6, true, false, false},
        {"campsite skills current", -1, 74, true, false, false},
        {"weapon upgrades current", -1, 82, true, false, false},
        {"campsite landing only current", -1, 73, false, false, false},
        {"status stacked", 86, 6, false, true, false},
        {"collectible viewer current", -1, 85, false, true, false},
        {"collectibles list current", -1, 90, false, true, false},
        {"status only current", -1, 86, false, false, false},
        {"challenge results stacked", 109, 6, false, false, true},
        {"challenge results only current", -1, 109, false, false, false},
    };
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        menus.Reset();
        if (c.current != UiMenuStateManager::NoMenu) {
            menus.PushMenuState(c.current, 0.0f);
            menus.Update();
            menus.ClearMenuStack(); // the current state stays, off the stack
        }
        if (c.stacked >= 0) {
            menus.PushMenuState(c.stacked, 0.0f);
        }
        EXPECT_EQ(menus.IsInCampsite(), c.campsite);
        EXPECT_EQ(menus.IsInStatusScreen(), c.statusScreen);
        EXPECT_EQ(menus.IsInChallengeBarrowResults(), c.challengeResults);
    }
    menus.Reset();
}

// Menu-state slots hold objects by id; ids outside 0..125 have none.
TEST(UiMenuStateManagerTest, MenuStateSlotsById) {
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.Reset();
    // The manager only keeps the pointer; the slot test never reaches the object.
    int32_t storage = 0;
    UiMenuStateBase* loading = reinterpret_cast<UiMenuStateBase*>(&storage);
    menus.SetMenuState(UiMenuStateManager::MenuStateLoading, loading);
    menus.SetMenuState(UiMenuStateManager::MenuStateCount, loading);
    EXPECT_EQ(menus.GetMenuState(UiMenuStateManager::MenuStateLoading), loading);
    EXPECT_EQ(menus.GetMenuState(UiMenuStateManager::MenuStatePause), nullptr);
    EXPECT_EQ(menus.GetMenuState(UiMenuStateManager::MenuStateCount), nullptr);
    EXPECT_EQ(menus.GetMenuState(UiMenuStateManager::NoMenu), nullptr);
    menus.Reset();
    EXPECT_EQ(menus.GetMenuState(UiMenuStateManager::MenuStateLoading), nullptr);
}

// The status screen opens only when enabled, ready and not trading; a cool-down holds it until updates
// have counted it down, a negative one only until the next update.
TEST(UiMenuStateManagerTest, StatusScreenNeedsEnableReadinessAndNoTrade) {
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.Reset();
    UiMenuStateManager::SetFrameSecondsSource([] { return s_menuTestFrameSeconds; });
    UiMenuStateManager::SetTradingQuery([] { return s_menuTestTrading; });
    EXPECT_FALSE(menus.CanOpenStatusScreen());
    menus.statusScreenEnabled = true;
    EXPECT_TRUE(menus.CanOpenStatusScreen());
    s_menuTestTrading = true;
    EXPECT_FALSE(menus.CanOpenStatusScreen());
    s_menuTestTrading = false;

    s_menuTestFrameSeconds = 0.25f;
    menus.StartStatusCooldown(0.6f);
    EXPECT_FALSE(menus.CanOpenStatusScreen());
    menus.Update();
    menus.Update();
    EXPECT_FALSE(menus.CanOpenStatusScreen());
    menus.Update();
    EXPECT_TRUE(menus.CanOpenStatusScreen());

    s_menuTestFrameSeconds = 0.0f;
    menus.StartStatusCooldown(-1.0f);
    EXPECT_FALSE(menus.statusScreenReady);
    menus.Update();
    EXPECT_TRUE(menus.statusScreenReady);

    UiMenuStateManager::SetFrameSecondsSource(nullptr);
    UiMenuStateManager::SetTradingQuery(nullptr);
    menus.Reset();
}

} // namespace
