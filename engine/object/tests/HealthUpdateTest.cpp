// The health component's per-frame update, regeneration and default healing.
#include "engine/object/tests/HealthTestSupport.h"

#include <gtest/gtest.h>

namespace {

using health_test::HealthFixture;
using qel::HealthComponent;
using Writer = ashdata::HealthDataWriter;

class HealthUpdateTest : public HealthFixture {};

// Stages 100 / 50 / 0; stage 1 regenerates after its delay and refills its band (50 to 99) in 5 s.
TEST_F(HealthUpdateTest, RegenerationRefillsTheBandAfterItsDelayInWholePointsCarryingFractions) {
    struct Case {
        const char* what;
        float delay;
        bool intoStageAbove;
        bool paused;
        std::vector<int32_t> hitPoints; // at 1500, 2000, 3000, ... 7000
    };
    const Case cases[] = {
        {"refills and stops at the band's top", 1.0f, false, false, {60, 60, 69, 79, 89, 99, 99}},
        {"pushes into the stage above once the band is full", 1.0f, true, false, {60, 60, 69, 79, 89, 100, 100}},
        {"paused", 1.0f, false, true, {60, 60, 60, 60, 60, 60, 60}},
        {"a negative delay never regenerates", -1.0f, false, false, {60, 60, 60, 60, 60, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H().clock = 1000;
        Writer writer = ThreeStages();
        writer.stages[1].profiles = {Writer::Profile(c.delay, 5.0f)};
        writer.stages[1].stage.regenIntoStageAbove = c.intoStageAbove ? 1 : 0;
        HealthComponent* health = Make(writer);
        health->ChangeHealth(-40.0f, false);
        ASSERT_EQ(health->GetCurrentStage(), 1u);
        if (c.paused) {
            health->SetHealthFlags(HealthComponent::HF_RegenPaused);
        }
        std::vector<int32_t> seen;
        for (uint32_t clock : {1500u, 2000u, 3000u, 4000u, 5000u, 6000u, 7000u}) {
            H().clock = clock;
            health->Update();
            seen.push_back(health->GetHitPoints());
        }
        EXPECT_EQ(seen, c.hitPoints);
    }
}

TEST_F(HealthUpdateTest, AHitDuringTheDelayRestartsItAndPausingKeepsTheDelay) {
    H().clock = 1000;
    Writer writer = ThreeStages();
    writer.stages[1].profiles = {Writer::Profile(1.0f, 5.0f)};
    HealthComponent* health = Make(writer);
    health->ChangeHealth(-40.0f, false);
    EXPECT_EQ(health->GetRegenStartTime(), 2000u);
    H().clock = 1800;
    health->ChangeHealth(-5.0f, false);
    EXPECT_EQ(health->GetRegenStartTime(), 2800u);
    health->SetHealthFlags(HealthComponent::HF_RegenPaused);
    H().clock = 2900;
    health->Update();
    EXPECT_EQ(health->GetRegenStartTime(), 2800u);
    health->SetHealthFlags(0);
    H().clock = 3000;
    health->Update(); // the paused update stamped the last tick: regeneration goes on from 2900
    EXPECT_EQ(health->GetHitPoints(), 55); // 49 / 5000 x 100 = 0.98: only carried
    H().clock = 3100;
    health->Update();
    EXPECT_EQ(health->GetHitPoints(), 56);
}

TEST_F(HealthUpdateTest, TheUpdateMakesPendingStageChangesAndEndsLocksAndArmourGrace) {
    H().clock = 1000;
    Writer writer = ThreeStages();
    writer.stages[1].stage.damageLockSeconds = 1.5f;
    ashdata::ArmorTypeSpec type;
    writer.armorTypes = {type};
    ashdata::ArmorGroupSpec group;
    group.group.enabled = 1;
    group.group.coverage = 2;
    ashdata::ArmorPartSpec part;
    part.part.enabled = 1;
    part.part.presenceChance = 100.0f;
    group.parts = {part};
    writer.armorGroups = {group};
    HealthComponent* health = Make(writer);
    health->ChangeHealth(-30.0f, false);
    EXPECT_EQ(health->GetCurrentStage(), 0u); // waits for the update
    health->Update();
    EXPECT_EQ(health->GetCurrentStage(), 1u);
    EXPECT_EQ(NamedInt(health, "health_state"), 1);
    EXPECT_EQ(health->GetStageLockUntil(), 2500u);

    // A lethal hit on a grace part leaves one point and starts the grace; the update ends it once it ran out.
    health->GetLastDamage().armorGroup = 0;
    health->GetLastDamage().armorPart = 0;
    health->GetLastDamage().graceTimeMs = 500.0f;
    health->ChangeHealth(-500.0f, true, nullptr, true);
    EXPECT_EQ(health->GetHitPoints(), 1);
    const qel::ArmorPartState* state = health->GetArmorPartState(0, 0);
    EXPECT_EQ(state->graceRunning, 1);
    EXPECT_EQ(state->graceUntil, 1500);
    H().clock = 1500;
    health->Update();
    EXPECT_EQ(state->graceUsed, 0);
    H().clock = 1501;
    health->Update();
    EXPECT_EQ(state->graceRunning, 0);
    EXPECT_EQ(state->graceUsed, 1);
    EXPECT_EQ(state->graceUntil, 0);
}

TEST_F(HealthUpdateTest, UpdateAllVisitsEveryComponentAndDefaultHealingRestartsRegeneration) {
    H().clock = 1000;
    Writer writer = ThreeStages();
    writer.stages[1].stage.damageLockSeconds = 1.0f;
    writer.stages[2].profiles = {Writer::Profile(3.0f, 5.0f)};
    writer.record.defaultHealing = 25;
    writer.record.defaultHealingRegenMode = 2;
    HealthComponent* a = Make(writer);
    HealthComponent* b = Make(writer);
    a->ChangeHealth(-30.0f, false);
    b->ChangeHealth(-30.0f, false);
    HealthComponent::UpdateAll();
    EXPECT_EQ(a->GetCurrentStage(), 1u);
    EXPECT_EQ(b->GetCurrentStage(), 1u);

    b->ChangeHealth(-50.0f, true); // 20: stage 2, whose regeneration waits 3 s
    EXPECT_EQ(b->GetRegenStartTime(), 4000u);
    b->ApplyDefaultHealing(); // 45, stages bypassed; mode 2 lets regeneration start at once
    EXPECT_EQ(b->GetHitPoints(), 45);
    EXPECT_EQ(b->GetRegenStartTime(), 1000u);

    W().session = true;
    H().client = true;
    b->ApplyDefaultHealing(); // a session client heals nothing itself
    EXPECT_EQ(b->GetHitPoints(), 45);
}

} // namespace
