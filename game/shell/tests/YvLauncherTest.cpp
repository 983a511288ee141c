#include "game/shell/YvLauncher.h"

#include "engine/files/lang/ArabicText.h"
#include "engine/files/lang/Language.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/lang/LocalsFormat.h"
#include "game/shell/YvLocalizationEngine.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvLocalizationImpl.h"
#include "platform/app/YvText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records the menu as the launcher would show it and what the entries asked of it.
class LauncherTestWindow : public yv::IYvLauncher {
public:
    void SetGameInterface(yv::Launcher::GameInterface*) override {}
    void* GetLauncherWindow() override { return nullptr; }
    int RunLauncher(yv::DisplaySettings*) override { return 0; }
    void AddMenuItem(int id, const wchar_t* text) override {
        menu.push_back(std::to_string(id) + " " + yv::WideToUtf8(text).c_str() + " @" +
                       std::to_string(originY));
    }
    void AddMenuGap(int height) override { menu.push_back("gap " + std::to_string(height)); }
    bool OpenShellTarget(const wchar_t* target) override {
        opened.push_back(yv::WideToUtf8(target).c_str());
        return true;
    }
    void OpenOptionsDialog() override { ++options; }
    void SetLauncherResult(int value) override { result = value; }
    void GetMenuOrigin(int* x, int* y) override {
        *x = 32;
        *y = originY;
    }
    void SetMenuOrigin(int, int y) override { originY = y; }

    std::vector<std::string> menu;
    std::vector<std::string> opened;
    int options = 0;
    int result = 0;
    int originY = 235;
};

TEST(YvLauncherTest, TheMenuListsTheEntriesInOrderWithTheLinksRaised) {
    yv::detail::ComponentTable table{}; // no localization: the keys show as missing texts
    yv::detail::g_componentTable = &table;
    LauncherTestWindow window;
    YvLauncher launcher(window, LauncherLinks{}, "/opt/ashgrove");
    launcher.PopulateMenu();
    EXPECT_EQ(window.menu,
              (std::vector<std::string>{"0 ?launcher_Play @235", "1 ?launcher_Options @235", "gap 10",
                                        "6 ?launcher_OST @235", "7 ?launcher_Wallpaper @235", "gap 10",
                                        "2 ?launcher_WebSite @185", "3 ?launcher_SocialNetwork @185",
                                        "4 ?launcher_YouTube @185", "5 ?launcher_TechnicalSupport @185",
                                        "gap 10", "8 ?launcher_Quit @185"}));
    yv::detail::g_componentTable = nullptr;
}

// The texts come from the game's localization table, in display form while the text language is Arabic.
TEST(YvLauncherTest, EntryTextsComeFromTheTableInDisplayFormForArabic) {
    const char* play = "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa8"; // "play", four joined letters
    const std::string bytes = qel::EncodeLocalsFile({{"launcher_Play", play, false}});
    auto* blob = static_cast<char*>(::operator new(bytes.size() + 1));
    std::memcpy(blob, bytes.data(), bytes.size() + 1);
    ASSERT_TRUE(qel::AdoptLocalizationTable(blob, bytes.size(), "data\\local\\locals.bin"));
    qel::ForceLanguage(qel::LanguageArabic);
    yv::YvLocalizationImpl localization;
    YvLocalizationEngine engine;
    localization.RegisterGameInterface(&engine);
    yv::detail::ComponentTable table{};
    table.localization = &localization;
    yv::detail::g_componentTable = &table;

    LauncherTestWindow window;
    YvLauncher launcher(window, LauncherLinks{}, "/opt/ashgrove");
    launcher.PopulateMenu();
    char* visual = qel::ArabicToVisual(play, false);
    const std::string expected = std::string("0 ") + visual + " @235";
    delete[] visual;
    ASSERT_FALSE(window.menu.empty());
    EXPECT_EQ(window.menu[0], expected);
    EXPECT_EQ(window.menu[1], "1 ?launcher_Options @235"); // a key the table lacks

    yv::detail::g_componentTable = nullptr;
    qel::ClearLocalization(true);
    qel::ResetLanguages();
}

TEST(YvLauncherTest, EntriesSetResultsAndOpenFoldersLinksAndOptions) {
    LauncherTestWindow window;
    LauncherLinks links;
    links.videos = "https://videos.example/ashgrove";
    YvLauncher launcher(window, links, "/opt/ashgrove");
    launcher.OnMenuItem(YvLauncher::MenuSoundtrack);
    launcher.OnMenuItem(YvLauncher::MenuWallpaper);
    launcher.OnMenuItem(YvLauncher::MenuVideos);
    launcher.OnMenuItem(YvLauncher::MenuWebSite); // no address set: nothing opens
    launcher.OnMenuItem(YvLauncher::MenuOptions);
    launcher.OnMenuItem(42);
    EXPECT_EQ(window.opened,
              (std::vector<std::string>{"/opt/ashgrove/Content/OST", "/opt/ashgrove/Content/Wallpaper",
                                        "https://videos.example/ashgrove"}));
    EXPECT_EQ(window.options, 1);
    EXPECT_EQ(window.result, 0);
    launcher.OnMenuItem(YvLauncher::MenuQuit);
    EXPECT_EQ(window.result, yv::Launcher::ResultQuit);
    launcher.OnMenuItem(YvLauncher::MenuPlay);
    EXPECT_EQ(window.result, yv::Launcher::ResultPlay);
}

} // namespace
