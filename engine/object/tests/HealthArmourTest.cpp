// Armour of the health component: multipliers by combine mode, absorbed hits, grace, part damage and
// destruction with the part's look and its covered collision primitives.
#include "engine/object/tests/HealthTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

#include <map>

namespace {

using health_test::HealthFixture;
using qel::ArmourPrimitive;
using qel::DamageData;
using qel::HealthComponent;
using qel::PrimitiveLook;
using Writer = ashdata::HealthDataWriter;

// The collision primitives, drawables and outline the armour services stand for.
struct ArmourWorld {
    std::vector<ArmourPrimitive> primitives;
    std::map<uint32_t, bool> segmentHidden;
    uint64_t survivalMask = 0;
    int refreshed = 0;
};

ArmourWorld& TheArmourWorld() {
    static ArmourWorld world;
    return world;
}

// Primitive identities: the test's primitives are named by the addresses of these bytes.
uint8_t g_primitiveNames[8];

class HealthArmourTest : public HealthFixture {
protected:
    void SetUp() override {
        HealthFixture::SetUp();
        TheArmourWorld() = ArmourWorld();
        // Sphere 1/id 1 in primitive group 3, capsule 5/id 2 in group 4, sphere 1/id 3 in group 3 that does
        // not collide (mode 2), box 10/id 4 in group 3.
        AddPrimitive(0, 1, 1, 3, 0, 100);
        AddPrimitive(1, 5, 2, 4, 0, 200);
        AddPrimitive(2, 1, 3, 3, 2, 300);
        AddPrimitive(3, 10, 4, 3, 0, 400);
        qel::ArmourServices services;
        services.collisionPrimitives = [](const Instance*, ArmourPrimitive* out, uint32_t capacity) {
            const std::vector<ArmourPrimitive>& all = TheArmourWorld().primitives;
            for (uint32_t i = 0; i < all.size() && i < capacity; ++i) {
                out[i] = all[i];
            }
            return uint32_t(all.size());
        };
        services.setPrimitiveLook = [](const void* primitive, const PrimitiveLook& look) {
            for (ArmourPrimitive& p : TheArmourWorld().primitives) {
                if (p.primitive == primitive) {
                    p.look = look;
                }
            }
        };
        services.setSegmentHidden = [](Instance*, uint32_t segment, bool hidden) {
            TheArmourWorld().segmentHidden[segment] = hidden;
        };
        services.setSurvivalInstinctMask = [](Instance*, uint64_t mask) { TheArmourWorld().survivalMask = mask; };
        services.refreshCollisionObject = [](Instance*) { ++TheArmourWorld().refreshed; };
        qel::SetArmourServices(services);
    }
    void TearDown() override {
        qel::SetArmourServices({});
        HealthFixture::TearDown();
    }

    static void AddPrimitive(int name, int32_t type, int32_t id, uint8_t group, uint8_t mode, uint32_t material) {
        ArmourPrimitive p;
        p.primitive = &g_primitiveNames[name];
        p.type = type;
        p.id = id;
        p.group = group;
        p.collideMode = mode;
        p.look.material = material;
        p.look.flags[0] = 7;
        p.look.flags[1] = 8;
        p.look.flags[2] = 9;
        p.look.flags[3] = 10;
        TheArmourWorld().primitives.push_back(p);
    }
    static const PrimitiveLook& Look(int name) { return TheArmourWorld().primitives[size_t(name)].look; }
    static bool Hidden(uint32_t segment) { return TheArmourWorld().segmentHidden.at(segment); }

    // One group covering every hit with one part of one armour type.
    static Writer OnePart(const ashdata::ArmorTypeSpec& type, int32_t coverage = 2) {
        Writer writer;
        writer.armorTypes = {type};
        ashdata::ArmorGroupSpec group;
        group.group.enabled = 1;
        group.group.coverage = coverage;
        ashdata::ArmorPartSpec part;
        part.part.typeIndex = 0;
        part.part.enabled = 1;
        part.part.presenceChance = 100.0f;
        group.parts = {part};
        writer.armorGroups = {group};
        return writer;
    }
    static ashdata::ArmorTypeSpec Multiplying(int32_t combineMode) {
        ashdata::ArmorTypeSpec type;
        type.type.changesAmount = 1;
        type.type.combineMode = combineMode;
        return type;
    }
    static ashdata::ArmorTypeSpec Destructible(int32_t hitPoints, int32_t kind, float percent) {
        ashdata::ArmorTypeSpec type;
        type.type.destructible = 1;
        type.type.hitPoints = hitPoints;
        type.type.partDamageKind = kind;
        type.type.partDamagePercent = percent;
        return type;
    }
    static DamageData Hit(float amount, int32_t type = 1) {
        DamageData record;
        record.amount = amount;
        record.damageType = type;
        return record;
    }
    static int Count(const health_test::EventRecorder& recorder, const char* name) {
        const EventId id = EventSystem::GetEventId(name);
        int n = 0;
        for (const auto& heard : recorder.heard_) {
            n += heard.id == id ? 1 : 0;
        }
        return n;
    }
};

TEST_F(HealthArmourTest, CombineModesChooseOrCombineTheTypeAngleAndDistanceMultipliers) {
    constexpr int32_t Bullet = 5;
    constexpr int32_t Arrow = 6;
    struct Case {
        int32_t mode;
        int32_t damageType;
        float angle;    // the hit's horizontal angle; the angle multiplier 0.8 holds in (10, 90]
        float distance; // from the shooter; the distance multiplier 2.0 holds in [5, 50)
        float amount;
        int32_t expectedHitPoints;
    };
    const Case cases[] = {
        // The exact type (0.25) wins over "any" (0.5), whichever is listed first; others take "any".
        {0, Bullet, 0.0f, 0.0f, 40.0f, 90},
        {0, Arrow, 0.0f, 0.0f, 40.0f, 80},
        {0, Bullet, 45.0f, 20.0f, 40.0f, 90},
        // Mode 1: the angle first, then the type.
        {1, Bullet, 45.0f, 20.0f, 40.0f, 68},
        {1, Bullet, 100.0f, 20.0f, 40.0f, 90},
        // Mode 2: the distance first; a distance outside every window falls back to the type.
        {2, Bullet, 45.0f, 20.0f, 40.0f, 20},
        {2, Bullet, 45.0f, 60.0f, 40.0f, 90},
        // Mode 3: the sum of the found ones; mode 4: their product.
        {3, Bullet, 45.0f, 20.0f, 10.0f, 69},
        {3, Arrow, 100.0f, 0.0f, 10.0f, 95},
        {4, Bullet, 45.0f, 20.0f, 40.0f, 84},
        // A reduced hit never falls below one point.
        {0, Bullet, 0.0f, 0.0f, 1.6f, 99},
        // Unknown modes leave the amount.
        {7, Bullet, 0.0f, 0.0f, 40.0f, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.damageType << " angle " << c.angle
                                        << " distance " << c.distance);
        ashdata::ArmorTypeSpec type = Multiplying(c.mode);
        type.typeMultipliers.resize(2);
        type.typeMultipliers[0].multiplier = {Bullet, 0.25f, nullptr, 0, {}};
        type.typeMultipliers[1].multiplier = {100, 0.5f, nullptr, 0, {}};
        type.angleMultipliers = {{1, 90.0f, 10.0f, 0.8f}};
        type.distanceMultipliers = {{5.0f, 50.0f, 2.0f}};
        HealthComponent* health = Make(OnePart(type));
        Instance* shooter = MakeInstance(0x9000 + uint64_t(&c - cases));
        DamageData hit = Hit(c.amount, c.damageType);
        hit.horizontalAngle = c.angle;
        if (c.distance > 0.0f) {
            hit.owner = shooter->GetHandle();
            hit.hitPosition = qel::Vector3{c.distance, 0.0f, 0.0f, 0.0f};
        }
        EXPECT_TRUE(health->ProcessDamage(hit));
        EXPECT_EQ(health->GetHitPoints(), c.expectedHitPoints);
    }
}

TEST_F(HealthArmourTest, TypeMultipliersFollowTheirTraitConditionsAndTheBypassFlag) {
    ashdata::ArmorTypeSpec type = Multiplying(0);
    type.type.bypassStagesOnMatch = 1;
    type.typeMultipliers.resize(2);
    type.typeMultipliers[0].multiplier = {100, 0.5f, nullptr, 0, {}};
    // Only for an owner without trait 12.
    type.typeMultipliers[1].multiplier = {1, 0.1f, nullptr, 0, {}};
    type.typeMultipliers[1].conditions = {{12, {}, 1}};
    Writer writer = OnePart(type);
    writer.stages = ThreeStages().stages;
    HealthComponent* health = Make(writer);
    DamageData hit = Hit(800.0f);
    // 80 passes the barrier at 50 with the bypass flag that a matching multiplier sets.
    EXPECT_TRUE(health->ProcessDamage(hit));
    EXPECT_EQ(health->GetHitPoints(), 20);
    EXPECT_NE(hit.flags & DamageData::Flag_BypassStages, 0);

    HealthComponent* traited = Make(OnePart(type));
    H().traits.insert({traited->GetOwnerInstance(), int16_t(12)});
    DamageData second = Hit(40.0f);
    traited->ProcessDamage(second);
    EXPECT_EQ(traited->GetHitPoints(), 80); // the condition fails: "any" applies
}

TEST_F(HealthArmourTest, AHitMultipliedToNothingIsAbsorbedWithItsEventButNotInAPreview) {
    for (const int32_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        ashdata::ArmorTypeSpec type = Multiplying(mode);
        if (mode == 0) {
            type.typeMultipliers.resize(1);
            type.typeMultipliers[0].multiplier = {100, 0.0f, nullptr, 0, {}};
        } // mode 3 without any matching multiplier sums to 0
        Writer writer = OnePart(type);
        writer.record.armorImmuneOverrideOn = 1;
        writer.record.armorImmuneReaction = 14;
        HealthComponent* health = Make(writer);
        health_test::EventRecorder& heard = Record(health);

        DamageData preview = Hit(30.0f);
        qel::HealthResult result;
        health->PreviewDamage(preview, &result);
        EXPECT_EQ(result.armorHit, 1);
        EXPECT_EQ(Count(heard, "ArmorInvulnerableHit"), 0);

        DamageData hit = Hit(30.0f, 3);
        EXPECT_TRUE(health->ProcessDamage(hit));
        EXPECT_EQ(health->GetHitPoints(), 100);
        ASSERT_EQ(Count(heard, "ArmorInvulnerableHit"), 1);
        EXPECT_EQ(health->GetLastDamage().hitReaction, 14);
        const auto& words = heard.heard_.back().words;
        EXPECT_EQ(words[0], int32_t(health->GetOwnerHandle())); // the wearer
        EXPECT_EQ(words[4], 3);                                  // damage type
        EXPECT_EQ(words[6], 0);                                  // group
        EXPECT_EQ(words[7], 0);                                  // part
    }
}

TEST_F(HealthArmourTest, PartsAreSkippedOutsideTheirAngleWindowsTypeFiltersAndCoverage) {
    ashdata::ArmorTypeSpec type = Multiplying(0);
    type.typeMultipliers.resize(2);
    type.typeMultipliers[0].multiplier = {2, 0.5f, nullptr, 0, {}};
    type.typeMultipliers[1].multiplier = {100, 0.5f, nullptr, 0, {}};
    struct Case {
        const char* what;
        int32_t coverage;
        bool include;
        int32_t damageType;
        float angle;
        uint8_t primitiveGroup;
        int32_t expectedHitPoints;
    };
    const Case cases[] = {
        {"covered", 2, false, 2, 30.0f, 255, 80},
        {"outside the angle window", 2, false, 2, 60.0f, 255, 60},
        {"excluded type", 2, false, 9, 30.0f, 255, 60},
        {"include list without the type", 2, true, 3, 30.0f, 255, 60},
        {"include list with the type", 2, true, 2, 30.0f, 255, 80},
        {"primitive group covered", 1, false, 2, 30.0f, 3, 80},
        {"other primitive group", 1, false, 2, 30.0f, 4, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer writer = OnePart(type, c.coverage);
        writer.armorGroups[0].group.primitiveGroup = 3;
        writer.armorGroups[0].parts[0].angleWindows = {{1, 45.0f, 0.0f}};
        writer.armorGroups[0].parts[0].excludedTypes = {9};
        writer.armorGroups[0].parts[0].part.includeFilter = c.include ? 1 : 0;
        HealthComponent* health = Make(writer);
        DamageData hit = Hit(40.0f, c.damageType);
        hit.horizontalAngle = c.angle;
        hit.hitPrimitiveGroup = c.primitiveGroup;
        health->ProcessDamage(hit);
        EXPECT_EQ(health->GetHitPoints(), c.expectedHitPoints);
    }
}

TEST_F(HealthArmourTest, ListedPrimitivesMatchByTypeAndIdOrByTheirGroupForAHitWithoutId) {
    Writer writer = OnePart(Multiplying(0), 0);
    writer.armorGroups[0].primitives = {{5, 2}, {10, 4}};
    HealthComponent* health = Make(writer);
    EXPECT_EQ(health->MatchGroupPrimitive(0, 10, 4, 255), 1);
    EXPECT_EQ(health->MatchGroupPrimitive(0, 1, 1, 3), -1);
    EXPECT_EQ(health->MatchGroupPrimitive(0, 1, -1, 3), 1); // the box of group 3
    EXPECT_EQ(health->MatchGroupPrimitive(0, 1, -1, 4), 0); // the capsule of group 4
    EXPECT_EQ(health->MatchGroupPrimitive(0, 1, -1, 0), -1);
    EXPECT_EQ(health->MatchGroupPrimitive(1, 10, 4, 255), -1);
    EXPECT_EQ(health->MatchGroupPrimitive(-1, 10, 4, 255), -1);
}

TEST_F(HealthArmourTest, PartDamageKindsSetTheLossAndTheAmountThatPasses) {
    constexpr int32_t Fire = 4;
    struct Case {
        const char* what;
        int32_t kind;
        float percent;
        int32_t armorMode;
        float force;
        float amount;
        int32_t partHitPoints; // after the hit
        int32_t wearerHitPoints;
    };
    const Case cases[] = {
        // 30 points at 50 %, hit by 100: the part loses 50 and is destroyed; 70 pass.
        {"lost, destroyed", 2, 50.0f, 0, -1.0f, 100.0f, 0, 30},
        {"lost, survives", 2, 50.0f, 0, -1.0f, 20.0f, 20, 90},
        {"absorb fraction", 1, 25.0f, 0, -1.0f, 40.0f, 20, 70},
        {"block", 0, 0.0f, 0, -1.0f, 20.0f, 10, 100},
        {"pass", 3, 0.0f, 0, -1.0f, 20.0f, 10, 80},
        {"pass-through percent", 2, 50.0f, 6, 30.0f, 40.0f, 10, 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ashdata::ArmorTypeSpec type = Destructible(30, c.kind, c.percent);
        // A per-type entry only for fire.
        type.partDamage = {{Fire, 3, 0.0f, -1, {}, 0}};
        HealthComponent* health = Make(OnePart(type));
        DamageData hit = Hit(c.amount);
        hit.armorMode = c.armorMode;
        hit.force = c.force;
        EXPECT_TRUE(health->ProcessDamage(hit));
        EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), c.partHitPoints);
        EXPECT_EQ(health->GetHitPoints(), c.wearerHitPoints);
        EXPECT_EQ(health->GetArmorPartState(0, 0)->active, c.partHitPoints > 0 ? 1 : 0);
        // The entry for fire makes the part pass the whole hit and lose all of it.
        EXPECT_EQ(health->GetPartDamageKind(*health->GetData()->armorTypes, Fire), 3);
        EXPECT_FLOAT_EQ(health->GetPartDamagePercent(*health->GetData()->armorTypes, -1), c.percent * 0.01f);
    }
}

TEST_F(HealthArmourTest, AHostileAmountNeitherRaisesNorWrapsAPartsHitPoints) {
    for (const float amount : {-3.0e9f, -50.0f, 3.0e9f}) {
        SCOPED_TRACE(amount);
        HealthComponent* health = Make(OnePart(Destructible(30, 2, 50.0f)));
        DamageData hit = Hit(amount);
        health->DamageArmourItem(0, 0, hit);
        const int32_t left = health->GetArmorPartHitPoints(0, 0);
        EXPECT_GE(left, 0);
        EXPECT_LE(left, 30) << "a hit never repairs a part";
        EXPECT_TRUE(std::isfinite(hit.amount));
    }
}

TEST_F(HealthArmourTest, ABlockingPartRemembersTheDamagerAsAContact) {
    HealthComponent* health = Make(OnePart(Destructible(1000, 0, 0.0f)));
    Instance* damager = MakeInstance(0x7100);
    DamageData hit = Hit(20.0f);
    hit.damager = damager->GetHandle();
    EXPECT_TRUE(health->ProcessDamage(hit)); // an immediate hit, which alone leaves no contact
    EXPECT_EQ(health->GetHitPoints(), 100);
    EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 980);
    const std::vector<qel::ContactDamageEntry>* contact = health->FindContactDamage(damager->GetHandle());
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->size(), 1u);
    EXPECT_EQ(contact->at(0).amount, 0);
    EXPECT_EQ(contact->at(0).armorGroup, 0);
    // A probe of the same damager then touches armour only.
    DamageData probe = Hit(20.0f);
    probe.damager = damager->GetHandle();
    probe.applyMode = DamageData::Apply_Probe;
    health->ProcessDamage(probe);
    EXPECT_EQ(probe.armorMode, DamageData::Armor_Only);
}

TEST_F(HealthArmourTest, DirectDestructionDestroysThePartAndKeepsOrDropsTheAmount) {
    for (const int32_t mode : {DamageData::Armor_Destroy, DamageData::Armor_DestroyOnly}) {
        SCOPED_TRACE(mode);
        HealthComponent* health = Make(OnePart(Destructible(500, 1, 10.0f)));
        DamageData hit = Hit(12.7f);
        hit.armorMode = mode;
        EXPECT_TRUE(health->ProcessDamage(hit));
        EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 0);
        EXPECT_EQ(health->GetHitPoints(), mode == DamageData::Armor_Destroy ? 88 : 100);
    }
}

TEST_F(HealthArmourTest, GraceSavesTheWearerOnceUntilItsTimeRunsOut) {
    ashdata::ArmorTypeSpec type;
    type.type.grace = 1;
    type.type.graceSeconds = 2.0f;
    HealthComponent* health = Make(OnePart(type));
    const qel::ArmorPartState* state = health->GetArmorPartState(0, 0);
    struct Step {
        uint32_t clock;
        float amount;
        int32_t expectedHitPoints;
        uint8_t running;
        uint8_t used;
    };
    const Step steps[] = {
        {1000, 150.0f, 1, 1, 0}, // saved: the grace runs until 3000
        {2000, 150.0f, 1, 1, 0}, // still running: saved again
        {3001, 0.0f, 1, 0, 1},   // the update ends it
        {3100, 150.0f, -149, 0, 1}, // never again
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock);
        H().clock = step.clock;
        if (step.amount > 0.0f) {
            DamageData hit = Hit(step.amount);
            health->ProcessDamage(hit);
        } else {
            health->Update();
        }
        EXPECT_EQ(health->GetHitPoints(), step.expectedHitPoints);
        EXPECT_EQ(state->graceRunning, step.running);
        EXPECT_EQ(state->graceUsed, step.used);
        if (step.clock == 1000) {
            EXPECT_EQ(state->graceUntil, 3000);
            EXPECT_NE(health->GetLastDamage().flags & DamageData::Flag_SavedFromDeath, 0);
        }
    }
}

TEST_F(HealthArmourTest, APartLooksIntactWhilePresentAndDestroyedAfterwardsWithItsPrimitivesRestored) {
    ashdata::ArmorTypeSpec type = Destructible(30, 2, 100.0f);
    Writer writer = OnePart(type, 1);
    writer.armorGroups[0].group.primitiveGroup = 3;
    ashdata::ArmorPartSpec& part = writer.armorGroups[0].parts[0];
    // Segment numbers count from 1; 0 and below name nothing.
    part.intactSegments = {1, 0, -2, 5};
    part.destroyedSegments = {3};
    part.part.material = 77;
    part.part.secondValue = 1; // sets flag A, clears flag C
    HealthComponent* health = Make(writer);
    health_test::EventRecorder& heard = Record(health);

    EXPECT_FALSE(Hidden(0));
    EXPECT_FALSE(Hidden(4));
    EXPECT_TRUE(Hidden(2));
    EXPECT_EQ(TheArmourWorld().segmentHidden.size(), 3u);
    EXPECT_EQ(health->GetArmourSegmentMask(), 0x11u);
    EXPECT_EQ(TheArmourWorld().survivalMask, 0x11u);
    EXPECT_EQ(TheArmourWorld().refreshed, 1);
    // Covered: the sphere and the box of group 3; not the capsule of group 4 nor the sphere that does not
    // collide.
    for (const int covered : {0, 3}) {
        EXPECT_EQ(Look(covered).material, 77u);
        EXPECT_EQ(Look(covered).flags[0], 1);
        EXPECT_EQ(Look(covered).flags[1], 8);
        EXPECT_EQ(Look(covered).flags[2], 0);
    }
    EXPECT_EQ(Look(1).material, 200u);
    EXPECT_EQ(Look(2).material, 300u);

    // A hit the part survives counts as the frame's armour damage; the destroying one does not.
    DamageData first = Hit(10.0f);
    first.hitPrimitiveGroup = 3;
    health->ProcessDamage(first);
    EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 20);
    EXPECT_EQ(NamedInt(health, "_armor_damage_this_frame"), 10);
    EXPECT_EQ(Count(heard, "ArmorHitButNotDestroyed"), 1);
    DamageData second = Hit(25.0f);
    second.hitPrimitiveGroup = 3;
    health->ProcessDamage(second);
    EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 0);
    EXPECT_EQ(health->GetHitPoints(), 95);
    EXPECT_EQ(NamedInt(health, "_armor_damage_this_frame"), 10);
    EXPECT_EQ(Count(heard, "ArmorDestroy"), 1);
    EXPECT_TRUE(Hidden(0));
    EXPECT_TRUE(Hidden(4));
    EXPECT_FALSE(Hidden(2));
    for (const int restored : {0, 3}) {
        EXPECT_EQ(Look(restored).material, restored == 0 ? 100u : 400u);
        EXPECT_EQ(Look(restored).flags[0], 7);
        EXPECT_EQ(Look(restored).flags[2], 9);
        EXPECT_EQ(Look(restored).flags[3], 10);
    }
    // The frame pass starts the count again.
    health->Update();
    EXPECT_EQ(NamedInt(health, "_armor_damage_this_frame"), 0);
}

TEST_F(HealthArmourTest, TheSecondValueSwitchesFlagsAAndCAndTheFirstActivePartOfAGroupHolds) {
    struct Case {
        int32_t secondValue;
        uint8_t a;
        uint8_t c;
    };
    for (const Case& c : {Case{0, 7, 9}, Case{1, 1, 0}, Case{2, 1, 1}, Case{3, 0, 0}}) {
        SCOPED_TRACE(c.secondValue);
        TheArmourWorld().primitives[0].look.flags[0] = 7;
        TheArmourWorld().primitives[0].look.flags[2] = 9;
        Writer writer = OnePart(Multiplying(0));
        writer.armorGroups[0].parts[0].part.secondValue = c.secondValue;
        Make(writer);
        EXPECT_EQ(Look(0).flags[0], c.a);
        EXPECT_EQ(Look(0).flags[2], c.c);
        EXPECT_EQ(Look(0).material, 100u);
    }

    // Two parts: the first present one gives its material; switching it off hands over to the second, and
    // switching that off too restores the primitive.
    TheArmourWorld().primitives[0].look.material = 100;
    Writer writer = OnePart(Multiplying(0));
    writer.armorGroups[0].parts.push_back(writer.armorGroups[0].parts[0]);
    writer.armorGroups[0].parts[0].part.material = 11;
    writer.armorGroups[0].parts[1].part.material = 22;
    HealthComponent* health = Make(writer);
    EXPECT_EQ(Look(0).material, 11u);
    EXPECT_TRUE(health->SetArmorPartActive(false, 0, 0, false));
    EXPECT_EQ(Look(0).material, 22u);
    EXPECT_TRUE(health->SetArmorPartActive(false, 0, 1, false));
    EXPECT_EQ(Look(0).material, 100u);
    EXPECT_TRUE(health->SetArmorPartActive(true, 0, 0, false));
    EXPECT_EQ(Look(0).material, 11u);
    EXPECT_FALSE(health->SetArmorPartActive(true, 0, 2, false));
    EXPECT_FALSE(health->SetArmorPartActive(true, 1, 0, false));
}

TEST_F(HealthArmourTest, SettingAPartsHitPointsDestroysAndRepairsItAndBadIndicesDoNothing) {
    Writer writer = OnePart(Destructible(30, 2, 50.0f));
    writer.armorGroups[0].parts[0].intactSegments = {2};
    writer.armorGroups[0].parts[0].part.material = 55;
    HealthComponent* health = Make(writer);
    EXPECT_EQ(Look(0).material, 55u);

    EXPECT_TRUE(health->SetArmourItemHitPoints(0, 0, 0, false));
    EXPECT_EQ(health->GetArmorPartState(0, 0)->active, 0);
    EXPECT_TRUE(Hidden(1));
    EXPECT_EQ(Look(0).material, 100u);
    DamageData hit = Hit(10.0f);
    health->ProcessDamage(hit);
    EXPECT_EQ(health->GetHitPoints(), 90); // a destroyed part absorbs nothing

    EXPECT_TRUE(health->ResetArmourItem(0, 0));
    EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 30);
    EXPECT_EQ(health->GetArmorPartState(0, 0)->active, 1);
    EXPECT_FALSE(Hidden(1));
    EXPECT_EQ(Look(0).material, 55u);

    for (const auto& [group, part] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
        EXPECT_FALSE(health->SetArmourItemHitPoints(5, group, part, false));
        EXPECT_FALSE(health->ResetArmourItem(group, part));
        EXPECT_EQ(health->GetArmorPartHitPoints(group, part), 0);
        health->ApplyArmourHit(30, 0, group, part);
        DamageData record = Hit(10.0f);
        EXPECT_FALSE(health->DamageArmourItem(group, part, record));
        EXPECT_FLOAT_EQ(record.amount, 10.0f);
    }
    EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 30);

    // Off the host only the network sets hit points; a disabled group refuses.
    W().session = true;
    H().client = true;
    EXPECT_TRUE(health->SetArmourItemHitPoints(3, 0, 0, false));
    EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 30);
    EXPECT_TRUE(health->SetArmourItemHitPoints(3, 0, 0, true));
    EXPECT_EQ(health->GetArmorPartHitPoints(0, 0), 3);
    W().session = false;
    H().client = false;
    Writer disabled = writer;
    disabled.armorGroups[0].group.enabled = 0;
    HealthComponent* off = Make(disabled);
    EXPECT_FALSE(off->SetArmourItemHitPoints(3, 0, 0, false));
    EXPECT_EQ(off->GetArmorPartState(0, 0)->active, 0);
}

TEST_F(HealthArmourTest, PresenceChanceDecidesWhetherAPartIsThereAtInitialisation) {
    int present = 0;
    for (int i = 0; i < 200; ++i) {
        Writer writer = OnePart(Multiplying(0));
        writer.armorGroups[0].parts[0].part.presenceChance = 30.0f;
        present += Make(writer)->GetArmorPartState(0, 0)->active;
    }
    EXPECT_GT(present, 30);
    EXPECT_LT(present, 90);
    Writer absent = OnePart(Multiplying(0));
    absent.armorGroups[0].parts[0].part.presenceChance = 0.0f;
    absent.armorGroups[0].parts[0].intactSegments = {1};
    HealthComponent* health = Make(absent);
    EXPECT_EQ(health->GetArmorPartState(0, 0)->active, 0);
    EXPECT_TRUE(Hidden(0)); // an absent part does not show
}

TEST_F(HealthArmourTest, IsArmorAtAndImmuneArmorLookAtActivePartsCoveringThePrimitive) {
    ashdata::ArmorTypeSpec immune = Multiplying(0);
    immune.typeMultipliers.resize(1);
    immune.typeMultipliers[0].multiplier = {100, 0.0f, nullptr, 0, {}};
    Writer writer = OnePart(immune, 1);
    writer.armorGroups[0].group.primitiveGroup = 4;
    HealthComponent* health = Make(writer);
    struct Case {
        uint8_t group;
        const void* primitive;
        int32_t mode;
        bool expected;
    };
    const Case cases[] = {
        {4, nullptr, 0, true},  {4, nullptr, 2, true},  {4, nullptr, 1, false},
        {3, nullptr, 0, false}, {0, &g_primitiveNames[1], 0, true}, {0, &g_primitiveNames[0], 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(health->IsArmorAt(c.group, c.primitive, c.mode), c.expected) << int(c.group) << " " << c.mode;
    }
    EXPECT_TRUE(health->HasImmuneArmor(5, 2, 4));
    EXPECT_FALSE(health->HasImmuneArmor(1, 1, 3));

    // Objects whose object flags carry 0x20000 never report armour.
    const EventTargetHooks saved = EventSystem::GetTargetHooks();
    EventTargetHooks hooks = saved;
    hooks.getObjectFlags = [](const Instance*) { return 0x20000u; };
    EventSystem::SetTargetHooks(hooks);
    EXPECT_FALSE(health->IsArmorAt(4, nullptr, 0));
    EventSystem::SetTargetHooks(saved);
}

} // namespace
