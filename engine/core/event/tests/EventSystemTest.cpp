#include "engine/core/event/EventSystem.h"

#include "engine/anim/AnimationSharedState.h"
#include "engine/core/event/ContainerObjMgr.h"
#include "engine/core/event/TimerManager.h"
#include "engine/core/string/SharedString.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A zone record of type "object" whose object data carry the given flags word.
class EventTestZone {
public:
    explicit EventTestZone(uint32_t objectFlags) {
        std::memset(m_record, 0, sizeof(m_record));
        std::memset(m_objectData, 0, sizeof(m_objectData));
        const uint32_t type = qel::HashTypeName("object");
        std::memcpy(m_record + qel::ZoneRecord_Type, &type, sizeof(type));
        const uint8_t* data = m_objectData;
        std::memcpy(m_record + qel::ZoneRecord_ObjectData, &data, sizeof(data));
        std::memcpy(m_objectData + qel::ObjectData_Flags, &objectFlags, sizeof(objectFlags));
        // The shared data read the record when they are built.
        m_shared = std::make_unique<qel::ObjectZoneSharedData>(m_record);
        m_zone = std::make_unique<qel::ObjectZone>(m_shared.get());
    }
    qel::ObjectZone* Get() { return m_zone.get(); }

private:
    alignas(8) uint8_t m_record[qel::ZoneRecord_Size];
    alignas(8) uint8_t m_objectData[0x40];
    std::unique_ptr<qel::ObjectZoneSharedData> m_shared;
    std::unique_ptr<qel::ObjectZone> m_zone;
};

// What the listeners and message handlers of a test saw, in order.
std::vector<std::string> g_eventLog;

struct EventTestListener : EventListener {
    using EventListener::EventListener;
    std::string name;
    std::vector<EventId> ids;
    std::vector<EventPayload> payloads;
    void OnEvent(const EventId* id, EventPayload* payload) override {
        g_eventLog.push_back(name);
        ids.push_back(*id);
        payloads.push_back(*payload);
    }
};

void EventTestMessage(Instance* instance, uint32_t message, void* data, Instance*) {
    g_eventLog.push_back("handler " + std::to_string(instance->GetUniqueID()) + " " +
                         std::to_string(message) + " " + std::to_string(uintptr_t(data)) + " current " +
                         std::to_string(EventSystem::Get()->GetCurrentEventId()));
}

class EventSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_eventLog.clear();
        Instance::InstallEventTargetHooks(&qel::ObjectZone::GetObjectFlags);
        ASSERT_TRUE(EventSystem::Create());
        events = EventSystem::Get();
    }
    void TearDown() override {
        EventSystem::Destroy();
        InstanceArray::Get().Clear();
    }

    Instance* MakeInstance(uint64_t uniqueID, qel::ObjectZone* zone) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueID);
        instance->SetObjectZone(zone);
        qel::ObjectTypeHandlers handlers;
        handlers.message = &EventTestMessage;
        objects.push_back(std::make_unique<qel::ObjectComponent>());
        objects.back()->SetHandlers(handlers);
        instance->SetComponent(objects.back().get(), 9);
        return instance;
    }

    std::vector<std::unique_ptr<qel::ObjectComponent>> objects;

    EventSystem* events = nullptr;
    EventTestZone anyTargetZone{0x20000 | 0x1};
    EventTestZone plainZone{0x1};
};

TEST_F(EventSystemTest, EventIdsComeFromTheNameFold) {
    EXPECT_EQ(EventSystem::GetEventId("evObjectBulletStrike"), 0x42DC5DF4u);
    EXPECT_EQ(EventSystem::GetEventId("EVOBJECTBULLETSTRIKE"), 0x42DC5DF4u);
    EventId id = 5;
    EventSystem::GetEventId(id, "");
    EXPECT_EQ(id, 0u);
    EventSystem::GetEventId(id, nullptr);
    EXPECT_EQ(id, 0u);

    // Sending by name and listening by id meet.
    EventTestListener listener(EventId(0x42DC5DF4u), uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    listener.name = "byId";
    events->SendEventByNameNoPayload("evObjectBulletStrike", nullptr, 9);
    ASSERT_EQ(listener.ids.size(), 1u);
    EXPECT_EQ(listener.ids[0], 0x42DC5DF4u);
    EXPECT_EQ(listener.payloads[0].value, 9u);
}

TEST_F(EventSystemTest, DeliveryOrderAtAnInstanceAndWithoutTarget) {
    Instance* open = MakeInstance(1001, anyTargetZone.Get());
    Instance* closed = MakeInstance(1002, plainZone.Get());
    const EventId id = EventSystem::GetEventId("evGlowstickOn");

    EventTestListener all;
    all.name = "all";
    all.m_allEvents = 1;
    events->RegisterListenerForTarget(&id, 0, &all);
    EventTestListener any("evGlowstickOn", uint64_t(0), nullptr, 0,
                          EventListener::Mode_Register | EventListener::Mode_AnyTarget);
    any.name = "any";
    EventTestListener exactOpen("evGlowstickOn", open, nullptr, 0, EventListener::Mode_Register);
    exactOpen.name = "exact 1001";
    EventTestListener exactClosed("evGlowstickOn", closed, nullptr, 0, EventListener::Mode_Register);
    exactClosed.name = "exact 1002";
    EventTestListener untargeted("evGlowstickOn", uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    untargeted.name = "untargeted";
    EXPECT_TRUE(events->IsAnyTargetEvent(id));
    EXPECT_EQ(any.m_target, EventListener::AnyTargetTag);

    events->SendEventNoPayload(&id, open, 0);
    const std::string handlerOpen = "handler 1001 " + std::to_string(id) + " 0 current " + std::to_string(id);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"all", "exact 1001", "any", handlerOpen}));
    ASSERT_EQ(exactOpen.payloads.size(), 1u);
    EXPECT_EQ(exactOpen.payloads[0].target, 1001u);

    // The instance without the object flag never reaches any-target listeners.
    g_eventLog.clear();
    events->SendEventNoPayload(&id, closed, 0);
    const std::string handlerClosed =
        "handler 1002 " + std::to_string(id) + " 0 current " + std::to_string(id);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"all", "exact 1002", handlerClosed}));

    // No target: all-events and untargeted listeners only, and no handler.
    g_eventLog.clear();
    events->SendEventNoPayload(&id, nullptr, 0);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"all", "untargeted"}));

    // A broadcast at an instance never calls its handler.
    g_eventLog.clear();
    events->BroadcastEvent(&id, open, 0, nullptr, 0);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"all", "exact 1001", "any"}));
    EXPECT_EQ(events->GetCurrentEventId(), 0u);

    events->QueueUnregister(&all);
}

// Two instances whose unique IDs share their low 32 bits land in one listener list; each exact-target
// listener still hears only its own instance.
TEST_F(EventSystemTest, ExactTargetsCompareTheWholeUniqueID) {
    Instance* low = MakeInstance(0x100000005ull, plainZone.Get());
    Instance* high = MakeInstance(0x200000005ull, plainZone.Get());
    EventTestListener first("evSharedLowHalf", low, nullptr, 0, EventListener::Mode_Register);
    first.name = "low";
    EventTestListener second("evSharedLowHalf", high, nullptr, 0, EventListener::Mode_Register);
    second.name = "high";
    const EventId id = EventSystem::GetEventId("evSharedLowHalf");
    events->BroadcastEvent(&id, high, 0, nullptr, 0);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"high"}));
    g_eventLog.clear();
    events->BroadcastEvent(&id, low, 0, nullptr, 0);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"low"}));
}

TEST_F(EventSystemTest, LaterListenersOfOneKeyAreCalledFirstAndPayloadsAreCopies) {
    EventTestListener first("evPayload", uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    first.name = "first";
    struct Seen {
        std::string bytes;
        const void* data;
    };
    static std::vector<Seen> seen;
    seen.clear();
    EventTestListener second(
        "evPayload", uint64_t(0),
        [](EventListener*, const EventId*, EventPayload* payload) {
            g_eventLog.push_back("second");
            seen.push_back({std::string(static_cast<const char*>(payload->data), 5), payload->data});
        },
        0, EventListener::Mode_Register);
    char bytes[5] = {'h', 'e', 'l', 'l', 'o'};
    events->SendEventByName("evPayload", nullptr, sizeof(bytes), bytes, 77);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"second", "first"}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bytes, "hello");
    EXPECT_NE(seen[0].data, static_cast<const void*>(bytes));
    ASSERT_EQ(first.payloads.size(), 1u);
    EXPECT_EQ(first.payloads[0].value, 77u);
    EXPECT_EQ(first.payloads[0].target, 0u);
}

// A listener that destroys a listener (itself or another) when it is called, and may send a nested event.
struct EventTestDestroyer : EventListener {
    using EventListener::EventListener;
    std::string name;
    EventListener* victim = nullptr;
    bool victimIsHeap = false;
    const char* nestedEvent = nullptr;
    void OnEvent(const EventId*, EventPayload*) override {
        g_eventLog.push_back(name);
        EventListener* doomed = victim;
        victim = nullptr;
        if (doomed != nullptr) {
            delete doomed; // may be this very listener
        }
        if (doomed != this && nestedEvent != nullptr) {
            const char* nested = nestedEvent;
            nestedEvent = nullptr; // one nested delivery
            EventSystem::Get()->SendEventByNameNoPayload(nested, nullptr, 0);
        }
    }
};

TEST_F(EventSystemTest, AListenerDestroyedDuringDeliveryIsNotCalledAgain) {
    const EventId id = EventSystem::GetEventId("evRemoval");
    // Registration order: tail, self, other, front; called front, other, self, tail.
    auto* tail = new EventTestDestroyer("evRemoval", uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    tail->name = "tail";
    auto* self = new EventTestDestroyer("evRemoval", uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    self->name = "self";
    self->victim = self;
    auto* other = new EventTestDestroyer("evRemoval", uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    other->name = "other";
    auto* front = new EventTestDestroyer("evRemoval", uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    front->name = "front";
    front->victim = other;           // destroyed before its turn
    tail->nestedEvent = "evRemoval"; // nested delivery after self is gone

    events->SendEventNoPayload(&id, nullptr, 0);
    // other never runs; self runs once; tail's nested delivery reaches only the two left.
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{"front", "self", "tail", "front", "tail"}));
    EXPECT_EQ(events->GetCurrentEventId(), 0u);
    // The dead nodes stay until the frame tick frees them.
    EXPECT_EQ(events->GetTargetKeyCount(id), 1u);
    EventSystem::Tick(0.0f, 0.0f);
    EXPECT_TRUE(events->HasEventEntry(id));
    delete front;
    delete tail;
    EXPECT_TRUE(events->HasEventEntry(id));
    EventSystem::Tick(0.0f, 0.0f);
    EXPECT_FALSE(events->HasEventEntry(id));
}

TEST_F(EventSystemTest, EntriesAndAnyTargetFlagFollowTheListeners) {
    const EventId id = EventSystem::GetEventId("evEntries");
    auto* any = new EventTestListener(id, uint64_t(0), nullptr, 0,
                                      EventListener::Mode_Register | EventListener::Mode_AnyTarget);
    auto* exact = new EventTestListener(id, uint64_t(55), nullptr, 0, EventListener::Mode_Register);
    EXPECT_EQ(events->GetTargetKeyCount(id), 2u);
    EXPECT_TRUE(events->IsAnyTargetEvent(id));

    delete any;
    EventSystem::Tick(0.0f, 0.0f);
    EXPECT_FALSE(events->IsAnyTargetEvent(id)); // the last any-target listener went
    EXPECT_EQ(events->GetTargetKeyCount(id), 1u);
    delete exact;
    EventSystem::Tick(0.0f, 0.0f);
    EXPECT_FALSE(events->HasEventEntry(id)); // the last listener went

    // Mode_Register with the empty name stays unregistered; so does a listener built with mode 0.
    EventTestListener unnamed("", uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    EventTestListener manual(id, uint64_t(0), nullptr, 0, 0);
    EXPECT_EQ(unnamed.m_node, nullptr);
    EXPECT_EQ(manual.m_node, nullptr);
    EXPECT_EQ(events->GetEventEntryCount(), 0u);

    // An explicit registration of a default listener takes the id, and its removal finds the entry again.
    EventTestListener late;
    late.name = "late";
    events->RegisterListenerForTarget(&id, 77, &late);
    EXPECT_EQ(late.m_eventId, id);
    EXPECT_EQ(late.m_target, 77u);
    EventListenerNode* node = late.m_node;
    events->RegisterListenerForTarget(&id, 78, &late); // already registered: unchanged
    EXPECT_EQ(late.m_node, node);
    EXPECT_EQ(late.m_target, 77u);
    Instance* target = MakeInstance(77, plainZone.Get());
    events->SendEventNoPayload(&id, target, 0);
    ASSERT_EQ(late.ids.size(), 1u);
    EXPECT_EQ(late.ids[0], id);
    EventSystem::QueueUnregister(&late);
    EventSystem::QueueUnregister(&late); // a second removal finds no node
    EXPECT_EQ(late.m_node, nullptr);
    EventSystem::Tick(0.0f, 0.0f);
    EXPECT_EQ(events->GetEventEntryCount(), 0u);
}

TEST_F(EventSystemTest, SendWithValueHandlesAndZeroIds) {
    Instance* target = MakeInstance(2024, plainZone.Get());
    const uint32_t idNumber = 0xB2D1CA46u;
    qel::SharedString* text = qel::SharedString::Create("reply");
    ASSERT_NE(text, nullptr);
    text->AddRef(); // the test's own reference
    static qel::SharedString* s_reply;
    s_reply = text;
    static std::vector<uint64_t> s_values;
    s_values.clear();
    EventListener listener(
        EventId(idNumber), target,
        [](EventListener*, const EventId* id, EventPayload* payload) {
            auto* record = static_cast<EventSystem::StandardValue*>(payload->data);
            s_values.push_back(*id);
            s_values.push_back(payload->value);
            s_values.push_back(record->value);
            s_reply->AddRef(); // stored in the record: the sender releases it
            record->string = s_reply;
        },
        0, EventListener::Mode_Register);
    events->SendEventWithValue(target, idNumber, 0x1234);
    EXPECT_EQ(s_values, (std::vector<uint64_t>{idNumber, 0, 0x1234}));
    const std::string handler = "handler 2024 " + std::to_string(idNumber) + " " + std::to_string(0x1234) +
                                " current " + std::to_string(idNumber);
    EXPECT_EQ(g_eventLog, (std::vector<std::string>{handler}));
    EXPECT_EQ(text->GetRefCount(), 1u);
    text->Release();

    // Without a target nothing happens.
    g_eventLog.clear();
    s_values.clear();
    events->SendEventWithValue(nullptr, idNumber, 1);
    EXPECT_TRUE(s_values.empty());

    // Handle forms: a live handle delivers, a stale or zero handle does nothing; id 0 sends nothing.
    const EventId id = EventSystem::GetEventId("evHandle");
    const uint64_t live = target->GetHandle();
    events->SendEventNoPayloadToHandle(&id, live, 3);
    events->SendEventByNameNoPayloadToHandle("evHandle", 0, 3);
    const EventId none = 0;
    events->SendEventNoPayload(&none, target, 3);
    EXPECT_EQ(g_eventLog.size(), 1u);
    InstanceArray::Get().Free(target);
    events->SendEventToHandle(&id, live, 0, nullptr, 3);
    events->SendEventByNameToHandle("evHandle", live, 0, nullptr, 3);
    EXPECT_EQ(g_eventLog.size(), 1u);
}

TEST_F(EventSystemTest, NestedDeliveryRestoresNoCurrentEvent) {
    static std::vector<EventId> s_current;
    s_current.clear();
    EventListener outer(
        "evOuter", uint64_t(0),
        [](EventListener*, const EventId*, EventPayload*) {
            s_current.push_back(EventSystem::Get()->GetCurrentEventId());
            EventSystem::Get()->SendEventByNameNoPayload("evInner", nullptr, 0);
            s_current.push_back(EventSystem::Get()->GetCurrentEventId());
        },
        0, EventListener::Mode_Register);
    EventListener inner(
        "evInner", uint64_t(0),
        [](EventListener*, const EventId*, EventPayload*) {
            s_current.push_back(EventSystem::Get()->GetCurrentEventId());
        },
        0, EventListener::Mode_Register);
    events->SendEventByNameNoPayload("evOuter", nullptr, 0);
    EXPECT_EQ(s_current, (std::vector<EventId>{EventSystem::GetEventId("evOuter"),
                                               EventSystem::GetEventId("evInner"), 0}));
}

TEST(EventSystemLockTest, TheDispatcherLockBecomesTheAnimationCallbackLock) {
    EventSystem::SetAnimationLockHook(&AnimationSharedState::StoreCallbackLock);
    {
        EventSystem dispatcher;
        EXPECT_EQ(AnimationSharedState::Get().GetCallbackLock(), &dispatcher.GetLock());
    }
    EventSystem::SetAnimationLockHook(nullptr);
    AnimationSharedState::StoreCallbackLock(nullptr);
    EventSystem other;
    EXPECT_NE(AnimationSharedState::Get().GetCallbackLock(), &other.GetLock());
}

// Create and Tick with the game render layer's hooks recording their calls.
TEST(EventSystemTickTest, CreateAndTickRunInTheirFixedOrder) {
    static std::vector<std::string> s_calls;
    s_calls.clear();
    EventGameRenderHooks render;
    render.create = [] { s_calls.push_back("create"); };
    render.createCompanion = [] { s_calls.push_back("companion"); };
    render.advance = [](float dt, float renderDt) {
        s_calls.push_back("advance " + std::to_string(int(dt * 1000)) + " " +
                          std::to_string(int(renderDt * 1000)));
    };
    render.renderFrame = [] { s_calls.push_back("render"); };
    EventSystem::SetGameRenderHooks(render);
    ASSERT_TRUE(EventSystem::Create());
    EventSystem* firstDispatcher = EventSystem::Get();
    EXPECT_TRUE(EventSystem::Create()); // a second call changes nothing
    EXPECT_EQ(EventSystem::Get(), firstDispatcher);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create", "companion"}));
    TimerManager* timers = EventSystem::GetTimerManager();
    ASSERT_NE(timers, nullptr);
    EXPECT_EQ(timers->GetGroup(0).active, 1);
    EXPECT_EQ(timers->GetGroup(1).active, 1);
    ContainerObjMgr* containers = EventSystem::GetContainerObjMgr();
    ASSERT_NE(containers, nullptr);
    ASSERT_EQ(containers->GetPoolCount(), 1u);
    EXPECT_STREQ(containers->GetPool(0).typeName, "SimpleLinkedListNode");

    // A removal queued before the tick is still pending when the timers fire; a deferred object of the
    // container pool is gone when the game render layer advances.
    const EventId doomedId = EventSystem::GetEventId("evDoomed");
    auto* doomed = new EventListener(doomedId, uint64_t(0), nullptr, 0, EventListener::Mode_Register);
    delete doomed;
    static bool s_entryAtTimer;
    s_entryAtTimer = false;
    EventListener timerListener(
        "evTick", uint64_t(0),
        [](EventListener*, const EventId*, EventPayload*) {
            s_entryAtTimer = EventSystem::Get()->HasEventEntry(EventSystem::GetEventId("evDoomed"));
            s_calls.push_back("timer");
        },
        0, EventListener::Mode_Register);
    TimerManager::Timer timer{};
    std::strcpy(timer.eventName, "evTick");
    timers->GetGroup(0).pending.PushBack(timer);
    SystemObjPool& pool = containers->GetPool(0);
    ObjBase* node = SimpleLinkedListNode::CreateArray(1);
    ASSERT_NE(node, nullptr);
    node->m_linked = 1;
    node->m_next = pool.head.m_next;
    node->m_previous = &pool.head;
    pool.head.m_next->m_previous = node;
    pool.head.m_next = node;
    pool.deferred.PushBack({0, node});

    s_calls.clear();
    EventSystem::Tick(0.0166f, 0.02f);
    EventSystem::Render();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"timer", "advance 16 20", "render"}));
    EXPECT_TRUE(s_entryAtTimer);
    EXPECT_FALSE(EventSystem::Get()->HasEventEntry(doomedId));
    EXPECT_EQ(pool.head.m_next, &pool.tail);
    EXPECT_EQ(timers->GetGroupTime(0), 16);
    EXPECT_FLOAT_EQ(timers->GetLastFrameTime(), 0.0166f);

    EventSystem::Destroy();
    EventSystem::SetGameRenderHooks(EventGameRenderHooks{});
    EXPECT_EQ(EventSystem::Get(), nullptr);
    EventSystem::Tick(0.1f, 0.1f); // nothing built: nothing happens
    EventSystem::Render();
}

} // namespace
