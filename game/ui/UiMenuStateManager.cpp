#include "game/ui/UiMenuStateManager.h"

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
}

void UiMenuStateManager::Reset() {
    m_current = NoMenu;
    m_requested = NoMenu;
    m_transitionTime = 0.0f;
    ClearMenuStack();
    m_exitMark = 0;
    statusScreenEnabled = false;
    pauseMenuEnabled = false;
}
