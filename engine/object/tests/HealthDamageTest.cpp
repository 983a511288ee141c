// Damage records and the path of a hit through the health component.
#include "engine/object/tests/HealthTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using health_test::HealthFixture;
using qel::DamageData;
using qel::HealthComponent;
using Writer = ashdata::HealthDataWriter;

class HealthDamageTest : public HealthFixture {
protected:
    static DamageData Hit(float amount, int32_t type = 1) {
        DamageData record;
        record.amount = amount;
        record.damageType = type;
        return record;
    }
    void SetTeam(Instance* instance, int32_t team) {
        qel::NamedValueComponent::ResolveWellKnownSymbols();
        qel::NamedValueRef ref;
        ref.Init(qel::NamedValueRef::Kind_Instance, qel::Symbol::FromName("team"), instance->GetHandle()).SetInt(team);
    }
};

TEST_F(HealthDamageTest, ARecordStartsWithItsDefaultsAndACopyCarriesOnlyBitZeroOfTheSecondFlagWord) {
    DamageData record;
    EXPECT_EQ(record.damageType, -1);
    EXPECT_EQ(record.applyMode, 1);
    EXPECT_FLOAT_EQ(record.force, -1.0f);
    EXPECT_EQ(record.contactTimeMs, 300);
    EXPECT_EQ(record.hitPrimitiveType, -1);
    EXPECT_EQ(record.armorPart, -1);
    EXPECT_EQ(record.hitPrimitiveGroup, 255);
    EXPECT_EQ(record.flags, 0x400);
    record.amount = 12.5f;
    record.flags2 = 0x3;
    record.barrierThreshold = 7;
    DamageData copy;
    copy.flags2 = 0x4;
    copy = record;
    EXPECT_FLOAT_EQ(copy.amount, 12.5f);
    EXPECT_EQ(copy.barrierThreshold, 7);
    EXPECT_EQ(copy.flags2, 0x5);
}

TEST_F(HealthDamageTest, TheGateRefusesInvincibleIgnoringAndDeadOwnersAndAmountsAtOrBelowZero) {
    struct Case {
        const char* what;
        int32_t invincibleMs; // -2: not invincible
        uint32_t healthFlags;
        float amount;
        uint16_t flags;
        float startDelta;
        bool processed;
        int32_t hitPoints;
    };
    const Case cases[] = {
        {"a plain hit", -2, 0, 30, 0x400, 0, true, 70},
        {"invincible forever", -1, 0, 30, 0x400, 0, false, 100},
        {"invincible, but the hit ignores it", -1, 0, 30, 0x402, 0, true, 70},
        {"a window of 500 ms", 500, 0, 30, 0x400, 0, false, 100},
        {"damage ignored by health flag 0x2", -2, 0x2, 30, 0x400, 0, false, 100},
        {"damage ignored by health flag 0x4", -2, 0x4, 30, 0x400, 0, false, 100},
        {"an amount of 0 changes nothing", -2, 0, 0, 0x400, 0, false, 100},
        {"a dead owner", -2, 0, 30, 0x400, -100, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthComponent* health = Make(Writer());
        health->ChangeHealth(c.startDelta, false);
        if (c.invincibleMs != -2) {
            health->SetInvincibleFor(c.invincibleMs);
        }
        health->SetHealthFlags(c.healthFlags);
        DamageData record = Hit(c.amount);
        record.flags = c.flags;
        EXPECT_EQ(health->ProcessDamage(record), c.processed);
        EXPECT_EQ(health->GetHitPoints(), c.hitPoints);
    }
}

TEST_F(HealthDamageTest, ARefusedHitForgetsEveryContact) {
    HealthComponent* health = Make(Writer());
    Instance* damager = MakeInstance(0x100);
    DamageData touch = Hit(10);
    touch.applyMode = DamageData::Apply_Continuous;
    touch.damager = damager->GetHandle();
    EXPECT_TRUE(health->ProcessDamage(touch));
    EXPECT_EQ(health->GetContactDamagerCount(), 1u);
    health->SetInvincibleFor(-1);
    DamageData blocked = Hit(10);
    EXPECT_FALSE(health->ProcessDamage(blocked));
    EXPECT_EQ(health->GetContactDamagerCount(), 0u);
}

TEST_F(HealthDamageTest, TraitFriendlyAndTeamMultipliers) {
    struct Case {
        const char* what;
        bool attackerHasMarkedTrait;
        bool victimHasModifierTrait;
        int32_t damageType;
        int32_t attackerTeam;
        bool teamDamage;
        int32_t hitPoints;
        uint16_t addedFlags;
    };
    // Modifier: victim trait 9 doubles type 1 and bypasses stages. Friendly scaling 0.5 between allied
    // teams 2 and 3 (the victim's), type 5 exempt. Team 7 deals 1.5 times.
    const Case cases[] = {
        {"no rule applies", false, false, 1, 0, false, 80, 0},
        {"the victim's trait doubles the hit", false, true, 1, 0, false, 60, DamageData::Flag_BypassStages},
        {"the modifier is for type 1 only", false, true, 4, 0, false, 80, 0},
        {"an allied attacker deals half", false, false, 1, 2, true, 90, 0},
        {"not without the team switch", false, false, 1, 2, false, 80, 0},
        {"an exempt type is not scaled", false, false, 5, 2, true, 80, 0},
        {"a marked attacker is never scaled", true, false, 1, 2, true, 80, DamageData::Flag_MarkedAttacker},
        {"a listed team multiplies", false, false, 1, 7, true, 70, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer writer;
        qel::DamageModifier modifier{};
        modifier.trait = 9;
        modifier.damageType = 1;
        modifier.bypassStages = 1;
        modifier.multiplier = 2.0f;
        writer.damageModifiers = {modifier};
        writer.markedTraits = {-1, 4};
        writer.record.friendlyScalingOn = 1;
        writer.record.friendlyMultiplier = 0.5f;
        writer.exemptTypes = {5};
        writer.teamMultipliers = {{7, 1.5f}};
        HealthComponent* health = Make(writer);
        Instance* victim = health->GetOwnerInstance();
        Instance* attacker = MakeInstance(0x200 + uint64_t(&c - cases), Instance::IF_NPC);
        SetTeam(victim, 3);
        SetTeam(attacker, c.attackerTeam);
        if (c.attackerHasMarkedTrait) {
            H().traits.insert({attacker, 4});
        }
        if (c.victimHasModifierTrait) {
            H().traits.insert({victim, 9});
        }
        static bool s_teamDamage;
        s_teamDamage = c.teamDamage;
        qel::HealthServices services = qel::GetHealthServices();
        services.teamDamage = [] { return s_teamDamage; };
        services.areTeamsAllied = [](int32_t a, int32_t b) { return (a == 2 && b == 3) || (a == 3 && b == 2); };
        qel::SetHealthServices(services);
        DamageData record = Hit(20, c.damageType);
        record.owner = attacker->GetHandle();
        EXPECT_TRUE(health->ProcessDamage(record));
        EXPECT_EQ(health->GetHitPoints(), c.hitPoints);
        EXPECT_EQ(health->GetLastDamage().flags, uint16_t(0x400 | c.addedFlags));
    }
}

TEST_F(HealthDamageTest, TheHooksSeeTheHitAndTheFilterMayReplaceTheAmount) {
    static std::vector<int32_t> s_filtered;
    static std::vector<int32_t> s_applied;
    s_filtered.clear();
    s_applied.clear();
    HealthComponent* health = Make(Writer());
    health->SetDamageFilterHook([](Instance*, qel::DamageNotification* n) {
        s_filtered.push_back(n->amount);
        n->amount = n->amount == 40 ? 5 : n->amount;
        return true;
    });
    health->SetDamageAppliedHook([](Instance*, qel::DamageNotification* n) { s_applied.push_back(n->amount); });
    DamageData first = Hit(40);
    EXPECT_TRUE(health->ProcessDamage(first));
    EXPECT_EQ(health->GetHitPoints(), 95);
    DamageData nothing = Hit(0);
    EXPECT_FALSE(health->ApplyDamage(nothing));
    EXPECT_EQ(s_filtered, (std::vector<int32_t>{40, 0}));
    EXPECT_EQ(s_applied, (std::vector<int32_t>{5}));
}

TEST_F(HealthDamageTest, ContinuousContactDealsDamagePerElapsedTimeAndIsOnlyRefreshedByLaterHits) {
    HealthComponent* health = Make(Writer());
    Instance* fire = MakeInstance(0x300);
    const int dummy = 0; // stands for the touched collision primitive
    DamageData touch = Hit(10, 6); // 10 per second
    touch.applyMode = DamageData::Apply_Continuous;
    touch.damager = fire->GetHandle();
    touch.hitPrimitive = &dummy;
    touch.contactTimeMs = 1000;
    EXPECT_TRUE(health->ProcessDamage(touch));
    EXPECT_EQ(health->GetHitPoints(), 100); // nothing at once
    const auto* list = health->FindContactDamage(fire->GetHandle());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].lastApplied, 1000u - 200u);
    EXPECT_EQ((*list)[0].expires, 2000);

    H().clock = 1500; // 700 ms since the entry's start: 7 points
    EXPECT_TRUE(health->ApplyContactDamage());
    EXPECT_EQ(health->GetHitPoints(), 93);
    EXPECT_EQ(health->GetLastDamage().damageType, 6);
    EXPECT_EQ(health->GetLastDamage().damager, fire->GetHandle());
    H().clock = 1650; // not more than 200 ms since the last tick
    EXPECT_FALSE(health->ApplyContactDamage());
    EXPECT_EQ(health->GetHitPoints(), 93);

    // A second touch on the same primitive only moves the expiry.
    H().clock = 1900;
    DamageData again = touch;
    EXPECT_FALSE(health->ProcessDamage(again));
    EXPECT_EQ(health->FindContactDamage(fire->GetHandle())->size(), 1u);
    EXPECT_EQ((*health->FindContactDamage(fire->GetHandle()))[0].expires, 2900);
    H().clock = 2500; // 1000 ms since the last tick
    EXPECT_TRUE(health->ApplyContactDamage());
    EXPECT_EQ(health->GetHitPoints(), 83);
    H().clock = 3000; // expired
    EXPECT_FALSE(health->ApplyContactDamage());
    EXPECT_EQ(health->GetContactDamagerCount(), 0u);
    EXPECT_EQ(health->GetHitPoints(), 83);
}

TEST_F(HealthDamageTest, MergedPelletsOfOneDamagerAreAppliedAsOneHitNamingTheLargestPellet) {
    HealthComponent* health = Make(Writer());
    Instance* shotgun = MakeInstance(0x400);
    const int primitives[3] = {};
    const float amounts[3] = {10, 25, 5};
    for (int i = 0; i < 3; ++i) {
        DamageData pellet = Hit(amounts[i], 3);
        pellet.applyMode = DamageData::Apply_Merged;
        pellet.damager = shotgun->GetHandle();
        pellet.hitPrimitive = &primitives[i];
        pellet.hitPrimitiveGroup = uint8_t(10 + i);
        pellet.hitPrimitiveType = int16_t(20 + i);
        pellet.hitPrimitiveId = int16_t(30 + i);
        EXPECT_TRUE(health->ProcessDamage(pellet));
    }
    EXPECT_EQ(health->GetHitPoints(), 100);
    EXPECT_EQ(health->FindContactDamage(shotgun->GetHandle())->size(), 3u);
    static std::vector<int32_t> s_applied;
    s_applied.clear();
    health->SetDamageAppliedHook([](Instance*, qel::DamageNotification* n) { s_applied.push_back(n->amount); });
    EXPECT_TRUE(health->ApplyContactDamage());
    EXPECT_EQ(s_applied, (std::vector<int32_t>{40}));
    EXPECT_EQ(health->GetHitPoints(), 60);
    EXPECT_EQ(health->GetLastDamage().hitPrimitiveGroup, 11);
    EXPECT_EQ(health->GetLastDamage().hitPrimitiveType, 21);
    EXPECT_EQ(health->GetLastDamage().hitPrimitiveId, 31);
    EXPECT_EQ(health->GetLastDamage().damageType, 3);
    EXPECT_EQ(health->GetContactDamagerCount(), 0u);

    // Two pellets on one primitive add up in one entry.
    for (int i = 0; i < 2; ++i) {
        DamageData pellet = Hit(6, 3);
        pellet.applyMode = DamageData::Apply_Merged;
        pellet.damager = shotgun->GetHandle();
        pellet.hitPrimitive = &primitives[0];
        health->ProcessDamage(pellet);
    }
    ASSERT_EQ(health->FindContactDamage(shotgun->GetHandle())->size(), 1u);
    EXPECT_EQ((*health->FindContactDamage(shotgun->GetHandle()))[0].amount, 12);
}

TEST_F(HealthDamageTest, AProbeWhileTheDamagerIsInContactTouchesArmourOnly) {
    HealthComponent* health = Make(Writer());
    Instance* blade = MakeInstance(0x500);
    DamageData first = Hit(10);
    first.applyMode = DamageData::Apply_ContactRemembered;
    first.damager = blade->GetHandle();
    EXPECT_TRUE(health->ProcessDamage(first));
    EXPECT_EQ(health->GetHitPoints(), 90);
    DamageData probe = Hit(10);
    probe.applyMode = DamageData::Apply_Probe;
    probe.damager = blade->GetHandle();
    EXPECT_FALSE(health->ProcessDamage(probe));
    EXPECT_EQ(health->GetHitPoints(), 90);
    EXPECT_EQ(probe.armorMode, DamageData::Armor_Only);
    // Without a contact the probe is a hit like any other.
    Instance* other = MakeInstance(0x501);
    DamageData fresh = Hit(10);
    fresh.applyMode = DamageData::Apply_Probe;
    fresh.damager = other->GetHandle();
    EXPECT_TRUE(health->ProcessDamage(fresh));
    EXPECT_EQ(health->GetHitPoints(), 80);
    // The next update forgets probes.
    health->ApplyContactDamage();
    EXPECT_EQ(health->FindContactDamage(other->GetHandle()), nullptr);
    EXPECT_NE(health->FindContactDamage(blade->GetHandle()), nullptr);
}

TEST_F(HealthDamageTest, DamageOverTimeHitsWhenItsAccumulatedTimePassesTheIntervalThenEnds) {
    HealthComponent* health = Make(Writer());
    qel::HealthServices services = qel::GetHealthServices();
    services.frameStepSeconds = [](bool) { return 0.4f; };
    qel::SetHealthServices(services);
    qel::DamageOverTime poison;
    poison.amount = 5;
    poison.ticksLeft = 3;
    poison.intervalSeconds = 1.0f;
    health->AddDamageOverTime(poison);
    qel::DamageOverTime none = poison;
    none.ticksLeft = 0;
    health->AddDamageOverTime(none);
    EXPECT_EQ(health->GetDamageOverTimeCount(), 1u);
    std::vector<int32_t> seen;
    for (int update = 1; update <= 10; ++update) {
        health->ApplyDamageOverTime();
        seen.push_back(health->GetHitPoints());
    }
    // 0.4, 0.8, 1.2: a hit on every third update, the excess dropped.
    EXPECT_EQ(seen, (std::vector<int32_t>{100, 100, 95, 95, 95, 90, 90, 90, 85, 85}));
    EXPECT_EQ(health->GetDamageOverTimeCount(), 0u);
}

TEST_F(HealthDamageTest, DeferredAndQueuedHitsWaitForThePoolPass) {
    HealthComponent* health = Make(Writer());
    Instance* owner = health->GetOwnerInstance();
    Instance* excluded = MakeInstance(0x600);
    owner->SetStateFlags(Instance::ISF_DEFER_DAMAGE);
    DamageData deferred = Hit(10);
    EXPECT_FALSE(health->ProcessDamage(deferred));
    health->ExcludeDamager(excluded->GetHandle());
    DamageData dropped = Hit(10);
    dropped.damager = excluded->GetHandle();
    health->QueueDamage(dropped);
    EXPECT_EQ(health->GetQueuedDamageCount(), 1u);
    EXPECT_EQ(health->GetHitPoints(), 100);

    // While deferral stays on, a record processed by the pass is queued again for the next one.
    HealthComponent::ProcessQueuedDamage();
    EXPECT_EQ(health->GetQueuedDamageCount(), 1u);
    owner->ClearStateFlags(Instance::ISF_DEFER_DAMAGE);
    HealthComponent::ProcessQueuedDamage();
    EXPECT_EQ(health->GetHitPoints(), 90);
    EXPECT_EQ(health->GetQueuedDamageCount(), 0u);
    // The exclusions last one pass.
    health->QueueDamage(dropped);
    EXPECT_EQ(health->GetQueuedDamageCount(), 1u);
}

TEST_F(HealthDamageTest, HitsWithoutAPlayerOrNpcAttackerAreCreditedToTheLocalPlayerOutsideSessions) {
    static uint64_t s_player;
    Instance* player = MakeInstance(0x700, Instance::IF_PLAYER);
    Instance* npc = MakeInstance(0x701, Instance::IF_NPC);
    Instance* rock = MakeInstance(0x702);
    s_player = player->GetHandle();
    qel::HealthServices services = qel::GetHealthServices();
    services.creditPlayer = [] { return true; };
    services.findLocalPlayer = [] { return s_player; };
    qel::SetHealthServices(services);
    struct Case {
        const char* what;
        Instance* damager;
        uint16_t flags;
        bool session;
        bool credited;
    };
    const Case cases[] = {
        {"no attacker", nullptr, 0x400, false, true},
        {"an object", rock, 0x400, false, true},
        {"an NPC keeps its hit", npc, 0x400, false, false},
        {"flag 0x2000", rock, 0x2400, false, false},
        {"inside a session", rock, 0x400, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W().session = c.session;
        HealthComponent* health = Make(Writer());
        DamageData record = Hit(5);
        record.damager = c.damager != nullptr ? c.damager->GetHandle() : 0;
        record.flags = c.flags;
        health->ProcessDamage(record);
        EXPECT_EQ(record.credited, c.credited ? player->GetHandle() : 0u);
    }
}

TEST_F(HealthDamageTest, HitDirectionSectorsAndTheAttackerAngle) {
    struct Case {
        qel::Vector3 direction;
        int32_t sector;
        float horizontal;
        float vertical;
    };
    const Case cases[] = {
        {{0, 1, 0}, 1, 0.0f, 0.0f},    {{-1, 0, 0}, 3, 90.0f, 0.0f}, {{1, 0, 0}, 5, -90.0f, 0.0f},
        {{0, -1, 0}, 6, 180.0f, 0.0f}, {{0, 0, -1}, 2, 0.0f, 90.0f}, {{0, 0, 1}, 4, 0.0f, -90.0f},
    };
    Instance* victim = MakeInstance(0x800);
    for (const Case& c : cases) {
        DamageData record;
        record.hitDirection = c.direction;
        HealthComponent::ComputeHitDirection(victim, record);
        EXPECT_EQ(record.directionSector, c.sector);
        // 180 and -180 degrees are one direction.
        EXPECT_NEAR(c.horizontal == 180.0f ? std::fabs(record.horizontalAngle) : record.horizontalAngle, c.horizontal,
                    0.01f);
        EXPECT_NEAR(record.verticalAngle, c.vertical, 0.01f);
    }
    DamageData record;
    record.hitDirection = {0, 1, 0};
    record.hitPosition = {1, 0, 0};
    record.attackerOrientation = qel::Quat{};
    HealthComponent::ComputeHitDirection(victim, record);
    EXPECT_NEAR(record.attackerVictimAngle, 90.0f, 0.01f);
    DamageData none;
    HealthComponent::ComputeHitDirection(victim, none); // no direction: nothing computed
    EXPECT_EQ(none.directionSector, 0);
}

TEST_F(HealthDamageTest, PreviewTellsTheOutcomeWithoutChangingAnything) {
    HealthComponent* health = Make(ThreeStages());
    DamageData record = Hit(80);
    qel::HealthResult result;
    EXPECT_EQ(health->PreviewDamage(record, &result), -50);
    EXPECT_EQ(result.hitPoints, 50);
    EXPECT_EQ(health->GetHitPoints(), 100);
    DamageData bypass = Hit(80);
    bypass.flags |= DamageData::Flag_BypassStages;
    EXPECT_EQ(health->PreviewDamage(bypass, &result), -80);
    EXPECT_EQ(result.hitPoints, 20);
}

} // namespace
