#include "game/net/NetPlayerInfoManager.h"

#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<NetPlayerInfo>>& NetPlayerInfos() {
    static std::vector<std::unique_ptr<NetPlayerInfo>> infos;
    return infos;
}

} // namespace

NetPlayerInfo* NetPlayerInfoManager::FindPlayerInfo(uint64_t userId, uint32_t n) {
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        if (info->GetUserID() == userId) {
            if (n == 0) {
                return info.get();
            }
            --n;
        }
    }
    return nullptr;
}

uint32_t NetPlayerInfoManager::GetPlayerInfoCount() {
    return uint32_t(NetPlayerInfos().size());
}

NetPlayerInfo* NetPlayerInfoManager::GetPlayerInfo(uint32_t index) {
    return index < NetPlayerInfos().size() ? NetPlayerInfos()[index].get() : nullptr;
}

NetPlayerInfo* NetPlayerInfoManager::AddPlayerInfo(uint64_t userId) {
    NetPlayerInfos().push_back(std::make_unique<NetPlayerInfo>(userId));
    return NetPlayerInfos().back().get();
}

void NetPlayerInfoManager::RemovePlayerInfo(NetPlayerInfo* info) {
    auto& infos = NetPlayerInfos();
    infos.erase(
        std::remove_if(infos.begin(), infos.end(),
                       [info](const std::unique_ptr<NetPlayerInfo>& held) { return held.get() == info; }),
        infos.end());
}

void NetPlayerInfoManager::Clear() {
    NetPlayerInfos().clear();
}

uint32_t NetPlayerInfoManager::CountLocalUserPlayerInfos() {
    uint32_t count = 0;
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        count += info->GetUserID() == NetManager::GetLocalUserID() ? 1u : 0u;
    }
    return count;
}

void NetPlayerInfoManager::Update() {
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        info->Update();
    }
}
