#include "game/net/NetPlayerInfoManager.h"

#include "game/net/NetPlayerInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(NetPlayerInfoManagerTest, FindsTheNthInfoOfAUserAndForgetsRemovedOnes) {
    NetPlayerInfo* first = NetPlayerInfoManager::AddPlayerInfo(7);
    NetPlayerInfo* other = NetPlayerInfoManager::AddPlayerInfo(8);
    NetPlayerInfo* second = NetPlayerInfoManager::AddPlayerInfo(7);

    EXPECT_EQ(NetPlayerInfoManager::FindPlayerInfo(7, 0), first);
    EXPECT_EQ(NetPlayerInfoManager::FindPlayerInfo(7, 1), second);
    EXPECT_EQ(NetPlayerInfoManager::FindPlayerInfo(7, 2), nullptr);
    EXPECT_EQ(NetPlayerInfoManager::FindPlayerInfo(8, 0), other);
    EXPECT_EQ(NetPlayerInfoManager::FindPlayerInfo(9, 0), nullptr);
    EXPECT_EQ(NetPlayerInfoManager::GetPlayerInfo(1), other);
    EXPECT_EQ(NetPlayerInfoManager::GetPlayerInfo(3), nullptr);

    NetPlayerInfoManager::RemovePlayerInfo(first);
    EXPECT_EQ(NetPlayerInfoManager::FindPlayerInfo(7, 0), second);
    EXPECT_EQ(NetPlayerInfoManager::GetPlayerInfoCount(), 2u);
    NetPlayerInfoManager::Clear();
    EXPECT_EQ(NetPlayerInfoManager::FindPlayerInfo(8, 0), nullptr);
}

} // namespace
