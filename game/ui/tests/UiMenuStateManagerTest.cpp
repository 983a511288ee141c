#include "game/ui/UiMenuStateManager.h"

#include <gtest/gtest.h>

namespace {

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

} // namespace
