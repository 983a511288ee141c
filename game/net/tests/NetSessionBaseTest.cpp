#include "game/net/NetSessionBase.h"

#include "engine/core/net/NetBitStream.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetRPCInterface.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct NsbSentCall {
    uint32_t rpc;
    NetBitStream parameters;
    uint64_t target;
    bool broadcast;
};

std::vector<NsbSentCall>& NsbSent() {
    static std::vector<NsbSentCall> sent;
    return sent;
}

void NsbRecordCall(uint32_t rpc, const NetBitStream& parameters, uint64_t target, bool broadcast) {
    NsbSent().push_back({rpc, parameters, target, broadcast});
}

std::vector<GameStateRequestPendingEntry>& NsbHandedToFlow() {
    static std::vector<GameStateRequestPendingEntry> handed;
    return handed;
}

uint64_t NsbRead(NetBitStream& stream, uint32_t bits) {
    uint64_t value = 0;
    EXPECT_TRUE(stream.ReadBits(value, bits));
    return value;
}

NetBitStream NsbSetGameStateCall(uint64_t target, uint32_t state) {
    NetBitStream stream;
    stream.WriteBits(target, 64);
    stream.WriteBits(state, 32);
    stream.WriteBits(0, 64);
    return stream;
}

constexpr uint64_t NsbHostId = 100;
constexpr uint64_t NsbClientId = 200;

class NetSessionBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        NsbSent().clear();
        NsbHandedToFlow().clear();
        NetRPCInterface::SetSender(&NsbRecordCall);
        NetManager::Create(nullptr);
    }
    void TearDown() override {
        NetRPCInterface::SetSender(nullptr);
        NetSessionBase::SetSessionFlow(nullptr);
        NetManager::Destroy();
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
    }
    // Booting -> Menuing, applied.
    static void GoToMenuing() {
        NetManager::RequestGameState(GameStateID_Menuing, false, false);
        NetManager::Update(false);
        ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);
    }
};

TEST_F(NetSessionBaseTest, HostDecidesAndBroadcastsItsChange) {
    NetManager::SetLocalUserID(NsbHostId);
    NetManager::StartSession(NsbHostId);
    ASSERT_TRUE(NetManager::IsHost());
    GoToMenuing();
    NetManager::GetSession()->SetPendingGameStateRequest(NsbClientId, GameStateID_Loading);

    NetManager::RequestGameState(GameStateID_Loading, true, false);
    ASSERT_EQ(NsbSent().size(), 1u);
    NsbSentCall& call = NsbSent()[0];
    EXPECT_EQ(call.rpc, NetRPC_SetGameState);
    EXPECT_TRUE(call.broadcast);
    EXPECT_EQ(NsbRead(call.parameters, 64), 0u);
    EXPECT_EQ(NsbRead(call.parameters, 32), uint64_t(GameStateID_Loading));
    EXPECT_EQ(NsbRead(call.parameters, 64), 0u);
    EXPECT_EQ(NetManager::GetSession()->GetPendingQueue().entries[0].requestedState, 0);
    EXPECT_FALSE(NetManager::GetGameState(GameStateID_Loading)->forced);

    // A refused request broadcasts nothing; a request without replicate neither.
    NetManager::RequestGameState(GameStateID_Playing, true, false);
    NetManager::Update(false);
    NetManager::RequestGameState(GameStateID_Playing, false, false);
    EXPECT_EQ(NsbSent().size(), 1u);
}

TEST_F(NetSessionBaseTest, ClientAppliesTheHostsChangeWithForceAndIgnoresOthersTargets) {
    NetManager::SetLocalUserID(NsbClientId);
    NetManager::StartSession(NsbHostId);
    ASSERT_TRUE(NetManager::IsClient());
    GoToMenuing();

    // A client cannot move to Loading on its own...
    NetManager::RequestGameState(GameStateID_Loading, false, false);
    EXPECT_FALSE(NetManager::Get()->GetGameStateController().IsTransitionPending());

    // ...nor on a call for another player, a call of its own making, or a truncated call.
    NetBitStream forOther = NsbSetGameStateCall(NsbClientId + 1, GameStateID_Loading);
    NetRPCInterface::Receive(NetRPC_SetGameState, NsbHostId, forOther, false);
    NetBitStream ownEcho = NsbSetGameStateCall(NsbClientId, GameStateID_Loading);
    NetRPCInterface::Receive(NetRPC_SetGameState, NsbClientId, ownEcho, true);
    NetBitStream full = NsbSetGameStateCall(0, GameStateID_Loading);
    NetBitStream truncated(full.GetData().data(), 64 + 16);
    NetRPCInterface::Receive(NetRPC_SetGameState, NsbHostId, truncated, false);
    EXPECT_FALSE(NetManager::Get()->GetGameStateController().IsTransitionPending());

    // The host's broadcast is applied with force.
    NetBitStream broadcast = NsbSetGameStateCall(0, GameStateID_Loading);
    NetRPCInterface::Receive(NetRPC_SetGameState, NsbHostId, broadcast, false);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Loading);
    EXPECT_TRUE(NetManager::GetGameState(GameStateID_Loading)->forced);
    NetManager::Update(false);
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Loading);

    // Addressed to this client by id: applied too.
    NetBitStream addressed = NsbSetGameStateCall(NsbClientId, GameStateID_ResetIntros);
    NetRPCInterface::Receive(NetRPC_SetGameState, NsbHostId, addressed, false);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_ResetIntros);
}

TEST_F(NetSessionBaseTest, ClientRequestGoesToTheHostWhoseSessionFlowAnswersIt) {
    // The client's side: RPC 56 to the host with the id.
    NetManager::SetLocalUserID(NsbClientId);
    NetManager::StartSession(NsbHostId);
    NetManager::RequestNextGameState(GameStateID_Playing);
    ASSERT_EQ(NsbSent().size(), 1u);
    EXPECT_EQ(NsbSent()[0].rpc, NetRPC_RequestNextGameState);
    EXPECT_EQ(NsbSent()[0].target, NsbHostId);
    EXPECT_FALSE(NsbSent()[0].broadcast);
    NetBitStream request = NsbSent()[0].parameters;
    NsbSent().clear();

    // The host's side: the request is queued and handed to the session flow, which answers it.
    NetManager::SetLocalUserID(NsbHostId);
    NetManager::StartSession(NsbHostId);
    NetSessionBase::SetSessionFlow([](NetSessionBase& session, const GameStateRequestPendingEntry& entry) {
        NsbHandedToFlow().push_back(entry);
        session.SetGameStateForPlayer(entry.requestedState, entry.playerID, 0);
    });
    request.ResetRead();
    NetRPCInterface::Receive(NetRPC_RequestNextGameState, NsbClientId, request, false);
    ASSERT_EQ(NsbHandedToFlow().size(), 1u);
    EXPECT_EQ(NsbHandedToFlow()[0].playerID, NsbClientId);
    EXPECT_EQ(NsbHandedToFlow()[0].requestedState, GameStateID_Playing);
    EXPECT_EQ(NetManager::GetSession()->GetPendingQueue().entries[0].requestedState, 0);
    ASSERT_EQ(NsbSent().size(), 1u);
    EXPECT_EQ(NsbSent()[0].rpc, NetRPC_SetGameState);
    EXPECT_EQ(NsbSent()[0].target, NsbClientId);
    EXPECT_EQ(NsbRead(NsbSent()[0].parameters, 64), NsbClientId);
    EXPECT_EQ(NsbRead(NsbSent()[0].parameters, 32), uint64_t(GameStateID_Playing));

    // The host's own request is answered locally, without a call.
    NsbSent().clear();
    NetManager::RequestNextGameState(GameStateID_Menuing);
    EXPECT_TRUE(NsbSent().empty());
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Menuing);
    EXPECT_FALSE(NetManager::GetGameState(GameStateID_Menuing)->forced);

    // Outside a session the request does nothing.
    NetManager::EndSession();
    NetManager::RequestNextGameState(GameStateID_Loading);
    EXPECT_TRUE(NsbSent().empty());
}

TEST_F(NetSessionBaseTest, PendingQueueReplacesByPlayerAndTravelsIn7BitsPlus128PerEntry) {
    NetSessionBase session(NsbHostId, true);
    session.SetPendingGameStateRequest(NsbHostId, GameStateID_Loading);
    session.SetPendingGameStateRequest(NsbClientId, GameStateID_Waiting);
    session.SetPendingGameStateRequest(NsbHostId, GameStateID_Playing);
    GameStateRequestPendingQueue_DS& queue = session.GetPendingQueue();
    ASSERT_EQ(queue.entries.size(), 2u);
    EXPECT_EQ(queue.entries[0].requestedState, GameStateID_Playing);
    EXPECT_TRUE(queue.changed);

    NetBitStream stream;
    queue.Write(stream);
    EXPECT_EQ(stream.GetBitCount(), 7u + 2u * 128u);
    GameStateRequestPendingQueue_DS copy;
    ASSERT_TRUE(copy.Read(stream));
    ASSERT_EQ(copy.entries.size(), 2u);
    EXPECT_EQ(copy.entries[1].playerID, NsbClientId);
    EXPECT_EQ(copy.entries[1].requestedState, GameStateID_Waiting);

    // A transfer cut inside its second entry is refused and leaves the queue as it was.
    NetBitStream cut(stream.GetData().data(), 7 + 128 + 100);
    EXPECT_FALSE(copy.Read(cut));
    EXPECT_EQ(copy.entries.size(), 2u);
    EXPECT_EQ(copy.entries[0].requestedState, GameStateID_Playing);
}

TEST_F(NetSessionBaseTest, LocalInfosPublishTheCurrentStateAndRemoteOnesAskTheirOwner) {
    NetManager::SetLocalUserID(NsbHostId);
    NetPlayerInfo* local = NetPlayerInfoManager::AddPlayerInfo(NsbHostId);
    NetPlayerInfo* remote = NetPlayerInfoManager::AddPlayerInfo(NsbClientId);
    NetManager::StartSession(NsbHostId);
    GoToMenuing();

    NetPlayerInfoManager::Update();
    EXPECT_EQ(local->gameState.state, GameStateID_Menuing);
    EXPECT_TRUE(local->gameState.changed);
    EXPECT_EQ(remote->gameState.state, 0);
    EXPECT_TRUE(NsbSent().empty());

    remote->SetCurrentGameState(GameStateID_Playing);
    ASSERT_EQ(NsbSent().size(), 1u);
    EXPECT_EQ(NsbSent()[0].rpc, NetRPC_SetCurrentGameState);
    EXPECT_EQ(NsbSent()[0].target, NsbClientId);

    // The owner's side of that call.
    NetManager::SetLocalUserID(NsbClientId);
    NetRPCInterface::Receive(NetRPC_SetCurrentGameState, NsbHostId, NsbSent()[0].parameters, false);
    EXPECT_EQ(remote->gameState.state, GameStateID_Playing);

    NetPlayerInfo::GameState_DS record{GameStateID_Loading, true, 4, false};
    NetBitStream stream;
    record.Write(stream);
    EXPECT_EQ(stream.GetBitCount(), 65u);
    NetPlayerInfo::GameState_DS copy;
    ASSERT_TRUE(copy.Read(stream));
    EXPECT_EQ(copy.state, GameStateID_Loading);
    EXPECT_TRUE(copy.ready);
    EXPECT_EQ(copy.loadStep, 4);
}

} // namespace
