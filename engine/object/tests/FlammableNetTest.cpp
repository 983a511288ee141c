// Fire in a co-op session over a loopback of one process: the duplicate's request reaches the master by
// the remote call, the master's transitions come back through the transition data set, and payloads cut
// short change nothing.
#include "engine/object/FlammableComponent.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/object/tests/FlammableTestSupport.h"

#include <gtest/gtest.h>

namespace {

using fire_test::W;
using qel::FlammableComponent;
using qel::NetBitStream;

class FlammableNetTest : public fire_test::FireFixture {
protected:
    void SetUp() override {
        FireFixture::SetUp();
        data = qel::FlammableData{};
        data.profileA = data.profileB = data.burnConfigIndex = -1;
        // The same object on the host (found by its unique ID here) and on the client.
        host = MakeFlammable(MakeInstance(77, Instance::IF_NET_LOCAL), &data);
        client = MakeFlammable(MakeInstance(77, Instance::IF_NET_REMOTE, false), &data);
        ASSERT_NE(host, nullptr);
        ASSERT_NE(client, nullptr);
        W().session = true;
    }

    // The client's queued requests arrive at the host.
    void DeliverRequests() {
        for (NetBitStream& request : W().requests) {
            request.ResetRead();
            FlammableComponent::RPC_RequestFlammableTransition(2, request);
        }
        W().requests.clear();
    }

    // One transfer of the host's data sets to the client; answers the bits sent.
    uint32_t Transfer() {
        NetBitStream stream;
        host->WriteDataSets(stream, false);
        EXPECT_TRUE(client->ReadDataSets(stream, false));
        return stream.GetBitCount();
    }

    qel::FlammableData data{};
    FlammableComponent* host = nullptr;
    FlammableComponent* client = nullptr;
};

TEST_F(FlammableNetTest, ClientRequestReachesTheHostAndReturnsThroughTheDataSet) {
    EXPECT_EQ(client->GetNetRole(), qel::NetObject::Role_Duplicate);
    EXPECT_EQ(host->GetNetRole(), qel::NetObject::Role_Master);
    client->RequestTransition(1, 2);
    // Not applied on the client; sent as {unique ID, from, to}.
    EXPECT_EQ(client->GetFireState()->state, 0);
    EXPECT_EQ(client->GetTransitionSet().GetQueuedCount(), 0u);
    ASSERT_EQ(W().requests.size(), 1u);
    EXPECT_EQ(W().requests[0].GetBitCount(), 80u);
    // Applied on the client directly (as a stray call would be) it does nothing either.
    client->ApplyTransition(1, 2);
    EXPECT_EQ(client->GetFireState()->state, 0);

    DeliverRequests();
    EXPECT_EQ(host->GetFireState()->state, 2);
    EXPECT_EQ(host->GetTransitionSet().GetQueuedCount(), 1u);
    EXPECT_TRUE(qel::NetObject::IsChanged(host));

    EXPECT_EQ(Transfer(), 24u);
    EXPECT_EQ(client->GetFireState()->state, 2);
    EXPECT_EQ(host->GetTransitionSet().GetQueuedCount(), 0u);
    // An empty queue sends the count alone.
    EXPECT_EQ(Transfer(), 8u);
    EXPECT_EQ(client->GetFireState()->state, 2);
}

TEST_F(FlammableNetTest, ThreeQueuedTransitionsTravelInOneTransferInOrder) {
    host->RequestTransition(0, 1);
    host->RequestTransition(1, 2);
    host->RequestTransition(2, 6);
    EXPECT_TRUE(W().requests.empty()); // the master applies its own requests
    EXPECT_EQ(host->GetFireState()->state, 6);
    EXPECT_EQ(host->GetTransitionSet().GetQueuedCount(), 3u);

    NetBitStream stream;
    host->WriteDataSets(stream, false);
    EXPECT_EQ(stream.GetBitCount(), 8u + 3 * 16);
    EXPECT_EQ(host->GetTransitionSet().GetQueuedCount(), 0u);
    EXPECT_EQ(host->GetTransitionSet().GetCount(), 0u);
    // The wire: count 3, then from/to pairs in queue order.
    uint64_t value = 0;
    std::vector<uint64_t> fields;
    while (stream.ReadBits(value, 8)) {
        fields.push_back(value);
    }
    EXPECT_EQ(fields, (std::vector<uint64_t>{3, 0, 1, 1, 2, 2, 6}));
    // The client sets each from state and performs each transition: it ends in the last one.
    client->GetFireState()->SetState(5);
    stream.ResetRead();
    EXPECT_TRUE(client->ReadDataSets(stream, false));
    EXPECT_EQ(client->GetFireState()->state, 6);
}

TEST_F(FlammableNetTest, PayloadsCutShortOrNamingNothingChangeNothing) {
    // The remote call: every length short of the full 80 bits, a zero ID, unknown IDs, an instance without
    // a flammable component.
    NetBitStream full;
    full.WriteBits(77, 64);
    full.WriteBits(0, 8);
    full.WriteBits(3, 8);
    for (uint32_t bits = 0; bits < 80; bits += 4) {
        NetBitStream cut(full.GetData().data(), bits);
        FlammableComponent::RPC_RequestFlammableTransition(2, cut);
        EXPECT_EQ(host->GetFireState()->state, 0) << bits;
    }
    Instance* plain = MakeInstance(88);
    for (uint64_t id : {uint64_t(0), uint64_t(99), plain->GetUniqueID()}) {
        NetBitStream call;
        call.WriteBits(id, 64);
        call.WriteBits(0, 8);
        call.WriteBits(3, 8);
        FlammableComponent::RPC_RequestFlammableTransition(2, call);
    }
    EXPECT_EQ(host->GetFireState()->state, 0);
    EXPECT_EQ(host->GetTransitionSet().GetQueuedCount(), 0u);
    // On a duplicate the transition step does nothing.
    client->ApplyTransition(0, 3);
    EXPECT_EQ(client->GetFireState()->state, 0);
    // The complete call applies.
    full.ResetRead();
    FlammableComponent::RPC_RequestFlammableTransition(2, full);
    EXPECT_EQ(host->GetFireState()->state, 3);

    // The data set: a transfer cut anywhere applies none of its pairs and answers false.
    host->RequestTransition(3, 4);
    host->RequestTransition(4, 7);
    NetBitStream sent;
    host->WriteDataSets(sent, false);
    for (uint32_t bits = 0; bits < sent.GetBitCount(); ++bits) {
        client->GetFireState()->SetState(1);
        NetBitStream cut(sent.GetData().data(), bits);
        EXPECT_FALSE(client->ReadDataSets(cut, false)) << bits;
        EXPECT_EQ(client->GetFireState()->state, 1) << bits;
    }
    // Without a session a component applies its requests itself.
    W().session = false;
    client->RequestTransition(1, 2);
    EXPECT_TRUE(W().requests.empty());
    EXPECT_EQ(client->GetFireState()->state, 2);
}

} // namespace
