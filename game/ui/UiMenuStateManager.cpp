#include "game/ui/UiMenuStateManager.h"

namespace {

UiMenuStateManager::FrameSecondsSource s_menuFrameSecondsSource = nullptr;
UiMenuStateManager::TradingQuery s_menuTradingQuery = nullptr;

} // namespace

UiMenuStateManager& UiMenuStateManager::Get() {
    static UiMenuStateManager manager;
    return manager;
}

void UiMenuStateManager::PushMenuState(int32_t id, float transitionTime) {
    m_requested = id;
    m_transitionTime = transitionTime;
    if (m_stackDepth < StackSize) {
        m_stack[m_stackDepth++] = id;
    }
}

void UiMenuStateManager::ExitMenus(bool mark) {
    m_requested = NoMenu;
    m_transitionTime = 0.0f;
    if (mark) {
        m_exitMark = 255;
    }
}

void UiMenuStateManager::ClearMenuStack() {
    for (int32_t& entry : m_stack) {
        entry = -1;
    }
    m_stackDepth = 0;
}

void UiMenuStateManager::Update() {
    m_current = m_requested;
    if (m_menuBlock > 0.0f && s_menuFrameSecondsSource != nullptr) {
        m_menuBlock -= s_menuFrameSecondsSource();
    }
    if (!statusScreenReady) {
        if (m_statusCooldown >= 0.0f && s_menuFrameSecondsSource != nullptr) {
            m_statusCooldown -= s_menuFrameSecondsSource();
        }
        if (m_statusCooldown <= 0.0f) {
            statusScreenReady = true;
        }
    }
}

UiMenuStateBase* UiMenuStateManager::GetMenuState(int32_t id) const {
    return id >= 0 && id < MenuStateCount ? m_states[id] : nullptr;
}

void UiMenuStateManager::SetMenuState(int32_t id, UiMenuStateBase* state) {
    if (id >= 0 && id < MenuStateCount) {
        m_states[id] = state;
    }
}

bool UiMenuStateManager::IsOnStack(int32_t id) const {
    for (const int32_t entry : m_stack) {
        if (entry == id) {
            return true;
        }
    }
    return false;
}

bool UiMenuStateManager::IsInCampsite() const {
    return IsOnStack(MenuStateCampsiteLanding) || m_current == MenuStateCampsiteSkills ||
           m_current == MenuStateFastTravel || m_current == MenuStateGear ||
           m_current == MenuStateWeaponUpgrades;
}

bool UiMenuStateManager::IsInStatusScreen() const {
    return IsOnStack(MenuStateStatus) || m_current == MenuStateCollectiblesList ||
           m_current == MenuStateCollectibleRelicViewer || m_current == MenuStateCollectibleViewer;
}

bool UiMenuStateManager::IsInChallengeBarrowResults() const {
    return IsOnStack(MenuStateChallengeBarrowResults);
}

bool UiMenuStateManager::CanOpenStatusScreen() const {
    const bool trading = s_menuTradingQuery != nullptr && s_menuTradingQuery();
    return statusScreenEnabled && statusScreenReady && !trading;
}

void UiMenuStateManager::StartStatusCooldown(float seconds) {
    m_statusCooldown = seconds;
    statusScreenReady = false;
}

void UiMenuStateManager::BlockMenus(float seconds) {
    if (seconds > m_menuBlock) {
        m_menuBlock = seconds;
    }
}

void UiMenuStateManager::SetFrameSecondsSource(FrameSecondsSource source) {
    s_menuFrameSecondsSource = source;
}

void UiMenuStateManager::SetTradingQuery(TradingQuery query) {
    s_menuTradingQuery = query;
}

void UiMenuStateManager::Reset() {
    m_current = NoMenu;
    m_requested = NoMenu;
    m_transitionTime = 0.0f;
    ClearMenuStack();
    m_exitMark = 0;
    statusScreenEnabled = false;
    statusScreenReady = true;
    pauseMenuEnabled = false;
    menusAllowed = true;
    m_statusCooldown = 0.0f;
    m_menuBlock = 0.0f;
    for (UiMenuStateBase*& state : m_states) {
        state = nullptr;
    }
}
