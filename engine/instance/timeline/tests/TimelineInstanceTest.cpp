#include "engine/instance/timeline/TimelineInstance.h"

#include "engine/instance/timeline/tests/TimelineActorFixture.h"

#include <algorithm>

namespace {

using namespace timeline_test;

constexpr uint64_t HeroId = 500;

class TimelineInstanceTest : public TimelineActorFixture {
protected:
    // An animation key for an actor at a frame, with its settings.
    static ashdata::EffectKeySpec AnimationKey(const char* actor, int16_t frame, uint16_t animation,
                                               uint8_t flags = 0) {
        ashdata::EffectKeySpec key;
        key.kind = 4;
        key.data = ashdata::EffectKeySpec::Animation;
        key.name = actor;
        key.frame = frame;
        key.animationId = animation;
        key.settings[ActorSettings_Flags] = flags;
        return key;
    }
    static void SetFloat(ashdata::EffectKeySpec& key, uint32_t offset, float value) {
        std::memcpy(key.settings + offset, &value, sizeof(value));
    }
    // Binds the instance of the unique ID under the actor name.
    TimelineInstance* Bind(TimelinePlacement* placement, uint64_t uniqueId, const char* name) {
        TimelineInstance* actor = FindOrCreateTimelineInstance(uniqueId, placement);
        actor->AddName(TimelineNameHash(name));
        return actor;
    }
    // Frames of 33 ms while the actor is in control, up to the time; the actor stays listed until the next
    // frame after its release.
    void RunWhileInControl(TimelinePlacement& placement, const TimelineInstance& actor, float time) {
        while ((actor.GetFlags() & TimelineInstance::Flag_InControl) != 0 && placement.GetCurrentTime() < time) {
            Frame(33);
        }
    }
    bool Called(const std::string& call) const {
        return std::find(TheWorld().calls.begin(), TheWorld().calls.end(), call) != TheWorld().calls.end();
    }
};

TEST_F(TimelineInstanceTest, TheBlendCurveIsReadLinearlyBetweenItsTwentySamples) {
    uint8_t samples[20];
    for (int i = 0; i < 20; ++i) {
        samples[i] = uint8_t(i * 10 + (i == 19 ? 65 : 0)); // 0, 10, ..., 180, 255
    }
    const struct {
        float fraction;
        float expected;
    } rows[] = {
        {0.0f, 0.0f},
        {1.0f / 19.0f, 10.0f / 255.0f},
        {0.1f, 19.0f / 255.0f},               // 1.9 samples in: 10 + 0.9 * 10
        {0.5f, 95.0f / 255.0f},               // 9.5: half-way between 90 and 100
        {18.5f / 19.0f, (180.0f + 37.5f) / 255.0f},
        {1.0f, 1.0f},
        {1.7f, 1.0f}, // beyond the end: the last sample
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fraction);
        EXPECT_NEAR(SampleBlendCurve(samples, row.fraction), row.expected, 1e-5f);
    }
}

TEST_F(TimelineInstanceTest, OnlyABoundActorPlaysAndANameThatBindsNothingChangesNothing) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {AnimationKey("Hero", 0, 7), AnimationKey("Ghost", 0, 8)};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 30.0f}, {8, 30.0f}};
    Instance* hero = MakeActor(HeroId);
    Instance* bystander = MakeActor(501);
    TimelinePlacement* placement = Place(2.0f);
    ASSERT_NE(placement, nullptr);
    Bind(placement, HeroId, "Hero");
    Bind(placement, 501, "Bystander");

    Start(*placement);
    EXPECT_EQ(LayerOf(hero, 0).bound, 7) << "the hero's key plays on its first layer";
    EXPECT_TRUE(LayerOf(hero, 0).enabled);
    EXPECT_EQ(LayerOf(bystander, 0).bound, 0xFFFF) << "no key names the bystander";
    EXPECT_EQ(LayerOf(bystander, 1).bound, 0xFFFF);
    EXPECT_EQ(FindTimelineInstance("Ghost", placement), nullptr);
    EXPECT_EQ(FindTimelineInstance(nullptr, placement), nullptr);
    EXPECT_EQ(FindTimelineInstance("Hero", placement)->GetControlledHandle(), hero->GetHandle());
    EXPECT_EQ(GetTimelineInstanceCount(), 2u);
    EXPECT_EQ(hero->GetStateFlags() & Instance::ISF_PHYSICS_POSE, Instance::ISF_PHYSICS_POSE);
    EXPECT_EQ(bystander->GetStateFlags() & Instance::ISF_PHYSICS_POSE, 0u);
}

TEST_F(TimelineInstanceTest, ASecondKeyCrossFadesToTheOtherLayerOnTheCurve) {
    ashdata::EffectKeyRecordSpec spec;
    ashdata::EffectKeySpec first = AnimationKey("Hero", 0, 7, ActorSetting_BlendIn);
    ashdata::EffectKeySpec second = AnimationKey("Hero", 15, 8, ActorSetting_BlendIn);
    for (ashdata::EffectKeySpec* key : {&first, &second}) {
        SetFloat(*key, ActorSettings_BlendTime, 0.5f);
        SetFloat(*key, ActorSettings_AnimationBlendTime, 0.25f);
        for (uint32_t i = 0; i < ActorSettings_CurveSamples; ++i) {
            key->settings[ActorSettings_Curve + i] = uint8_t(std::min<uint32_t>(255, i * 20)); // 0, 20, ...
        }
    }
    spec.keys = {first, second};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 90.0f}, {8, 90.0f}};
    Instance* hero = MakeActor(HeroId);
    TimelinePlacement* placement = Place(5.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Hero");

    Start(*placement);
    EXPECT_EQ(actor->GetLayerState(), TimelineInstance::Layer_A) << "weight 0 already: no fade into A";
    EXPECT_EQ(LayerOf(hero, 0).restarts, (std::vector<float>{0.0f, 0.25f})) << "restart, then the blend-in";

    // The second key comes in the frame that passes 0.5 s (frames of 50 ms after a first one of 34 ms).
    while (actor->GetLayerState() == TimelineInstance::Layer_A && placement->GetCurrentTime() < 1.0f) {
        Frame(50);
    }
    ASSERT_EQ(actor->GetLayerState(), TimelineInstance::Layer_FadingToB);
    EXPECT_EQ(LayerOf(hero, 1).bound, 8);
    EXPECT_TRUE(LayerOf(hero, 1).enabled);
    EXPECT_FALSE(LayerOf(hero, 0).enabled);
    // 0.05 s into a 0.5 s fade: 1.9 samples along the curve, 20 + 0.9 * 20 = 38.
    EXPECT_NEAR(actor->GetBlendWeight(), 38.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(InstanceFloat(hero, "cinematic_blend_weight"), 38.0f / 255.0f, 1e-4f);
    Frame(50);
    EXPECT_NEAR(actor->GetBlendWeight(), 76.0f / 255.0f, 1e-4f) << "0.1 s: 3.8 samples, 60 + 0.8 * 20";
    const size_t evaluationsOfA = LayerOf(hero, 0).ticks.size();
    Frame(50);
    EXPECT_GT(LayerOf(hero, 0).ticks.size(), evaluationsOfA) << "the layer fading out keeps running";

    for (int i = 0; i < 10; ++i) {
        Frame(50);
    }
    EXPECT_EQ(actor->GetLayerState(), TimelineInstance::Layer_B);
    EXPECT_EQ(actor->GetBlendWeight(), 1.0f);
    EXPECT_EQ(InstanceFloat(hero, "cinematic_blend_weight"), 1.0f);
}

TEST_F(TimelineInstanceTest, AnInstanceThatCannotAnimateIsCarriedByASubstituteAndPutBackWhereItEnded) {
    ashdata::EffectKeyRecordSpec spec;
    spec.substituteObject = 77;
    spec.keys = {AnimationKey("Crate", 0, 7)};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 15.0f}};
    Instance* crate = MakeActor(HeroId, false);
    crate->m_position = Vector3{1.0f, 2.0f, 3.0f, 1.0f};
    Instance* substitute = MakeActor(600);
    TheWorld().substitute = substitute;
    TimelinePlacement* placement = Place(2.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Crate");

    Start(*placement);
    EXPECT_TRUE(Called("substitute 77"));
    EXPECT_EQ(actor->GetControlledHandle(), substitute->GetHandle());
    EXPECT_EQ(actor->GetReplacedHandle(), crate->GetHandle());
    EXPECT_EQ(actor->GetActorInstance(), crate);
    EXPECT_EQ(crate->m_hierarchy->GetParentInstance(), substitute);
    EXPECT_EQ(substitute->m_position.x, 1.0f);
    EXPECT_EQ(LayerOf(substitute, 0).bound, 7) << "the substitute animates";

    // The animation (0.5 s) ends well before the timeline: control goes back, the crate where it ended.
    substitute->SetPosition(Vector3{5.0f, 6.0f, 7.0f, 1.0f});
    RunWhileInControl(*placement, *actor, 1.0f);
    EXPECT_GE(placement->GetCurrentTime(), 0.5f);
    EXPECT_LT(placement->GetCurrentTime(), 0.54f);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, 0);
    EXPECT_TRUE(Called("hide and remove 600"));
    EXPECT_EQ(actor->GetControlledHandle(), crate->GetHandle());
    EXPECT_EQ(actor->GetReplacedHandle(), 0u);
    EXPECT_EQ(crate->m_position.x, 5.0f);
    EXPECT_EQ(crate->m_position.z, 7.0f);
    EXPECT_EQ(crate->m_hierarchy->GetParentInstance(), nullptr);
}

TEST_F(TimelineInstanceTest, AnActorOutlivesItsTimelineUntilItsAnimationEnds) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {AnimationKey("Hero", 0, 7)};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 60.0f}}; // 2 s on a 1 s timeline
    Instance* hero = MakeActor(HeroId);
    TimelinePlacement* placement = Place(1.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Hero");

    Start(*placement);
    EXPECT_FLOAT_EQ(actor->GetEndTime(), 2.0f);
    RunUntil(*placement, 10.0f, 100);
    ASSERT_EQ(placement->GetMachine().GetStateId(), TimelineState_None);
    ASSERT_EQ(GetTimelineInstanceCount(), 1u);
    EXPECT_EQ(actor->GetPlacement(), nullptr);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, 0) << "released once on its own";
    EXPECT_EQ(hero->GetStateFlags() & Instance::ISF_PHYSICS_POSE, 0u);

    // On its own clock it goes on from about 1 s to 2 s, then it is deleted.
    const float last = LayerOf(hero, 0).ticks.back();
    int frames = 0;
    while (GetTimelineInstanceCount() != 0 && frames < 100) {
        Frame(100);
        ++frames;
    }
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 11);
    EXPECT_GT(LayerOf(hero, 0).ticks.back(), last);
    EXPECT_LT(LayerOf(hero, 0).ticks.back(), 2.0f * 3000.0f);
}

TEST_F(TimelineInstanceTest, AnActorOutlivesTheDestructionOfItsPlacement) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {AnimationKey("Hero", 0, 7)};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 30.0f}}; // 1 s
    Instance* hero = MakeActor(HeroId);
    TimelinePlacement* placement = Place(3.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Hero");
    Start(*placement);
    RunUntil(*placement, 0.5f);
    ASSERT_NE(actor->GetFlags() & TimelineInstance::Flag_InControl, 0);

    TimelinePlacement::Destroy(m_instances.back());
    EXPECT_EQ(actor->GetPlacement(), nullptr);
    Frame(100);
    ASSERT_EQ(GetTimelineInstanceCount(), 1u);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, 0);
    EXPECT_EQ(hero->GetStateFlags() & Instance::ISF_PHYSICS_POSE, 0u);
    int frames = 1;
    while (GetTimelineInstanceCount() != 0 && frames < 100) {
        Frame(100);
        ++frames;
    }
    EXPECT_GE(frames, 4) << "about half a second of its animation was left";
    EXPECT_LE(frames, 6);
}

TEST_F(TimelineInstanceTest, ControlIsTakenAtTheFirstAnimationAndGivenBackAtItsEndWithTheLastVelocity) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {AnimationKey("Hero", 3, 7, ActorSetting_InjectVelocity)};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 30.0f}};
    Instance* hero = MakeActor(HeroId);
    hero->m_flags |= Instance::IF_PLAYER;
    TimelinePlacement* placement = Place(3.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Hero");

    Start(*placement);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, 0) << "not before its first animation";
    RunUntil(*placement, 0.15f);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, TimelineInstance::Flag_InControl);
    EXPECT_FLOAT_EQ(actor->GetEndTime(), 1.1f);
    EXPECT_TRUE(Called("collision off 4"));
    EXPECT_TRUE(Called("pose start 1 0 0")) << "immediate without blend-in";
    EXPECT_TRUE(InstanceBool(hero, "player_combat_status_is_in_cine"));
    EXPECT_FALSE(InstanceBool(hero, "cine_mode_0")) << "keep-collision is clear";

    RunUntil(*placement, 1.05f);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, TimelineInstance::Flag_InControl);
    EXPECT_FALSE(TheWorld().collisionOn) << "the player's collision stays off while it is controlled";
    EXPECT_FALSE(Called("pose end 1 0 0"));
    RunWhileInControl(*placement, *actor, 1.15f);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, 0);
    EXPECT_TRUE(Called("collision on 4"));
    EXPECT_TRUE(Called("pose end 1 0 0"));
    EXPECT_TRUE(Called("velocity 3 1 1,2,3 TimelineInstance::ReleaseControl(): Inject Anim LastFrame Instant Velocity"));
    EXPECT_FALSE(InstanceBool(hero, "player_combat_status_is_in_cine"));
    EXPECT_EQ(LayerOf(hero, 0).stops, 1);
}

TEST_F(TimelineInstanceTest, ACorpseIsGivenBackAtOnceButALoopingTimelineKeepsItsActor) {
    const struct {
        const char* name;
        bool corpse;
        int32_t loops;
        bool releasedEarly;
    } rows[] = {
        {"corpse", true, 1, true},
        {"looping", false, 0, false},
        {"playing once", false, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ashdata::EffectKeyRecordSpec spec;
        spec.keys = {AnimationKey("Hero", 0, 7)};
        InstallEffectKeys(spec);
        TheWorld().animationFrames = {{7, 15.0f}}; // 0.5 s on a 3 s timeline
        Instance* hero = MakeActor(HeroId + uint64_t(&row - rows));
        TimelinePlacement* placement = Place(3.0f);
        ASSERT_NE(placement, nullptr);
        Bind(placement, hero->GetUniqueID(), "Hero");
        // In control exactly while the instance is in the physics pose (a released actor may be deleted).
        auto inControl = [hero] { return (hero->GetStateFlags() & Instance::ISF_PHYSICS_POSE) != 0; };
        m_owner.loopCount = row.loops;
        Start(*placement);
        ASSERT_TRUE(inControl());
        if (row.corpse) {
            hero->m_flags |= Instance::IF_CORPSE;
        }
        Frame(33);
        EXPECT_EQ(!inControl(), row.corpse);
        RunUntil(*placement, 0.7f);
        EXPECT_EQ(!inControl(), row.releasedEarly);
        placement->GetMachine().Stop();
        ClearTimelineInstances();
        m_section->Release(RirId);
    }
}

TEST_F(TimelineInstanceTest, ASkipLeavesTheActorAtItsEndPoseAndGivesItBackKeepingThePoseWithoutVelocity) {
    ashdata::EffectKeyRecordSpec spec;
    ashdata::EffectKeySpec key =
        AnimationKey("Hero", 0, 7, ActorSetting_InjectVelocity | ActorSetting_EarlyRelease);
    SetFloat(key, ActorSettings_ReleaseLead, 0.5f);
    SetFloat(key, ActorSettings_ReleaseBlend, 0.2f);
    spec.keys = {key};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 240.0f}}; // 8 s
    Instance* hero = MakeActor(HeroId);
    hero->m_flags |= Instance::IF_PLAYER;
    TimelinePlacement* placement = Place(10.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Hero");

    Start(*placement);
    RunUntil(*placement, 1.0f);
    ASSERT_NE(actor->GetFlags() & TimelineInstance::Flag_InControl, 0);
    placement->GetMachine().GetStatus().requested = TimelineState_Skipping;
    for (int i = 0; i < 40 && placement->GetMachine().GetStateId() != TimelineState_None; ++i) {
        Frame(33);
    }
    ASSERT_EQ(placement->GetMachine().GetStateId(), TimelineState_None);
    EXPECT_EQ(LayerOf(hero, 0).ticks.back(), 8.0f * 3000.0f) << "the end pose";
    EXPECT_EQ(GetTimelineInstanceCount(), 0u) << "given back and deleted";
    EXPECT_TRUE(Called("pose end 1 0 0")) << "the release blend is not used when the pose is kept";
    for (const std::string& call : TheWorld().calls) {
        EXPECT_EQ(call.rfind("velocity", 0), std::string::npos) << call;
    }
    EXPECT_EQ(hero->GetStateFlags() & Instance::ISF_PHYSICS_POSE, 0u);
}

TEST_F(TimelineInstanceTest, AnActorStillStreamingInHoldsTheLoadAndAMissingOneIsDropped) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {AnimationKey("Hero", 0, 7)};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 15.0f}};
    TimelinePlacement* placement = Place(2.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Hero");

    TheWorld().actorPlacement = TimelineActorPlacement::Loading;
    placement->GetMachine().Play(&m_owner);
    for (int i = 0; i < 3; ++i) {
        Frame(33);
    }
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Loading);
    EXPECT_EQ(actor->GetPlacement(), placement);

    TheWorld().actorPlacement = TimelineActorPlacement::Missing;
    Frame(33);
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Playing);
    EXPECT_EQ(FindTimelineInstance("Hero", placement), nullptr);
    EXPECT_EQ(GetTimelineInstanceCount(), 0u) << "dropped and deleted";
}

TEST_F(TimelineInstanceTest, ReleaseBlendAndBlendInGoToThePhysicsPose) {
    ashdata::EffectKeyRecordSpec spec;
    ashdata::EffectKeySpec key =
        AnimationKey("Hero", 0, 7, ActorSetting_BlendIn | ActorSetting_EarlyRelease | ActorSetting_BlendMode);
    SetFloat(key, ActorSettings_BlendTime, 0.2f);
    SetFloat(key, ActorSettings_ReleaseLead, 0.5f);
    SetFloat(key, ActorSettings_ReleaseBlend, 0.1f);
    spec.keys = {key};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 60.0f}}; // 2 s on a 4 s timeline: released at 1.5 s
    MakeActor(HeroId);
    TimelinePlacement* placement = Place(4.0f);
    ASSERT_NE(placement, nullptr);
    TimelineInstance* actor = Bind(placement, HeroId, "Hero");

    Start(*placement);
    EXPECT_TRUE(Called("pose start 1 6 6")) << TheWorld().calls.front();
    RunUntil(*placement, 1.45f);
    EXPECT_NE(actor->GetFlags() & TimelineInstance::Flag_InControl, 0);
    RunWhileInControl(*placement, *actor, 1.55f);
    EXPECT_EQ(actor->GetFlags() & TimelineInstance::Flag_InControl, 0);
    EXPECT_GE(placement->GetCurrentTime(), 1.5f);
    EXPECT_TRUE(Called("pose end 0 15 3"));
}

TEST_F(TimelineInstanceTest, InInteractionModeTheInteractablesUsersBecomeTheActorsOfTheirSlots) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {AnimationKey("Seat", 0, 7)};
    InstallEffectKeys(spec);
    TheWorld().animationFrames = {{7, 30.0f}};
    TheWorld().interactUsers = {{2, HeroId}, {3, 777}, {-1, 888}};
    Instance* hero = MakeActor(HeroId);
    TimelinePlacement* placement = Place(2.0f, {{"Seat", 2}, {"Unused", -1}, {"", 3}, {"Nobody", 9}});
    ASSERT_NE(placement, nullptr);
    m_owner.properties.interactionMode = true;

    placement->GetMachine().Play(&m_owner); // loading binds the users
    TimelineInstance* actor = FindTimelineInstance("Seat", placement);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetUniqueId(), HeroId);
    EXPECT_EQ(GetTimelineInstanceCount(), 1u) << "slots without an ID, a name or a user bind nobody";
    Frame(33);
    EXPECT_EQ(LayerOf(hero, 0).bound, 7);
    // An actor without object data keeps its own state control and uses the alternative layers.
    EXPECT_NE(actor->GetFlags() & TimelineInstance::Flag_InteractionMode, 0);
    EXPECT_TRUE(Called("pose start none"));
}

TEST_F(TimelineInstanceTest, APlayerTakenOverGetsTheCinematicModeOfItsSettingsAndLeavesItsMarkup) {
    const struct {
        int32_t mode;
        uint8_t flags;
        int trueIndex; // the one cinematic-mode value set, -1 for none
        bool leavesMarkup;
    } rows[] = {
        {14, ActorSetting_PlayerMode, 7, true},
        {1, ActorSetting_PlayerMode, 1, false},
        {2, ActorSetting_PlayerMode, 2, false},
        {16, ActorSetting_PlayerMode, 13, true},
        {14, 0, -1, true}, // the mode applies only with flag 0x01
        {5, ActorSetting_PlayerMode | ActorSetting_KeepCollision, 4, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        TheWorld().calls.clear();
        ashdata::EffectKeyRecordSpec spec;
        ashdata::EffectKeySpec key = AnimationKey("Hero", 0, 7, row.flags);
        std::memcpy(key.settings + ActorSettings_PlayerMode, &row.mode, 4);
        spec.keys = {key};
        InstallEffectKeys(spec);
        TheWorld().animationFrames = {{7, 30.0f}};
        Instance* hero = MakeActor(HeroId + uint64_t(&row - rows));
        hero->m_flags |= Instance::IF_PLAYER;
        TimelinePlacement* placement = Place(2.0f);
        ASSERT_NE(placement, nullptr);
        Bind(placement, hero->GetUniqueID(), "Hero");
        Start(*placement);

        EXPECT_TRUE(Called("reset action table"));
        EXPECT_EQ(InstanceBool(hero, "cine_mode_0"), (row.flags & ActorSetting_KeepCollision) != 0);
        for (int i = 1; i < 14; ++i) {
            EXPECT_EQ(InstanceBool(hero, ("cine_mode_" + std::to_string(i)).c_str()), i == row.trueIndex) << i;
        }
        EXPECT_EQ(Called("detach from markup"), row.leavesMarkup);
        EXPECT_EQ(Called("clear markup target 0 reset"), row.leavesMarkup);
        placement->GetMachine().Stop();
        ClearTimelineInstances();
        m_section->Release(RirId);
    }
}

} // namespace
