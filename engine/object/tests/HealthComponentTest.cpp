// The health component's hit points, maximum, stages, invincibility and notifications.
#include "engine/object/tests/HealthTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using health_test::HealthFixture;
using qel::HealthComponent;
using Writer = ashdata::HealthDataWriter;

class HealthComponentTest : public HealthFixture {};

TEST_F(HealthComponentTest, InitScalesForDifficultyAndStartsFullHealthWithTraitBonuses) {
    struct Case {
        const char* what;
        uint32_t initial;
        int32_t difficulty;
        bool player;
        int32_t hitPoints;
        int32_t maximum;
    };
    // Base maximum 100; level 2 scales the initial points by 0.5 and the maximum by 2; a player with trait
    // 7 gets a bonus of 20 (times 1.5 at level 2).
    const Case cases[] = {
        {"full at level 1, bonus included", 100, 1, true, 120, 120},
        {"below the base stays as it is", 80, 1, true, 80, 120},
        {"no bonus without IF_PLAYER", 100, 1, false, 100, 100},
        {"level 2 scales both, full stays full", 400, 2, true, 230, 230},
        {"level 2, not full", 200, 2, false, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H().difficulty = c.difficulty;
        Writer writer;
        writer.record.initialHitPoints = c.initial;
        writer.record.initialMultiplier[1] = 0.5f;
        writer.record.maximumMultiplier[1] = 2.0f;
        qel::MaxHealthBonus bonus{};
        bonus.trait = 7;
        bonus.bonus = 20;
        bonus.multiplier[0] = bonus.multiplier[1] = bonus.multiplier[2] = 1.5f;
        writer.bonuses = {bonus};
        Instance* probe = MakeInstance(0x9000 + uint64_t(&c - cases), c.player ? Instance::IF_PLAYER : 0);
        H().traits.insert({probe, 7});
        auto* health = static_cast<HealthComponent*>(HealthComponent::CreateFromTypeData(probe, Place(writer)));
        ASSERT_NE(health, nullptr);
        EXPECT_EQ(health->GetHitPoints(), c.hitPoints);
        EXPECT_EQ(health->GetMaxHitPoints(), c.maximum);
        EXPECT_EQ(NamedInt(health, "health_state"), 0);
        EXPECT_FLOAT_EQ(NamedFloat(health, "health_percent"), float(c.hitPoints) / float(c.maximum));
        HealthComponent::Remove(uint32_t(probe->GetHandle()));
    }
}

TEST_F(HealthComponentTest, ChangeHealthWithoutStagesKillsBelowOnePointCapsAtTheMaximumAndCanLeaveOne) {
    struct Case {
        const char* what;
        float delta;
        bool leaveOne;
        float exact;
        int32_t hitPoints;
        bool saved;
    };
    const Case cases[] = {
        {"a plain hit", -30.5f, false, 69.5f, 69, false},
        {"0.4 points left is death", -99.6f, false, 0.0f, 0, false},
        {"so is 0.6", -99.4f, false, 0.0f, 0, false},
        {"healing stops at the maximum", 50.0f, false, 100.0f, 100, false},
        {"a lethal hit that leaves one point", -150.0f, true, 1.0f, 1, true},
        {"leave one does not matter when the hit is not lethal", -20.0f, true, 80.0f, 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthComponent* health = Make(Writer());
        health->ChangeHealth(c.delta, false, nullptr, c.leaveOne);
        EXPECT_FLOAT_EQ(health->GetExactHitPoints(), c.exact);
        EXPECT_EQ(health->GetHitPoints(), c.hitPoints);
        EXPECT_EQ((health->GetLastDamage().flags & qel::DamageData::Flag_SavedFromDeath) != 0, c.saved);
        EXPECT_FLOAT_EQ(NamedFloat(health, "health_percent"), float(c.hitPoints) / 100.0f);
    }
}

TEST_F(HealthComponentTest, ADecreaseStampsTheTimeCountsTheDamageAndBroadcastsTheNewHealth) {
    HealthComponent* health = Make(Writer());
    health_test::EventRecorder& events = Record(health);
    H().clock = 4321;
    EXPECT_EQ(health->ChangeHealth(-25.0f, false), -25);
    EXPECT_EQ(health->GetLastDamageTime(), 4321u);
    EXPECT_EQ(health->GetLastDamage().accumulatedDamage, 25);
    EXPECT_NE(health->GetStateFlags() & HealthComponent::SF_ChangedThisUpdate, 0);
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].id, EventSystem::GetEventId("ObjTrans_18"));
    EXPECT_EQ(events.heard_[0].words[1], 75); // hit points
    EXPECT_EQ(events.heard_[0].words[2], 75); // percent
    EXPECT_EQ(events.heard_[0].words[3], -25); // change

    // Past death only what was left counts as damage.
    health->ChangeHealth(-200.0f, false);
    EXPECT_EQ(health->GetLastDamage().accumulatedDamage, 25 + 75);
}

TEST_F(HealthComponentTest, AResultRecordAnswersWithoutChangingAnythingEvenOnASessionClient) {
    HealthComponent* health = Make(ThreeStages());
    W().session = true;
    H().client = true;
    EXPECT_EQ(health->ChangeHealth(-80.0f, false), 0);
    EXPECT_EQ(health->GetHitPoints(), 100); // a client never changes hit points itself
    qel::HealthResult result;
    EXPECT_EQ(health->ChangeHealth(-80.0f, false, &result), -50); // stopped at the barrier
    EXPECT_EQ(result.hitPoints, 50);
    EXPECT_EQ(health->GetHitPoints(), 100);
    EXPECT_EQ(health->GetTargetStage(), 0u);
    EXPECT_EQ(health->GetStateFlags() & HealthComponent::SF_StoppedByStage, 0);
    health->SetHitPoints(10.0f);
    EXPECT_EQ(health->GetHitPoints(), 100);
}

// Changes in a row against the 100 / 50 / 0 stages: the target stage after each, the stage published in
// "health_state" and, where it is read (-1: not), whether the hit was stopped by a stage.
TEST_F(HealthComponentTest, BarrierStagesStopASingleHitAndLetTheNextOnePass) {
    struct Step {
        float delta;
        bool pierce;
        int32_t threshold;
        int32_t hitPoints;
        uint32_t target;
        int32_t state;
        int32_t stopped;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"80 stops at 50, the next 30 passes", {{-80, false, 0, 50, 1, 1, 1}, {-30, false, 0, 20, 2, 2, -1}}},
        {"piercing with the hit points below the threshold passes", {{-80, true, 200, 20, 2, 2, 0}}},
        {"piercing with the hit points at the threshold stops", {{-80, true, 100, 50, 1, 1, 1}}},
        {"healing aims at the healthier stage and leaves the change to the update",
         {{-80, false, 0, 50, 1, 1, -1}, {-30, false, 0, 20, 2, 2, -1}, {+40, false, 0, 60, 1, 2, -1}}},
        {"healing cannot reach the full-health stage past its floor", {{-30, false, 0, 70, 1, 1, -1},
                                                                        {+50, false, 0, 100, 0, 1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthComponent* health = Make(ThreeStages());
        for (const Step& step : c.steps) {
            health->ChangeHealth(step.delta, false, nullptr, false, step.pierce, step.threshold);
            EXPECT_EQ(health->GetHitPoints(), step.hitPoints);
            EXPECT_EQ(health->GetTargetStage(), step.target);
            EXPECT_EQ(NamedInt(health, "health_state"), step.state);
            if (step.stopped >= 0) {
                EXPECT_EQ((health->GetStateFlags() & HealthComponent::SF_StoppedByStage) != 0, step.stopped == 1);
            }
        }
    }
}

TEST_F(HealthComponentTest, StageEventsAndLockTimesFollowTheDirectionOfTheChange) {
    Writer writer;
    writer.stages = {Writer::Stage(0.8f), Writer::Stage(0.5f), Writer::Stage(0.0f)};
    for (uint32_t s = 0; s < 3; ++s) {
        qel::HealthStage& stage = writer.stages[s].stage;
        stage.healEnterEvent = 100 + s;
        stage.healLeaveEvent = 200 + s;
        stage.damageEnterEvent = 300 + s;
        stage.damageLeaveEvent = 400 + s;
        stage.healLockSeconds = 2.0f;
        stage.damageLockSeconds = 0.0f;
    }
    writer.stages[1].stage.damageLockSeconds = 1.5f; // entering stage 1 by damage waits for the update
    HealthComponent* health = Make(writer);
    health_test::EventRecorder& events = Record(health);
    const EventId changed = EventSystem::GetEventId("ObjTrans_18");

    health->ChangeHealth(-30.0f, false); // 70: target stage 1, but its damage lock defers the change
    EXPECT_EQ(health->GetTargetStage(), 1u);
    EXPECT_EQ(health->GetCurrentStage(), 0u);
    EXPECT_EQ(events.Ids(), (std::vector<EventId>{changed}));

    // While the change is pending a hit cannot go below the target stage's floor.
    health->ChangeHealth(-40.0f, false);
    EXPECT_EQ(health->GetHitPoints(), 50);
    EXPECT_EQ(health->GetTargetStage(), 1u);

    events.heard_.clear();
    health->SetStage(health->GetTargetStage()); // what the update does
    EXPECT_EQ(events.Ids(), (std::vector<EventId>{400, 301}));
    EXPECT_EQ(health->GetStageLockUntil(), 1000u + 1500u);

    // Healing while the stage is locked stops one point below the floor of the stage above.
    health->ChangeHealth(+45.0f, false);
    EXPECT_EQ(health->GetHitPoints(), 79);
    EXPECT_EQ(health->GetCurrentStage(), 1u);

    // Once the lock ran out healing climbs into stage 0 and its healing events fire.
    H().clock = 2500;
    events.heard_.clear();
    health->ChangeHealth(+10.0f, false);
    EXPECT_EQ(health->GetHitPoints(), 89);
    EXPECT_EQ(health->GetTargetStage(), 0u);
    health->UpdateStageFromHealth();
    EXPECT_EQ(events.Ids(), (std::vector<EventId>{changed, 201, 100}));
    EXPECT_EQ(health->GetStageLockUntil(), 2500u + 2000u);
}

TEST_F(HealthComponentTest, SetStageToTheSameStageDoesNothingInASessionAndOnlyRewritesOutsideOne) {
    HealthComponent* health = Make(ThreeStages());
    health->ChangeHealth(-30.0f, false);
    ASSERT_EQ(health->GetCurrentStage(), 1u);
    health_test::EventRecorder& events = Record(health);
    qel::NamedValueRef state;
    state.Init(qel::NamedValueRef::Kind_Instance, qel::Symbol::FromName("health_state"), health->GetOwnerHandle());

    state.SetInt(9);
    W().session = true;
    health->SetStage(1);
    EXPECT_EQ(state.GetInt(), 9);

    W().session = false;
    H().clock = 7000;
    health->SetStage(1);
    EXPECT_EQ(state.GetInt(), 1);
    EXPECT_TRUE(events.heard_.empty());
}

TEST_F(HealthComponentTest, StageQueriesAndSetHealthWithinStage) {
    Writer writer;
    writer.stages = {Writer::Stage(0.8f), Writer::Stage(0.5f), Writer::Stage(0.0f)};
    HealthComponent* health = Make(writer);
    EXPECT_EQ(health->GetStageMaxHealth(), 100);
    EXPECT_FLOAT_EQ(health->GetStageHealthFraction(), 1.0f);
    health->ChangeHealth(-40.0f, false); // 60: stage 1 = [50, 79]
    EXPECT_EQ(health->GetCurrentStage(), 1u);
    EXPECT_EQ(health->GetStageMaxHealth(), 79);
    EXPECT_FLOAT_EQ(health->GetStageHealthFraction(), 10.0f / 29.0f);
    health->SetHealthWithinStage(0.5f);
    EXPECT_EQ(health->GetHitPoints(), 64); // 50 + 29 x 0.5, truncated
    health->SetHealthWithinStage(-3.0f);
    EXPECT_EQ(health->GetHitPoints(), 50);
    EXPECT_EQ(health->GetCurrentStage(), 1u);

    EXPECT_FALSE(health->ResetToStage(3));
    EXPECT_TRUE(health->ResetToStage(2));
    EXPECT_EQ(health->GetHitPoints(), 49); // the top of stage 2
    EXPECT_EQ(health->GetCurrentStage(), 2u);
}

TEST_F(HealthComponentTest, EnablingAndDisablingStagesMovesTheTarget) {
    Writer writer;
    writer.stages = {Writer::Stage(0.8f), Writer::Stage(0.5f), Writer::Stage(0.2f), Writer::Stage(0.0f)};
    HealthComponent* health = Make(writer);
    // The flags are the component's own: the design data, which other instances share, stay as they are.
    const qel::HealthStage* stages = health->GetData()->stages;
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(stages),
                                      reinterpret_cast<const uint8_t*>(stages + 4));
    health->ChangeHealth(-40.0f, false); // 60
    ASSERT_EQ(health->GetCurrentStage(), 1u);
    health->EnableStage(1, false, false); // the current stage: the target moves to the next enabled one
    EXPECT_EQ(health->GetTargetStage(), 2u);
    health->EnableStage(2, false, false); // the target stage
    EXPECT_EQ(health->GetTargetStage(), 3u);
    health->EnableStage(2, false, false); // already disabled: nothing
    EXPECT_EQ(health->GetTargetStage(), 3u);
    health->EnableStage(1, true, true); // the alternate list is empty: nothing
    EXPECT_EQ(health->GetTargetStage(), 3u);
    health->UpdateStageFromHealth(); // of the enabled stages 0 (80) and 3 (0), only 3 is at or below 60
    EXPECT_EQ(health->GetCurrentStage(), 3u);
    health->EnableStage(1, false, true); // above the current stage and its floor below the hit points
    EXPECT_EQ(health->GetTargetStage(), 1u);
    health->EnableStage(7, false, true); // beyond the list: nothing
    EXPECT_EQ(health->GetTargetStage(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(stages),
                                   reinterpret_cast<const uint8_t*>(stages + 4)),
              before);
}

TEST_F(HealthComponentTest, TheAlternateStageListReplacesTheMainOne) {
    Writer writer;
    writer.stages = {Writer::Stage(0.8f), Writer::Stage(0.5f), Writer::Stage(0.2f), Writer::Stage(0.0f)};
    writer.alternateStages = {Writer::Stage(0.6f), Writer::Stage(0.0f)};
    HealthComponent* health = Make(writer);
    health->ChangeHealth(-90.0f, true); // 10: stage 3
    ASSERT_EQ(health->GetCurrentStage(), 3u);
    health->UseAlternateStages(true, false);
    EXPECT_TRUE(health->UsesAlternateStages());
    EXPECT_EQ(health->GetCurrentStage(), 1u); // the new list's last stage
    EXPECT_EQ(health->GetHitPoints(), 59); // filled to the top of that stage
    health->UseAlternateStages(false, false);
    EXPECT_FALSE(health->UsesAlternateStages());
    EXPECT_EQ(health->GetCurrentStage(), 1u);

    HealthComponent* plain = Make(ThreeStages());
    plain->UseAlternateStages(true, false); // no alternate list
    EXPECT_FALSE(plain->UsesAlternateStages());
}

TEST_F(HealthComponentTest, InvincibilityWindows) {
    struct Case {
        const char* what;
        int32_t duration; // SetInvincibleFor at clock 1000; the clock then moves to `at`
        uint32_t at;
        bool invincible;
        int64_t until;
    };
    const Case cases[] = {
        {"forever", -1, 999999, true, -1},
        {"inside the window", 500, 1499, true, 1500},
        {"until equal to now is over", 500, 1500, false, 1500},
        {"a zero window", 0, 1000, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H().clock = 1000;
        HealthComponent* health = Make(Writer());
        EXPECT_FALSE(health->IsInvincible());
        health->SetInvincibleFor(c.duration);
        H().clock = c.at;
        EXPECT_EQ(health->IsInvincible(), c.invincible);
        EXPECT_EQ(health->GetInvincibilitySet().until, c.until);
        EXPECT_EQ(health->GetInvincibilitySet().duration, c.duration);
    }
    // A session client never sets it.
    HealthComponent* health = Make(Writer());
    W().session = true;
    H().client = true;
    health->SetInvincibleFor(-1);
    EXPECT_EQ(health->GetInvincibilitySet().until, 0);
}

TEST_F(HealthComponentTest, RecomputeMaxHealthCarriesTheHitPointsAlong) {
    struct Case {
        const char* what;
        int32_t newBase;
        float start;
        int32_t hitPoints;
    };
    const Case cases[] = {
        {"growth 100 to 150 with 40 left gives 90", 150, 40, 90},
        {"shrinking below the hit points caps them", 60, 80, 60},
        {"shrinking above the hit points keeps them", 60, 30, 30},
        {"dead stays dead", 150, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer writer;
        qel::HealthData* data = Place(writer);
        Instance* owner = MakeInstance(0x7100 + uint64_t(c.newBase) + uint64_t(c.start));
        auto* health = static_cast<HealthComponent*>(HealthComponent::CreateFromTypeData(owner, data));
        health->ChangeHealth(c.start - 100.0f, true);
        data->baseMaximum = c.newBase;
        health->RecomputeMaxHealth();
        EXPECT_EQ(health->GetMaxHitPoints(), c.newBase);
        EXPECT_EQ(health->GetHitPoints(), c.hitPoints);
        HealthComponent::Remove(uint32_t(owner->GetHandle()));
    }
}

} // namespace
