#include "game/net/NetPlayerInfoManager.h"

#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::vector<std::unique_ptr<NetPlayerInfo>>& NetPlayerInfos() {
    static std::vector<std::unique_ptr<NetPlayerInfo>> infos;
    return infos;
}

struct NetPlayerInfoListenerEntry {
    NetPlayerInfoManager::Listener listener;
    void* context;
};

std::vector<NetPlayerInfoListenerEntry>& NetPlayerInfoListeners() {
    static std::vector<NetPlayerInfoListenerEntry> listeners;
    return listeners;
}

NetPlayerInfoManager::PlayerOrder_DS g_netPlayerOrder;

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
    NetPlayerInfoListeners().clear();
    g_netPlayerOrder = {};
}

uint32_t NetPlayerInfoManager::CountLocalUserPlayerInfos() {
    uint32_t count = 0;
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        count += info->GetUserID() == NetManager::GetLocalUserID() ? 1u : 0u;
    }
    return count;
}

void NetPlayerInfoManager::SetLocalPlayersReady() {
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        if (info->IsLocal()) {
            info->gameState.ready = true;
            info->gameState.changed = true;
        }
    }
}

void NetPlayerInfoManager::SetFlagOnAllPlayers(uint32_t flag, bool on) {
    if (NetManager::IsClient()) {
        return;
    }
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        info->SetPlayerFlag(flag, on);
    }
}

void NetPlayerInfoManager::SetFlagOnLocalPlayers(uint32_t flag, bool on) {
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        if (info->IsLocal()) {
            info->SetPlayerFlag(flag, on);
        }
    }
}

void NetPlayerInfoManager::Update() {
    for (const std::unique_ptr<NetPlayerInfo>& info : NetPlayerInfos()) {
        info->Update();
    }
}

void NetPlayerInfoManager::AddListener(Listener listener, void* context) {
    for (const NetPlayerInfoListenerEntry& entry : NetPlayerInfoListeners()) {
        if (entry.listener == listener && entry.context == context) {
            return;
        }
    }
    NetPlayerInfoListeners().push_back({listener, context});
}

void NetPlayerInfoManager::RemoveListener(Listener listener, void* context) {
    auto& listeners = NetPlayerInfoListeners();
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const NetPlayerInfoListenerEntry& entry) {
                                       return entry.listener == listener && entry.context == context;
                                   }),
                    listeners.end());
}

void NetPlayerInfoManager::NotifyListeners(uint32_t event, NetPlayerInfo* info) {
    // A listener may remove itself while it is told: walk a copy.
    const std::vector<NetPlayerInfoListenerEntry> listeners = NetPlayerInfoListeners();
    for (const NetPlayerInfoListenerEntry& entry : listeners) {
        entry.listener(entry.context, event, info);
    }
}

NetPlayerInfoManager::PlayerOrder_DS& NetPlayerInfoManager::GetPlayerOrder() {
    return g_netPlayerOrder;
}

void NetPlayerInfoManager::PublishPlayerOrder() {
    const auto& infos = NetPlayerInfos();
    for (size_t i = 0; i < 2; ++i) {
        g_netPlayerOrder.ids[i] = i < infos.size() ? infos[i]->GetReplicatedID() : 0;
    }
    g_netPlayerOrder.changed = true;
}

void NetPlayerInfoManager::ApplyPlayerOrder() {
    auto& infos = NetPlayerInfos();
    if (infos.empty() || infos[0]->GetReplicatedID() == g_netPlayerOrder.ids[0]) {
        return;
    }
    for (size_t i = 1; i < infos.size(); ++i) {
        if (infos[i]->GetReplicatedID() == g_netPlayerOrder.ids[0]) {
            std::swap(infos[0], infos[i]);
            return;
        }
    }
}
