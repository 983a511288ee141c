#include "engine/stream/DynamicLight.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/WorldLights.h"
#include "engine/stream/WorldOriginShift.h"
#include "engine/stream/tests/LightTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using qel::DynamicLightEntry;

class DynamicLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        qel::InitDynamicLights();
    }
    void TearDown() override {
        qel::RemoveAllDynamicLights();
        qel::SetDynamicLightOwnerQueries({});
        for (Instance* it = InstanceArray::Get().First(); it != nullptr; it = InstanceArray::Get().Next(it)) {
            it->ClearUniqueID();
        }
        InstanceArray::Get().Clear();
    }
    Instance* Make() {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(0x1000 + m_next++);
        return instance;
    }
    DynamicLightEntry* Create(Instance* owner, int8_t priority, int32_t lifetime = -1) {
        return qel::CreateDynamicLight(owner, 0, 0, priority, lifetime, false, nullptr, false);
    }

    qel::LightManager m_manager;
    uint64_t m_next = 1;
};

TEST_F(DynamicLightTest, AFullPoolRefusesEqualPriorityAndEvictsTheFirstLowest) {
    std::vector<Instance*> owners;
    for (uint32_t i = 0; i < qel::DynamicLightPoolSize; ++i) {
        owners.push_back(Make());
        ASSERT_NE(Create(owners.back(), 5), nullptr) << i;
    }
    EXPECT_EQ(qel::GetDynamicLightCount(), 128u);
    EXPECT_EQ(m_manager.GetAllLights().GetCount(), 128u);
    qel::LightInstance* firstLight = m_manager.FindLight(owners[0]->GetUniqueID());
    ASSERT_NE(firstLight, nullptr);
    EXPECT_EQ(m_manager.FindLight(owners[0]->GetUniqueID())->GetState() & qel::LightInstance::State_Dynamic,
              qel::LightInstance::State_Dynamic);

    Instance* equal = Make();
    EXPECT_EQ(Create(equal, 5), nullptr);
    EXPECT_EQ(m_manager.FindLight(equal->GetUniqueID()), nullptr);
    EXPECT_EQ(qel::GetDynamicLightCount(), 128u);

    Instance* higher = Make();
    DynamicLightEntry* entry = Create(higher, 6);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(qel::GetDynamicLightCount(), 128u);
    EXPECT_EQ(qel::FindDynamicLight(owners[0], -1), nullptr); // the first of the lowest went
    EXPECT_EQ(m_manager.FindLight(owners[0]->GetUniqueID()), nullptr);
    EXPECT_NE(qel::FindDynamicLight(owners[1], -1), nullptr);
    EXPECT_EQ(qel::FindDynamicLight(higher, -1), entry);
    EXPECT_EQ(m_manager.GetAllLights().GetCount(), 128u);
}

TEST_F(DynamicLightTest, ASecondLightOnTheSameInstanceReplacesTheFirst) {
    Instance* owner = Make();
    DynamicLightEntry* first = Create(owner, 1);
    ASSERT_NE(first, nullptr);
    const int32_t firstSequence = first->sequence;
    DynamicLightEntry* second = Create(owner, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qel::GetDynamicLightCount(), 1u);
    EXPECT_EQ(qel::FindDynamicLightBySequence(firstSequence), nullptr);
    EXPECT_EQ(qel::FindDynamicLightBySequence(second->sequence), second);
    EXPECT_EQ(m_manager.GetAllLights().GetCount(), 1u);
}

TEST_F(DynamicLightTest, FadeInAndFadeOutScaleTheIntensity) {
    Instance* owner = Make();
    DynamicLightEntry* entry = Create(owner, 1);
    ASSERT_NE(entry, nullptr);
    qel::LightInstance* light = m_manager.FindLight(owner->GetUniqueID());
    ASSERT_NE(light, nullptr);
    struct Case {
        int32_t elapsed;
        int32_t remaining;
        int32_t fadeIn;
        int32_t fadeOut;
        float intensity;
    };
    const Case cases[] = {
        {5, -1, 10, 0, 1.0f},  // half-way into the fade-in
        {10, 2, 10, 8, 0.5f},  // a quarter of the fade-out left
        {12, -1, 10, 8, 2.0f}, // unlimited: no fade-out
        {0, 20, 0, 8, 2.0f},
    };
    for (const Case& c : cases) {
        entry->elapsed = c.elapsed;
        entry->remaining = c.remaining;
        entry->fadeIn = c.fadeIn;
        entry->fadeOut = c.fadeOut;
        entry->SetIntensity(2.0f);
        EXPECT_FLOAT_EQ(light->GetBaseIntensity(), c.intensity) << c.elapsed << "/" << c.remaining;
    }
    // A hidden owner shows nothing; a dimmed one less.
    qel::DynamicLightOwnerQueries queries;
    queries.dimming = [](const Instance*) { return 0.25f; };
    qel::SetDynamicLightOwnerQueries(queries);
    entry->SetIntensity(2.0f);
    EXPECT_FLOAT_EQ(light->GetBaseIntensity(), 1.5f);
    queries.isHidden = [](const Instance*) { return true; };
    qel::SetDynamicLightOwnerQueries(queries);
    entry->SetIntensity(2.0f);
    EXPECT_FLOAT_EQ(light->GetBaseIntensity(), 0.0f);
}

TEST_F(DynamicLightTest, TheFrameStepAdvancesFadesAndExpires) {
    Instance* endless = Make();
    Instance* limited = Make();
    endless->m_position = qel::Vector3{4.0f, 5.0f, 6.0f};
    DynamicLightEntry* e = Create(endless, 1);
    ASSERT_NE(e, nullptr);
    e->fadeIn = 4;
    ASSERT_NE(Create(limited, 1, 3), nullptr);
    qel::LightInstance* light = m_manager.FindLight(endless->GetUniqueID());
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (uint32_t frame = 0; frame < 6; ++frame) {
        qel::UpdateDynamicLights(1);
        EXPECT_FLOAT_EQ(light->GetBaseIntensity(), expected[frame]) << frame;
        EXPECT_EQ(qel::FindDynamicLight(limited, -1) != nullptr, frame < 2) << frame; // 3 ticks
    }
    EXPECT_FLOAT_EQ(light->GetWorldTransform()[3].y, 5.0f); // follows its owner
    EXPECT_EQ(m_manager.FindLight(limited->GetUniqueID()), nullptr);
    // A step larger than the remaining time ends the light too.
    ASSERT_NE(Create(limited, 1, 2), nullptr);
    qel::UpdateDynamicLights(5);
    EXPECT_EQ(qel::FindDynamicLight(limited, -1), nullptr);
    EXPECT_NE(qel::FindDynamicLight(endless, -1), nullptr);

    // Whole ticks of 1/4096 frame steps, the remainder carried.
    EXPECT_EQ(qel::TakeDynamicLightTicks(4096.0f * 1.5f), 1);
    EXPECT_EQ(qel::TakeDynamicLightTicks(4096.0f * 1.5f), 2);
}

TEST_F(DynamicLightTest, StoppingFadesOutOrRemovesAndStaleEntriesAreIgnored) {
    Instance* owner = Make();
    DynamicLightEntry* entry = Create(owner, 1);
    ASSERT_NE(entry, nullptr);
    qel::StopDynamicLight(entry, 4, false);
    EXPECT_EQ(entry->remaining, 4);
    EXPECT_EQ(qel::GetDynamicLightCount(), 1u); // fading out
    qel::StopDynamicLight(entry, 0, true);
    EXPECT_EQ(qel::GetDynamicLightCount(), 0u);
    EXPECT_FALSE(entry->IsActive());
    // The stale entry: steering does nothing, stopping does nothing.
    entry->SetRadius(5.0f);
    entry->SetPosition(qel::Vector3{1.0f, 1.0f, 1.0f});
    qel::StopDynamicLight(entry, 0, true);
    EXPECT_EQ(qel::GetDynamicLightCount(), 0u);

    // An entry whose light left the manager behind its back is stale too.
    Instance* other = Make();
    DynamicLightEntry* live = Create(other, 1);
    ASSERT_NE(live, nullptr);
    qel::LightInstance* light = m_manager.FindLight(other->GetUniqueID());
    live->SetRadius(1.0005f); // within 0.001 of the radius 1: nothing changes and the flag clears
    EXPECT_EQ(live->flags & DynamicLightEntry::Flag_RadiusChanged, 0);
    EXPECT_FLOAT_EQ(light->GetRadius(), 1.0f);
    live->SetRadius(3.0f);
    EXPECT_NE(live->flags & DynamicLightEntry::Flag_RadiusChanged, 0);
    EXPECT_FLOAT_EQ(light->GetRadius(), 3.0f);
    qel::ShiftDynamicLights(qel::Vector3{0.0f, 0.0f, 2.0f});
    EXPECT_FLOAT_EQ(light->GetWorldTransform()[3].z, 2.0f);
    m_manager.RemoveLight(other->GetUniqueID());
    live->SetPosition(qel::Vector3{9.0f, 9.0f, 9.0f});
    EXPECT_FLOAT_EQ(light->GetWorldTransform()[3].x, 0.0f);

    qel::StopDynamicLights(other, -1);
    EXPECT_EQ(qel::GetDynamicLightCount(), 0u);
}

TEST_F(DynamicLightTest, TheOriginShiftMovesEveryLightOnce) {
    qel::lighttest::LightTestDevice device;
    qel::lighttest::Definition pointDef;
    pointDef.Usable().Type(1);
    qel::lighttest::Definition sunDef;
    sunDef.Usable().Type(5);
    qel::LightInstance point;
    point.InitFromDefinition(pointDef.Data());
    point.GetWorldTransform()[3] = qel::Vector3{10.0f, 0.0f, 0.0f, 1.0f};
    qel::LightInstance sun;
    sun.InitFromDefinition(sunDef.Data());
    ASSERT_TRUE(m_manager.AddLight(&point, 1));
    ASSERT_TRUE(m_manager.AddLight(&sun, 2));
    ASSERT_TRUE(point.CreateRenderLight());
    point.GetRenderLight()->SetTransform(point.GetWorldTransform());
    Instance* owner = Make();
    DynamicLightEntry* entry = qel::CreateDynamicLight(owner, 0, 0, 1, -1, false, nullptr, true);
    ASSERT_NE(entry, nullptr);
    entry->SetPosition(qel::Vector3{0.0f, 5.0f, 0.0f});

    // The engine's own steps include both light steps.
    const qel::WorldOriginShiftSteps defaults = qel::DefaultWorldOriginShiftSteps();
    EXPECT_EQ(defaults.shiftLights, &qel::ShiftWorldLights);
    EXPECT_EQ(defaults.shiftDynamicLights, &qel::ShiftDynamicLights);
    qel::WorldOriginShiftSteps steps;
    steps.shiftLights = defaults.shiftLights;
    steps.shiftDynamicLights = defaults.shiftDynamicLights;
    qel::SetWorldOriginShiftSteps(steps);
    qel::ShiftWorldOrigin(qel::Vector3{1.0f, 2.0f, 3.0f});
    qel::SetWorldOriginShiftSteps(defaults);

    EXPECT_EQ(point.GetWorldTransform()[3], (qel::Vector3{11.0f, 2.0f, 3.0f}));
    EXPECT_EQ(point.GetRenderLight()->GetTransform()[3], (qel::Vector3{11.0f, 2.0f, 3.0f}));
    EXPECT_EQ(entry->light->GetWorldTransform()[3], (qel::Vector3{1.0f, 7.0f, 3.0f})); // once, not twice
    ASSERT_NE(sun.GetRenderLight(), nullptr);
    EXPECT_EQ(sun.GetRenderLight()->GetTransform()[3], (qel::Vector3{})); // the sun has no position
    m_manager.RemoveLight(1);
    m_manager.RemoveLight(2);
}

} // namespace
