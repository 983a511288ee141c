#include "platform/crash/YvFailDialogImpl.h"

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvGameStateImpl.h"
#include "platform/app/YvResourceLoaderImpl.h"
#include "platform/app/YvText.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/input/YvInputImpl.h"
#include "platform/os/System.h"
#include "platform/window/YvGameWindowImpl.h"
#include "testing/RecordingLog.h"
#include "testing/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::RecordingLog;
using ash::testing::ScriptedDialogInput;
using ash::testing::ScriptedDialogPresenter;
using os::DialogKey;
using Step = ScriptedDialogPresenter::Step;

class FailDialogTestApp : public YvAppImpl {
public:
    const char* GetProductName() const override { return "Ashgrove"; }
};

// A platform input service whose pad buttons the test presses.
class FailDialogTestPlatformInput : public FailDialogPlatformInput {
public:
    void Update() override { ++updates; }
    bool WasPadButtonPressed(uint16_t button) override { return (pressed & button) != 0; }
    int updates = 0;
    uint16_t pressed = 0;
};

// An input service whose button states the test sets; counts its updates.
class FailDialogTestInputService : public YvInputImpl {
public:
    void Update(float seconds, bool active) override {
        YvInputImpl::Update(seconds, active);
        ++updates;
        lastSeconds = seconds;
        lastActive = active;
    }
    uint32_t GetButtonState(uint32_t button, uint32_t device) const override {
        return button == stateButton && device == 0 ? state : 0;
    }
    int updates = 0;
    float lastSeconds = 0.0f;
    bool lastActive = false;
    uint32_t stateButton = 0;
    uint32_t state = 0;
};

class FailDialogTestSwapChain : public DxgiSwapChain {
public:
    bool GetFullscreenState() const override { return fullscreen; }
    bool SetFullscreenState(bool value) override {
        fullscreen = value;
        return true;
    }
    bool fullscreen = true;
};

// A game window that records the window operations the dialogs ask for, in one list with the dialog's
// opening.
class FailDialogTestWindow : public YvGameWindowImpl {
public:
    explicit FailDialogTestWindow(std::vector<std::string>& events)
        : YvGameWindowImpl(nullptr), m_events(events) {}
    void* GetHandle() const override { return withWindow ? const_cast<int*>(&m_handle) : nullptr; }
    void Minimize() override { m_events.push_back("minimize"); }
    void BringToFront() override { m_events.push_back("front"); }
    bool withWindow = true;

private:
    std::vector<std::string>& m_events;
    int m_handle = 0;
};

class YvFailDialogImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(os::IsDebuggerPresent());
        m_table.log = &m_log;
        m_table.app = &m_app;
        m_table.gameState = &m_gameState;
        m_table.resourceLoader = &m_loader;
        detail::g_componentTable = &m_table;
        m_gameState.CreateDefaultStates();
        os::SetDialogPresenter(&m_presenter);
        os::SetDialogInput(&m_input);
    }
    void TearDown() override {
        os::SetDialogPresenter(nullptr);
        os::SetDialogInput(nullptr);
        detail::g_componentTable = nullptr;
    }

    Step Key(DialogKey key, bool down) { return ScriptedDialogPresenter::Key(m_input, key, down); }
    Step Pad(uint16_t buttons) { return ScriptedDialogPresenter::Pad(m_input, buttons); }
    static Step Tick() { return ScriptedDialogPresenter::Tick(); }
    static Step Command(int id) { return ScriptedDialogPresenter::Command(id); }

    RecordingLog m_log;
    FailDialogTestApp m_app;
    YvResourceLoaderImpl m_loader;
    YvGameStateImpl m_gameState{&m_loader};
    detail::ComponentTable m_table{};
    ScriptedDialogPresenter m_presenter;
    ScriptedDialogInput m_input;
    YvFailDialogImpl m_dialog{&m_loader};
};

TEST_F(YvFailDialogImplTest, AssertDialogOpensWithItsMessageAndAnswersItsButtons) {
    m_presenter.Script({Command(1)});
    EXPECT_EQ(m_dialog.ShowAssert("\"x\" (a.cpp:3)"), 2);
    const os::DialogState& state = *m_presenter.LastState();
    EXPECT_EQ(m_presenter.LastTemplateId(), 110);
    EXPECT_EQ(state.Caption(), "Ashgrove");
    EXPECT_EQ(state.FindControl(2000)->text, "\"x\" (a.cpp:3)");
    ASSERT_NE(state.FindControl(2072)->icon, nullptr);
    EXPECT_EQ(state.FindControl(2072)->icon->standardId, os::StandardErrorIcon);
    EXPECT_EQ(state.Focus(), 2080);
    EXPECT_TRUE(state.Timers().empty()) << "closing kills the timer";
    EXPECT_EQ(m_log.Texts("FailDialog"), std::vector<std::string>{"Assert: \"\"x\" (a.cpp:3)\""});

    const struct {
        std::vector<Step> script;
        int answer;
    } cases[] = {
        {{Command(2)}, 3},
        {{ScriptedDialogPresenter::Check(2080, true), Command(2)}, 4},
        {{Command(2081)}, 1},
        {{Command(12345), Command(1)}, 2},
    };
    for (const auto& c : cases) {
        m_presenter.Script(c.script);
        EXPECT_EQ(m_dialog.ShowAssert("text"), c.answer);
    }
}

TEST_F(YvFailDialogImplTest, AssertDialogAnswersKeysAndPadButtonsInPriorityOrder) {
    const struct {
        const char* what;
        std::vector<Step> press;
        int answer;
    } cases[] = {
        {"F8", {Key(DialogKey::F8, true)}, 3},
        {"Delete", {Key(DialogKey::Delete, true)}, 1},
        {"F6", {Key(DialogKey::F6, true)}, 4},
        {"Pause", {Key(DialogKey::Pause, true)}, 2},
        {"pad A", {Pad(os::PadButtonA)}, 3},
        {"pad B", {Pad(os::PadButtonB)}, 1},
        {"pad Y", {Pad(os::PadButtonY)}, 4},
        {"pad X", {Pad(os::PadButtonX)}, 2},
        {"F8 over Delete", {Key(DialogKey::Delete, true), Key(DialogKey::F8, true)}, 3},
        {"Delete over Pause", {Key(DialogKey::Pause, true), Pad(os::PadButtonB)}, 1},
    };
    for (const auto& c : cases) {
        m_input = ScriptedDialogInput();
        std::vector<Step> script = c.press;
        script.push_back(Tick()); // the poll sees the press
        script.push_back(Tick()); // the next pass answers
        m_presenter.Script(script);
        EXPECT_EQ(m_dialog.ShowAssert("text"), c.answer) << c.what;
    }
}

TEST_F(YvFailDialogImplTest, KeyHeldWhileTheDialogOpensDoesNotAnswer) {
    m_input.SetKey(DialogKey::F8, true);
    m_presenter.Script({Tick(), Tick(), Tick()});
    EXPECT_EQ(m_dialog.ShowAssert("held"), ScriptedDialogPresenter::Unanswered);

    m_input = ScriptedDialogInput();
    m_input.SetKey(DialogKey::F8, true);
    m_presenter.Script({Tick(), Key(DialogKey::F8, false), Tick(), Key(DialogKey::F8, true), Tick(), Tick()});
    EXPECT_EQ(m_dialog.ShowAssert("again"), 3);
}

TEST_F(YvFailDialogImplTest, AssertDialogAsksThePlatformInputForItsPadButtons) {
    FailDialogTestPlatformInput platformInput;
    m_dialog.SetPlatformInput(&platformInput);
    const struct {
        uint16_t pressed;
        int answer;
    } cases[] = {{os::PadButtonY, 4},
                 {os::PadButtonA, 3},
                 {os::PadButtonX, 2},
                 {os::PadButtonB, 1},
                 {os::PadButtonA | os::PadButtonY, 4}};
    for (const auto& c : cases) {
        platformInput.pressed = c.pressed;
        m_presenter.Script({Tick()});
        EXPECT_EQ(m_dialog.ShowAssert("text"), c.answer);
    }
    EXPECT_EQ(platformInput.updates, 5);
}

TEST_F(YvFailDialogImplTest, AssertDialogReadsPadButtonsFromTheInputService) {
    FailDialogTestInputService input;
    m_table.input = &input;
    const struct {
        uint32_t button;
        uint32_t state;
        int answer;
    } cases[] = {
        {InputButtonPadY, InputButtonPressed, 4},
        {InputButtonPadA, InputButtonPressed | 4, 3},
        {InputButtonPadX, InputButtonPressed, 2},
        {InputButtonPadB, InputButtonPressed, 1},
        {InputButtonPadA, 4, ScriptedDialogPresenter::Unanswered}, // held, not newly pressed
        {InputButtonPadStart, InputButtonPressed, ScriptedDialogPresenter::Unanswered},
    };
    for (const auto& c : cases) {
        input.stateButton = c.button;
        input.state = c.state;
        m_presenter.Script({Tick()});
        EXPECT_EQ(m_dialog.ShowAssert("text"), c.answer) << c.button;
    }
    EXPECT_EQ(input.updates, 6) << "one update per tick";
    EXPECT_FLOAT_EQ(input.lastSeconds, 0.1f);
    EXPECT_TRUE(input.lastActive);

    // A test input replaces the service; null brings the service back.
    FailDialogTestPlatformInput replacement;
    m_dialog.SetPlatformInput(&replacement);
    m_presenter.Script({Tick()});
    m_dialog.ShowAssert("text");
    m_dialog.SetPlatformInput(nullptr);
    m_presenter.Script({Tick()});
    m_dialog.ShowAssert("text");
    EXPECT_EQ(replacement.updates, 1);
    EXPECT_EQ(input.updates, 7);

    // Without an input service the keys still answer.
    m_table.input = nullptr;
    m_input = ScriptedDialogInput();
    m_presenter.Script({Tick(), Key(DialogKey::F8, true), Tick(), Tick()});
    EXPECT_EQ(m_dialog.ShowAssert("text"), 3);
}

TEST_F(YvFailDialogImplTest, ErrorDialogTakesTheSwapChainOutOfExclusiveFullscreen) {
    YvDXGIImpl dxgi;
    FailDialogTestSwapChain swapChain;
    m_table.dxgi = &dxgi;
    bool fullscreenWhileOpen = true;
    m_presenter.OnOpen([&](os::DialogState&) { fullscreenWhileOpen = swapChain.fullscreen; });

    m_presenter.Script({Command(1)});
    EXPECT_EQ(m_dialog.ShowError("no swap chain yet"), 0);
    EXPECT_TRUE(swapChain.fullscreen);

    dxgi.SetSwapChain(&swapChain);
    m_presenter.Script({Command(1)});
    EXPECT_EQ(m_dialog.ShowError("device removed"), 0);
    EXPECT_FALSE(fullscreenWhileOpen) << "left before the dialog opens";
    EXPECT_FALSE(swapChain.fullscreen);
}

TEST_F(YvFailDialogImplTest, DialogsRaiseTheGameWindowAndTheErrorDialogMinimisesItFirst) {
    std::vector<std::string> events;
    FailDialogTestWindow window(events);
    m_table.gameWindow = &window;
    m_presenter.OnOpen([&](os::DialogState&) { events.push_back("open"); });

    m_presenter.Script({Command(1)});
    m_dialog.ShowError("device removed");
    EXPECT_EQ(events, (std::vector<std::string>{"minimize", "front", "open"}));

    events.clear();
    m_presenter.Script({Command(2081)});
    m_dialog.ShowAssert("x > 0");
    EXPECT_EQ(events, (std::vector<std::string>{"front", "open"}));

    // Before the window exists there is nothing to raise (nor a launcher window here).
    events.clear();
    window.withWindow = false;
    m_presenter.Script({Command(2081)});
    m_dialog.ShowAssert("x > 0");
    EXPECT_EQ(events, (std::vector<std::string>{"open"}));
    m_table.gameWindow = nullptr;
}

TEST_F(YvFailDialogImplTest, AssertWhileTheAssertDialogIsOpenAnswersIgnoreAtOnce) {
    int nested = 0;
    bool nativeWhileOpen = false;
    m_presenter.OnOpen([&](os::DialogState&) {
        nativeWhileOpen = m_gameState.IsStateActive("Native");
        nested = m_dialog.ShowAssert("nested");
    });
    m_presenter.Script({Command(1)});
    EXPECT_EQ(m_dialog.ShowAssert("outer"), 2);
    EXPECT_TRUE(m_dialog.WasLastDialogShown());
    EXPECT_EQ(nested, 3);
    EXPECT_EQ(m_presenter.Runs(), 1);
    EXPECT_TRUE(nativeWhileOpen) << "the native cursor state is pushed while the dialog shows";
    EXPECT_FALSE(m_gameState.IsStateActive("Native"));
}

TEST_F(YvFailDialogImplTest, DialogsThatCannotBeShownAreLoggedAndAnswered) {
    m_presenter.Refuse();
    EXPECT_EQ(m_dialog.ShowAssert("text"), 1);
    EXPECT_FALSE(m_dialog.WasLastDialogShown());
    EXPECT_EQ(m_dialog.ShowError("message"), 1);
    EXPECT_FALSE(m_dialog.WasLastDialogShown()) << "an unshown dialog's answer is not a person's";
    const std::string reason = "\"" + std::string(GetSystemErrorText(19).c_str()) + "\" (0x00000013)";
    const std::vector<std::string> expected = {"Assert: \"text\"",
                                               "Failed to create assert dialog: " + reason,
                                               "Failed to create fail dialog: " + reason};
    EXPECT_EQ(m_log.Texts("FailDialog"), expected);
    EXPECT_FALSE(m_gameState.IsStateActive("Native"));
}

TEST_F(YvFailDialogImplTest, ErrorDialogShowsOnlyOkAndStaysCollapsed) {
    m_presenter.Script({Command(1)});
    EXPECT_EQ(m_dialog.ShowError("Something failed"), 0);
    const os::DialogState& state = *m_presenter.LastState();
    EXPECT_EQ(m_presenter.LastTemplateId(), 225);
    EXPECT_EQ(state.Caption(), "Ashgrove");
    EXPECT_TRUE(state.FindControl(1)->visible);
    EXPECT_FALSE(state.FindControl(2073)->visible);
    EXPECT_FALSE(state.FindControl(2074)->visible);
    EXPECT_FALSE(state.FindControl(2068)->visible);
    EXPECT_EQ(state.FindControl(2070)->text, "Something failed");
    EXPECT_EQ(state.FindControl(2071)->text, "Callstack");
    EXPECT_EQ(state.FindControl(2068)->text, "Show extended info");
    EXPECT_EQ(state.GetHeight(), 149) << "cut at the top of the call-stack group";
    EXPECT_EQ(state.FindControl(2072)->icon->standardId, os::StandardErrorIcon);

    // The extended section's toggle, when commanded, flips the height and its label.
    m_presenter.Script({Command(2068)});
    EXPECT_EQ(m_dialog.ShowError("m"), ScriptedDialogPresenter::Unanswered);
    EXPECT_EQ(m_presenter.LastState()->GetHeight(), 246);
    EXPECT_EQ(m_presenter.LastState()->FindControl(2068)->text, "Hide extended info");

    const struct {
        std::vector<Step> script;
        int answer;
    } cases[] = {
        {{Command(os::DialogCommandCancel)}, 1},
        {{Command(2073)}, 2},
        {{Pad(os::PadButtonA), Tick(), Tick()}, 0},
        {{Key(DialogKey::Delete, true), Tick(), Tick()}, 1},
        {{Key(DialogKey::F8, true), Tick(), Tick()}, ScriptedDialogPresenter::Unanswered},
    };
    for (const auto& c : cases) {
        m_input = ScriptedDialogInput();
        m_presenter.Script(c.script);
        EXPECT_EQ(m_dialog.ShowErrorDialog("m", nullptr, Vector<CallstackFrame>()), c.answer);
    }
}

TEST_F(YvFailDialogImplTest, ButtonStatesFollowTheTransitionRule) {
    const struct {
        bool down;
        uint8_t previous, next;
    } cases[] = {{true, 4, 4},  {true, 6, 4},  {true, 1, 6},  {true, 9, 6},  {true, 0, 6},
                 {false, 4, 9}, {false, 6, 9}, {false, 1, 1}, {false, 9, 1}, {false, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(YvFailDialogImpl::NextButtonState(c.down, c.previous), c.next)
            << c.down << " " << int(c.previous);
    }
}

} // namespace
} // namespace yv
