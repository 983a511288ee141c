#include "game/ui/UiWidgetManager.h"

#include <gtest/gtest.h>

namespace {

class UiWidgetManagerTest : public ::testing::Test {
protected:
    void SetUp() override { UiWidgetManager::GetInstance().Reset(); }
    void TearDown() override { UiWidgetManager::GetInstance().Reset(); }
};

// Widgets get fresh ids under an existing parent; a parent of -1 or unknown, or a negative type, makes
// none; destroying a widget takes its children and clears the caller's id; roots stay.
TEST_F(UiWidgetManagerTest, WidgetIdsAndFailures) {
    UiWidgetManager& widgets = UiWidgetManager::GetInstance();
    const int32_t root3 = widgets.GetRootWidgetId(3);
    ASSERT_NE(root3, -1);
    EXPECT_EQ(widgets.GetRootWidgetId(14), -1);
    EXPECT_EQ(widgets.GetRootWidgetId(-1), -1);

    int32_t hud = widgets.CreateWidget(20, -1, root3);
    const int32_t child = widgets.CreateWidget(21, -1, hud);
    ASSERT_NE(hud, -1);
    ASSERT_NE(child, -1);
    EXPECT_NE(hud, child);
    EXPECT_EQ(widgets.FindWidget(child)->GetParent(), widgets.FindWidget(hud));
    EXPECT_EQ(widgets.CreateWidget(20, -1, -1), -1);
    EXPECT_EQ(widgets.CreateWidget(20, -1, 999999), -1);
    EXPECT_EQ(widgets.CreateWidget(-2, -1, root3), -1);

    widgets.DestroyWidget(&hud);
    EXPECT_EQ(hud, -1);
    EXPECT_EQ(widgets.FindWidget(child), nullptr);
    EXPECT_TRUE(widgets.FindWidget(root3)->GetChildren().empty());
    int32_t root = root3;
    widgets.DestroyWidget(&root);
    EXPECT_EQ(root, -1);
    EXPECT_NE(widgets.FindWidget(root3), nullptr) << "root widgets are not destroyed";
    int32_t missing = 999999;
    widgets.DestroyWidget(&missing);
    EXPECT_EQ(missing, -1);

    const int32_t again = widgets.CreateWidget(20, -1, root3);
    EXPECT_GT(again, child) << "ids are not reused";
    EXPECT_TRUE(widgets.DestroyChildren(root3));
    EXPECT_EQ(widgets.FindWidget(again), nullptr);
    EXPECT_FALSE(widgets.DestroyChildren(999999));
}

// Hides count up and shows count down; visibility follows the parent; a released widget goes once its
// fade has run (Update) or at once (FlushRemovals), and ignores shows and hides meanwhile.
TEST_F(UiWidgetManagerTest, HideShowAndRelease) {
    UiWidgetManager& widgets = UiWidgetManager::GetInstance();
    const int32_t parentId = widgets.CreateWidget(1, -1, widgets.GetRootWidgetId(2));
    const int32_t childId = widgets.CreateWidget(2, -1, parentId);
    qel::UiWidgetBase* parent = widgets.FindWidget(parentId);
    qel::UiWidgetBase* child = widgets.FindWidget(childId);
    EXPECT_TRUE(parent->Open());
    EXPECT_FALSE(parent->Open());
    EXPECT_TRUE(child->IsOpen());

    parent->Hide(0.0f, false);
    parent->Hide(0.0f, false);
    EXPECT_FALSE(child->IsVisibleInHierarchy());
    EXPECT_FALSE(parent->Show(0.0f, false));
    EXPECT_TRUE(parent->Show(0.0f, false));
    EXPECT_TRUE(parent->Show(0.0f, false)) << "the count stays at 0";
    EXPECT_EQ(parent->GetHideCount(), 0u);
    EXPECT_TRUE(child->IsVisibleInHierarchy());

    child->Hide(0.5f, true);
    child->Hide(0.0f, false);
    EXPECT_EQ(child->GetHideCount(), 1u) << "a pending release ignores further hides";
    EXPECT_FALSE(child->Show(0.0f, false));
    widgets.Update(0.25f);
    ASSERT_NE(widgets.FindWidget(childId), nullptr);
    widgets.Update(0.25f);
    EXPECT_EQ(widgets.FindWidget(childId), nullptr);

    const int32_t slowId = widgets.CreateWidget(2, -1, parentId);
    widgets.FindWidget(slowId)->Hide(10.0f, true);
    widgets.FlushRemovals();
    EXPECT_EQ(widgets.FindWidget(slowId), nullptr);
    EXPECT_TRUE(parent->Close());
    EXPECT_FALSE(parent->Close());
}

// Root groups: index 14 opens 1..13 but 10 and 11, closes 1..13 but 11, shows 1..13 but 10.
TEST_F(UiWidgetManagerTest, RootGroupsLeaveTheirExceptions) {
    UiWidgetManager& widgets = UiWidgetManager::GetInstance();
    auto root = [&widgets](int32_t index) { return widgets.FindWidget(widgets.GetRootWidgetId(index)); };
    widgets.OpenRootWidget(UiWidgetManager::AllRoots);
    EXPECT_FALSE(root(0)->IsOpen());
    EXPECT_TRUE(root(1)->IsOpen());
    EXPECT_FALSE(root(10)->IsOpen());
    EXPECT_FALSE(root(11)->IsOpen());
    EXPECT_TRUE(root(13)->IsOpen());
    widgets.OpenRootWidget(11);
    widgets.CloseRootWidget(UiWidgetManager::AllRoots);
    EXPECT_FALSE(root(1)->IsOpen());
    EXPECT_TRUE(root(11)->IsOpen());

    for (int32_t index = 1; index < UiWidgetManager::RootCount; ++index) {
        root(index)->Hide(0.0f, false);
    }
    widgets.ShowRootWidget(UiWidgetManager::AllRoots, 0.25f);
    EXPECT_TRUE(root(1)->IsVisibleInHierarchy());
    EXPECT_FALSE(root(10)->IsVisibleInHierarchy());
    widgets.ShowRootWidgetsExcept(1, 0.0f);
    EXPECT_TRUE(root(10)->IsVisibleInHierarchy());
    root(4)->Hide(0.0f, false);
    root(4)->Hide(0.0f, false);
    widgets.ShowHiddenRootWidgets();
    EXPECT_EQ(root(4)->GetHideCount(), 1u);
    widgets.ResetRootHideCounts();
    EXPECT_TRUE(root(4)->IsVisibleInHierarchy());
}

} // namespace
