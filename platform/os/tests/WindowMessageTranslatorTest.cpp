#include "platform/os/WindowMessageTranslator.h"

#include "platform/os/MessageLoop.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv::os {
namespace {

int g_translatorTestWindow;
void* const TranslatorTestHandle = &g_translatorTestWindow;

SDL_Event TranslatorWindowEvent(uint8_t kind, int32_t a = 0, int32_t b = 0, uint32_t windowId = 7) {
    SDL_Event event = {};
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = kind;
    event.window.data1 = a;
    event.window.data2 = b;
    return event;
}

SDL_Event TranslatorKey(SDL_Keycode key, uint16_t mod, uint8_t repeat = 0) {
    SDL_Event event = {};
    event.key.type = SDL_KEYDOWN;
    event.key.windowID = 7;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

SDL_Event TranslatorText(const char* text) {
    SDL_Event event = {};
    event.text.type = SDL_TEXTINPUT;
    event.text.windowID = 7;
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    return event;
}

SDL_Event TranslatorPlain(uint32_t type) {
    SDL_Event event = {};
    event.type = type;
    return event;
}

struct Expected {
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};

void ExpectMessages(const std::vector<WindowMessage>& got, const std::vector<Expected>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].window, TranslatorTestHandle);
        EXPECT_EQ(got[i].message, expected[i].message);
        EXPECT_EQ(got[i].wparam, expected[i].wparam);
        EXPECT_EQ(got[i].lparam, expected[i].lparam);
    }
}

TEST(WindowMessageTranslatorTest, EventsBecomeTheirMessages) {
    struct Case {
        const char* name;
        SDL_Event event;
        std::vector<Expected> messages;
    };
    const Case cases[] = {
        {"move, bracketed and with negative coordinates",
         TranslatorWindowEvent(SDL_WINDOWEVENT_MOVED, -8, 30),
         {{WM_ENTERSIZEMOVE, 0, 0}, {WM_MOVE, 0, 0x001EFFF8}, {WM_EXITSIZEMOVE, 0, 0}}},
        {"resize",
         TranslatorWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 720),
         {{WM_ENTERSIZEMOVE, 0, 0}, {WM_SIZE, SIZE_RESTORED, PackPoint(1280, 720)}, {WM_EXITSIZEMOVE, 0, 0}}},
        {"close", TranslatorWindowEvent(SDL_WINDOWEVENT_CLOSE), {{WM_CLOSE, 0, 0}}},
        {"another window's close", TranslatorWindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, 8), {}},
        {"focus",
         TranslatorWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
         {{WM_ACTIVATE, 1, 0}, {WM_NCACTIVATE, 1, 0}}},
        {"Alt+Return", TranslatorKey(SDLK_RETURN, KMOD_LALT), {{WM_SYSKEYDOWN, VK_RETURN, KeyAltDown | 1}}},
        {"Return without Alt", TranslatorKey(SDLK_RETURN, KMOD_NONE), {}},
        {"Alt+F4 also closes",
         TranslatorKey(SDLK_F4, KMOD_RALT),
         {{WM_SYSKEYDOWN, VK_F4, KeyAltDown | 1}, {WM_CLOSE, 0, 0}}},
        {"held Alt+F4 closes once",
         TranslatorKey(SDLK_F4, KMOD_LALT, 1),
         {{WM_SYSKEYDOWN, VK_F4, KeyAltDown | 1}}},
        {"Alt+other key", TranslatorKey(SDLK_a, KMOD_LALT), {}},
        {"Alt+O opens the options",
         TranslatorKey(SDLK_o, KMOD_LALT),
         {{WM_SYSCOMMAND, SysCommandOptions, 0}}},
        {"held Alt+O opens them once", TranslatorKey(SDLK_o, KMOD_LALT, 1), {}},
        // "a", "é" and a character beyond the basic plane as a surrogate pair; a stray byte as U+FFFD.
        {"text",
         TranslatorText("a\xC3\xA9\xF0\x9F\x98\x80\xFF"),
         {{WM_CHAR, 'a', 1},
          {WM_CHAR, 0xE9, 1},
          {WM_CHAR, 0xD83D, 1},
          {WM_CHAR, 0xDE00, 1},
          {WM_CHAR, 0xFFFD, 1}}},
        {"keyboard layout", TranslatorPlain(SDL_KEYMAPCHANGED), {{WM_INPUTLANGCHANGE, 0, 0}}},
        {"pad added", TranslatorPlain(SDL_JOYDEVICEADDED), {{WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0}}},
        {"display", TranslatorPlain(SDL_DISPLAYEVENT), {{WM_DISPLAYCHANGE, 0, 0}}},
        {"quit", TranslatorPlain(SDL_QUIT), {{WM_CLOSE, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowMessageTranslator translator(TranslatorTestHandle, 7);
        std::vector<WindowMessage> out;
        translator.Translate(c.event, out);
        // Keys also give their raw input record first; those are checked on their own below.
        if (c.event.type == SDL_KEYDOWN) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out[0].message, WM_INPUT);
            out.erase(out.begin());
        }
        ExpectMessages(out, c.messages);
    }
}

// Keys, motion, buttons and the wheel each give one WM_INPUT whose handle reads back as its raw record.
TEST(WindowMessageTranslatorTest, InputEventsBecomeRawInputRecords) {
    WindowMessageTranslator translator(TranslatorTestHandle, 7);
    const auto translateOne = [&translator](const SDL_Event& event, RawInput& record) {
        std::vector<WindowMessage> out;
        translator.Translate(event, out);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].message, WM_INPUT);
        ASSERT_EQ(GetRawInputData(out[0].lparam, &record), sizeof(RawInput));
    };
    RawInput record{};

    SDL_Event key = TranslatorKey(SDLK_w, KMOD_NONE);
    key.key.keysym.scancode = SDL_SCANCODE_W;
    translateOne(key, record);
    EXPECT_EQ(record.header.type, RawInputTypeKeyboard);
    EXPECT_EQ(record.data.keyboard.virtualKey, 'W');
    EXPECT_EQ(record.data.keyboard.flags, 0);
    EXPECT_EQ(record.data.keyboard.message, WM_KEYDOWN);
    key.type = SDL_KEYUP;
    key.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    translateOne(key, record);
    EXPECT_EQ(record.data.keyboard.virtualKey, 0xA0);
    EXPECT_EQ(record.data.keyboard.flags, RawKeyBreak);
    EXPECT_EQ(record.data.keyboard.message, WM_KEYUP);

    SDL_Event motion = TranslatorPlain(SDL_MOUSEMOTION);
    motion.motion.windowID = 7;
    motion.motion.xrel = -3;
    motion.motion.yrel = 5;
    translateOne(motion, record);
    EXPECT_EQ(record.header.type, RawInputTypeMouse);
    EXPECT_EQ(record.data.mouse.lastX, -3);
    EXPECT_EQ(record.data.mouse.lastY, 5);

    struct ButtonCase {
        uint8_t button;
        uint32_t type;
        uint16_t flags;
    };
    const ButtonCase buttons[] = {{SDL_BUTTON_LEFT, SDL_MOUSEBUTTONDOWN, RawMouseLeftDown},
                                  {SDL_BUTTON_RIGHT, SDL_MOUSEBUTTONUP, RawMouseRightUp},
                                  {SDL_BUTTON_MIDDLE, SDL_MOUSEBUTTONDOWN, RawMouseMiddleDown},
                                  {SDL_BUTTON_X2, SDL_MOUSEBUTTONUP, RawMouseButton5Up}};
    for (const ButtonCase& b : buttons) {
        SDL_Event event = TranslatorPlain(b.type);
        event.button.windowID = 7;
        event.button.button = b.button;
        translateOne(event, record);
        EXPECT_EQ(record.data.mouse.buttonFlags, b.flags) << int(b.button);
    }

    SDL_Event wheel = TranslatorPlain(SDL_MOUSEWHEEL);
    wheel.wheel.windowID = 7;
    wheel.wheel.y = -2;
    translateOne(wheel, record);
    EXPECT_EQ(record.data.mouse.buttonFlags, RawMouseWheel);
    EXPECT_EQ(record.data.mouse.buttonData, -240);

    // Another window's input is not this window's.
    std::vector<WindowMessage> out;
    motion.motion.windowID = 8;
    translator.Translate(motion, out);
    EXPECT_TRUE(out.empty());
}

TEST(WindowMessageTranslatorTest, ActivationFollowsFocusMinimiseMaximiseAndRestore) {
    WindowMessageTranslator translator(TranslatorTestHandle, 7);
    std::vector<WindowMessage> out;
    translator.Translate(TranslatorWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), out);
    translator.Translate(TranslatorWindowEvent(SDL_WINDOWEVENT_MINIMIZED), out);
    EXPECT_TRUE(translator.IsMinimized());
    EXPECT_FALSE(translator.IsActive());
    translator.Translate(TranslatorWindowEvent(SDL_WINDOWEVENT_RESTORED), out);
    translator.Translate(TranslatorWindowEvent(SDL_WINDOWEVENT_MAXIMIZED), out);
    translator.Translate(TranslatorWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1050), out);
    translator.Translate(TranslatorWindowEvent(SDL_WINDOWEVENT_RESTORED),
                         out); // from maximised: no activation
    translator.Translate(TranslatorWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), out);
    ExpectMessages(out, {{WM_ACTIVATE, 1, 0},
                         {WM_NCACTIVATE, 1, 0},
                         {WM_ACTIVATE, 0x10000, 0}, // inactive and minimised
                         {WM_NCACTIVATE, 0, 0},
                         {WM_ACTIVATE, 0, 0},
                         {WM_NCACTIVATE, 0, 0},
                         {WM_ENTERSIZEMOVE, 0, 0},
                         {WM_SIZE, SIZE_MAXIMIZED, PackPoint(1920, 1050)},
                         {WM_EXITSIZEMOVE, 0, 0},
                         {WM_ACTIVATE, 0, 0},
                         {WM_NCACTIVATE, 0, 0}});
    EXPECT_FALSE(translator.IsMaximized());
}

TEST(WindowMessageTranslatorTest, PostedMessagesArriveThroughTheQueueForTheirWindowOnly) {
    ASSERT_TRUE(InitMessageQueue());
    ASSERT_TRUE(PostWindowMessage(7, 0x501, 0x1234, -5));
    ASSERT_TRUE(PostWindowMessage(8, 0x500, 0, 0));
    WindowMessageTranslator mine(TranslatorTestHandle, 7);
    std::vector<WindowMessage> out;
    SDL_Event event;
    int seen = 0;
    while (SDL_PollEvent(&event) == 1) {
        ++seen;
        mine.Translate(event, out);
    }
    ShutdownMessageQueue();
    EXPECT_GE(seen, 2);
    ExpectMessages(out, {{0x501, 0x1234, -5}});
}

} // namespace
} // namespace yv::os
