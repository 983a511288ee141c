// Replication of the health component between a host and a client in one process. Each peer has its own copy
// of the instance under the same unique ID: acting as a peer files the unique ID to that peer's copy, so that
// the remote calls find the copy of the machine they arrive at. Calls travel through the RPC table; data sets
// go from the host's copy to the client's.
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/object/tests/HealthTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using health_test::HealthFixture;
using qel::DamageData;
using qel::HealthComponent;
using qel::NetBitStream;
using Writer = ashdata::HealthDataWriter;

constexpr uint64_t HostPlayer = 1;
constexpr uint64_t ClientPlayer = 2;

struct SentCall {
    uint32_t number;
    NetBitStream parameters;
    bool reliable;
};
std::vector<SentCall>& Wire() {
    static std::vector<SentCall> wire;
    return wire;
}

class HealthNetTest : public HealthFixture {
protected:
    // The copies of one instance on the two peers.
    struct Peers {
        HealthComponent* host;
        HealthComponent* client;
        uint64_t uniqueID;
    };

    void SetUp() override {
        HealthFixture::SetUp();
        qel::SetNetSessionQueries({[] { return namedvalue_test::TheWorld().session; },
                                   [] { return namedvalue_test::TheWorld().session && health_test::TheHealthWorld().client; },
                                   [] { return HostPlayer; }});
        W().session = true;
        Wire().clear();
        // What the game enters in the RPC table at start-up.
        qel::RegisterNetRPC(20, "HealthComponent::RPC_Die", &HealthComponent::RPC_Die);
        qel::RegisterNetRPC(21, "HealthComponent::RPC_DoContactDamage", &HealthComponent::RPC_DoContactDamage);
        qel::RegisterNetRPC(22, "HealthComponent::RPC_SetHitPoints", &HealthComponent::RPC_SetHitPoints);
        qel::RegisterNetRPC(23, "HealthComponent::RPC_SetInvincible", &HealthComponent::RPC_SetInvincible);
        qel::RegisterNetRPC(24, "HealthComponent::RPC_ApplyDefaultHealing", &HealthComponent::RPC_ApplyDefaultHealing);
        qel::SetNetRPCBroadcastSender([](uint32_t number, const NetBitStream& parameters, bool reliable) {
            Wire().push_back(SentCall{number, parameters, reliable});
        });
    }
    void TearDown() override {
        qel::SetNetRPCBroadcastSender(nullptr);
        qel::NetObject::ClearChanged();
        HealthFixture::TearDown();
    }

    // hostFlags and clientFlags decide who is master: IF_NET_LOCAL on the master's copy, IF_NET_REMOTE on the
    // other.
    Peers MakePeers(const Writer& writer, uint32_t hostFlags, uint32_t clientFlags) {
        Peers peers{Make(writer, hostFlags), Make(writer, clientFlags), 0};
        peers.uniqueID = peers.host->GetOwnerInstance()->GetUniqueID();
        peers.client->GetOwnerInstance()->m_uniqueID = peers.uniqueID;
        ActAs(peers, false);
        return peers;
    }
    static Peers ClientCharacter(HealthNetTest* test, const Writer& writer = Writer()) {
        return test->MakePeers(writer, Instance::IF_NET_REMOTE, Instance::IF_NET_LOCAL);
    }

    void ActAs(const Peers& peers, bool client) {
        H().client = client;
        (client ? peers.client : peers.host)->GetOwnerInstance()->SetUniqueID(peers.uniqueID);
    }

    // Every call on the wire arrives at the other peer (calls are never run where they were made).
    std::vector<uint32_t> Deliver(const Peers& peers, bool toClient) {
        std::vector<SentCall> calls;
        calls.swap(Wire());
        std::vector<uint32_t> numbers;
        for (SentCall& call : calls) {
            ActAs(peers, toClient);
            call.parameters.ResetRead();
            EXPECT_TRUE(qel::DispatchNetRPC(call.number, toClient ? HostPlayer : ClientPlayer, call.parameters));
            numbers.push_back(call.number);
        }
        return numbers;
    }

    // The host's data sets as the client receives them.
    bool SendDataSets(const Peers& peers, NetBitStream* sent = nullptr) {
        ActAs(peers, false);
        NetBitStream stream;
        peers.host->WriteDataSets(stream, false);
        if (sent != nullptr) {
            *sent = stream;
        }
        ActAs(peers, true);
        const bool read = peers.client->ReceiveDataSets(stream, HostPlayer, false);
        ActAs(peers, false);
        return read;
    }

    static int32_t Count(const std::vector<EventId>& ids, EventId id) {
        return int32_t(std::count(ids.begin(), ids.end(), id));
    }

    static Writer Healing(uint32_t amount) {
        Writer writer;
        writer.record.defaultHealing = amount;
        return writer;
    }
};

TEST_F(HealthNetTest, AClientsContactDamageAndHealingGoToTheHostAndTheHitPointsComeBackByCall) {
    Peers peers = ClientCharacter(this, Healing(20));
    ActAs(peers, true);
    EXPECT_FALSE(HealthComponent::ProcessesContactLocally());
    // The client never changes its hit points itself.
    peers.client->ChangeHealth(-30.0f, true);
    peers.client->SetHitPoints(5.0f);
    EXPECT_EQ(peers.client->GetHitPoints(), 100);

    DamageData touch;
    touch.amount = 30.0f;
    touch.damageType = 7;
    touch.hitPosition = qel::Vector3{1, 2, 3, 0};
    touch.hitPrimitiveGroup = 4;
    touch.hitPrimitiveId = 9;
    peers.client->SendContactDamage(touch);
    ASSERT_EQ(Wire().size(), 1u);
    EXPECT_EQ(Wire()[0].number, 21u);
    EXPECT_FALSE(Wire()[0].reliable);
    EXPECT_EQ(Deliver(peers, false), std::vector<uint32_t>{21});
    ASSERT_EQ(peers.host->GetQueuedDamageCount(), 1u);

    // The host's queued-damage pass applies it; the client (master of its character) hears the result.
    HealthComponent::ProcessQueuedDamage();
    EXPECT_EQ(peers.host->GetHitPoints(), 70);
    EXPECT_EQ(peers.host->GetLastDamage().hitPrimitiveId, 9);
    EXPECT_FLOAT_EQ(peers.host->GetLastDamage().hitPosition.y, 2.0f);
    ASSERT_EQ(Wire().size(), 1u);
    EXPECT_TRUE(Wire()[0].reliable);
    health_test::EventRecorder& clientEvents = Record(peers.client);
    EXPECT_EQ(Deliver(peers, true), std::vector<uint32_t>{22});
    EXPECT_EQ(peers.client->GetHitPoints(), 70);
    EXPECT_EQ(peers.client->GetLastDamage().damageType, 7);
    EXPECT_FLOAT_EQ(peers.client->GetLastDamage().amount, 30.0f);
    EXPECT_EQ(Count(clientEvents.Ids(), HealthComponent::HealthChangedEventId()), 1);
    EXPECT_TRUE(qel::NetObject::IsChanged(peers.client)); // its data sets carry the value on

    // Default healing given on the client is applied by the host.
    ActAs(peers, true);
    peers.client->ApplyDefaultHealing();
    EXPECT_EQ(peers.client->GetHitPoints(), 70);
    EXPECT_EQ(Deliver(peers, false), std::vector<uint32_t>{24});
    EXPECT_EQ(peers.host->GetHitPoints(), 90);
    EXPECT_EQ(Deliver(peers, true), std::vector<uint32_t>{22});
    EXPECT_EQ(peers.client->GetHitPoints(), 90);
}

TEST_F(HealthNetTest, TheHostsChangeOfAnNpcReachesTheClientThroughTheDataSets) {
    Peers peers = MakePeers(Writer(), Instance::IF_NET_LOCAL, Instance::IF_NET_REMOTE);
    Instance* attacker = MakeInstance(0x777);
    attacker->SetUniqueID(0x777);
    DamageData hit;
    hit.amount = 40.0f;
    hit.damageType = 5;
    hit.damager = attacker->GetHandle();
    hit.hitPrimitiveGroup = 2;
    EXPECT_TRUE(peers.host->ProcessDamage(hit));
    EXPECT_TRUE(Wire().empty()); // the host is master: no call
    EXPECT_TRUE(qel::NetObject::IsChanged(peers.host));

    health_test::EventRecorder& clientEvents = Record(peers.client);
    H().clock = 5000;
    ASSERT_TRUE(SendDataSets(peers));
    EXPECT_EQ(peers.client->GetHitPoints(), 60);
    EXPECT_EQ(peers.client->GetLastDamageTime(), 5000u);
    const DamageData& last = peers.client->GetLastDamage();
    EXPECT_FLOAT_EQ(last.amount, 40.0f);
    EXPECT_EQ(last.damageType, 5);
    EXPECT_EQ(last.hitPrimitiveGroup, 2);
    EXPECT_EQ(last.damager, attacker->GetHandle());
    EXPECT_EQ(last.credited, attacker->GetHandle());
    EXPECT_EQ(last.owner, 0u);
    for (const health_test::EventRecorder::Heard& heard : clientEvents.heard_) {
        if (heard.id == HealthComponent::HealthChangedEventId()) {
            EXPECT_EQ(heard.words[1], 60);
            EXPECT_EQ(heard.words[3], -40);
        }
    }
    EXPECT_EQ(Count(clientEvents.Ids(), HealthComponent::HealthChangedEventId()), 1);
    // An unchanged set changes nothing on the client.
    ASSERT_TRUE(SendDataSets(peers));
    EXPECT_EQ(Count(clientEvents.Ids(), HealthComponent::HealthChangedEventId()), 1);

    // Invincibility set on the host reaches every peer by call and through its set.
    peers.host->SetInvincibleFor(-1);
    EXPECT_EQ(Deliver(peers, true), std::vector<uint32_t>{23});
    EXPECT_EQ(peers.client->GetInvincibilitySet().until, -1);
    EXPECT_EQ(peers.client->GetInvincibilitySet().duration, -1);
}

TEST_F(HealthNetTest, RangedFieldsTravelAtTheirBounds) {
    struct Case {
        int32_t damageType;
        int32_t hitReaction;
        uint32_t typeBits;     // value + 1 in 7 bits
        uint32_t reactionBits; // value + 1 in 5 bits
    };
    const Case cases[] = {{-1, 25, 0, 26}, {100, -1, 101, 0}, {3, 0, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damageType);
        Peers peers = MakePeers(Writer(), Instance::IF_NET_LOCAL, Instance::IF_NET_REMOTE);
        DamageData& last = peers.host->GetLastDamage();
        last.damageType = c.damageType;
        last.hitReaction = c.hitReaction;
        NetBitStream sent;
        ASSERT_TRUE(SendDataSets(peers, &sent));
        EXPECT_EQ(peers.client->GetLastDamage().damageType, c.damageType);
        EXPECT_EQ(peers.client->GetLastDamage().hitReaction, c.hitReaction);
        // hit points, amount, group, type, three absent instances, reaction; then the invincibility set.
        ASSERT_EQ(sent.GetBitCount(), 32u + 32 + 8 + 7 + 3 + 5 + 64 + 32);
        uint64_t value = 0;
        sent.ResetRead();
        ASSERT_TRUE(sent.ReadBits(value, 32) && sent.ReadBits(value, 32) && sent.ReadBits(value, 8));
        ASSERT_TRUE(sent.ReadBits(value, 7));
        EXPECT_EQ(value, c.typeBits);
        ASSERT_TRUE(sent.ReadBits(value, 3) && sent.ReadBits(value, 5));
        EXPECT_EQ(value, c.reactionBits);
    }
}

TEST_F(HealthNetTest, APayloadCutShortChangesNothing) {
    Peers peers = MakePeers(Writer(), Instance::IF_NET_LOCAL, Instance::IF_NET_REMOTE);
    Instance* attacker = MakeInstance(0x778);
    attacker->SetUniqueID(0x778);
    DamageData hit;
    hit.amount = 40.0f;
    hit.damageType = 5;
    hit.damager = attacker->GetHandle();
    peers.host->ProcessDamage(hit);
    peers.host->SetInvincibleFor(5000);
    Wire().clear();
    NetBitStream full;
    ActAs(peers, false);
    peers.host->WriteDataSets(full, false);
    const uint32_t invincibilityBits = 64 + 32;
    const uint32_t hitPointBits = full.GetBitCount() - invincibilityBits;

    // The data sets, cut at every length: the set that runs short takes nothing (the one before it whole).
    for (uint32_t bits = 0; bits < full.GetBitCount(); ++bits) {
        SCOPED_TRACE(bits);
        ActAs(peers, false);
        peers.client->SetHitPoints(100.0f);
        peers.client->GetLastDamage().Init();
        NetBitStream cut(full.GetData().data(), bits);
        ActAs(peers, true);
        EXPECT_FALSE(peers.client->ReadDataSets(cut, false));
        ASSERT_EQ(peers.client->GetInvincibilitySet().until, 0);
        if (bits < hitPointBits) {
            ASSERT_EQ(peers.client->GetHitPoints(), 100);
            ASSERT_EQ(peers.client->GetLastDamage().damageType, -1);
            ASSERT_EQ(peers.client->GetLastDamage().damager, 0u);
        } else {
            ASSERT_EQ(peers.client->GetHitPoints(), 60);
        }
    }

    // Every call, cut at every length, on the copy that would take it.
    Peers character = ClientCharacter(this);
    auto call = [&](uint32_t number, auto write) {
        NetBitStream stream;
        stream.WriteBits(character.uniqueID, 64);
        write(stream);
        return std::make_pair(number, stream);
    };
    const std::pair<uint32_t, NetBitStream> calls[] = {
        call(22, [](NetBitStream& s) {
            s.WriteBits(55, 32);
            s.WriteBit(true);
            s.WriteBits(0x778, 64);
            s.WriteBit(true);
            s.WriteBits(0, 32);
            s.WriteBits(5, 32);
            s.WriteBits(1, 32);
        }),
        call(23, [](NetBitStream& s) {
            s.WriteBits(uint64_t(-1), 64);
            s.WriteBits(uint32_t(-1), 32);
        }),
        call(21, [&](NetBitStream& s) {
            DamageData touch;
            touch.amount = 10.0f;
            ActAs(character, true);
            character.client->SendContactDamage(touch);
            NetBitStream sent = Wire().back().parameters;
            Wire().clear();
            uint64_t skip = 0;
            sent.ReadBits(skip, 64);
            for (uint32_t left = sent.GetBitCount() - 64; left > 0; left -= left > 32 ? 32 : left) {
                uint64_t bits = 0;
                const uint32_t n = left > 32 ? 32 : left;
                sent.ReadBits(bits, n);
                s.WriteBits(bits, n);
            }
        }),
    };
    for (const auto& [number, stream] : calls) {
        for (uint32_t bits = 0; bits < stream.GetBitCount(); ++bits) {
            SCOPED_TRACE(testing::Message() << "call " << number << " cut at " << bits);
            NetBitStream cut(stream.GetData().data(), bits);
            // 22 and 23 arrive at the client (master of its character), 21 at the host.
            ActAs(character, number != 21);
            qel::DispatchNetRPC(number, number != 21 ? HostPlayer : ClientPlayer, cut);
            ASSERT_EQ(character.client->GetHitPoints(), 100);
            ASSERT_EQ(character.client->GetInvincibilitySet().until, 0);
            ASSERT_EQ(character.host->GetQueuedDamageCount(), 0u);
        }
    }
    // Whole, each call does its work (the payloads above are complete).
    for (const auto& [number, stream] : calls) {
        NetBitStream whole = stream;
        ActAs(character, number != 21);
        qel::DispatchNetRPC(number, number != 21 ? HostPlayer : ClientPlayer, whole);
    }
    EXPECT_EQ(character.client->GetHitPoints(), 55);
    EXPECT_EQ(character.client->GetLastDamage().damager, attacker->GetHandle());
    EXPECT_EQ(character.client->GetInvincibilitySet().until, -1);
    EXPECT_EQ(character.host->GetQueuedDamageCount(), 1u);
}

TEST_F(HealthNetTest, SetHitPointsNotifiesForDetailsOrHealingAndUnknownTargetsAreIgnored) {
    Peers peers = ClientCharacter(this);
    health_test::EventRecorder& events = Record(peers.client);
    auto send = [&](uint64_t uniqueID, int32_t hitPoints, bool details) {
        NetBitStream stream;
        stream.WriteBits(uniqueID, 64);
        stream.WriteBits(uint32_t(hitPoints), 32);
        stream.WriteBit(details);
        if (details) {
            stream.WriteBits(0, 64);
            stream.WriteBit(false);
            stream.WriteBits(0, 32);
            stream.WriteBits(2, 32);
            stream.WriteBits(0, 32);
        }
        ActAs(peers, true);
        qel::DispatchNetRPC(22, HostPlayer, stream);
        return Count(events.Ids(), HealthComponent::HealthChangedEventId());
    };
    EXPECT_EQ(send(peers.uniqueID, 80, false), 0); // lower, no details: stored only
    EXPECT_EQ(peers.client->GetHitPoints(), 80);
    EXPECT_EQ(send(peers.uniqueID, 90, false), 1); // higher: notified
    EXPECT_EQ(send(peers.uniqueID, 60, true), 2);  // details: notified
    EXPECT_FLOAT_EQ(peers.client->GetLastDamage().amount, 30.0f);
    EXPECT_EQ(send(0x9999, 10, true), 2); // no such instance
    EXPECT_EQ(send(0, 10, true), 2);
    EXPECT_EQ(peers.client->GetHitPoints(), 60);
}

TEST_F(HealthNetTest, DieKillsTheMastersCopyOnceAndIsIgnoredElsewhere) {
    Peers peers = ClientCharacter(this);
    health_test::EventRecorder& events = Record(peers.client);
    NetBitStream die;
    die.WriteBits(peers.uniqueID, 64);
    // The host's copy is no master: ignored there.
    ActAs(peers, false);
    qel::DispatchNetRPC(20, ClientPlayer, die);
    EXPECT_EQ(peers.host->GetHitPoints(), 100);

    die.ResetRead();
    ActAs(peers, true);
    qel::DispatchNetRPC(20, HostPlayer, die);
    EXPECT_EQ(peers.client->GetHitPoints(), 0);
    const std::vector<EventId> ids = events.Ids();
    EXPECT_EQ(Count(ids, HealthComponent::DeathEventId), 1);
    EXPECT_EQ(Count(ids, HealthComponent::DiedEventId()), 1);
    EXPECT_EQ(Count(ids, HealthComponent::HealthChangedEventId()), 1);
}

} // namespace
