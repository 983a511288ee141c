#include "game/ui/UiInputManager.h"

#include "engine/core/thread/Clock.h"
#include "game/ui/IUiInputHandler.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

uint64_t s_uiInputTestNowUs = 0;
bool s_uiInputTestLoading = false;
std::vector<int32_t> s_uiInputTestFired; // actions fired this frame on every active controller
std::vector<std::string> s_uiInputTestJournal;

uint64_t UiInputTestCounter() {
    return s_uiInputTestNowUs;
}

class RecordingUiHandler : public qel::IUiInputHandler {
public:
    explicit RecordingUiHandler(const char* name) : m_name(name) {}
    void OnInputPressed(int32_t action, uint8_t controller) override { Record("press", action, controller); }
    void OnInputRepeat(int32_t action, uint8_t controller) override { Record("repeat", action, controller); }
    void OnInputReleased(int32_t action, uint8_t controller) override {
        Record("release", action, controller);
    }
    bool AcceptsInput() override { return accepts; }

    bool accepts = true;

private:
    void Record(const char* what, int32_t action, uint8_t controller) {
        s_uiInputTestJournal.push_back(m_name + " " + what + " " + std::to_string(action) + "@" +
                                       std::to_string(controller));
    }
    std::string m_name;
};

class UiInputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_uiInputTestNowUs = 1000000;
        qel::SetClockCounter(&UiInputTestCounter, 1000000);
        s_uiInputTestLoading = false;
        s_uiInputTestFired.clear();
        s_uiInputTestJournal.clear();
        UiInputSource source;
        source.isLoading = [] { return s_uiInputTestLoading; };
        source.isControllerActive = [](uint8_t controller) { return controller < 2; };
        source.isActionPressed = [](uint8_t, int32_t action) {
            return std::find(s_uiInputTestFired.begin(), s_uiInputTestFired.end(), action) !=
                   s_uiInputTestFired.end();
        };
        // Actions 10 hold (kind 5), 20 release (kind 2), anything else an ordinary press.
        source.triggerKind = [](uint8_t, int32_t action) { return action == 10 ? 5 : action == 20 ? 2 : 1; };
        UiInputManager::SetInputSource(source);
        UiInputManager::Get().ResetBlocks();
    }
    void TearDown() override {
        UiInputManager::SetInputSource(UiInputSource());
        UiInputManager::Get().ResetBlocks();
        qel::SetClockCounter(nullptr, 0);
    }
};

// Controller lists: 255 means all 20 in order, indices above 19 are ignored, duplicates are not added.
TEST_F(UiInputManagerTest, ControllerAndActionLists) {
    RecordingUiHandler handler("h");
    handler.AddController(3);
    handler.AddController(3);
    handler.AddController(25);
    EXPECT_EQ(handler.GetControllers(), std::vector<uint8_t>{3});
    handler.AddController(255);
    ASSERT_EQ(handler.GetControllers().size(), 20u);
    EXPECT_EQ(handler.GetControllers()[0], 0);
    EXPECT_EQ(handler.GetControllers()[19], 19);
    handler.RemoveController(25);
    handler.ReplaceController(0, 3);
    EXPECT_EQ(handler.GetControllers().size(), 19u);
    handler.AddInputAction(5);
    handler.AddInputAction(5);
    handler.RemoveInputAction(5);
    EXPECT_EQ(handler.GetInputActions(), std::vector<int32_t>{5});
}

// Fired actions go to accepting handlers on their active controllers by trigger kind; nothing while
// loading; the input block holds everything, the repeat block only held actions.
TEST_F(UiInputManagerTest, DispatchByKindWithTheBlocks) {
    RecordingUiHandler menu("menu");
    RecordingUiHandler closed("closed");
    closed.accepts = false;
    for (RecordingUiHandler* handler : {&menu, &closed}) {
        handler->AddController(1);
        handler->AddController(5); // no active device there
        handler->AddInputAction(10);
        handler->AddInputAction(20);
        handler->AddInputAction(30);
    }
    s_uiInputTestFired = {10, 20, 30};
    UiInputManager& input = UiInputManager::Get();
    input.Update();
    EXPECT_EQ(s_uiInputTestJournal,
              (std::vector<std::string>{"menu repeat 10@1", "menu release 20@1", "menu press 30@1"}));

    s_uiInputTestJournal.clear();
    s_uiInputTestLoading = true;
    input.Update();
    EXPECT_TRUE(s_uiInputTestJournal.empty());
    s_uiInputTestLoading = false;

    menu.BlockRepeatInputForSeconds(0.5f);
    input.Update();
    EXPECT_EQ(s_uiInputTestJournal, (std::vector<std::string>{"menu release 20@1", "menu press 30@1"}));
    s_uiInputTestJournal.clear();
    input.BlockInputForSeconds(0.5f);
    EXPECT_TRUE(input.IsInputBlocked());
    input.Update();
    EXPECT_TRUE(s_uiInputTestJournal.empty());
    s_uiInputTestNowUs += 500000;
    EXPECT_FALSE(input.IsInputBlocked());
    input.Update();
    EXPECT_EQ(s_uiInputTestJournal.size(), 3u);
}

// A handler made during the dispatch receives input from the next frame on.
class SpawningUiHandler : public RecordingUiHandler {
public:
    SpawningUiHandler() : RecordingUiHandler("spawner") {}
    void OnInputPressed(int32_t action, uint8_t controller) override {
        RecordingUiHandler::OnInputPressed(action, controller);
        if (spawned == nullptr) {
            spawned = new RecordingUiHandler("dialog");
            spawned->AddController(0);
            spawned->AddInputAction(30);
        }
    }
    ~SpawningUiHandler() override { delete spawned; }
    RecordingUiHandler* spawned = nullptr;
};

TEST_F(UiInputManagerTest, HandlersMadeDuringTheDispatchWaitForTheNextFrame) {
    const uint32_t before = UiInputManager::Get().GetHandlerCount();
    {
        SpawningUiHandler spawner;
        spawner.AddController(0);
        spawner.AddInputAction(30);
        s_uiInputTestFired = {30};
        UiInputManager::Get().Update();
        EXPECT_EQ(s_uiInputTestJournal, std::vector<std::string>{"spawner press 30@0"});
        s_uiInputTestJournal.clear();
        UiInputManager::Get().Update();
        EXPECT_EQ(s_uiInputTestJournal,
                  (std::vector<std::string>{"spawner press 30@0", "dialog press 30@0"}));
    }
    EXPECT_EQ(UiInputManager::Get().GetHandlerCount(), before);
}

} // namespace
