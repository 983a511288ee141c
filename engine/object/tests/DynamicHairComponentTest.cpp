// The dynamic hair component against recording fakes of the instance life and of the hair drawable's scene:
// the hair object's birth and drawable, styles and variants with their blends, resets, wind, the calls that
// go down the attachment hierarchy, the hair object's replacement and the check of "dynamichair" data.
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/DynamicHairData.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/render/DynamicHairDrawable.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneEntity.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using qel::DynamicHairDrawable;
namespace Hair = qel::DynamicHairData;

// "dynamichair" data in 8-byte aligned storage: the header, then the styles, then the variants.
struct HairData {
    std::vector<uint64_t> storage;
    uint8_t* bytes = nullptr;

    HairData(uint32_t zoneId, const std::vector<uint8_t>& styleMarks, const std::vector<uint8_t>& variantMarks) {
        const size_t size = Hair::Size + styleMarks.size() * Hair::StyleSize + variantMarks.size() * Hair::VariantSize;
        storage.assign(size / 8 + 1, 0);
        bytes = reinterpret_cast<uint8_t*>(storage.data());
        Put(Hair::ZoneId, zoneId);
        Put(Hair::OwnerPoint, int16_t(4));
        Put(Hair::HairPoint, int16_t(-2));
        Put(Hair::DrawableWord0, uint32_t(0xAB));
        Put(Hair::DrawableWord1, uint32_t(0xCD));
        uint8_t* styles = bytes + Hair::Size;
        uint8_t* variants = styles + styleMarks.size() * Hair::StyleSize;
        Put(Hair::StyleCount, uint16_t(styleMarks.size()));
        Put(Hair::Styles, styles);
        Put(Hair::VariantCount, uint16_t(variantMarks.size()));
        Put(Hair::Variants, variants);
        for (size_t i = 0; i < styleMarks.size(); ++i) {
            styles[i * Hair::StyleSize + Hair::StyleStartMark] = styleMarks[i];
        }
        for (size_t i = 0; i < variantMarks.size(); ++i) {
            variants[i * Hair::VariantSize + Hair::VariantStartMark] = variantMarks[i];
        }
    }
    template <class T> void Put(uint32_t offset, T value) { memcpy(bytes + offset, &value, sizeof(T)); }
    const uint8_t* Style(uint32_t i) const { return Hair::GetStyle(bytes, i); }
    const uint8_t* Variant(uint32_t i) const { return Hair::GetVariant(bytes, i); }
};

// What the fakes were asked.
struct Births {
    uint32_t zoneId;
    uint32_t unit;
};
struct Attach {
    Instance* hair;
    Instance* owner;
    int16_t ownerPoint;
    int16_t hairPoint;
};
struct Recorder {
    std::vector<Births> births;
    std::vector<Attach> attaches;
    std::vector<Instance*> kills;
    std::set<uint32_t> loaded;
    bool clothPending = false;
    bool failBirths = false;
    float step = 1.0f;
    float playerStep = 1.0f;
    qel::Scene* scene = nullptr;
};
Recorder* g_recorder = nullptr;

class DynamicHairComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.Setup("InstanceArray");
        g_recorder = &recorder;
        recorder.scene = &scene;
        DynamicHairComponent::InstanceHooks hooks;
        hooks.birthHairObject = [](Instance*, uint32_t zoneId, uint32_t unit) -> Instance* {
            g_recorder->births.push_back({zoneId, unit});
            return g_recorder->failBirths ? nullptr : Make();
        };
        hooks.attachHairObject = [](Instance* hair, Instance* owner, int16_t ownerPoint, int16_t hairPoint) {
            g_recorder->attaches.push_back({hair, owner, ownerPoint, hairPoint});
        };
        hooks.killHairObject = [](Instance* hair) { g_recorder->kills.push_back(hair); };
        hooks.isClothPending = [](const Instance*) { return g_recorder->clothPending; };
        hooks.frameStep = [](bool player) { return player ? g_recorder->playerStep : g_recorder->step; };
        hooks.isZoneLoaded = [](uint32_t zoneId, bool) { return g_recorder->loaded.count(zoneId) != 0; };
        hooks.scene = [] { return g_recorder->scene; };
        DynamicHairComponent::SetInstanceHooks(hooks);
        DynamicHairComponent::StartUp();
    }
    void TearDown() override {
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            DynamicHairComponent::Remove(uint32_t(it->GetHandle()));
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
        DynamicHairComponent::SetInstanceHooks({});
        g_recorder = nullptr;
        qel::ObjectZoneManager::Reset();
    }
    static Instance* Make() {
        Instance* instance = InstanceArray::Get().Alloc();
        qel::TransformComponent::Create(instance->GetHandle());
        qel::HierarchyComponent::Create(instance->GetHandle());
        instance->BuildInitialBoneMatrices();
        return instance;
    }
    // An owner with hair whose hair object is loaded, updated once: it has its hair instance and drawable.
    DynamicHairComponent* MakeHairWithDrawable(const HairData& data, Instance** ownerOut = nullptr) {
        recorder.loaded.insert(Hair::Read<uint32_t>(data.bytes, Hair::ZoneId));
        Instance* owner = Make();
        DynamicHairComponent* hair = DynamicHairComponent::Create(owner->GetHandle(), data.bytes);
        hair->Update();
        if (ownerOut != nullptr) {
            *ownerOut = owner;
        }
        return hair;
    }
    static void Steps(DynamicHairComponent* hair, int count) {
        for (int i = 0; i < count; ++i) {
            hair->Update();
        }
    }

    InstanceArray& table = InstanceArray::Get();
    Recorder recorder;
    qel::Scene scene;
};

TEST_F(DynamicHairComponentTest, DataWithoutAHairObjectNeverBearsAHairInstanceOrMakesADrawable) {
    HairData data(0, {1, 1}, {1});
    Instance* owner = Make();
    DynamicHairComponent* hair = DynamicHairComponent::Create(owner->GetHandle(), data.bytes);
    ASSERT_NE(hair, nullptr);
    EXPECT_EQ(hair->GetRequestedZone(), 0u);
    for (int i = 0; i < 5; ++i) {
        DynamicHairComponent::UpdateAll();
    }
    EXPECT_TRUE(recorder.births.empty());
    EXPECT_EQ(hair->GetHairInstance(), nullptr);
    EXPECT_EQ(hair->GetDrawable(), nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 0u);
    // Nothing that needs the drawable does anything.
    hair->ClearLodOverride();
    hair->SetSimulationProfile(1, 1.0f);
    EXPECT_EQ(hair->GetTargetStyle(), 0);
}

TEST_F(DynamicHairComponentTest, TheHairInstanceIsBornOnceItsObjectLoadsAndTheDrawableOnceTheClothIsReady) {
    HairData data(17, {0, 0}, {0});
    Instance* owner = Make();
    owner->m_streamUnitId = 9;
    DynamicHairComponent* hair = DynamicHairComponent::Create(owner->GetHandle(), data.bytes);
    EXPECT_EQ(hair->GetRequestedZone(), 17u);
    Steps(hair, 3);
    EXPECT_TRUE(recorder.births.empty()) << "a hair object that is not loaded is tried again every frame";

    recorder.loaded.insert(17);
    recorder.clothPending = true;
    Steps(hair, 2);
    ASSERT_EQ(recorder.births.size(), 1u) << "born once";
    EXPECT_EQ(recorder.births[0].zoneId, 17u);
    EXPECT_EQ(recorder.births[0].unit, 9u) << "in the owner's unit";
    ASSERT_EQ(recorder.attaches.size(), 1u);
    EXPECT_EQ(recorder.attaches[0].hair, hair->GetHairInstance());
    EXPECT_EQ(recorder.attaches[0].owner, owner);
    EXPECT_EQ(recorder.attaches[0].ownerPoint, 4);
    EXPECT_EQ(recorder.attaches[0].hairPoint, -2);
    EXPECT_EQ(hair->GetDrawable(), nullptr) << "the owner's cloth is not ready";

    recorder.clothPending = false;
    hair->Update();
    DynamicHairDrawable* drawable = hair->GetDrawable();
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 1u);
    qel::SceneEntity* entity = hair->GetEntity();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetDrawable(), drawable);
    EXPECT_TRUE(entity->IsActive());
    EXPECT_EQ(entity->GetUpdateCount(), 1u) << "the entity submits the drawable in the frame it is made";
    EXPECT_EQ(drawable->GetHairInstance(), hair->GetHairInstance());
    EXPECT_EQ(drawable->GetOwner(), owner);
    EXPECT_EQ(drawable->GetDataWord(0), 0xABu);
    EXPECT_EQ(drawable->GetDataWord(1), 0xCDu);
    EXPECT_EQ(drawable->GetStyle(0), data.Style(0));
    EXPECT_EQ(drawable->GetVariant(0), data.Variant(0));

    // A removed owner lets the hair instance go (it is not killed here) and releases the drawable.
    const uint32_t registered = DynamicHairDrawable::GetRegisteredCount();
    owner->m_flags |= Instance::IF_REMOVED;
    hair->Update();
    EXPECT_EQ(hair->GetHairInstance(), nullptr);
    EXPECT_EQ(hair->GetDrawable(), nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 0u);
    EXPECT_EQ(DynamicHairDrawable::GetRegisteredCount(), registered - 1);
    EXPECT_TRUE(recorder.kills.empty());
}

TEST_F(DynamicHairComponentTest, StartingStyleIsTheLastMarkedAfterTheFirstAndStartingVariantTheFirst) {
    struct Case {
        std::vector<uint8_t> styles;
        std::vector<uint8_t> variants;
        int32_t style;
        int32_t variant;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, 0, 0},          // nothing marked after the first: entry 0
        {{0, 1, 0, 1, 0}, {0, 0, 0, 1, 1}, 3, 3}, // last marked style, first marked variant
        {{0, 1}, {0, 1, 1, 1}, 1, 1},
        {{}, {}, 0, 0}, // empty tables
    };
    for (const Case& c : cases) {
        HairData data(5, c.styles, c.variants);
        DynamicHairComponent* hair = MakeHairWithDrawable(data);
        ASSERT_NE(hair->GetDrawable(), nullptr);
        EXPECT_EQ(hair->GetCurrentStyle(), c.style);
        EXPECT_EQ(hair->GetTargetStyle(), c.style);
        EXPECT_EQ(hair->GetCurrentVariant(), c.variant);
        EXPECT_EQ(hair->GetTargetVariant(), c.variant);
        EXPECT_EQ(hair->GetDrawable()->GetStyle(0), data.Style(uint32_t(c.style)));
        EXPECT_EQ(hair->GetDrawable()->GetVariant(0), data.Variant(uint32_t(c.variant)));
        EXPECT_EQ(hair->GetStyleBlend().progress, 1.0f);
    }
}

TEST_F(DynamicHairComponentTest, ProfileBlendsRunForTheirTimeInFrameStepsAndShowBothEntriesMeanwhile) {
    struct Case {
        bool render;
        float blendTime;
        float step;
        bool player;
        int framesToFinish;
    };
    const Case cases[] = {
        {false, 1.0f, 1.0f, false, 30}, // 1 s at 30 steps of 1.0
        {true, 1.0f, 1.0f, false, 30},
        {false, 0.4f, 1.0f, false, 12},
        {true, 2.0f, 2.0f, false, 30},
        {false, 1.0f, 2.0f, true, 15}, // a player's hair follows the players' step
    };
    for (const Case& c : cases) {
        HairData data(5, {0, 0, 0}, {0, 0, 0});
        Instance* owner = nullptr;
        DynamicHairComponent* hair = MakeHairWithDrawable(data, &owner);
        if (c.player) {
            owner->m_flags |= Instance::IF_PLAYER;
            recorder.playerStep = c.step;
            recorder.step = 1.0f;
        } else {
            recorder.step = c.step;
        }
        DynamicHairDrawable* drawable = hair->GetDrawable();
        if (c.render) {
            hair->SetRenderProfile(2, c.blendTime);
        } else {
            hair->SetSimulationProfile(2, c.blendTime);
        }
        auto current = [&] { return c.render ? hair->GetCurrentVariant() : hair->GetCurrentStyle(); };
        auto shown = [&](uint32_t i) { return c.render ? drawable->GetVariant(i) : drawable->GetStyle(i); };
        auto value = [&] { return c.render ? drawable->GetVariantBlendValue() : drawable->GetStyleBlendValue(); };
        auto entry = [&](uint32_t i) { return c.render ? data.Variant(i) : data.Style(i); };
        EXPECT_EQ(c.render ? hair->GetTargetVariant() : hair->GetTargetStyle(), 2);
        for (int frame = 1; frame < c.framesToFinish; ++frame) {
            hair->Update();
            ASSERT_EQ(current(), 0) << "frame " << frame << " of " << c.framesToFinish;
            EXPECT_EQ(shown(0), entry(2));
            EXPECT_EQ(shown(1), entry(0));
            // From 1.0 to 0.0, linear.
            EXPECT_NEAR(value(), 1.0f - float(frame) / float(c.framesToFinish), 1e-5f);
        }
        hair->Update();
        EXPECT_EQ(current(), 2) << "finished after " << c.framesToFinish << " steps";
        EXPECT_EQ(shown(0), entry(2));
        EXPECT_EQ(shown(1), nullptr);
        EXPECT_EQ(value(), 0.0f);
        recorder.step = recorder.playerStep = 1.0f;
    }
}

TEST_F(DynamicHairComponentTest, ProfileSettersIgnoreTheirTargetSwitchAtOnceAndRefuseIndicesPastTheData) {
    HairData data(5, {0, 0, 0}, {0, 0});
    DynamicHairComponent* hair = MakeHairWithDrawable(data);
    DynamicHairDrawable* drawable = hair->GetDrawable();

    // The current target with another blend time does nothing.
    hair->SetSimulationProfile(1, 2.0f);
    const DynamicHairComponent::Blend started = hair->GetStyleBlend();
    EXPECT_FLOAT_EQ(started.speed, 1.0f / 60.0f);
    hair->SetSimulationProfile(1, 0.5f);
    EXPECT_FLOAT_EQ(hair->GetStyleBlend().speed, started.speed);

    // A blend time of 0 or below switches at once.
    for (float now : {0.0f, -1.0f}) {
        const uint32_t applied = drawable->GetRenderProfileApplyCount();
        hair->SetRenderProfile(hair->GetCurrentVariant() == 0 ? 1 : 0, now);
        EXPECT_EQ(drawable->GetRenderProfileApplyCount(), applied + 1) << now;
        EXPECT_EQ(hair->GetCurrentVariant(), hair->GetTargetVariant());
        EXPECT_EQ(hair->GetVariantBlend().progress, 1.0f);
        EXPECT_EQ(drawable->GetRenderProfile(), data.Variant(uint32_t(hair->GetCurrentVariant())));
    }
    hair->SetSimulationProfile(2, -3.0f);
    EXPECT_EQ(hair->GetCurrentStyle(), 2);
    EXPECT_EQ(drawable->GetSimulationProfile(), data.Style(2));

    // A simulation index past the styles is ignored quietly; a render index past the variants is refused
    // with a message and changes nothing.
    ash::testing::FatalErrorRecorder fatal;
    hair->SetSimulationProfile(3, 1.0f);
    hair->SetSimulationProfileNow(-1);
    EXPECT_EQ(hair->GetTargetStyle(), 2);
    EXPECT_TRUE(fatal.Dialogs().empty());
    const int32_t variant = hair->GetTargetVariant();
    const uint32_t applied = drawable->GetRenderProfileApplyCount();
    hair->SetRenderProfile(2, 1.0f);
    hair->SetRenderProfileNow(7);
    EXPECT_EQ(hair->GetTargetVariant(), variant);
    EXPECT_EQ(drawable->GetRenderProfileApplyCount(), applied);
    ASSERT_EQ(fatal.Dialogs().size(), 2u);
    EXPECT_NE(fatal.Dialogs()[0].message.find("render profile 2"), std::string::npos) << fatal.Dialogs()[0].message;
}

TEST_F(DynamicHairComponentTest, AResetAfterAJumpBeyondTheResetDistanceFlagsTheDrawableAndRestartsTheStyleBlend) {
    HairData data(5, {0, 0}, {0});
    DynamicHairComponent* hair = MakeHairWithDrawable(data);
    DynamicHairDrawable* drawable = hair->GetDrawable();
    Instance* hairInstance = hair->GetHairInstance();
    EXPECT_TRUE(drawable->IsFrameResetRequested()) << "a reset is requested at construction";
    drawable->TakeResets();
    hairInstance->m_flags |= Instance::IF_BONES_REBUILT;
    hair->Update();

    // Standing still: the request only clears itself.
    DynamicHairComponent::RequestReset(hair->GetOwnerInstance(), true);
    EXPECT_EQ(drawable->GetPendingReset(), 1) << "the drawable's pending reset is set at once";
    drawable->TakeResets();
    hair->Update();
    EXPECT_FALSE(hair->IsResetRequested());
    EXPECT_FALSE(drawable->IsFrameResetRequested());

    struct Case {
        float resetDistance; // 0: the default (25 squared)
        float jump;
        bool reset;
    };
    const Case cases[] = {{0.0f, 4.9f, false}, {0.0f, 5.1f, true}, {2.0f, 2.5f, true}, {2.0f, 1.5f, false}};
    for (const Case& c : cases) {
        DynamicHairComponent::SetResetDistance(hair->GetOwnerInstance(), c.resetDistance);
        hairInstance->m_position.x += c.jump;
        DynamicHairComponent::RequestReset(hair->GetOwnerInstance(), true);
        drawable->TakeResets();
        hair->Update();
        EXPECT_EQ(drawable->IsFrameResetRequested(), c.reset) << c.jump;
        EXPECT_FALSE(hair->IsResetRequested());
        if (c.reset) {
            // The style blend starts over from where it stood and ends in one step.
            EXPECT_EQ(hair->GetStyleBlend().progress, 0.0f);
            EXPECT_EQ(hair->GetStyleBlend().to, 1.0f);
            EXPECT_EQ(hair->GetStyleBlend().speed, 1.0f);
            hair->Update();
            EXPECT_EQ(hair->GetStyleBlend().progress, 1.0f);
        }
    }
    // Without only-when-moved the drawable is flagged whatever the hair did.
    DynamicHairComponent::RequestReset(hair->GetOwnerInstance(), false);
    drawable->TakeResets();
    hair->Update();
    EXPECT_TRUE(drawable->IsFrameResetRequested());

    // A turn of the hair root resets as a jump does.
    hairInstance->m_flags &= ~Instance::IF_BONES_REBUILT;
    DynamicHairComponent::InstanceHooks hooks = DynamicHairComponent::GetInstanceHooks();
    hooks.worldMatrix = [](const Instance*, qel::Matrix* out) {
        *out = qel::Matrix{};
        (*out)[0] = {0.0f, 1.0f, 0.0f, 0.0f};
        (*out)[1] = {-1.0f, 0.0f, 0.0f, 0.0f};
    };
    DynamicHairComponent::SetInstanceHooks(hooks);
    hairInstance->m_flags |= Instance::IF_BONES_REBUILT;
    DynamicHairComponent::RequestReset(hair->GetOwnerInstance(), true);
    drawable->TakeResets();
    hair->Update();
    EXPECT_TRUE(drawable->IsFrameResetRequested()) << "a quarter turn";
}

TEST_F(DynamicHairComponentTest, ResetEnableAndRadiusGoDownTheAttachmentHierarchy) {
    HairData data(5, {0}, {0});
    recorder.loaded.insert(5);
    Instance* top = Make(); // no hair of its own
    Instance* child = Make();
    Instance* grandchild = Make();
    Instance* sibling = Make();
    Instance* outside = Make();
    child->m_hierarchy->AttachTo(top, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0);
    sibling->m_hierarchy->AttachTo(top, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0);
    grandchild->m_hierarchy->AttachTo(child, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0);
    std::vector<DynamicHairComponent*> below;
    for (Instance* instance : {child, grandchild, sibling}) {
        below.push_back(DynamicHairComponent::Create(instance->GetHandle(), data.bytes));
    }
    DynamicHairComponent* apart = DynamicHairComponent::Create(outside->GetHandle(), data.bytes);
    for (DynamicHairComponent* hair : below) {
        hair->Update();
        hair->Update(); // the construction's reset request is used
        ASSERT_NE(hair->GetDrawable(), nullptr);
    }
    apart->Update();
    apart->Update();

    DynamicHairComponent::RequestReset(top, true);
    Instance::SetHairEnabled(top, false);
    Instance::SetHairWindRadius(top, 3.0f);
    for (DynamicHairComponent* hair : below) {
        EXPECT_TRUE(hair->IsResetRequested());
        EXPECT_TRUE(hair->IsResetOnlyWhenMoved());
        EXPECT_EQ(hair->GetDrawable()->GetPendingReset(), 1);
        EXPECT_FALSE(hair->IsEnabled());
        EXPECT_TRUE(hair->IsEnabledChanged());
        EXPECT_FALSE(hair->GetDrawable()->IsEnabled());
        EXPECT_TRUE(hair->GetDrawable()->IsChanged());
        EXPECT_EQ(hair->GetResetDistanceSquared(), 9.0f);
    }
    EXPECT_FALSE(apart->IsResetRequested());
    EXPECT_TRUE(apart->IsEnabled());
    EXPECT_EQ(apart->GetResetDistanceSquared(), 25.0f);

    // A radius or distance of 0 or below is the default 25.
    for (float radius : {0.0f, -2.0f}) {
        Instance::SetHairWindRadius(top, 3.0f);
        Instance::SetHairWindRadius(top, radius);
        EXPECT_EQ(below[1]->GetResetDistanceSquared(), 25.0f) << radius;
        DynamicHairComponent::SetResetDistance(top, 3.0f);
        DynamicHairComponent::SetResetDistance(top, radius);
        EXPECT_EQ(below[1]->GetResetDistanceSquared(), 25.0f) << radius;
    }
    // From the middle of the tree only its own subtree.
    Instance::SetHairEnabled(child, true);
    EXPECT_TRUE(below[0]->IsEnabled());
    EXPECT_TRUE(below[1]->IsEnabled());
    EXPECT_FALSE(below[2]->IsEnabled());
}

TEST_F(DynamicHairComponentTest, TheGustStaysWithinItsRangeAndScalesTheMotionFedByTheDrawable) {
    Instance* owner = Make();
    HairData data(0, {0}, {0});
    DynamicHairComponent::Create(owner->GetHandle(), data.bytes);
    EXPECT_EQ(DynamicHairComponent::GetMotionWind(owner), qel::Vector3{}) << "no motion before FeedMotion";
    EXPECT_EQ(DynamicHairComponent::GetMotionWind(nullptr), qel::Vector3{});

    float lowest = 2.0f;
    float highest = 0.0f;
    const float steps[] = {1.0f, 0.5f, 3.7f, 2.0f, 0.01f, 12.0f};
    for (int i = 0; i < 20000; ++i) {
        recorder.step = steps[i % 6];
        DynamicHairComponent::UpdateWind();
        const float gust = DynamicHairComponent::GetGust();
        ASSERT_GE(gust, 0.2857f) << i;
        ASSERT_LE(gust, 1.0f) << i;
        lowest = std::min(lowest, gust);
        highest = std::max(highest, gust);
        ASSERT_LE(DynamicHairComponent::GetWindPhase(), 3.0f);
    }
    EXPECT_LT(lowest, 0.29f) << "the gust swings through its whole range";
    EXPECT_GT(highest, 0.99f);

    // The motion target is v x 700 cut at length 700, approached at 5 per second.
    recorder.step = 1.0f;
    DynamicHairComponent::FeedMotion({2.0f, 0.0f, 0.0f, 0.0f}, owner);
    const float rate = 5.0f / 30.0f;
    const qel::Vector3 motion = Instance::GetComponentUnchecked<DynamicHairComponent>(owner)->GetMotion();
    EXPECT_NEAR(motion.x, 700.0f * rate, 1e-3f);
    DynamicHairComponent::FeedMotion({0.0f, 0.1f, 0.0f, 0.0f}, owner);
    const qel::Vector3 second = Instance::GetComponentUnchecked<DynamicHairComponent>(owner)->GetMotion();
    EXPECT_NEAR(second.x, motion.x * (1.0f - rate), 1e-3f);
    EXPECT_NEAR(second.y, 70.0f * rate, 1e-3f);
    const qel::Vector3 wind = DynamicHairComponent::GetMotionWind(owner);
    EXPECT_NEAR(wind.x, second.x * DynamicHairComponent::GetGust(), 1e-3f);
    EXPECT_NEAR(wind.y, second.y * DynamicHairComponent::GetGust(), 1e-3f);
    // An instance without hair is left alone.
    Instance* bare = Make();
    DynamicHairComponent::FeedMotion({1.0f, 1.0f, 1.0f, 0.0f}, bare);
    EXPECT_EQ(DynamicHairComponent::GetMotionWind(bare), qel::Vector3{});
}

TEST_F(DynamicHairComponentTest, ReplacingTheHairObjectKeepsTheHairForAZoneNotLoadedAndDisposesOfTheOldOne) {
    HairData data(5, {0}, {0});
    Instance* owner = nullptr;
    DynamicHairComponent* hair = MakeHairWithDrawable(data, &owner);
    Instance* first = hair->GetHairInstance();
    ASSERT_NE(hair->GetDrawable(), nullptr);

    uint8_t reference[Hair::ReferenceSize] = {};
    const uint32_t other = 44;
    const int16_t points[2] = {7, -3};
    memcpy(reference, &other, 4);
    memcpy(reference + Hair::ReferenceOwnerPoint, points, 4);
    EXPECT_FALSE(hair->SetHairObject(reference)) << "zone 44 is not loaded";
    uint8_t none[Hair::ReferenceSize] = {};
    EXPECT_FALSE(hair->SetHairObject(none)) << "zone 0";
    EXPECT_EQ(hair->GetHairInstance(), first);
    EXPECT_NE(hair->GetDrawable(), nullptr);
    EXPECT_EQ(recorder.births.size(), 1u);

    recorder.loaded.insert(other);
    DynamicHairDrawable* old = hair->GetDrawable();
    EXPECT_EQ(old->GetRemovalMarked(), nullptr);
    EXPECT_TRUE(hair->SetHairObject(reference));
    ASSERT_EQ(recorder.births.size(), 2u);
    EXPECT_EQ(recorder.births[1].zoneId, other);
    Instance* second = hair->GetHairInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(recorder.attaches.back().ownerPoint, 7);
    EXPECT_EQ(recorder.attaches.back().hairPoint, -3);
    EXPECT_EQ(hair->GetDisposalInstance(), first);
    EXPECT_EQ(hair->GetDrawable(), nullptr) << "the old drawable went";
    EXPECT_EQ(scene.GetEntityCount(), 0u);
    EXPECT_TRUE(hair->IsEnabledChanged());
    EXPECT_TRUE(recorder.kills.empty()) << "the old hair instance waits for the new drawable";

    hair->Update();
    ASSERT_NE(hair->GetDrawable(), nullptr);
    EXPECT_EQ(hair->GetDrawable()->GetHairInstance(), second);
    ASSERT_EQ(recorder.kills.size(), 1u);
    EXPECT_EQ(recorder.kills[0], first);
    EXPECT_EQ(hair->GetDisposalInstance(), nullptr);

    // Two replacements before a drawable is made: the first disposal goes at once, none is lost.
    EXPECT_TRUE(hair->SetHairObject(nullptr)) << "the data's own hair object";
    Instance* third = hair->GetHairInstance();
    EXPECT_TRUE(hair->SetHairObject(reference));
    EXPECT_EQ(hair->GetDisposalInstance(), third);
    ASSERT_EQ(recorder.kills.size(), 2u);
    EXPECT_EQ(recorder.kills[1], second);
    hair->Update();
    ASSERT_EQ(recorder.kills.size(), 3u);
    EXPECT_EQ(recorder.kills[2], third);

    // A failed birth still answers true; the next update bears the data's hair object again.
    recorder.failBirths = true;
    EXPECT_TRUE(hair->SetHairObject(reference));
    EXPECT_EQ(hair->GetHairInstance(), nullptr);
    recorder.failBirths = false;
    hair->Update();
    EXPECT_EQ(recorder.births.back().zoneId, 5u);
    EXPECT_NE(hair->GetHairInstance(), nullptr);
}

TEST_F(DynamicHairComponentTest, OwnerStateWindPlaneAndLodReachTheDrawable) {
    HairData data(5, {0}, {0});
    Instance* owner = nullptr;
    DynamicHairComponent* hair = MakeHairWithDrawable(data, &owner);
    DynamicHairDrawable* drawable = hair->GetDrawable();

    const float wind[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    hair->SetWindOverride(wind);
    owner->SetStateFlags(Instance::ISF_ANCESTOR_PHYSICS_POSE);
    hair->Update();
    EXPECT_EQ(drawable->GetWindCount(), 1u);
    EXPECT_EQ(drawable->GetWind()[2], 3.0f);
    EXPECT_NE(drawable->GetFlags() & DynamicHairDrawable::Flag_PhysicsPose, 0u);
    drawable->SetCachedPoseValue(5.0f);
    hair->Update();
    EXPECT_EQ(drawable->GetWindCount(), 1u) << "the wind goes once";
    EXPECT_EQ(drawable->GetCachedPoseValue(), 5.0f);
    owner->ClearStateFlags(Instance::ISF_ANCESTOR_PHYSICS_POSE);
    hair->Update();
    EXPECT_EQ(drawable->GetFlags() & DynamicHairDrawable::Flag_PhysicsPose, 0u);
    EXPECT_EQ(drawable->GetCachedPoseValue(), -1.0f) << "the pose's end forgets the cached value";
    EXPECT_EQ(drawable->GetParameter(), 1.0f);
    EXPECT_EQ(drawable->GetDirectionSign(), 1.0f);

    const float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    hair->SetCollisionPlane(plane, 0.25f);
    EXPECT_EQ(drawable->GetPlaneRecord().flags, DynamicHairDrawable::PlaneFlag_On);
    EXPECT_EQ(drawable->GetPlaneRecord().distance, 0.25f);
    EXPECT_EQ(drawable->GetPlaneRecord().plane[2], 1.0f);
    hair->ClearCollisionPlane();
    EXPECT_EQ(drawable->GetPlaneRecord().flags, 0u);
    hair->SetLodOverride(2);
    EXPECT_EQ(drawable->GetLodOverride(), 2);
    hair->ClearLodOverride();
    EXPECT_EQ(drawable->GetLodOverride(), -1);
}

TEST_F(DynamicHairComponentTest, DestroyingTheComponentReleasesItsEntityAndDrawable) {
    HairData data(5, {0}, {0});
    const uint32_t before = DynamicHairDrawable::GetRegisteredCount();
    Instance* owner = nullptr;
    MakeHairWithDrawable(data, &owner);
    EXPECT_EQ(DynamicHairDrawable::GetRegisteredCount(), before + 1);
    EXPECT_EQ(scene.GetEntityCount(), 1u);
    DynamicHairComponent::Remove(uint32_t(owner->GetHandle()));
    EXPECT_EQ(Instance::GetComponentUnchecked<DynamicHairComponent>(owner), nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 0u);
    EXPECT_EQ(DynamicHairDrawable::GetRegisteredCount(), before);
}

// ---- the zone-record check of "dynamichair" data ----

struct BuiltHairZone {
    ashdata::ZoneSectionBuilder builder{3, "object"};
    std::unique_ptr<uint64_t[]> storage;
    uint8_t* base = nullptr;
    uint32_t size = 0;

    // "dynamichair" data with two styles and one variant right after them, pointed at by the data.
    BuiltHairZone() {
        std::string bytes(Hair::Size + 2 * Hair::StyleSize + Hair::VariantSize, '\0');
        const uint16_t styles = 2;
        const uint16_t variants = 1;
        memcpy(bytes.data() + Hair::StyleCount, &styles, 2);
        memcpy(bytes.data() + Hair::VariantCount, &variants, 2);
        builder.AddTypeData("dynamichair", bytes);
        builder.AddTypeDataPointer(Hair::Styles, Hair::Size);
        builder.AddTypeDataPointer(Hair::Variants, Hair::Size + 2 * Hair::StyleSize);
        builder.Build();
        size = builder.BuiltSize();
        storage.reset(new uint64_t[size / 8 + 1]());
        base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
    }
    uint8_t* Record() const {
        uint8_t* record = nullptr;
        memcpy(&record, base, 8);
        return record;
    }
    uint8_t* HairDataOf() const {
        uint8_t* entries = nullptr;
        memcpy(&entries, Record() + qel::ZoneRecord_TypeData, 8);
        uint8_t* data = nullptr;
        memcpy(&data, entries + 8, 8);
        return data;
    }
};

TEST(DynamicHairDataTest, RecordsWhoseHairTablesRunPastTheSectionAreRefusedWithAMessage) {
    struct Damage {
        const char* what;
        const char* message;
        void (*apply)(BuiltHairZone& zone);
    };
    const Damage cases[] = {
        {"style count", "style count",
         [](BuiltHairZone& z) {
             const uint16_t count = 60000;
             memcpy(z.HairDataOf() + Hair::StyleCount, &count, 2);
         }},
        {"variant count", "variant count",
         [](BuiltHairZone& z) {
             const uint16_t count = 3;
             memcpy(z.HairDataOf() + Hair::VariantCount, &count, 2);
         }},
        {"styles outside", "style count",
         [](BuiltHairZone& z) {
             const uint8_t* outside = z.base - 64;
             memcpy(z.HairDataOf() + Hair::Styles, &outside, 8);
         }},
        {"data short", "too short",
         [](BuiltHairZone& z) {
             uint8_t* entries = nullptr;
             memcpy(&entries, z.Record() + qel::ZoneRecord_TypeData, 8);
             const uint8_t* tail = z.base + z.size - 16;
             memcpy(entries + 8, &tail, 8);
         }},
    };
    for (const Damage& damage : cases) {
        ash::testing::FatalErrorRecorder recorder;
        qel::ObjectZoneManager::Reset();
        BuiltHairZone zone;
        std::string error;
        ASSERT_TRUE(qel::CheckZoneRecord(zone.Record(), zone.base, zone.size, &error)) << error;
        damage.apply(zone);
        EXPECT_FALSE(qel::CheckZoneRecord(zone.Record(), zone.base, zone.size, &error)) << damage.what;
        EXPECT_NE(error.find("\"dynamichair\""), std::string::npos) << error;
        EXPECT_NE(error.find(damage.message), std::string::npos) << error;
        EXPECT_FALSE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(zone.Record(), zone.base, zone.size));
        EXPECT_EQ(qel::ObjectZoneManager::Get()->FindZone(3), nullptr) << damage.what;
        EXPECT_EQ(recorder.Dialogs().size(), 1u) << damage.what;
    }
    qel::ObjectZoneManager::Reset();
}

} // namespace
