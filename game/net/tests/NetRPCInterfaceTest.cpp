// The engine's calls that the game enters in the RPC table, and the route of the engine's broadcasts.
#include "game/net/NetRPCInterface.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct RpcSent {
    uint32_t rpc;
    uint64_t target;
    bool broadcast;
    uint32_t bits;
};

std::vector<RpcSent>& RpcSentCalls() {
    static std::vector<RpcSent> sent;
    return sent;
}

TEST(NetRPCInterfaceTest, TheHealthCallsAreEnteredUnderTheirNumbersAndBroadcastsGoToEveryPeer) {
    NetRPCInterface::RegisterEngineCalls();
    const char* names[] = {"HealthComponent::RPC_Die", "HealthComponent::RPC_DoContactDamage",
                           "HealthComponent::RPC_SetHitPoints", "HealthComponent::RPC_SetInvincible",
                           "HealthComponent::RPC_ApplyDefaultHealing"};
    for (uint32_t n = 0; n < 5; ++n) {
        ASSERT_NE(qel::GetNetRPCName(20 + n), nullptr);
        EXPECT_EQ(std::string(qel::GetNetRPCName(20 + n)), names[n]);
    }
    NetRPCInterface::SetSender([](uint32_t rpc, const NetBitStream& parameters, uint64_t target, bool broadcast) {
        RpcSentCalls().push_back({rpc, target, broadcast, parameters.GetBitCount()});
    });
    NetBitStream parameters;
    parameters.WriteBits(7, 64);
    EXPECT_TRUE(qel::BroadcastNetRPC(NetRPC_HealthDie, parameters, true));
    NetRPCInterface::SetSender(nullptr);
    ASSERT_EQ(RpcSentCalls().size(), 1u);
    EXPECT_EQ(RpcSentCalls()[0].rpc, 20u);
    EXPECT_EQ(RpcSentCalls()[0].target, 0u);
    EXPECT_TRUE(RpcSentCalls()[0].broadcast);
    EXPECT_EQ(RpcSentCalls()[0].bits, 64u);
    qel::SetNetRPCBroadcastSender(nullptr);
}

} // namespace
