#include "platform/app/YvResourceLoaderImpl.h"

#include "platform/app/YvComponentTable.h"
#include "platform/app/YvText.h"
#include "testing/RecordingLog.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace yv {
namespace {

using ash::testing::RecordingLog;

// The game's own module: an icon 102, a background bitmap 103 in two colour halves.
void DrawGameIcon(uint32_t* pixels, int width, int height) {
    for (int i = 0; i < width * height; ++i) {
        pixels[i] = 0xFF102030u;
    }
}
void DrawBackground(uint32_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[y * width + x] = x < width / 2 ? 0xFF0000FFu : 0xFFFF0000u;
        }
    }
}
const Module ResourceTestModule = {"game", nullptr};
constexpr os::PictureResource ResourceTestPictures[] = {
    {102, os::PictureType::Icon, 64, 64, 32, &DrawGameIcon},
    {103, os::PictureType::Bitmap, 790, 444, 24, &DrawBackground},
};

class ResourceTestGame : public ResourceLoader::GameInterface {
public:
    bool Resolve(const char* name, ModuleHandle* module, uint32_t* id) override {
        const std::string text = name;
        if (text == "Game_Icon") {
            *module = &ResourceTestModule;
            *id = 102;
            return true;
        }
        if (text == "Launcher_Background") {
            *module = &ResourceTestModule;
            *id = 103;
            return true;
        }
        return false;
    }
};

class YvResourceLoaderImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        detail::g_componentTable = &m_table;
        os::RegisterPictureResources(&ResourceTestModule, ResourceTestPictures, 2);
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    RecordingLog m_log;
    detail::ComponentTable m_table{};
    YvResourceLoaderImpl m_loader;
};

TEST_F(YvResourceLoaderImplTest, DefaultNamesGiveStandardPicturesAndTheHeaderBitmap) {
    const struct {
        const char* name;
        os::PictureType type;
        uint32_t id;
    } standard[] = {
        {"Native_Cursor", os::PictureType::Cursor, os::StandardArrowCursor},
        {"Game_Cursor_Hand", os::PictureType::Cursor, os::StandardHandCursor},
        {"Dialog_Assert_Icon", os::PictureType::Icon, os::StandardErrorIcon},
        {"Dialog_Exception_Icon", os::PictureType::Icon, os::StandardErrorIcon},
        {"Launcher_Icon", os::PictureType::Icon, os::StandardApplicationIcon},
    };
    for (const auto& s : standard) {
        const PictureHandle picture =
            s.type == os::PictureType::Cursor ? m_loader.LoadCursor(s.name) : m_loader.LoadIcon(s.name);
        ASSERT_NE(picture, nullptr) << s.name;
        EXPECT_EQ(picture->standardId, s.id) << s.name;
        EXPECT_TRUE(picture->shared) << s.name;
        os::DestroyPicture(picture); // ignored for shared pictures
    }
    const PictureHandle header = m_loader.LoadBitmap("Config_Bitmap_Header");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->width, 600);
    EXPECT_EQ(header->height, 50);
    EXPECT_EQ(header->bitsPerPixel, 24);
    EXPECT_FALSE(header->shared);
    os::DestroyPicture(header);
    EXPECT_TRUE(m_log.Lines().empty());
    EXPECT_FALSE(m_loader.HasGameResource("Native_Cursor"));
}

TEST_F(YvResourceLoaderImplTest, UnknownNamesAndWrongTypesAreLoggedAndGiveNull) {
    EXPECT_EQ(m_loader.LoadIcon("game_icon"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(m_loader.LoadCursor("Config_Bitmap_Header"), nullptr);
    EXPECT_EQ(m_loader.LoadBitmap("Native_Cursor"), nullptr);
    EXPECT_EQ(m_loader.LoadImage("Missing", os::PictureType::Bitmap, 0, 0, 0), nullptr);
    EXPECT_EQ(m_loader.LoadImage("Game_Cursor_Hand", os::PictureType::Icon, 0, 0, 0), nullptr);
    const std::vector<std::string> expected = {
        "Failed to resolve resource \"game_icon\".",
        "Failed to load cursor \"Config_Bitmap_Header\".",
        "Failed to load bitmap \"Native_Cursor\".",
        "Failed to resolve resource \"Missing\".",
        "Failed to load image \"Game_Cursor_Hand\": \"" + std::string(GetSystemErrorText(2).c_str()) +
            "\" (0x00000002)",
    };
    EXPECT_EQ(m_log.Texts("ResourceLoader"), expected);
}

TEST_F(YvResourceLoaderImplTest, GameNamesComeFirstAndImagesScale) {
    ResourceTestGame game;
    m_loader.RegisterGameInterface(&game);
    EXPECT_TRUE(m_loader.HasGameResource("Launcher_Background"));
    EXPECT_FALSE(m_loader.HasGameResource("Native_Cursor"));

    const PictureHandle icon = m_loader.LoadIcon("Game_Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 64) << "the game's icon, not the standard one";
    EXPECT_FALSE(icon->shared);
    os::DestroyPicture(icon);

    const PictureHandle half =
        m_loader.LoadImage("Launcher_Background", os::PictureType::Bitmap, 395, 222, 0);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->width, 395);
    ASSERT_EQ(half->height, 222);
    EXPECT_EQ(half->pixels[0], 0xFF0000FFu);
    EXPECT_EQ(half->pixels[394], 0xFFFF0000u);
    os::DestroyPicture(half);

    // Names the game does not know still come from the default table.
    const PictureHandle arrow = m_loader.LoadCursor("Game_Cursor_Arrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->standardId, os::StandardArrowCursor);
    EXPECT_TRUE(m_log.Lines().empty());
}

} // namespace
} // namespace yv
