// Death of a health component's owner: its fan-out, once per death, and the player's death and quick-kill
// records.
#include "engine/core/net/NetRPCTable.h"
#include "engine/object/tests/HealthTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using health_test::HealthFixture;
using qel::DamageData;
using qel::HealthComponent;
using Writer = ashdata::HealthDataWriter;

struct DeathWorld {
    std::vector<std::string> calls;
    Instance* player = nullptr;
    qel::PlayerDamageRecord record;
    uint32_t unscaledMs = 0;
    bool sidearm = true;
};
DeathWorld& D() {
    static DeathWorld world;
    return world;
}

class HealthDeathTest : public HealthFixture {
protected:
    void SetUp() override {
        HealthFixture::SetUp();
        D() = DeathWorld();
        qel::HealthServices services = qel::GetHealthServices();
        services.playerOf = [](Instance* instance) { return instance != nullptr ? D().player : nullptr; };
        services.observeKill = [](Instance*, Instance*) { D().calls.push_back("observeKill"); };
        services.achievementKill = [](Instance*, Instance*, bool marker, const DamageData&, uint32_t b, uint32_t a) {
            D().calls.push_back("achievementKill marker=" + std::to_string(marker) + " " + std::to_string(b) + " " +
                                std::to_string(a));
        };
        services.challengeKill = [](Instance*, Instance*, const DamageData&) { D().calls.push_back("challengeKill"); };
        services.challengePlayerDeath = [](Instance*) { D().calls.push_back("challengePlayerDeath"); };
        services.scriptDeath = [](void*) { D().calls.push_back("scriptDeath"); };
        services.endInteractionsAtDeath = [](Instance*) { D().calls.push_back("endInteractions"); };
        services.resetInputDevice = [](Instance*) { D().calls.push_back("resetInput"); };
        services.recordKillMetrics = [](Instance*) { D().calls.push_back("killMetrics"); };
        services.playerDamageRecord = [](Instance*) { return &D().record; };
        services.isSidearmKill = [](Instance*, const DamageData&) { return D().sidearm; };
        services.unscaledClockMs = [] { return D().unscaledMs; };
        services.achievementProgress = [](Instance*, const char* name, int32_t amount) {
            D().calls.push_back(std::string(name) + "+" + std::to_string(amount));
        };
        qel::SetHealthServices(services);
    }

    static int32_t Count(const std::vector<EventId>& ids, EventId id) {
        return int32_t(std::count(ids.begin(), ids.end(), id));
    }
    static int32_t Count(const std::string& call) {
        return int32_t(std::count(D().calls.begin(), D().calls.end(), call));
    }
    static Writer KillValues() {
        Writer writer;
        writer.record.killValueA = 11;
        writer.record.killValueB = 22;
        return writer;
    }
};

TEST_F(HealthDeathTest, AKillFansOutOnceAndAgainOnlyAfterTheOwnerIsBroughtBack) {
    HealthComponent* health = Make(KillValues(), Instance::IF_NPC);
    Instance* victim = health->GetOwnerInstance();
    int script = 0;
    victim->m_scriptObject = &script;
    D().player = MakeInstance(0x300, Instance::IF_PLAYER | Instance::IF_AUTHORITY);
    health_test::EventRecorder& events = Record(health);

    DamageData hit;
    hit.amount = 150.0f;
    hit.damager = D().player->GetHandle();
    EXPECT_TRUE(health->ProcessDamage(hit));
    EXPECT_TRUE(health->IsDead());
    // Further blows to the body: a hit, and a change of the hit points below 0 that delivers the last damage.
    EXPECT_FALSE(health->ProcessDamage(hit));
    health->ChangeHealth(-10.0f, true);

    const std::vector<std::string> once = {"killMetrics", "endInteractions", "observeKill", "scriptDeath",
                                           "achievementKill marker=0 22 11", "challengeKill"};
    EXPECT_EQ(D().calls, once);
    EXPECT_EQ(Count(events.Ids(), HealthComponent::DeathEventId), 1);
    EXPECT_EQ(Count(events.Ids(), HealthComponent::DiedEventId()), 1);

    health->ClearDeadFlag();
    health->ChangeHealth(100.0f, true);
    D().calls.clear();
    EXPECT_TRUE(health->ProcessDamage(hit));
    EXPECT_EQ(D().calls, once);
    EXPECT_EQ(Count(events.Ids(), HealthComponent::DiedEventId()), 2);
}

TEST_F(HealthDeathTest, APlayersDeathKeepsItsDeathTimesAndIsNoKill) {
    HealthComponent* health = Make(KillValues(), Instance::IF_PLAYER | Instance::IF_AUTHORITY);
    D().player = MakeInstance(0x301, Instance::IF_PLAYER);
    D().record.latestDeathMs = 400;
    DamageData hit;
    hit.amount = 100.0f;
    hit.damager = D().player->GetHandle();
    health->ProcessDamage(hit);
    EXPECT_EQ(D().record.previousDeathMs, 400u);
    EXPECT_EQ(D().record.latestDeathMs, H().clock);
    EXPECT_EQ(Count("challengePlayerDeath"), 1);
    EXPECT_EQ(Count("resetInput"), 1);
    EXPECT_EQ(Count("challengeKill"), 0);
}

TEST_F(HealthDeathTest, ASessionClientTellsNobodyButItsListenersAndAHostSendsTheDeathToTheMaster) {
    W().session = true;
    H().client = true;
    HealthComponent* onClient = Make(KillValues(), Instance::IF_NPC);
    health_test::EventRecorder& clientEvents = Record(onClient);
    onClient->OnDeath(nullptr, DamageData());
    EXPECT_EQ(Count("observeKill"), 0);
    EXPECT_EQ(Count(clientEvents.Ids(), HealthComponent::DeathEventId), 0);
    EXPECT_EQ(Count(clientEvents.Ids(), HealthComponent::DiedEventId()), 1);

    // The host's copy of a component another peer is master of: the death goes out by remote call.
    H().client = false;
    std::vector<uint32_t> sent;
    static std::vector<uint32_t>* s_sent = nullptr;
    s_sent = &sent;
    qel::SetNetRPCBroadcastSender([](uint32_t number, const qel::NetBitStream&, bool) { s_sent->push_back(number); });
    HealthComponent* onHost = Make(KillValues(), Instance::IF_NET_REMOTE);
    health_test::EventRecorder& hostEvents = Record(onHost);
    onHost->OnDeath(nullptr, DamageData());
    qel::SetNetRPCBroadcastSender(nullptr);
    EXPECT_EQ(sent, std::vector<uint32_t>{HealthComponent::RPC_DieNumber});
    EXPECT_EQ(Count(hostEvents.Ids(), HealthComponent::DeathEventId), 0);
    EXPECT_EQ(Count("observeKill"), 1);
}

TEST_F(HealthDeathTest, ThreeQuickSidearmMarkerKillsProgressTheAchievement) {
    struct Case {
        const char* what;
        uint32_t times[3];
        bool sidearm;
        int32_t team;
        int32_t progress;
    };
    const Case cases[] = {
        {"three within 3 s", {1000, 2000, 3999}, true, 0, 1},
        {"the third 3 s after the first", {1000, 2000, 4000}, true, 0, 0},
        {"not the sidearm", {1000, 2000, 2500}, false, 0, 0},
        {"a victim of team 4", {1000, 2000, 2500}, true, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D().calls.clear();
        D().record = qel::PlayerDamageRecord();
        D().sidearm = c.sidearm;
        D().player = MakeInstance(0x310, Instance::IF_PLAYER | Instance::IF_AUTHORITY);
        for (uint32_t t : c.times) {
            HealthComponent* npc = Make(KillValues(), Instance::IF_NPC);
            if (c.team != 0) {
                qel::NamedValueComponent::ResolveWellKnownSymbols();
                qel::NamedValueRef ref;
                ref.Init(qel::NamedValueRef::Kind_Instance, qel::Symbol::FromName("team"), npc->GetOwnerHandle())
                    .SetInt(c.team);
            }
            D().unscaledMs = t;
            DamageData hit;
            hit.amount = 100.0f;
            hit.damager = D().player->GetHandle();
            hit.hitPrimitiveGroup = 1; // a marker hit
            npc->ProcessDamage(hit);
            ASSERT_TRUE(npc->IsDead());
        }
        EXPECT_EQ(Count("Gunslinger+1"), c.progress);
    }
}

} // namespace
