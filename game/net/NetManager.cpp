#include "game/net/NetManager.h"

#include "engine/core/thread/Clock.h"
#include "game/net/GameStateController.h"
#include "game/net/NetSessionBase.h"

#include <algorithm>

namespace {

uint64_t g_netLocalUserId = 0;
std::unique_ptr<NetManager> g_netManager;
NetManager::ReturnToMenuHandler g_netReturnToMenuHandler = nullptr;
NetManager::HostLostHandler g_netHostLostHandler = nullptr;

} // namespace

uint64_t NetManager::GetLocalUserID() {
    return g_netLocalUserId;
}

void NetManager::SetLocalUserID(uint64_t userId) {
    g_netLocalUserId = userId;
}

NetManager::NetManager(GameStateFactory factory)
    : m_gameStates(std::make_unique<GameStateController>()),
      m_netStates(std::make_unique<NetStateController>()) {
    static constexpr GameStateID registrationOrder[GameStateCount] = {
        GameStateID_Default,     GameStateID_Booting,      GameStateID_Menuing,
        GameStateID_Loading,     GameStateID_Waiting,      GameStateID_Playing,
        GameStateID_ResetIntros, GameStateID_ObjectViewer, GameStateID_Quitting,
    };
    for (GameStateID id : registrationOrder) {
        GameState* state = factory != nullptr ? factory(id) : nullptr;
        if (state == nullptr) {
            state = id == GameStateID_Default ? static_cast<GameState*>(new GameStateDefault)
                                              : static_cast<GameState*>(new GameStatePlain(id));
        }
        m_gameStates->AddState(state, id, id == GameStateID_Booting);
    }
    m_netStates->AddState(new NetStateIdle, NetStateID_Idle, true);
}

NetManager::~NetManager() = default;

NetManager* NetManager::Create(GameStateFactory factory) {
    g_netManager.reset();
    g_netManager.reset(new NetManager(factory));
    return g_netManager.get();
}

void NetManager::Destroy() {
    g_netManager.reset();
}

NetManager* NetManager::Get() {
    return g_netManager.get();
}

void NetManager::Init(const StartOptions& options) {
    if (g_netManager == nullptr) {
        return;
    }
    if (options.frontEndStart) {
        RequestGameState(GameStateID_Menuing, false, false);
    } else if (!options.hostSession && !options.joinSession) {
        RequestGameState(GameStateID_Loading, false, false);
    } else if (GetCurrentNetStateID() == NetStateID_Idle) {
        g_netManager->m_netStates->RequestState(options.hostSession ? NetStateID_Hosting : NetStateID_Joining,
                                                false);
    }
}

void NetManager::Update(bool pumpOnly) {
    if (g_netManager == nullptr || pumpOnly) {
        return;
    }
    NetManager* manager = g_netManager.get();
    manager->m_netStates->Update();
    manager->m_gameStates->Update();
    manager->UpdateLevelChange();
}

void NetManager::RequestGameState(int32_t id, bool replicate, bool force) {
    if (g_netManager == nullptr) {
        return;
    }
    GameStateController& controller = *g_netManager->m_gameStates;
    if (!controller.RequestState(GameStateID(id), force)) {
        return;
    }
    controller.GetNextState()->forced = force;
    if (replicate && IsHost()) {
        g_netManager->m_session->SendSetGameState(id, 0);
    }
}

GameState* NetManager::GetGameState(int32_t id) {
    return g_netManager != nullptr ? g_netManager->m_gameStates->GetState(GameStateID(id)) : nullptr;
}

GameStateID NetManager::GetCurrentGameStateID() {
    return g_netManager != nullptr ? g_netManager->m_gameStates->GetCurrentStateID() : GameStateID_Default;
}

GameStateID NetManager::GetPreviousGameStateID() {
    return g_netManager != nullptr ? g_netManager->m_gameStates->GetPreviousStateID() : GameStateID_Default;
}

GameStateID NetManager::GetNextGameStateID() {
    return g_netManager != nullptr ? g_netManager->m_gameStates->GetNextStateID() : GameStateID_Default;
}

NetStateID NetManager::GetCurrentNetStateID() {
    return g_netManager != nullptr ? g_netManager->m_netStates->GetCurrentStateID() : NetStateID_Idle;
}

void NetManager::RequestNextGameState(int32_t id) {
    if (NetSessionBase* session = GetSession()) {
        session->RequestNextGameState(id);
    }
}

NetSessionBase* NetManager::GetSession() {
    return g_netManager != nullptr ? g_netManager->m_session.get() : nullptr;
}

NetSessionBase* NetManager::StartSession(uint64_t hostID) {
    if (g_netManager == nullptr) {
        return nullptr;
    }
    g_netManager->m_session = std::make_unique<NetSessionBase>(hostID, hostID == GetLocalUserID());
    return g_netManager->m_session.get();
}

void NetManager::EndSession() {
    if (g_netManager != nullptr) {
        g_netManager->m_session.reset();
    }
}

bool NetManager::IsHost() {
    const NetSessionBase* session = GetSession();
    return session != nullptr && session->IsHost();
}

bool NetManager::IsClient() {
    const NetSessionBase* session = GetSession();
    return session != nullptr && !session->IsHost();
}

void NetManager::SetLevelLoadFlag(bool on) {
    if (g_netManager != nullptr) {
        g_netManager->m_levelLoadFlag = on;
    }
}

bool NetManager::GetLevelLoadFlag() {
    return g_netManager != nullptr && g_netManager->m_levelLoadFlag;
}

void NetManager::ResetIdleTimer() {
    if (g_netManager != nullptr) {
        g_netManager->m_idleAccumulatedUs = 0;
        g_netManager->m_idleStartUs = qel::GetTimeUs();
    }
}

uint64_t NetManager::GetIdleTimerStartUs() {
    return g_netManager != nullptr ? g_netManager->m_idleStartUs : 0;
}

void NetManager::SetTitleReturn(bool on) {
    if (g_netManager != nullptr) {
        g_netManager->m_titleReturn = on;
    }
}

bool NetManager::GetTitleReturn() {
    return g_netManager != nullptr && g_netManager->m_titleReturn;
}

void NetManager::AddEventListener(EventListener listener, void* context) {
    if (g_netManager == nullptr) {
        return;
    }
    for (const EventListenerEntry& entry : g_netManager->m_eventListeners) {
        if (entry.listener == listener && entry.context == context) {
            return;
        }
    }
    g_netManager->m_eventListeners.push_back({listener, context});
}

void NetManager::RemoveEventListener(EventListener listener, void* context) {
    if (g_netManager == nullptr) {
        return;
    }
    auto& listeners = g_netManager->m_eventListeners;
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const EventListenerEntry& entry) {
                                       return entry.listener == listener && entry.context == context;
                                   }),
                    listeners.end());
}

void NetManager::NotifyListeners(uint32_t event) {
    if (g_netManager == nullptr) {
        return;
    }
    // A listener may unregister itself (or another) while it is told: walk a copy.
    const std::vector<EventListenerEntry> listeners = g_netManager->m_eventListeners;
    for (const EventListenerEntry& entry : listeners) {
        entry.listener(entry.context, event);
    }
}

void NetManager::LeaveSession() {
    if (g_netManager == nullptr || GetNextNetStateID() == NetStateID_LeavingPC) {
        return;
    }
    g_netManager->m_netStates->RequestState(NetStateID_LeavingPC, false);
}

NetStateID NetManager::GetNextNetStateID() {
    return g_netManager != nullptr ? g_netManager->m_netStates->GetNextStateID() : NetStateID_Idle;
}

void NetManager::QuitToMenu() {
    const GameStateID current = GetCurrentGameStateID();
    if (current >= GameStateID_Loading && current <= GameStateID_ResetIntros) {
        if (GetNextGameStateID() != GameStateID_Quitting) {
            RequestGameState(GameStateID_Quitting, false, false);
        }
        return;
    }
    if (current == GameStateID_Menuing) {
        LeaveSession();
        if (GetTitleReturn()) {
            ReturnToMenuAfterSessionEnd();
        }
    }
}

void NetManager::SetReturnToMenuHandler(ReturnToMenuHandler handler) {
    g_netReturnToMenuHandler = handler;
}

void NetManager::ReturnToMenuAfterSessionEnd() {
    if (g_netReturnToMenuHandler != nullptr) {
        g_netReturnToMenuHandler();
    }
}

void NetManager::RequestReset() {
    NetSessionBase* session = GetSession();
    if (session == nullptr) {
        RequestGameState(GameStateID_ResetIntros, false, false);
    } else if (session->IsHost()) {
        session->RequestNextGameState(GameStateID_ResetIntros);
    }
}

void NetManager::SetHostLostHandler(HostLostHandler handler) {
    g_netHostLostHandler = handler;
}

void NetManager::ReportHostLost() {
    if (g_netHostLostHandler != nullptr) {
        g_netHostLostHandler();
    }
}
