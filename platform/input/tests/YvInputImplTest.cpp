#include "platform/input/YvInputImpl.h"

#include "platform/app/YvComponentTable.h"
#include "platform/os/RawInput.h"
#include "platform/os/WindowMessageTranslator.h"
#include "testing/RecordingLog.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

TEST(YvInputImplTest, UpdateConsumesTheRequestedResets) {
    YvInputImpl input;
    input.RequestStateReset(0x1);
    input.RequestStateReset(0x4);
    EXPECT_EQ(input.GetPendingReset(), 0x5u);
    input.Update(0.016f, true);
    EXPECT_EQ(input.GetPendingReset(), 0u);
    input.RequestStateReset(0x8);
    input.Update(0.016f, false);
    EXPECT_EQ(input.GetPendingReset(), 0u) << "an inactive update applies them too";
}

TEST(YvInputImplTest, ActivatingAnActionSetRecordsItEvenWhenEmpty) {
    YvInputImpl input;
    EXPECT_EQ(input.GetActiveActionSet(), "");
    input.ActivateActionSet("MenuControls");
    EXPECT_EQ(input.GetActiveActionSet(), "MenuControls");
    input.ActivateActionSet("");
    EXPECT_EQ(input.GetActiveActionSet(), "");
    input.ActivateActionSet("GameControls");
    input.ActivateActionSet(nullptr);
    EXPECT_EQ(input.GetActiveActionSet(), "");
}

os::RawInput InputTestMouse(uint16_t buttonFlags, int32_t x, int32_t y, int16_t wheel = 0) {
    os::RawInput record{};
    record.header.type = os::RawInputTypeMouse;
    record.header.size = sizeof(os::RawInput);
    record.data.mouse.buttonFlags = buttonFlags;
    record.data.mouse.buttonData = wheel;
    record.data.mouse.lastX = x;
    record.data.mouse.lastY = y;
    return record;
}

// What the window offers: raw input changes held keys, buttons and the frame's motion; characters,
// layout and device changes are consumed; anything else is left to the window.
TEST(YvInputImplTest, WindowMessagesChangeTheInputStateUntilTheNextUpdate) {
    ash::testing::RecordingLog log;
    detail::ComponentTable table = {};
    table.log = &log;
    detail::g_componentTable = &table;
    YvInputImpl input;

    os::RawInput key{};
    key.header.type = os::RawInputTypeKeyboard;
    key.data.keyboard.virtualKey = 0x26;
    EXPECT_TRUE(input.HandleMessage(os::WM_INPUT, 0, 0, &key));
    EXPECT_TRUE(input.IsKeyDown(0x26));
    const os::RawInput press = InputTestMouse(os::RawMouseLeftDown | os::RawMouseRightDown, 3, -2);
    const os::RawInput move = InputTestMouse(os::RawMouseRightUp | os::RawMouseWheel, 4, 1, -120);
    EXPECT_TRUE(input.HandleMessage(os::WM_INPUT, 0, 0, &press));
    EXPECT_TRUE(input.HandleMessage(os::WM_INPUT, 0, 0, &move));
    EXPECT_TRUE(input.IsMouseButtonDown(0));
    EXPECT_FALSE(input.IsMouseButtonDown(1));
    EXPECT_EQ(input.GetMouseDeltaX(), 7);
    EXPECT_EQ(input.GetMouseDeltaY(), -1);
    EXPECT_EQ(input.GetWheelDelta(), -120);
    EXPECT_TRUE(input.HandleMessage(os::WM_CHAR, 'h', 1, nullptr));
    EXPECT_TRUE(input.HandleMessage(os::WM_CHAR, 'i', 1, nullptr));
    EXPECT_EQ(input.GetTypedText(), L"hi");
    EXPECT_TRUE(input.HandleMessage(os::WM_INPUTLANGCHANGE, 0, 0, nullptr));
    EXPECT_EQ(log.Texts("Input"), std::vector<std::string>{"Input language was changed."});
    EXPECT_TRUE(input.HandleMessage(os::WM_DEVICECHANGE, os::DBT_DEVNODES_CHANGED, 0, nullptr));
    EXPECT_EQ(input.GetDeviceChangeCount(), 1u);
    EXPECT_FALSE(input.HandleMessage(os::WM_INPUT, 0, 0, nullptr));
    EXPECT_FALSE(input.HandleMessage(os::WM_SIZE, 0, 0, nullptr));

    // The next frame starts new totals; held keys and buttons stay until the window is inactive.
    input.Update(0.016f, true);
    EXPECT_EQ(input.GetMouseDeltaX(), 0);
    EXPECT_EQ(input.GetWheelDelta(), 0);
    EXPECT_TRUE(input.GetTypedText().empty());
    EXPECT_TRUE(input.IsKeyDown(0x26));
    input.SetActive(false);
    EXPECT_FALSE(input.IsKeyDown(0x26));
    EXPECT_FALSE(input.IsMouseButtonDown(0));
    detail::g_componentTable = nullptr;
}

} // namespace
} // namespace yv
