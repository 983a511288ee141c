// The network manager's level change: the immediate change, the delayed change counted down by Update,
// the level-presence test and the return to the menus.
#include "engine/core/thread/Clock.h"
#include "game/net/NetManager.h"

#include <cstdio>

namespace {

NetManager::LevelChangeHooks g_netLevelChangeHooks;

constexpr int32_t NetLevelChangeFramesPerSecond = 30;
constexpr float NetLevelChangeFadeTarget = 100.0f;

} // namespace

void NetManager::SetLevelChangeHooks(const LevelChangeHooks& hooks) {
    g_netLevelChangeHooks = hooks;
}

const NetManager::LevelChangeHooks& NetManager::GetLevelChangeHooks() {
    return g_netLevelChangeHooks;
}

bool NetManager::IsLevelPresent(const char* level) {
    const LevelChangeHooks& hooks = g_netLevelChangeHooks;
    if (level == nullptr || level[0] == '\0') {
        if (hooks.showNotice != nullptr) {
            hooks.showNotice(LevelMissingNotice);
        }
        return false;
    }
    if (hooks.isLevelFilePresent == nullptr || hooks.isLevelFilePresent(level)) {
        return true;
    }
    if (hooks.showNotice != nullptr) {
        hooks.showNotice(LevelMissingNotice);
    }
    return false;
}

bool NetManager::RequestLevelChange(const char* level, bool flag, const char* checkpoint, float delaySeconds,
                                    bool fade) {
    NetManager* manager = Get();
    if (manager == nullptr || manager->m_levelChange.pending || !IsLevelPresent(level)) {
        return false;
    }
    manager->m_levelChangeRequested = true;
    PendingLevelChange& change = manager->m_levelChange;
    change.flag = flag;
    std::snprintf(change.level, sizeof(change.level), "%s", level);
    std::snprintf(change.checkpoint, sizeof(change.checkpoint), "%s",
                  checkpoint != nullptr ? checkpoint : "");
    if (delaySeconds > 0.0f) {
        change.pending = true;
        change.remainingSeconds = delaySeconds;
        change.lastUs = qel::GetTimeUs();
        if (fade && g_netLevelChangeHooks.startScreenFade != nullptr) {
            g_netLevelChangeHooks.startScreenFade(NetLevelChangeFadeTarget,
                                                  delaySeconds * float(NetLevelChangeFramesPerSecond));
        }
        return true;
    }
    CarryOutLevelChange(change.level, change.checkpoint, change.flag);
    return true;
}

void NetManager::CarryOutLevelChange(const char* level, const char* checkpoint, bool flag) {
    if (g_netLevelChangeHooks.writeNextLevel != nullptr) {
        g_netLevelChangeHooks.writeNextLevel(level, checkpoint, flag);
    }
    RequestGameState(GameStateID_Loading, false, false);
}

void NetManager::UpdateLevelChange() {
    PendingLevelChange& change = m_levelChange;
    if (!change.pending) {
        return;
    }
    const uint64_t now = qel::GetTimeUs();
    change.remainingSeconds -= float(now - change.lastUs) * 1e-6f;
    change.lastUs = now;
    if (change.remainingSeconds > 0.0f) {
        return;
    }
    change.pending = false;
    CarryOutLevelChange(change.level, change.checkpoint, change.flag);
}

bool NetManager::IsLevelChangeRequested() {
    const NetManager* manager = Get();
    return manager != nullptr && manager->m_levelChangeRequested;
}

bool NetManager::IsLevelChangePending() {
    const NetManager* manager = Get();
    return manager != nullptr && manager->m_levelChange.pending;
}

const char* NetManager::GetLevelChangeCheckpoint() {
    const NetManager* manager = Get();
    return manager != nullptr ? manager->m_levelChange.checkpoint : "";
}

bool NetManager::GetLevelChangeFlag() {
    const NetManager* manager = Get();
    return manager != nullptr && manager->m_levelChange.flag;
}

void NetManager::ReturnToMainMenu(bool quit) {
    if (!quit) {
        return;
    }
    const GameStateID current = GetCurrentGameStateID();
    if (current >= GameStateID_Loading && current <= GameStateID_ResetIntros) {
        if (GetNextGameStateID() != GameStateID_Quitting) {
            RequestGameState(GameStateID_Quitting, false, false);
        }
    } else if (current == GameStateID_Menuing) {
        LeaveSession();
    }
}
