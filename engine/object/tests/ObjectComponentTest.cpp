#include "engine/object/ObjectComponent.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/ObjectList.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ObjectComponentTest : public ::testing::Test {
protected:
    void SetUp() override { qel::ObjectList::Reset(); }
    void TearDown() override { qel::ObjectList::Reset(); }
};

void InitA(Instance*, uint32_t*) {}
void InitB(Instance*, uint32_t*) {}
void MessageA(Instance*, uint32_t, void*, Instance*) {}
intptr_t QueryA(Instance*, int32_t) {
    return 1;
}

TEST_F(ObjectComponentTest, BindObjectTypeCopiesTheRegisteredWordsAndAlwaysStoresTheType) {
    qel::ObjectTypeHandlers a;
    a.init = &InitA;
    a.typeValue = 0x1234;
    a.query = &QueryA;
    a.message = &MessageA;
    qel::ObjectList::RegisterObjectType(40, a);

    qel::ObjectComponent object;
    object.BindObjectType(40);
    EXPECT_EQ(object.GetObjectType(), 40);
    EXPECT_EQ(object.GetHandlers().init, &InitA);
    EXPECT_EQ(object.GetHandlers().typeValue, 0x1234u);
    EXPECT_EQ(object.GetHandlers().query, &QueryA);
    EXPECT_EQ(object.GetHandlers().message, &MessageA);

    // An unknown type keeps the previous words.
    object.BindObjectType(41);
    EXPECT_EQ(object.GetObjectType(), 41);
    EXPECT_EQ(object.GetHandlers().init, &InitA);
    EXPECT_EQ(object.GetHandlers().message, &MessageA);

    // Registering again replaces the record; binding afterwards copies all seven new words.
    qel::ObjectTypeHandlers b;
    b.init = &InitB;
    qel::ObjectList::RegisterObjectType(40, b);
    object.BindObjectType(40);
    EXPECT_EQ(object.GetHandlers().init, &InitB);
    EXPECT_EQ(object.GetHandlers().typeValue, 0u);
    EXPECT_EQ(object.GetHandlers().query, nullptr);
    EXPECT_EQ(object.GetHandlers().message, nullptr);

    // The engine's types: 3 as every instance gets it at birth.
    qel::ObjectList::RegisterEngineTypes();
    object.BindObjectType(qel::ObjectType_Generic);
    EXPECT_EQ(object.GetObjectType(), 3);
    EXPECT_EQ(object.GetHandlers().init, nullptr);
}

TEST_F(ObjectComponentTest, SaveStateRoundTripsTheFlagsWord) {
    qel::ObjectComponent saved;
    saved.SetObjectFlags(0x8A15u);
    uint8_t buffer[8] = {};

    qel::SaveStream measure;
    measure.measureOnly = true;
    saved.WriteSaveState(&measure);
    EXPECT_EQ(measure.position, 4u);

    qel::SaveStream out{0, sizeof(buffer), buffer, false};
    saved.WriteSaveState(&out);
    EXPECT_EQ(out.position, 4u);
    EXPECT_EQ(out.cursor, buffer + 4);

    qel::ObjectComponent loaded;
    qel::SaveStream in{0, 4, buffer, false};
    EXPECT_EQ(loaded.ReadSaveState(&in), 4u);
    EXPECT_EQ(loaded.GetObjectFlags(), 0x8A15u);
    EXPECT_EQ(in.cursor, buffer + 4);
}

TEST_F(ObjectComponentTest, SaveStateOnAShortStreamTouchesNothing) {
    qel::ObjectComponent object;
    object.SetObjectFlags(0x11u);
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

    qel::SaveStream full{5, 8, buffer + 5, false};
    object.WriteSaveState(&full);
    EXPECT_EQ(full.position, 5u);
    EXPECT_EQ(full.cursor, buffer + 5);
    for (uint8_t byte : buffer) {
        EXPECT_EQ(byte, 0xEE);
    }

    qel::SaveStream exact{4, 8, buffer + 4, false};
    object.WriteSaveState(&exact); // exactly four bytes left: written
    EXPECT_EQ(exact.position, 8u);

    qel::SaveStream shortIn{6, 8, buffer + 6, false};
    EXPECT_EQ(object.ReadSaveState(&shortIn), 10u);
    EXPECT_EQ(shortIn.position, 6u);
    EXPECT_EQ(shortIn.cursor, buffer + 6);
    EXPECT_EQ(object.GetObjectFlags(), 0x11u);
}

TEST_F(ObjectComponentTest, MarkDeadRespectsItsGuard) {
    qel::ObjectComponent object;
    object.MarkDead();
    EXPECT_EQ(object.GetObjectFlags(), qel::ObjectComponent::OF_WORLD_STATE_REMOVAL);
    qel::ObjectComponent guarded;
    guarded.SetObjectFlags(qel::ObjectComponent::OF_NO_WORLD_STATE_REMOVAL);
    guarded.MarkDead();
    EXPECT_EQ(guarded.GetObjectFlags(), qel::ObjectComponent::OF_NO_WORLD_STATE_REMOVAL);
}

// Initialisation and end of life, on a pooled component of a live instance whose design flags the test
// sets. Every call is recorded with its instance and game flags word.
class ObjectComponentLifeTest : public ObjectComponentTest {
protected:
    struct Call {
        std::string what;
        Instance* instance;
        uint32_t* gameFlags;
    };
    static inline std::vector<Call> s_calls;
    static inline uint32_t s_design = 0;

    void SetUp() override {
        ObjectComponentTest::SetUp();
        InstanceArray::Get().Setup("InstanceArray");
        Instance::InstallEventTargetHooks(
            [](const qel::ObjectZone*) -> const uint32_t* { return &s_design; });
        s_calls.clear();
        s_design = 0;
        instance = InstanceArray::Get().Alloc();
        object = qel::ObjectComponent::Create(instance->GetHandle());
    }
    void TearDown() override {
        qel::ObjectComponent::Remove(uint32_t(instance->GetHandle()));
        Instance::InstallEventTargetHooks(nullptr);
        InstanceArray::Get().Clear();
        ObjectComponentTest::TearDown();
    }
    template <int N> static void Record(Instance* instance, uint32_t* gameFlags) {
        static const char* const names[] = {"before init", "init", "after init", "destroy", "after destroy"};
        s_calls.push_back({names[N], instance, gameFlags});
    }
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const Call& call : s_calls) {
            EXPECT_EQ(call.instance, instance) << call.what;
            EXPECT_EQ(call.gameFlags, &gameFlags) << call.what;
            names.push_back(call.what);
        }
        return names;
    }

    Instance* instance = nullptr;
    qel::ObjectComponent* object = nullptr;
    uint32_t gameFlags = 0;
};

TEST_F(ObjectComponentLifeTest, InitRunsTheHooksAroundTheInitFunctionAndCopiesTheDesignFlag) {
    ASSERT_NE(object, nullptr);
    // Without hooks or functions only the flags change.
    EXPECT_TRUE(object->Init(&gameFlags));
    EXPECT_EQ(object->GetObjectFlags(), qel::ObjectComponent::OF_INITIALISED);
    EXPECT_TRUE(s_calls.empty());

    qel::ObjectList::SetGlobalHooks(&Record<0>, &Record<2>, &Record<4>);
    qel::ObjectTypeHandlers handlers;
    handlers.init = &Record<1>;
    handlers.destroy = &Record<3>;
    object->SetHandlers(handlers);
    object->SetObjectFlags(0);
    s_design = 0x2 | 0x4;
    EXPECT_TRUE(object->Init(&gameFlags));
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"before init", "init", "after init"}));
    EXPECT_EQ(object->GetObjectFlags(),
              qel::ObjectComponent::OF_INITIALISED | qel::ObjectComponent::OF_NOT_ACTIVATED);

    s_calls.clear();
    EXPECT_TRUE(object->OnDestroy(&gameFlags));
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"destroy", "after destroy"}));
}

TEST_F(ObjectComponentLifeTest, TheActivationFlagFollowsTheDesignFlagOnlyDownward) {
    object->SetObjectFlags(qel::ObjectComponent::OF_NOT_ACTIVATED | qel::ObjectComponent::OF_CREATED);
    s_design = 0x2;
    object->RefreshFlagFromObjectData();
    EXPECT_EQ(object->GetObjectFlags(),
              qel::ObjectComponent::OF_NOT_ACTIVATED | qel::ObjectComponent::OF_CREATED);
    s_design = 0x1 | 0x4;
    object->RefreshFlagFromObjectData();
    EXPECT_EQ(object->GetObjectFlags(), qel::ObjectComponent::OF_CREATED);
    s_design = 0x2; // a refresh never sets it
    object->RefreshFlagFromObjectData();
    EXPECT_EQ(object->GetObjectFlags(), qel::ObjectComponent::OF_CREATED);
}

TEST_F(ObjectComponentLifeTest, HierarchyChangesMarkTheInstanceAndItsSpawnedInstancesForWorldState) {
    Instance* spawned = InstanceArray::Get().Alloc();
    Instance* unrelated = InstanceArray::Get().Alloc();
    instance->m_spawned.PushBack(spawned->GetHandle());
    object->MarkHierarchyChanged();
    EXPECT_EQ(object->GetObjectFlags(), qel::ObjectComponent::OF_WORLD_STATE_TRACKED);
    EXPECT_NE(instance->m_flags & Instance::IF_WORLD_STATE, 0u);
    EXPECT_NE(spawned->m_flags & Instance::IF_WORLD_STATE, 0u);
    EXPECT_EQ(unrelated->m_flags & Instance::IF_WORLD_STATE, 0u);
    // Without an owning instance only the flag is set.
    qel::ObjectComponent loose;
    loose.MarkHierarchyChanged();
    EXPECT_EQ(loose.GetObjectFlags(), qel::ObjectComponent::OF_WORLD_STATE_TRACKED);
}

} // namespace
