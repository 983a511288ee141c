#include "game/shell/YvResourceLoader.h"

#include "platform/os/Pictures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const yv::Module s_resourceTestModule = {"ashgrove-resources", nullptr};

TEST(YvResourceLoaderTest, TheSixNamesResolveAndTheExecutablesPicturesLoad) {
    YvResourceLoader loader(&s_resourceTestModule);
    struct Case {
        const char* name;
        bool inExecutable;
        uint32_t id;
    };
    const Case cases[] = {
        {"Game_Icon", true, 102},
        {"Launcher_Icon", true, 102},
        {"Game_Cursor_Arrow", false, 32512},
        {"Game_Cursor_Hand", false, 32649},
        {"Config_Bitmap_Header", true, 104},
        {"Launcher_Bitmap_Background", true, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        yv::ModuleHandle module = nullptr;
        uint32_t id = 0;
        ASSERT_TRUE(loader.Resolve(c.name, &module, &id));
        EXPECT_EQ(module, c.inExecutable ? &s_resourceTestModule : nullptr);
        EXPECT_EQ(id, c.id);
    }
    yv::ModuleHandle module = nullptr;
    uint32_t id = 0;
    EXPECT_FALSE(loader.Resolve("game_icon", &module, &id)); // names are exact
    EXPECT_FALSE(loader.Resolve(nullptr, &module, &id));

    // The launcher needs an opaque background of its full size; the icon has a transparent surround.
    uint32_t error = 0;
    const yv::os::Picture* background =
        yv::os::LoadModulePicture(&s_resourceTestModule, YvResourceLoader::LauncherBackgroundId,
                                  yv::os::PictureType::Bitmap, 0, 0, error);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->width, YvResourceLoader::LauncherBackgroundWidth);
    EXPECT_EQ(background->height, YvResourceLoader::LauncherBackgroundHeight);
    for (uint32_t pixel : background->pixels) {
        ASSERT_EQ(pixel >> 24, 0xFFu);
    }
    yv::os::DestroyPicture(background);
    const yv::os::Picture* icon = yv::os::LoadModulePicture(
        &s_resourceTestModule, YvResourceLoader::IconGroupId, yv::os::PictureType::Icon, 16, 16, error);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixels.front() >> 24, 0u);
    EXPECT_EQ(icon->pixels[8 * 16 + 8] >> 24, 0xFFu);
    yv::os::DestroyPicture(icon);
}

} // namespace
