// The delivery of a hit (DamageInstance), the choice of hit reactions, the local player's damage direction
// indicators and hits on a dead body.
#include "engine/object/health/DamageInstance.h"
#include "engine/object/tests/HealthTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using health_test::HealthFixture;
using qel::DamageData;
using qel::HealthComponent;
using qel::HitReaction;
using Writer = ashdata::HealthDataWriter;

// What the game's services heard.
struct Heard {
    std::vector<std::string> calls;
    int32_t nextRandom = 1;
    Instance* player = nullptr;   // the player behind every attacker
    Instance* wielder = nullptr;  // the wielder of every weapon
    bool streakWeapon = false;
    bool burst = false;
    uint32_t lastFireMs = 0;
    qel::Vector3 camera;
    bool hasCamera = false;
};
Heard& H2() {
    static Heard heard;
    return heard;
}

class HealthNotifyTest : public HealthFixture {
protected:
    void SetUp() override {
        HealthFixture::SetUp();
        H2() = Heard();
        qel::HealthServices services = qel::GetHealthServices();
        services.randomInt = [](int32_t, int32_t) { return H2().nextRandom; };
        services.playerOf = [](Instance* instance) { return instance != nullptr ? H2().player : nullptr; };
        services.observeDamage = [](Instance*, Instance*, const DamageData&) { H2().calls.push_back("observe"); };
        services.scriptDamage = [](void* attacker, void*, float, int32_t) {
            H2().calls.push_back(attacker != nullptr ? "script(attacker)" : "script");
        };
        services.achievementHit = [](Instance*, Instance*, bool marker, bool killed) {
            H2().calls.push_back(std::string("achievement marker=") + (marker ? "1" : "0") +
                                 " killed=" + (killed ? "1" : "0"));
        };
        services.weaponWielder = [](Instance*) { return H2().wielder; };
        services.showHitMarker = [](Instance*, bool killed) {
            H2().calls.push_back(std::string("hitmarker killed=") + (killed ? "1" : "0"));
        };
        services.recordDamageMetrics = [](Instance*, const DamageData&, bool) { H2().calls.push_back("metrics"); };
        services.projectileStreakInfo = [](Instance*, bool* burst, uint32_t* lastFire) {
            *burst = H2().burst;
            *lastFire = H2().lastFireMs;
            return H2().streakWeapon;
        };
        services.cameraAxes = [](qel::Vector3* position, qel::Vector3* side, qel::Vector3* forward) {
            *position = H2().camera;
            *side = qel::Vector3{1, 0, 0, 0};
            *forward = qel::Vector3{0, 1, 0, 0};
            return H2().hasCamera;
        };
        qel::SetHealthServices(services);
    }

    static DamageData Hit(float amount, int32_t type = 1, uint64_t damager = 0) {
        DamageData record;
        record.amount = amount;
        record.damageType = type;
        record.damager = damager;
        return record;
    }

    static qel::HitReaction Reaction(int32_t high, int32_t middle, int32_t low, int32_t type = 100) {
        qel::HitReaction r{};
        r.reactionHigh = high;
        r.reactionMiddle = middle;
        r.reactionLow = low;
        r.trait = -1;
        r.damageType = type;
        r.lowestAmount = 0.0f;
        r.highestAmount = 1000.0f;
        r.chance = 100.0f;
        return r;
    }

    // Reaction table on, thresholds 0.25 and 0.5, 99 when nothing applies.
    static Writer ReactionData(std::vector<qel::HitReaction> entries) {
        Writer writer;
        writer.record.reactionTableOn = 1;
        writer.record.reactionLowThreshold = 0.25f;
        writer.record.reactionHighThreshold = 0.5f;
        writer.record.reactionBelowThresholds = 99;
        for (const qel::HitReaction& entry : entries) {
            ashdata::HitReactionSpec spec;
            spec.reaction = entry;
            writer.reactions.push_back(spec);
        }
        return writer;
    }

    static int32_t Count(const std::vector<EventId>& ids, EventId id) {
        return int32_t(std::count(ids.begin(), ids.end(), id));
    }
};

TEST_F(HealthNotifyTest, TheReactionTableChoosesByAmountTypeHealthChanceAndTrait) {
    struct Case {
        const char* what;
        std::vector<HitReaction> entries;
        float amount;
        int32_t type;
        int32_t random;
        int32_t expected;
    };
    HitReaction narrow = Reaction(7, 8, 9);
    narrow.lowestAmount = 10.0f;
    narrow.highestAmount = 20.0f;
    HitReaction rare = Reaction(7, 8, 9);
    rare.chance = 30.0f;
    HitReaction traitBound = Reaction(7, 8, 9);
    traitBound.trait = 5;
    HitReaction noMiddle = Reaction(4, 0, 6);
    const Case cases[] = {
        {"health above the upper threshold after the hit", {Reaction(1, 2, 3)}, 10, 1, 1, 1},
        {"between the thresholds", {Reaction(1, 2, 3)}, 60, 1, 1, 2},
        {"at the lower threshold", {Reaction(1, 2, 3)}, 75, 1, 1, 3},
        {"more than the hit points (health fraction 0)", {Reaction(1, 2, 3)}, 500, 1, 1, 3},
        {"a 0 reaction falls back to the upper one", {noMiddle}, 60, 1, 1, 4},
        {"outside the amount range: the fallback", {narrow}, 25, 1, 1, 99},
        {"inside the amount range", {narrow}, 15, 1, 1, 7},
        {"an exact type beats a later 'any'", {Reaction(1, 2, 3, 1), Reaction(7, 8, 9)}, 10, 1, 1, 1},
        {"a later candidate replaces an earlier one", {Reaction(1, 2, 3), Reaction(7, 8, 9)}, 10, 1, 1, 7},
        {"another type never applies", {Reaction(1, 2, 3, 5)}, 10, 1, 1, 99},
        {"a chance of 30 with a draw of 30", {rare}, 10, 1, 30, 7},
        {"a chance of 30 with a draw of 31", {rare}, 10, 1, 31, 99},
        {"a trait the owner lacks", {traitBound}, 10, 1, 1, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H2().nextRandom = c.random;
        HealthComponent* health = Make(ReactionData(c.entries));
        DamageData record = Hit(c.amount, c.type);
        EXPECT_TRUE(health->ProcessDamage(record));
        EXPECT_EQ(health->GetLastDamage().hitReaction, c.expected);
    }
}

TEST_F(HealthNotifyTest, CooldownSlotsAndOncePerAttackerHoldAnEntryBack) {
    HitReaction cooled = Reaction(7, 7, 7);
    cooled.cooldownSeconds = 2.0f;
    HitReaction other = Reaction(5, 5, 5);
    other.damageType = 3;
    HealthComponent* health = Make(ReactionData({cooled, other}));
    auto react = [&](int32_t type) {
        DamageData record = Hit(1, type);
        health->ProcessDamage(record);
        return health->GetLastDamage().hitReaction;
    };
    EXPECT_EQ(react(1), 7);
    H().clock += 1000;
    EXPECT_EQ(react(1), 99); // within 2 s of the first
    EXPECT_EQ(react(3), 5);  // another entry fires meanwhile
    H().clock += 1001;
    EXPECT_EQ(react(1), 7);

    // Once per attacker: the attacker that got the reaction does not get it again; another attacker does.
    HitReaction once = Reaction(6, 6, 6);
    once.oncePerAttacker = 1;
    HealthComponent* victim = Make(ReactionData({once}));
    Instance* first = MakeInstance(0x71);
    Instance* second = MakeInstance(0x72);
    auto reactTo = [&](Instance* attacker) {
        DamageData record = Hit(1, 1, attacker->GetHandle());
        victim->ProcessDamage(record);
        return victim->GetLastDamage().hitReaction;
    };
    EXPECT_EQ(reactTo(first), 6);
    H().clock += 10;
    EXPECT_EQ(reactTo(first), 99);
    EXPECT_EQ(reactTo(second), 6);
    // An attacker that is gone is forgotten, and its slot's next instance starts afresh.
    FreeInstance(first);
    Instance* third = MakeInstance(0x73);
    H().clock += 10;
    EXPECT_EQ(reactTo(third), 6);
}

TEST_F(HealthNotifyTest, ARecordsOwnReactionPassesOncePerDataCooldown) {
    Writer writer = ReactionData({Reaction(1, 2, 3)});
    writer.record.reactionCooldownOn = 1;
    writer.record.reactionCooldownSeconds = 1.5f;
    HealthComponent* health = Make(writer);
    auto react = [&] {
        DamageData record = Hit(1);
        record.flags |= DamageData::Flag_OwnReaction;
        record.hitReaction = 12;
        health->ProcessDamage(record);
        return health->GetLastDamage().hitReaction;
    };
    EXPECT_EQ(react(), 12);
    H().clock += 1000;
    EXPECT_EQ(react(), 0);
    H().clock += 600;
    EXPECT_EQ(react(), 12);
}

TEST_F(HealthNotifyTest, DeliveryTellsScriptsListenersObserversAndTheAttackersPlayer) {
    HealthComponent* health = Make(Writer(), Instance::IF_NPC);
    Instance* victim = health->GetOwnerInstance();
    Instance* attacker = MakeInstance(0x90);
    attacker->SetUniqueID(0x90);
    Instance* player = MakeInstance(0x91, Instance::IF_PLAYER | Instance::IF_AUTHORITY);
    int scriptObject = 0;
    victim->m_scriptObject = &scriptObject;
    attacker->m_scriptObject = &scriptObject;
    H2().player = player;
    H2().wielder = player;
    health_test::EventRecorder& atVictim = Record(health);
    health_test::EventRecorder atAttacker(attacker);

    DamageData record = Hit(25, 4, attacker->GetHandle());
    record.hitReaction = 1;
    record.hitPrimitiveGroup = 1; // with the default flag 0x400: a marker hit
    qel::DamageInstance(attacker, victim, record);

    const std::vector<EventId> ids = atVictim.Ids();
    EXPECT_EQ(Count(ids, HealthComponent::DamagedEventId()), 1);
    EXPECT_EQ(Count(ids, EventSystem::GetEventId("NPCOnHitReact")), 1);
    EXPECT_EQ(Count(ids, EventSystem::GetEventId("Notify_Message_ReceiveDamage")), 1);
    EXPECT_EQ(Count(ids, qel::DamageTakenEventId), 1);
    EXPECT_EQ(Count(atAttacker.Ids(), HealthComponent::DamagedEventId()), 1);
    // The damaged payload: amount, type, then the victim's and the attacker's unique IDs.
    for (const health_test::EventRecorder::Heard& heard : atVictim.heard_) {
        if (heard.id == HealthComponent::DamagedEventId()) {
            float amount;
            std::memcpy(&amount, &heard.words[0], 4);
            uint64_t ids2[2];
            std::memcpy(ids2, &heard.words[4], 16);
            EXPECT_EQ(amount, 25.0f);
            EXPECT_EQ(heard.words[1], 4);
            EXPECT_EQ(ids2[0], victim->GetUniqueID());
            EXPECT_EQ(ids2[1], 0x90u);
        }
    }
    // No session: the observers are for the host only. Scripts hear the hit with and without the attacker.
    const std::vector<std::string> expected = {"script(attacker)", "script", "achievement marker=1 killed=0",
                                               "hitmarker killed=0", "metrics"};
    EXPECT_EQ(H2().calls, expected);
    EXPECT_EQ(health->GetLatestDamageTime(), double(H().clock));
    EXPECT_TRUE(health->WasDamaged());

    // On the host of a session the observers hear it; nothing at all for an amount of 0.
    W().session = true;
    H2().calls.clear();
    record.hitPrimitiveGroup = 2;
    qel::DamageInstance(attacker, victim, record);
    EXPECT_EQ(H2().calls.front(), "observe");
    H2().calls.clear();
    const size_t heardBefore = atVictim.heard_.size();
    qel::DamageInstance(attacker, victim, Hit(0, 4, attacker->GetHandle()));
    EXPECT_TRUE(H2().calls.empty());
    EXPECT_EQ(atVictim.heard_.size(), heardBefore);
}

TEST_F(HealthNotifyTest, HitStreaksCountTrackedWeaponsButNeverRopeArrows) {
    HealthComponent* health = Make(Writer());
    H2().streakWeapon = true;
    qel::DamageInstance(nullptr, health->GetOwnerInstance(), Hit(5, DamageData::DamageType_RopeArrow));
    EXPECT_EQ(health->GetProjectileHitCount(), 0);
    qel::DamageInstance(nullptr, health->GetOwnerInstance(), Hit(5));
    EXPECT_EQ(health->GetProjectileHitCount(), 1);
    EXPECT_EQ(health->GetConsecutiveHitCount(), 1);
    // A burst continues the streak while the weapon fired before the streak's last hit.
    H2().burst = true;
    H2().lastFireMs = H().clock - 1;
    qel::DamageInstance(nullptr, health->GetOwnerInstance(), Hit(5));
    EXPECT_EQ(health->GetConsecutiveHitCount(), 2);
    H2().lastFireMs = H().clock;
    qel::DamageInstance(nullptr, health->GetOwnerInstance(), Hit(5));
    EXPECT_EQ(health->GetConsecutiveHitCount(), 0);
    EXPECT_EQ(health->GetProjectileHitCount(), 3);
}

TEST_F(HealthNotifyTest, TheLocalPlayerGetsAtMostThreeIndicatorsPlacedAroundTheCamera) {
    HealthComponent* health = Make(Writer(), Instance::IF_PLAYER | Instance::IF_AUTHORITY);
    HealthComponent* npc = Make(Writer());
    H2().hasCamera = true;
    Instance* attackers[4];
    for (int i = 0; i < 4; ++i) {
        attackers[i] = MakeInstance(0xA0 + uint64_t(i));
    }
    attackers[0]->m_position = qel::Vector3{0, 10, 0, 0};  // ahead
    attackers[1]->m_position = qel::Vector3{10, 0, 0, 0};  // to the right
    attackers[2]->m_position = qel::Vector3{0, -10, 0, 0}; // behind
    health->AddHitDirection(attackers[0]);
    health->AddHitDirection(attackers[0]); // still fading in: no second indicator
    EXPECT_EQ(health->GetHitDirectionCount(), 1u);
    health->AddHitDirection(attackers[1]);
    health->AddHitDirection(attackers[2]);
    health->AddHitDirection(attackers[3]); // a fourth gets none
    EXPECT_EQ(health->GetHitDirectionCount(), 3u);
    npc->AddHitDirection(attackers[0]);
    EXPECT_EQ(npc->GetHitDirectionCount(), 0u);

    const qel::HitDirection* d = health->GetHitDirections();
    EXPECT_NEAR(d[0].y, -0.5f, 1e-5f); // ahead: top of the ring at 90 degrees
    EXPECT_NEAR(d[0].angle, 90.0f * 0.017453292f, 1e-4f);
    EXPECT_NEAR(d[1].x, -0.5f, 1e-5f); // right: 180 degrees
    EXPECT_NEAR(d[1].angle, 180.0f * 0.017453292f, 1e-4f);
    EXPECT_NEAR(d[2].y, 0.5f, 1e-5f); // behind: 270 degrees
    EXPECT_NEAR(d[2].angle, 270.0f * 0.017453292f, 1e-4f);

    // The indicators fade out within a few seconds of frames and are removed.
    for (int frame = 0; frame < 30 * 5 && health->GetHitDirectionCount() != 0; ++frame) {
        health->UpdateHitIndicators();
    }
    EXPECT_EQ(health->GetHitDirectionCount(), 0u);
}

TEST_F(HealthNotifyTest, ADeadBodyReactsOncePerMillisecondAndTakesTheImpulseOnce) {
    HealthComponent* health = Make(Writer(), Instance::IF_NPC);
    health_test::EventRecorder& events = Record(health);
    health->ChangeHealth(-100.0f, true);
    ASSERT_EQ(health->GetHitPoints(), 0);
    const size_t before = events.heard_.size();
    for (int i = 0; i < 3; ++i) {
        DamageData record = Hit(10);
        record.flags |= DamageData::Flag_Impulse;
        EXPECT_FALSE(health->ProcessDamage(record));
        H().clock += i == 0 ? 0 : 1;
    }
    const std::vector<EventId> all = events.Ids();
    const std::vector<EventId> after(all.begin() + std::ptrdiff_t(before), all.end());
    EXPECT_EQ(Count(after, qel::DamageImpulseEventId), 1);
    EXPECT_EQ(Count(after, EventSystem::GetEventId("NPCOnHitReact")), 1);
    EXPECT_EQ(health->GetHitPoints(), 0);
}

} // namespace
