#include "game/player/PlayerDlcServices.h"

#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/player/Player.h"
#include "game/save/LocalPlayerProfileData.h"

bool PlayerDlcServices::GetActiveProfileReleasedContentCount(int32_t* count) {
    const LocalPlayerProfileData* profile = GetActiveLocalPlayerProfile();
    if (profile == nullptr) {
        return false;
    }
    *count = LocalPlayerProfileData::GetReleasedContentCount(profile);
    return true;
}

void PlayerDlcServices::RefreshPlayerDlcContent() {
    NetPlayerInfo* info = NetPlayerInfoManager::FindPlayerInfo(NetManager::GetLocalUserID(), 0);
    Instance* instance = info != nullptr ? info->GetPlayerInstance() : nullptr;
    if (instance == nullptr) {
        return;
    }
    Player* player = info->GetPlayer();
    if (player != nullptr && player->GetInstance() == instance) {
        if (PlayerProgressData* progress = Player::GetProgressData(player)) {
            progress->RefreshFeatureItems();
            progress->RefreshFeatureTraits();
            progress->RefreshFeatureCollectibles();
        }
    }
    if (m_grantRewards != nullptr) {
        m_grantRewards(instance);
    }
}

PlayerDlcServices* InstallPlayerDlcServices() {
    static PlayerDlcServices services;
    qel::SetDLCGameServices(&services);
    return &services;
}

void UninstallPlayerDlcServices() {
    qel::SetDLCGameServices(nullptr);
}
