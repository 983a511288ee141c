#include "engine/core/event/TimerManager.h"

#include "engine/core/event/EventSystem.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_timerLog;

TimerManager::Timer MakeTimer(const char* name, bool repeat, float rate, uint32_t due) {
    TimerManager::Timer timer{};
    std::strncpy(timer.eventName, name, sizeof(timer.eventName));
    timer.repeat = repeat ? 1 : 0;
    timer.rate = rate;
    timer.dueTime = due;
    return timer;
}

class TimerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_timerLog.clear();
        ASSERT_TRUE(EventSystem::Create());
        timers = EventSystem::GetTimerManager();
    }
    void TearDown() override { EventSystem::Destroy(); }

    // A listener for the event that logs "<name>@<group 0 clock>".
    EventListener* Listen(const char* name) {
        auto* listener = new EventListener(
            name, uint64_t(0),
            [](EventListener* self, const EventId*, EventPayload*) {
                g_timerLog.push_back(std::string(reinterpret_cast<const char*>(self->m_context)) + "@" +
                                     std::to_string(EventSystem::GetTimerManager()->GetGroupTime(0)));
            },
            uint64_t(reinterpret_cast<uintptr_t>(name)), EventListener::Mode_Register);
        m_listeners.emplace_back(listener);
        return listener;
    }

    TimerManager* timers = nullptr;
    std::vector<std::unique_ptr<EventListener>> m_listeners;
};

TEST_F(TimerManagerTest, ClocksAdvanceByWholeMillisecondsOfActiveGroups) {
    TimerManager manager;
    ASSERT_EQ(manager.GetGroupCount(), 2u);
    EXPECT_EQ(manager.GetGroup(0).active, 0);
    EXPECT_FLOAT_EQ(manager.GetGroup(0).scale, 1.0f);
    EXPECT_EQ(manager.GetGroup(0).marker, 1);
    manager.GetGroup(1).active = 1;
    manager.Update(0.0166f);
    EXPECT_EQ(manager.GetGroupTime(1), 16);
    EXPECT_EQ(manager.GetGroupTime(0), 0); // inactive
    EXPECT_FLOAT_EQ(manager.GetLastFrameTime(), 0.0166f);
    EXPECT_EQ(manager.GetFrameCounter(), 1);
    manager.Update(0.0f);
    EXPECT_EQ(manager.GetGroupTime(1), 16);
    EXPECT_FLOAT_EQ(manager.GetLastFrameTime(), 0.0f);
    EXPECT_EQ(manager.GetFrameCounter(), 2);
    EXPECT_EQ(manager.GetGroupTime(2), 0); // no such group
}

TEST_F(TimerManagerTest, TimersFireInOrderAndRepeatingOnesReArm) {
    Listen("evRepeat");
    Listen("evOnce");
    Listen("evLater");
    TimerManager::TimerGroup& group = timers->GetGroup(0);
    group.pending.PushBack(MakeTimer("evRepeat", true, 2.0f, 0));
    group.pending.PushBack(MakeTimer("evOnce", false, 0.0f, 0));
    group.pending.PushBack(MakeTimer("evLater", false, 0.0f, 300));
    EXPECT_EQ(group.timers.GetCount(), 0u);

    timers->Update(0.0f); // the clock stays 0: nothing is due yet
    EXPECT_TRUE(g_timerLog.empty());
    EXPECT_EQ(group.timers.GetCount(), 3u);

    timers->Update(0.25f); // 250: the repeating timer and the one-shot fire in list order
    EXPECT_EQ(g_timerLog, (std::vector<std::string>{"evRepeat@250", "evOnce@250"}));
    EXPECT_EQ(group.timers[0].dueTime, 500u);
    EXPECT_NE(group.timers[1].expired, 0);

    g_timerLog.clear();
    timers->Update(0.25f); // 500: not above the re-armed due time; the expired one-shot is gone
    EXPECT_EQ(g_timerLog, (std::vector<std::string>{"evLater@500"}));
    ASSERT_EQ(group.timers.GetCount(), 2u);

    g_timerLog.clear();
    timers->Update(0.001f); // 501
    timers->Update(0.5f);   // 1001
    EXPECT_EQ(g_timerLog, (std::vector<std::string>{"evRepeat@501", "evRepeat@1001"}));
    ASSERT_EQ(group.timers.GetCount(), 1u); // the fired one-shot "evLater" left
    EXPECT_EQ(group.timers[0].dueTime, 1500u);
}

TEST_F(TimerManagerTest, TimerPayloadsReachListenersAndBadRatesExpire) {
    static EventPayload* s_seen;
    s_seen = nullptr;
    EventListener listener(
        "evPayloadTimer", uint64_t(0),
        [](EventListener*, const EventId*, EventPayload* payload) { s_seen = payload; }, 0,
        EventListener::Mode_Register);
    EventPayload payload{5, 6, nullptr};
    TimerManager::Timer timer = MakeTimer("evPayloadTimer", true, 0.0f, 0);
    timer.payload = &payload;
    timers->GetGroup(1).pending.PushBack(timer);
    timers->Update(0.01f);
    EXPECT_EQ(s_seen, &payload);
    EXPECT_EQ(payload.value, 0u); // the dispatcher writes the value and target of the delivery
    EXPECT_EQ(payload.target, 0u);
    // A repeating timer without a usable rate expires rather than firing every frame.
    EXPECT_NE(timers->GetGroup(1).timers[0].expired, 0);

    // An event name that fills all 36 characters is read without running past it.
    TimerManager::Timer full = MakeTimer("", false, 0.0f, 0);
    std::memset(full.eventName, 'x', sizeof(full.eventName));
    timers->GetGroup(1).pending.PushBack(full);
    timers->Update(0.01f);
    EXPECT_EQ(timers->GetGroup(1).timers.GetCount(), 1u);
}

} // namespace
