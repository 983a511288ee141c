#include "platform/launcher/LauncherMenu.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

// Every character 10 pixels wide, every line 16 high.
void MeasureFixed(const WString& text, int* width, int* height) {
    *width = static_cast<int>(text.size()) * 10;
    *height = 16;
}

// The game's menu: Play, Options, gap, OST, Wallpaper, gap, four links, gap, Quit.
void FillGameMenu(LauncherMenu& menu) {
    menu.AddItem(0, L"Play");
    menu.AddItem(1, L"Options");
    menu.AddGap(10);
    menu.AddItem(6, L"OST");
    menu.AddItem(7, L"Wallpaper");
    menu.AddGap(10);
    menu.AddItem(2, L"Site");
    menu.AddItem(3, L"Social");
    menu.AddItem(4, L"Videos");
    menu.AddItem(5, L"Support");
    menu.AddGap(10);
    menu.AddItem(8, L"Quit");
}

TEST(LauncherMenuTest, StepsWrapAroundAndSkipGaps) {
    struct Case {
        int from;
        int direction;
        int expected;
    };
    const Case cases[] = {
        {0, -1, 11}, // Up on Play selects Quit
        {11, 1, 0},  // Down on Quit selects Play
        {1, 1, 3},   // Down from Options passes the gap
        {3, -1, 1},  // Up from the soundtrack passes the gap
        {9, 1, 11},  // Down from Support passes the gap to Quit
        {11, -1, 9}, // and back up
        {4, 1, 6},
    };
    for (const Case& c : cases) {
        LauncherMenu menu;
        FillGameMenu(menu);
        menu.Select(c.from);
        EXPECT_TRUE(menu.Step(c.direction)) << c.from;
        EXPECT_EQ(menu.GetSelected(), c.expected) << "from " << c.from << " by " << c.direction;
    }
}

TEST(LauncherMenuTest, SelectClampsOutOfRangeIndicesAndReportsChanges) {
    LauncherMenu menu;
    FillGameMenu(menu);
    EXPECT_FALSE(menu.Select(0)); // already selected
    EXPECT_TRUE(menu.Select(-1));
    EXPECT_EQ(menu.GetSelected(), 11);
    EXPECT_TRUE(menu.Select(12));
    EXPECT_EQ(menu.GetSelected(), 0);

    LauncherMenu empty;
    EXPECT_FALSE(empty.Select(-1));
    EXPECT_FALSE(empty.Step(1));
    EXPECT_EQ(empty.GetSelected(), 0);

    LauncherMenu gapsOnly; // stepping cannot find a text entry and must still end
    gapsOnly.AddGap(5);
    gapsOnly.AddGap(5);
    gapsOnly.Step(1);
    EXPECT_LT(gapsOnly.GetSelected(), 2);
}

TEST(LauncherMenuTest, LayoutStacksEntriesAndGapsAndHitTestUsesHalfOpenRectangles) {
    LauncherMenu menu;
    FillGameMenu(menu);
    menu.Layout(32, 235, 3, 96, MeasureFixed);

    const LauncherRect play = menu.GetEntry(0).rect;
    EXPECT_EQ(play.left, 32);
    EXPECT_EQ(play.top, 235);
    EXPECT_EQ(play.right, 72);
    EXPECT_EQ(play.bottom, 251);
    EXPECT_EQ(menu.GetEntry(1).rect.top, 254);
    // Options ends at 270; the gap adds 10 + 3 after Options' spacing.
    EXPECT_EQ(menu.GetEntry(3).rect.top, 270 + 3 + 10 + 3);
    const LauncherRect gap = menu.GetEntry(2).rect;
    EXPECT_EQ(gap.left, 0);
    EXPECT_EQ(gap.top, 0);
    EXPECT_EQ(gap.right, 0);
    EXPECT_EQ(gap.bottom, 10);
    EXPECT_EQ(menu.GetEntry(11).rect.top, 235 + 8 * (16 + 3) + 3 * (10 + 3));

    EXPECT_EQ(menu.HitTest(32, 235), 0); // left and top belong to the entry
    EXPECT_EQ(menu.HitTest(71, 250), 0);
    EXPECT_EQ(menu.HitTest(72, 240), -1); // right is outside
    EXPECT_EQ(menu.HitTest(40, 251), -1); // bottom is in the spacing
    EXPECT_EQ(menu.HitTest(40, 254), 1);
    EXPECT_EQ(menu.HitTest(0, 5), -1);    // a gap's stored rectangle is never hit
    EXPECT_EQ(menu.HitTest(40, 275), -1); // nor the space it takes in the column
}

TEST(LauncherMenuTest, HoldsAtMostFourteenEntries) {
    LauncherMenu menu;
    for (int i = 0; i < LauncherMenu::MaxEntries; ++i) {
        EXPECT_TRUE(i % 2 == 0 ? menu.AddItem(i, L"x") : menu.AddGap(4));
    }
    EXPECT_FALSE(menu.AddItem(99, L"extra"));
    EXPECT_FALSE(menu.AddGap(4));
    EXPECT_EQ(menu.GetCount(), LauncherMenu::MaxEntries);

    menu.Select(4);
    menu.Clear();
    EXPECT_EQ(menu.GetCount(), 0);
    EXPECT_EQ(menu.GetSelected(), 0);
}

} // namespace
} // namespace yv
