#include "game/shell/YvRenderer.h"

#include "platform/app/YvComponentTable.h"
#include "platform/app/YvGameStateImpl.h"
#include "platform/app/YvResourceLoaderImpl.h"
#include "platform/graphics/YvAnselImpl.h"
#include "testing/RecordingLog.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class RendererTestAnsel : public yv::YvAnselImpl {
public:
    bool IsCaptureActive() const override { return capturing; }
    bool capturing = false;
};

class YvRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.resourceLoader = &m_loader;
        m_table.gameState = &m_gameState;
        m_table.ansel = &m_ansel;
        yv::detail::g_componentTable = &m_table;
    }
    void TearDown() override { yv::detail::g_componentTable = nullptr; }

    ash::testing::RecordingLog m_log;
    yv::YvResourceLoaderImpl m_loader;
    yv::YvGameStateImpl m_gameState{&m_loader};
    RendererTestAnsel m_ansel;
    yv::detail::ComponentTable m_table{};
    YvRenderer m_renderer;
};

TEST_F(YvRendererTest, InitialisingAddsTheGamesPlatformStates) {
    m_renderer.Initialize(nullptr);
    EXPECT_TRUE(m_renderer.IsInitialized());
    struct Case {
        const char* name;
        uint64_t priority;
        int32_t visibility;
        int32_t clip;
        const char* cursor;
        const char* scheme;
        const char* actionSet;
        uint64_t maximum;
    };
    const Case cases[] = {
        {"Game", 11, 2, 1, "", "InGameScheme", "Set_InGame", 1024},
        {"Menu", 20, 1, 2, "Game_Cursor_Arrow", "MenuScheme", "Set_Menus", 1024},
        {"Notification", 21, 1, 2, "Game_Cursor_Arrow", "MenuScheme", "Set_Menus", 1024},
        {"Menu_Hover", 22, 0, 0, "Game_Cursor_Hand", "", "", 1024},
        {"RotateViewer", 23, 2, 1, "", "", "", 1024},
        {"PhotoMode", 24, 0, 0, "", "", "Set_PhotoMode", 1024},
        {"Loading", 50, 2, 1, "", "LoadingScheme", "", 1},
        {"LoadingNotification", 600, 1, 2, "Game_Cursor_Arrow", "", "", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const yv::PlatformStateDesc* state = m_gameState.FindState(c.name);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->priority, c.priority);
        EXPECT_EQ(state->cursorVisibility, c.visibility);
        EXPECT_EQ(state->cursorClip, c.clip);
        EXPECT_STREQ(state->cursorName, c.cursor);
        EXPECT_STREQ(state->lightingScheme, c.scheme);
        EXPECT_STREQ(state->actionSet, c.actionSet);
        EXPECT_EQ(state->maximum, c.maximum);
    }
}

TEST_F(YvRendererTest, CloseRequestsGoToTheQuitConfirmationExceptDuringAPhotoCapture) {
    int asked = 0;
    m_renderer.SetQuitConfirmation([&asked] { ++asked; });
    m_renderer.OnCloseRequested(0, 0, 0);
    m_ansel.capturing = true;
    m_renderer.OnCloseRequested(0, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_renderer.GetCloseState(), 2); // the request is dropped: the confirmation decides
}

} // namespace
