#include "engine/object/GenericObject.h"

#include "engine/core/event/EventSystem.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A stand-in for a component the generic object asks: it answers one question and logs its messages.
struct TestComponent {
    const char* name;
    int32_t question;
    intptr_t answer;
};

std::vector<std::string> g_messages;

// Test components live in slots 40 to 42 of the instance, one per kind installed below.
template <uint32_t Slot> void* FindTest(const Instance* instance) {
    return Instance::GetComponentUnchecked<TestComponent>(instance, Slot);
}
intptr_t QueryTest(Instance*, void* component, int32_t question) {
    const auto* test = static_cast<const TestComponent*>(component);
    return question == test->question ? test->answer : 0;
}
void MessageTest(Instance*, void* component, uint32_t message, void* data) {
    g_messages.push_back(std::string(static_cast<const TestComponent*>(component)->name) + " " +
                         std::to_string(message) + (data != nullptr ? " data" : ""));
}

class GenericObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        InstanceArray::Get().Setup("InstanceArray");
        qel::SetGenericComponentOps(qel::GenericComponent::Player, {&FindTest<40>, &QueryTest, &MessageTest});
        qel::SetGenericComponentOps(qel::GenericComponent::Flammable,
                                    {&FindTest<41>, &QueryTest, &MessageTest});
        // Question 98 is the checkpoint's; it takes no messages.
        qel::SetGenericComponentOps(qel::GenericComponent::Checkpoint, {&FindTest<42>, &QueryTest, nullptr});
        instance = InstanceArray::Get().Alloc();
        instance->SetComponent(&player, 40);
        instance->SetComponent(&flammable, 41);
        instance->SetComponent(&checkpoint, 42);
        instance->SetComponent(&object, 9);
    }
    void TearDown() override {
        for (uint32_t i = 0; i < uint32_t(qel::GenericComponent::Count); ++i) {
            qel::SetGenericComponentOps(qel::GenericComponent(i), {});
        }
        InstanceArray::Get().Clear();
    }

    TestComponent player{"player", 7, 11};
    TestComponent flammable{"flammable", 7, 22};
    TestComponent checkpoint{"checkpoint", 98, 1};
    qel::ObjectComponent object;
    Instance* instance = nullptr;
};

TEST_F(GenericObjectTest, QueryAsksInOrderAndTheFirstAnswerWins) {
    EXPECT_EQ(qel::GenericObjectQuery(instance, 7), 11);  // the player comes before the flammable component
    EXPECT_EQ(qel::GenericObjectQuery(instance, 98), 1);  // only the checkpoint answers
    EXPECT_EQ(qel::GenericObjectQuery(instance, 385), 0); // nobody answers

    // Without the player component, or with its entry empty, the next one answers.
    instance->ClearComponentSlot(40);
    EXPECT_EQ(qel::GenericObjectQuery(instance, 7), 22);
    instance->SetComponent(&player, 40);
    qel::SetGenericComponentOps(qel::GenericComponent::Player, {});
    EXPECT_EQ(qel::GenericObjectQuery(instance, 7), 22);
    // An answer of 0 does not stop the chain.
    qel::SetGenericComponentOps(qel::GenericComponent::Player, {&FindTest<40>, &QueryTest, &MessageTest});
    player.answer = 0;
    EXPECT_EQ(qel::GenericObjectQuery(instance, 7), 22);
}

TEST_F(GenericObjectTest, MessagesReachEveryComponentInTheMessageOrder) {
    int payload = 0;
    qel::GenericObjectMessage(instance, 0x1234, &payload, nullptr);
    // The flammable component comes first for messages; the checkpoint takes none.
    EXPECT_EQ(g_messages, (std::vector<std::string>{"flammable 4660 data", "player 4660 data"}));
    g_messages.clear();
    instance->ClearComponentSlot(41);
    qel::GenericObjectMessage(instance, 0x1234, nullptr, nullptr);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"player 4660"}));
    EXPECT_EQ(object.GetObjectFlags(), 0u); // an id of its own changes nothing else
}

TEST_F(GenericObjectTest, HideOrShowFreezesTheObjectAfterTheComponentsHadIt) {
    object.SetObjectFlags(qel::ObjectComponent::OF_CREATED);
    int hide = 1;
    qel::GenericObjectMessage(instance, qel::ObjectComponent::Message_HideShow, &hide, nullptr);
    EXPECT_EQ(object.GetObjectFlags(), qel::ObjectComponent::OF_CREATED | qel::ObjectComponent::OF_FROZEN);
    qel::GenericObjectMessage(instance, qel::ObjectComponent::Message_HideShow, nullptr, nullptr);
    EXPECT_EQ(object.GetObjectFlags(), qel::ObjectComponent::OF_CREATED);
    EXPECT_EQ(g_messages.size(), 4u);
}

// Question 385 falls through the components to bit 9 of the second flags word of the object data, for a
// zone of type "object" only.
TEST_F(GenericObjectTest, Question385AnswersBit9OfTheObjectDataSecondFlagsWord) {
    struct Case {
        const char* kind;
        uint32_t word;
        intptr_t answer;
    };
    for (const Case& c : {Case{"object", 0x200, 1}, Case{"object", 0xFFFFFDFF, 0}, Case{"object", 0x1FF, 0},
                          Case{"object", 0x3FF, 1}, Case{"unit", 0x200, 0}}) {
        qel::ObjectZoneManager::Reset();
        ashdata::ZoneSectionBuilder builder(5, c.kind);
        builder.SetObjectExtraFlags(c.word);
        builder.Build();
        std::vector<uint64_t> storage(builder.BuiltSize() / 8 + 1, 0);
        auto* base = reinterpret_cast<uint8_t*>(storage.data());
        builder.RelocateInto(base);
        const uint8_t* record = nullptr;
        memcpy(&record, base, sizeof(record));
        ASSERT_TRUE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, builder.BuiltSize()));
        instance->SetObjectZone(qel::ObjectZoneManager::Get()->FindZone(5));
        ASSERT_NE(instance->GetObjectZone(), nullptr);
        EXPECT_EQ(qel::GenericObjectQuery(instance, 385), c.answer) << c.kind << " " << c.word;
        EXPECT_EQ(qel::GenericObjectQuery(instance, 386), 0) << "only question 385 reads the word";
        if (c.answer == 1) {
            // A component's answer comes first.
            checkpoint.question = 385;
            checkpoint.answer = 7;
            EXPECT_EQ(qel::GenericObjectQuery(instance, 385), 7);
            checkpoint.question = 98;
            checkpoint.answer = 1;
        }
        instance->SetObjectZone(nullptr);
    }
    EXPECT_EQ(qel::GenericObjectQuery(instance, 385), 0) << "no zone";
    qel::ObjectZoneManager::Reset();
}

// The two transition messages send their named events back to the instance, whose object component (bound
// to the generic type as at birth) hands them on to the components.
TEST_F(GenericObjectTest, TransitionMessagesSendTheirEventsThroughTheGenericType) {
    qel::ObjectList::Reset();
    qel::ObjectList::RegisterEngineTypes();
    object.BindObjectType(qel::ObjectType_Generic);
    EXPECT_EQ(object.GetHandlers().query, &qel::GenericObjectQuery);
    EXPECT_EQ(object.GetHandlers().message, &qel::GenericObjectMessage);
    EXPECT_EQ(object.GetHandlers().init, nullptr);

    // Without the event system only the components hear it.
    instance->ClearComponentSlot(41);
    instance->SendMessage(qel::Message_ObjectTrans29, nullptr);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"player " + std::to_string(qel::Message_ObjectTrans29)}));

    g_messages.clear();
    Instance::InstallEventTargetHooks(nullptr);
    ASSERT_TRUE(EventSystem::Create());
    instance->SendMessage(qel::Message_ObjectTrans29, nullptr);
    instance->SendMessage(qel::Message_ObjectTrans30, nullptr);
    EventSystem::Destroy();
    const std::vector<std::string> expected = {
        "player " + std::to_string(qel::Message_ObjectTrans29),
        "player " + std::to_string(EventSystem::GetEventId("ObjTrans_29")),
        "player " + std::to_string(qel::Message_ObjectTrans30),
        "player " + std::to_string(EventSystem::GetEventId("ObjTrans_30")),
    };
    EXPECT_EQ(g_messages, expected);
    qel::ObjectList::Reset();
}

} // namespace
