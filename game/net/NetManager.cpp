#include "game/net/NetManager.h"

namespace {

uint64_t g_netLocalUserId = 0;

} // namespace

uint64_t NetManager::GetLocalUserID() {
    return g_netLocalUserId;
}

void NetManager::SetLocalUserID(uint64_t userId) {
    g_netLocalUserId = userId;
}
