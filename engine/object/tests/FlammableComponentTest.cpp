// The flammable component: who may ignite an object or light a held item from it, the prompt texts and
// hold times of each path, the abort and release of an interaction, the listeners it asks for, the burn
// look per bone with its effects, and the check of its design data.
#include "engine/object/FlammableComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/object/tests/FlammableTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using fire_test::FireFixture;
using fire_test::W;
using qel::FlammableComponent;
using qel::FlammableData;

FlammableData FireMakeData(uint32_t flags) {
    FlammableData data{};
    data.flags = flags;
    data.ignitePoint = 3;
    data.profileA = 4;
    data.profileB = 5;
    data.igniteSecondsWithItem = 1.5f;
    data.igniteSeconds = 4.0f;
    data.progressA = 0.25f;
    data.soundA = 0xA;
    data.holdSecondsB = 2.0f;
    data.progressB = 0.75f;
    data.soundB = 0xB;
    data.burnConfigIndex = -1;
    return data;
}

void FireSend(FlammableComponent* fire, const char* event, Instance* user, const char* profile) {
    const FlammableComponent::InteractionPayload payload{user, profile};
    fire->OnInteractionEvent(EventSystem::GetEventId(event), &payload);
}

class FlammableInteractionTest : public FireFixture {};

enum class FireHeld { Nothing, Plain, Unlit, Burning, Disabled };

TEST_F(FlammableInteractionTest, IgnitionPathsAgainstStatesAndPrompts) {
    const struct Row {
        const char* what;
        uint32_t flags;
        int32_t objectState;
        FireHeld held;
        bool igniter;
        const char* profile;
        bool allowed;
        int32_t durationMs; // of an allowed interaction
    } rows[] = {
        {"by hand with the igniter", 0x2000, 0, FireHeld::Nothing, true, "ignite", true, 4000},
        {"by hand without the igniter", 0x2000, 0, FireHeld::Nothing, false, "ignite", false, 0},
        {"by hand while holding an item", 0x2000, 0, FireHeld::Plain, true, "ignite", false, 0},
        {"by hand when only items may ignite", 0x1000, 0, FireHeld::Nothing, true, "ignite", false, 0},
        {"with a burning item", 0x1000, 0, FireHeld::Burning, false, "ignite", true, 1500},
        {"with a burning item when only hands may", 0x2000, 0, FireHeld::Burning, true, "ignite", false, 0},
        {"with an unlit item", 0x1000, 0, FireHeld::Unlit, true, "ignite", false, 0},
        {"object already burning (state 3)", 0x3000, 3, FireHeld::Burning, true, "ignite", false, 0},
        {"object already burning (state 4)", 0x3000, 4, FireHeld::Nothing, true, "ignite", false, 0},
        {"object burnt out (state 5)", 0x2000, 5, FireHeld::Nothing, true, "ignite", true, 4000},
        {"no ignite flags", 0x0800, 0, FireHeld::Nothing, true, "ignite", false, 0},
        {"profile B with an unlit item", 0x4000, 2, FireHeld::Unlit, false, "light_torch", true, 2000},
        {"profile B with a burning item", 0x4000, 2, FireHeld::Burning, false, "light_torch", false, 0},
        {"profile B with a disabled item", 0x4000, 2, FireHeld::Disabled, false, "light_torch", false, 0},
        {"profile B with a plain item", 0x4000, 2, FireHeld::Plain, false, "light_torch", false, 0},
        {"profile B while the object is cold", 0x4000, 1, FireHeld::Unlit, false, "light_torch", false, 0},
    };
    uint64_t nextID = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        W() = fire_test::FireWorld();
        const FlammableData data = FireMakeData(row.flags);
        const FlammableData itemData = FireMakeData(0);
        Instance* object = MakeInstance(nextID++);
        Instance* user = MakeInstance(nextID++, Instance::IF_AUTHORITY);
        FlammableComponent* fire = MakeFlammable(object, &data);
        ASSERT_NE(fire, nullptr);
        fire->GetFireState()->SetState(row.objectState);
        Instance* item = nullptr;
        if (row.held != FireHeld::Nothing) {
            item = MakeInstance(nextID++);
            if (row.held != FireHeld::Plain) {
                FlammableComponent* itemFire = MakeFlammable(item, &itemData);
                itemFire->GetFireState()->SetState(row.held == FireHeld::Burning ? 2 : 0);
                itemFire->GetFireState()->flags = row.held == FireHeld::Disabled ? FireState::Flag_Disabled : 0;
            }
            W().held[user] = item;
        }
        W().igniter[user] = row.igniter;
        W().currentUser = user->GetUniqueID();

        EXPECT_EQ(fire->FilterInteraction(user, row.profile), row.allowed);
        EXPECT_TRUE(fire->FilterInteraction(user, "some_other_profile"));
        FireSend(fire, "OnInteractPromptShow", user, row.profile);
        ASSERT_EQ(W().promptStates.size(), 1u);
        EXPECT_EQ(W().promptStates[0], row.allowed ? "flammable" : "flammable_disabled");
        if (!row.allowed) {
            continue;
        }
        FireSend(fire, "OnInteractStart", user, row.profile);
        EXPECT_EQ(W().promptStates.back(), "flammable_progress");
        EXPECT_EQ(fire->GetIgniteDuration(), row.durationMs);
        W().clockMs = 5000;
        fire->OnInteractionEvent(EventSystem::GetEventId("ignite_begin_loop"), nullptr);
        W().clockMs = 5000 + uint32_t(row.durationMs / 4);
        fire->Update();
        ASSERT_EQ(W().promptProgress.size(), 1u);
        EXPECT_FLOAT_EQ(W().promptProgress[0], 0.25f);
        const bool a = std::strcmp(row.profile, "ignite") == 0;
        EXPECT_FLOAT_EQ(fire->GetFireState()->progress, a ? 0.25f : 0.75f);
        EXPECT_EQ(fire->GetFireState()->progressUser, user->GetUniqueID());
        EXPECT_EQ(W().CountEvents("interact_use_success"), 0u);
        W().clockMs = 5000 + uint32_t(row.durationMs);
        fire->Update();
        EXPECT_EQ(W().CountEvents("interact_use_success"), 1u);
        EXPECT_EQ(fire->GetIgniteStart(), 0u);
        if (a) {
            const fire_test::SentEvent* ignite = W().FindEvent("0x293DD5B1");
            ASSERT_NE(ignite, nullptr);
            EXPECT_EQ(ignite->target, object);
            EXPECT_EQ(ignite->value, 2u);
            EXPECT_EQ(W().sounds, std::vector<uint32_t>{0xA});
        } else {
            const fire_test::SentEvent* lit = W().FindEvent("evObjectIgnite");
            ASSERT_NE(lit, nullptr);
            EXPECT_EQ(lit->target, item);
            EXPECT_EQ(W().sounds, std::vector<uint32_t>{0xB});
        }
        // Nothing more once complete.
        fire->Update();
        EXPECT_EQ(W().CountEvents("interact_use_success"), 1u);
    }
}

TEST_F(FlammableInteractionTest, AbortReleaseAndEndStopAnIgnition) {
    const FlammableData data = FireMakeData(0x2000 | 0x800);
    Instance* object = MakeInstance(1);
    Instance* user = MakeInstance(2, Instance::IF_AUTHORITY);
    FlammableComponent* fire = MakeFlammable(object, &data);
    W().igniter[user] = true;
    W().currentUser = 2;

    // The abort input cancels the hold: no completion however long it is held.
    FireSend(fire, "OnInteractStart", user, "ignite");
    fire->OnInteractionEvent(EventSystem::GetEventId("ignite_begin_loop"), nullptr);
    W().abortPressed = true;
    W().clockMs += 10000;
    fire->Update();
    EXPECT_EQ(W().CountEvents("interact_use_abort"), 1u);
    EXPECT_EQ(W().CountEvents("interact_use_success"), 0u);
    EXPECT_EQ(fire->GetIgniteStart(), 0u);
    W().abortPressed = false;

    // A user without authority here drives nothing.
    user->m_flags &= ~Instance::IF_AUTHORITY;
    fire->OnInteractionEvent(EventSystem::GetEventId("ignite_begin_loop"), nullptr);
    W().clockMs += 10000;
    fire->Update();
    EXPECT_EQ(W().CountEvents("interact_use_success"), 0u);
    user->m_flags |= Instance::IF_AUTHORITY;

    // The release tells the user to end, naming the owner and the active profile's record.
    fire->OnInteractionEvent(EventSystem::GetEventId("ignite_release_player"), nullptr);
    const fire_test::SentEvent* release = W().FindEvent("ForceInteractEnd");
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->target, user);
    ASSERT_EQ(release->payload.size(), 16u);
    Instance* named = nullptr;
    void* record = nullptr;
    std::memcpy(&named, release->payload.data(), 8);
    std::memcpy(&record, release->payload.data() + 8, 8);
    EXPECT_EQ(named, object);
    EXPECT_EQ(record, reinterpret_cast<void*>(uintptr_t(0x1000 + 4)));

    // The prompt stays while a profile is active; the end closes it.
    FireSend(fire, "OnInteractPromptHide", user, "ignite");
    EXPECT_EQ(W().promptsClosed, 0);
    FireSend(fire, "OnInteractEnd", user, "ignite");
    EXPECT_EQ(fire->GetActiveProfile(), FlammableComponent::Profile_None);
    EXPECT_EQ(W().promptsClosed, 1);
    EXPECT_EQ(fire->GetPromptWidget(), -1);

    // Events for profiles that are neither of the two, and profiles the data do not have, are ignored.
    const size_t states = W().promptStates.size();
    FireSend(fire, "OnInteractPromptShow", user, "climb");
    FireSend(fire, "OnInteractStart", user, "climb");
    EXPECT_EQ(W().promptStates.size(), states);
    EXPECT_EQ(fire->GetActiveProfile(), FlammableComponent::Profile_None);
    FlammableData noB = FireMakeData(0x4000);
    noB.profileB = -1;
    Instance* other = MakeInstance(3);
    FlammableComponent* otherFire = MakeFlammable(other, &noB);
    FireSend(otherFire, "OnInteractStart", user, "light_torch");
    EXPECT_EQ(otherFire->GetActiveProfile(), FlammableComponent::Profile_None);
}

TEST_F(FlammableInteractionTest, ListenersProfilesSwitchesAndStartUpIgnition) {
    const struct {
        uint32_t flags;
        uint32_t listeners;
    } rows[] = {{0, 1}, {0x2000 | 0x1000 | 0x200, 1}, {0x800, 7}, {0x4000, 7}, {0x4800, 7}};
    uint64_t id = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        W().events.clear();
        const FlammableData data = FireMakeData(row.flags);
        Instance* object = MakeInstance(id++);
        FlammableComponent* fire = MakeFlammable(object, &data);
        EXPECT_EQ(fire->GetListenerCount(), row.listeners);
        // Objects flagged to burn from the start are ignited after initialisation.
        fire->PostInit();
        EXPECT_EQ(W().CountEvents("0x293DD5B1"), (row.flags & 0x200) != 0 ? 1u : 0u);
    }

    static std::vector<std::pair<int32_t, bool>> switched;
    switched.clear();
    qel::FireServices services = qel::GetFireServices();
    services.setProfileEnabled = [](Instance*, int32_t profile, bool on) { switched.push_back({profile, on}); };
    qel::SetFireServices(services);
    const FlammableData onlyA = FireMakeData(0x800);
    FlammableComponent* fire = MakeFlammable(MakeInstance(50), &onlyA);
    fire->SetProfileAEnabled(false);
    fire->SetProfileBEnabled(true); // B is not switched by this object
    EXPECT_EQ(switched, (std::vector<std::pair<int32_t, bool>>{{4, false}}));

    // The message listener: the forwarded message and the navigation obstacles.
    fire->OnMessage(FlammableComponent::Message_Obstacles, 1);
    EXPECT_TRUE(fire->GetFireState()->obstaclesEnabled);
    fire->OnMessage(FlammableComponent::Message_Obstacles, 0);
    EXPECT_FALSE(fire->GetFireState()->obstaclesEnabled);
    fire->OnMessage(FlammableComponent::Message_Forward, 77);
    EXPECT_EQ(W().events.back().name, "0xB2D1CA46");
    EXPECT_EQ(W().events.back().value, 77u);
}

// The burn look ---------------------------------------------------------------------------------------

struct FireBurnSetup {
    qel::BurnZoneOverride overrides[2]{};
    qel::BurnCurvePoint points[3]{};
    qel::BurnCurve curve{};
    qel::BurnConfig configs[2]{};
    FlammableData data{};

    FireBurnSetup() {
        data = FireMakeData(0);
        data.burnLookEnabled = 1;
        data.burnConfigIndex = 1;
        data.burnConfigs = configs;
        qel::BurnConfig& config = configs[1];
        config.shortestSeconds = 2.0f;
        config.longestSeconds = 4.0f;
        config.zoneSet = 1;
        config.startsWithIgnition = 1;
        config.startEffect = 100;
        config.thirdEffect = 133;
        config.twoThirdsEffect = 166;
        overrides[0].zone = 2;
        overrides[0].notBurning = 1;
        overrides[1].zone = 3;
        overrides[1].toggleVisible = 1;
        config.overrideCount = 2;
        config.overrides = overrides;
    }
};

class FlammableBurnTest : public FireFixture {};

TEST_F(FlammableBurnTest, ZonesBurnOnTheirOwnTimesAndStartEachEffectOnce) {
    FireBurnSetup setup;
    W().bones = 6;
    FlammableComponent* fire = MakeFlammable(MakeInstance(1), &setup.data);
    ASSERT_EQ(fire->GetBurnConfig(), &setup.configs[1]);
    fire->StartBurnLook(true, nullptr);
    ASSERT_EQ(fire->GetBurnZoneCount(), 6);
    const qel::BurnZone* zones = fire->GetBurnZones();
    bool differ = false;
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(zones[i].duration, 2.0f);
        EXPECT_LE(zones[i].duration, 4.0f);
        differ |= zones[i].duration != zones[0].duration;
    }
    EXPECT_TRUE(differ);
    EXPECT_EQ(zones[2].state, 0);
    EXPECT_EQ(zones[2].overrideNumber, 0);
    EXPECT_EQ(zones[3].overrideNumber, 1);
    EXPECT_EQ(zones[3].visible, 0);
    // The start effect on every visible zone that burns: not on the hidden zone 3 nor the unburnt zone 2.
    EXPECT_EQ(W().effects, (std::vector<std::pair<int32_t, int32_t>>{{100, 0}, {100, 1}, {100, 4}, {100, 5}}));
    // A second start changes nothing.
    fire->StartBurnLook(false, nullptr);
    EXPECT_EQ(W().effects.size(), 4u);

    // Step a tenth of a second at a time: a zone of duration d passes 33% after about d/3 seconds.
    std::map<std::pair<int32_t, int32_t>, int> count;
    float elapsed = 0.0f;
    std::vector<float> finishedAt(6, -1.0f);
    while (fire->GetBurnZoneCount() > 0 && elapsed < 10.0f) {
        fire->Update();
        elapsed += 0.1f;
        for (int i = 0; i < 6 && fire->GetBurnZoneCount() > 0; ++i) {
            if (fire->GetBurnZones()[i].state == 0 && finishedAt[i] < 0.0f && i != 2) {
                finishedAt[i] = elapsed;
                EXPECT_NEAR(elapsed, fire->GetBurnZones()[i].duration, 0.11f);
            }
        }
    }
    for (const auto& effect : W().effects) {
        ++count[effect];
    }
    for (int zone : {0, 1, 4, 5}) {
        EXPECT_EQ((count[{133, zone}]), 1) << zone;
        EXPECT_EQ((count[{166, zone}]), 1) << zone;
    }
    for (int zone : {2, 3}) {
        EXPECT_EQ((count[{133, zone}]), 0) << zone;
        EXPECT_EQ((count[{166, zone}]), 0) << zone;
    }
    // The zone marked not burning never moved; the last zone's end freed the zones and sent one ObjTrans_51.
    EXPECT_EQ(W().boneBurn.size(), 6u);
    EXPECT_FLOAT_EQ(W().boneBurn[2], 0.0f);
    EXPECT_EQ(fire->GetBurnZoneCount(), 0);
    EXPECT_EQ(fire->GetBurnZones(), nullptr);
    EXPECT_EQ(W().CountEvents("ObjTrans_51"), 1u);
    const uint32_t calls = W().boneParamCalls;
    fire->Update();
    fire->Update();
    EXPECT_EQ(W().CountEvents("ObjTrans_51"), 1u);
    EXPECT_EQ(W().boneParamCalls, calls);
}

TEST_F(FlammableBurnTest, CurveDecidesTheThresholds) {
    FireBurnSetup setup;
    // Flat, then a jump past two thirds: the zone goes from started straight to past 66%.
    setup.points[0] = {0.0f, 0.0f};
    setup.points[1] = {0.5f, 0.1f};
    setup.points[2] = {0.6f, 0.8f};
    setup.curve = {3, 0, setup.points};
    setup.configs[1].curve = &setup.curve;
    setup.configs[1].overrideCount = 0;
    setup.configs[1].shortestSeconds = setup.configs[1].longestSeconds = 1.0f;
    W().bones = 1;
    FlammableComponent* fire = MakeFlammable(MakeInstance(1), &setup.data);
    fire->StartBurnLook(false, nullptr);
    const struct {
        float dt;
        int32_t state;
        float burn;
    } steps[] = {{0.25f, 1, 0.05f}, {0.25f, 1, 0.1f}, {0.09f, 3, 0.73f}, {0.2f, 0, 1.0f}};
    for (const auto& step : steps) {
        fire->BurnLookStep(step.dt);
        ASSERT_EQ(fire->GetBurnZoneCount(), 1);
        EXPECT_EQ(fire->GetBurnZones()[0].state, step.state);
        EXPECT_NEAR(W().boneBurn[0], step.burn, 1e-4f);
    }
    fire->BurnLookStep(0.2f); // the zone has ended: the zones go
    EXPECT_EQ(fire->GetBurnZoneCount(), 0);
    EXPECT_EQ(W().CountEvents("ObjTrans_51"), 1u);
    EXPECT_EQ(W().effects, (std::vector<std::pair<int32_t, int32_t>>{{100, 0}, {166, 0}}));

    // Curve evaluation at its edges.
    EXPECT_EQ(qel::EvaluateBurnCurve(&setup.curve, -0.1f), 0.0f);
    EXPECT_EQ(qel::EvaluateBurnCurve(&setup.curve, 0.7f), 1.0f);
    EXPECT_EQ(qel::EvaluateBurnCurve(nullptr, 0.4f), 0.4f);
}

TEST_F(FlammableBurnTest, StartConditionsAndSettingsChoice) {
    FireBurnSetup setup;
    Instance* owner = MakeInstance(1);
    FlammableComponent* fire = MakeFlammable(owner, &setup.data);
    // Not from ignition when the configuration does not allow it.
    setup.configs[1].startsWithIgnition = 0;
    fire->StartBurnLook(true, nullptr);
    EXPECT_EQ(fire->GetBurnZoneCount(), 0);
    // No bones: nothing.
    W().bones = 0;
    fire->StartBurnLook(false, nullptr);
    EXPECT_EQ(fire->GetBurnZoneCount(), 0);
    W().bones = 3;
    // SelectSettings: -1 and indexes beyond the checked configurations choose none.
    fire->SelectSettings(0);
    EXPECT_EQ(fire->GetBurnConfig(), &setup.configs[0]);
    fire->SelectSettings(2);
    EXPECT_EQ(fire->GetBurnConfig(), nullptr);
    fire->StartBurnLook(false, nullptr);
    EXPECT_EQ(fire->GetBurnZoneCount(), 0);
    fire->SelectSettings(-1);
    EXPECT_EQ(fire->GetBurnConfig(), nullptr);
    fire->SelectSettings(1);
    setup.data.burnLookEnabled = 0;
    fire->StartBurnLook(false, nullptr);
    EXPECT_EQ(fire->GetBurnZoneCount(), 0);
    setup.data.burnLookEnabled = 1;
    fire->StartBurnLook(false, nullptr);
    EXPECT_EQ(fire->GetBurnZoneCount(), 3);
    // Removal frees the zones with the component.
    FlammableComponent::RemoveIfPresent(owner);
    EXPECT_EQ(Instance::GetFlammableComponent(owner), nullptr);
}

// The design data check ----------------------------------------------------------------------------------

TEST(FlammableDataCheck, RefusesCountsAndPointersThatLeaveTheSection) {
    struct alignas(8) Section {
        FlammableData data;
        qel::BurnConfig configs[2];
        qel::BurnZoneOverride overrides[2];
        qel::BurnCurve curve;
        qel::BurnCurvePoint points[2];
    };
    const struct {
        const char* what;
        void (*damage)(Section&);
        const char* message; // null: accepted
    } rows[] = {
        {"sound", [](Section&) {}, nullptr},
        {"no configuration", [](Section& s) { s.data.burnConfigIndex = -1; s.data.burnConfigs = nullptr; }, nullptr},
        {"index past the configurations", [](Section& s) { s.data.burnConfigIndex = 40; },
         "flammable data: its burn configurations run past its section"},
        {"negative index", [](Section& s) { s.data.burnConfigIndex = -2; },
         "flammable data: its burn configuration index is negative"},
        {"override count", [](Section& s) { s.configs[0].overrideCount = 9; },
         "flammable data: its zone override count runs past its section"},
        {"curve point count", [](Section& s) { s.curve.count = 100; },
         "flammable data: its burn curve's point count runs past its section"},
        {"negative curve count", [](Section& s) { s.curve.count = -1; },
         "flammable data: its burn curve's point count runs past its section"},
        {"curve outside", [](Section& s) { s.configs[1].curve = reinterpret_cast<const qel::BurnCurve*>(&s + 1); },
         "flammable data: its burn curve leaves its section"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Section s{};
        s.data.burnConfigIndex = 1;
        s.data.burnConfigs = s.configs;
        s.configs[0].overrideCount = 2;
        s.configs[0].overrides = s.overrides;
        s.configs[1].curve = &s.curve;
        s.curve = {2, 0, s.points};
        row.damage(s);
        std::string error;
        const auto* begin = reinterpret_cast<const uint8_t*>(&s);
        EXPECT_EQ(qel::CheckFlammableData(begin, begin, sizeof(s), &error), row.message == nullptr);
        EXPECT_EQ(error, row.message != nullptr ? row.message : "");
    }
    // A record cut short.
    Section s{};
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_FALSE(qel::CheckFlammableData(begin, begin, sizeof(FlammableData) - 8, &error));
    EXPECT_EQ(error, "flammable data: the record is too short or leaves its section");
}

} // namespace
