#include "engine/input/PlayerInput.h"

#include "engine/core/thread/Clock.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

uint64_t s_playerInputTestNowUs = 0;

uint64_t PlayerInputTestCounter() {
    return s_playerInputTestNowUs;
}

// A device whose events the test queues; each read hands out at most maxCount of them.
class QueuedInputDevice : public qel::InputDevice {
public:
    void Reset() override {}
    bool IsConnected() override { return connected; }
    int32_t ReadEvents(qel::InputEvent* out, int32_t maxCount, bool fullRefresh) override {
        ++reads;
        fullRefreshSeen.push_back(fullRefresh);
        int32_t count = 0;
        while (count < maxCount && !queued.empty()) {
            out[count++] = queued.front();
            queued.erase(queued.begin());
        }
        return count;
    }
    uint32_t GetButtonCount() override { return 8; }
    uint32_t GetAxisCount() override { return 4; }

    void Button(uint32_t index, float value) {
        queued.push_back({qel::InputEvent::Kind_Button, index, 0, value});
    }
    void Axis(uint32_t index, float value) {
        queued.push_back({qel::InputEvent::Kind_Axis, index, 0, value});
    }

    bool connected = true;
    uint32_t reads = 0;
    std::vector<bool> fullRefreshSeen;
    std::vector<qel::InputEvent> queued;
};

QueuedInputDevice* s_playerInputTestDevice = nullptr;

class PlayerInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_playerInputTestNowUs = 1000000;
        qel::SetClockCounter(&PlayerInputTestCounter, 1000000);
        s_playerInputTestDevice = &m_device;
        // Player slot 0 only.
        qel::SetInputDeviceMaker([](uint32_t player) -> qel::InputDevice* {
            return player == 0 ? s_playerInputTestDevice : nullptr;
        });
        ASSERT_EQ(qel::InitInput(), 1);
        m_player = qel::GetPlayerInput(0);
        ASSERT_NE(m_player, nullptr);
    }
    void TearDown() override {
        qel::ShutdownInput();
        qel::SetInputDeviceMaker(nullptr);
        qel::SetClockCounter(nullptr, 0);
    }
    void Frame(uint64_t us = 33333) {
        s_playerInputTestNowUs += us;
        qel::UpdateAllInputDevices(false);
    }

    QueuedInputDevice m_device;
    qel::PlayerInput* m_player = nullptr;
};

// Without a device maker, or without a device for slot 0, the layer stays uninitialised and its
// operations do nothing.
TEST(PlayerInputLayerTest, NoDeviceForSlotZeroLeavesTheLayerUninitialised) {
    qel::SetInputDeviceMaker(nullptr);
    EXPECT_EQ(qel::InitInput(), 0);
    qel::SetInputDeviceMaker([](uint32_t) -> qel::InputDevice* { return nullptr; });
    EXPECT_EQ(qel::InitInput(), 0);
    EXPECT_FALSE(qel::IsInputInitialised());
    EXPECT_EQ(qel::GetPlayerInput(0), nullptr);
    qel::UpdateAllInputDevices(true);
    qel::PushInputState();
    EXPECT_EQ(qel::GetInputPushDepth(), 0u);
    qel::SetInputDeviceMaker(nullptr);
}

// Events set the values (out-of-range indices ignored), previous values follow, a full buffer is read
// again, the full-refresh flag goes to the first read only; a disconnected device is not read.
TEST_F(PlayerInputTest, UpdateReadsEventsAndKeepsPreviousValues) {
    EXPECT_EQ(qel::GetPlayerInput(1), nullptr);
    EXPECT_EQ(qel::GetPlayerInput(qel::InputPlayerCount), nullptr);
    m_device.Button(2, 1.0f);
    m_device.Button(99, 1.0f);
    m_device.Axis(3, 0.5f);
    Frame();
    EXPECT_EQ(m_player->GetButton(2), 1.0f);
    EXPECT_EQ(m_player->GetButtonPrevious(2), 0.0f);
    EXPECT_EQ(m_player->GetAxis(3), 0.5f);
    Frame();
    EXPECT_EQ(m_player->GetButtonPrevious(2), 1.0f);
    EXPECT_EQ(m_player->GetAxis(3), 0.5f) << "an axis keeps its last raw sample";
    EXPECT_EQ(m_device.fullRefreshSeen, (std::vector<bool>{true, false}));

    for (int32_t i = 0; i < 512; ++i) {
        m_device.Button(1, i % 2 == 0 ? 1.0f : 0.0f);
    }
    m_device.reads = 0;
    Frame();
    EXPECT_EQ(m_device.reads, 2u) << "exactly 512 events are followed by another read";
    m_device.reads = 0;
    for (int32_t i = 0; i < 511; ++i) {
        m_device.Button(1, 0.0f);
    }
    Frame();
    EXPECT_EQ(m_device.reads, 1u);

    m_device.connected = false;
    m_device.Button(2, 0.0f);
    m_device.reads = 0;
    Frame();
    EXPECT_EQ(m_device.reads, 0u);
    EXPECT_EQ(m_player->GetButton(2), 1.0f);
}

// A stick that jumps faster than its maximum speed keeps its previous values for that frame; the next
// frame compares against the new raw sample.
TEST_F(PlayerInputTest, StickFilterHoldsTooFastJumps) {
    m_player->SetAxisMaxSpeed(0, 0.4f);
    m_device.Axis(0, -1.0f);
    Frame(1000000); // long enough for any jump
    ASSERT_EQ(m_player->GetAxis(0), -1.0f);
    m_device.Axis(0, 1.0f);
    Frame();
    EXPECT_EQ(m_player->GetAxis(0), -1.0f);
    EXPECT_EQ(m_player->GetAxisRaw(0), 1.0f);
    Frame();
    EXPECT_EQ(m_player->GetAxis(0), 1.0f);
}

// Two levels of pushed state; a third push and a pop without a push are ignored; a pop takes the values
// back and sets full refresh for the reads that follow.
TEST_F(PlayerInputTest, PushAndPopTwoLevels) {
    m_device.Button(0, 1.0f);
    Frame();
    qel::PushInputState();
    m_device.Button(0, 0.0f);
    Frame();
    qel::PushInputState();
    qel::PushInputState();
    EXPECT_EQ(qel::GetInputPushDepth(), 2u);
    m_device.fullRefreshSeen.clear();
    qel::PopInputState();
    EXPECT_EQ(m_player->GetButton(0), 0.0f);
    qel::PopInputState();
    EXPECT_EQ(m_player->GetButton(0), 1.0f) << "the first level's value, held over both updates";
    EXPECT_EQ(m_device.fullRefreshSeen, (std::vector<bool>{true, false, true, false}));
    qel::PopInputState();
    EXPECT_EQ(qel::GetInputPushDepth(), 0u);

    qel::PushInputState();
    qel::ResetAllInputDevices();
    EXPECT_EQ(qel::GetInputPushDepth(), 0u);
    EXPECT_EQ(m_player->GetButton(0), 0.0f);
    EXPECT_TRUE(m_player->GetFullRefresh());
}

} // namespace
