#include "game/ui/IUiInputHandler.h"

#include "game/ui/UiInputManager.h"

#include <algorithm>

namespace qel {

IUiInputHandler::IUiInputHandler() {
    UiInputManager::Get().Register(this);
}

IUiInputHandler::~IUiInputHandler() {
    UiInputManager::Get().Unregister(this);
}

void IUiInputHandler::BlockRepeatInputForSeconds(float seconds) {
    UiInputManager::Get().BlockRepeatInputForSeconds(seconds);
}

void IUiInputHandler::BlockInputForSeconds(float seconds) {
    UiInputManager::Get().BlockInputForSeconds(seconds);
}

void IUiInputHandler::AddInputAction(int32_t action) {
    m_actions.push_back(action);
}

void IUiInputHandler::RemoveInputAction(int32_t action) {
    const auto it = std::find(m_actions.begin(), m_actions.end(), action);
    if (it != m_actions.end()) {
        m_actions.erase(it);
    }
}

void IUiInputHandler::ClearInputActions() {
    m_actions.clear();
}

void IUiInputHandler::AddController(uint8_t index) {
    if (index == AllControllers) {
        m_controllers.clear();
        for (uint8_t controller = 0; controller < ControllerCount; ++controller) {
            m_controllers.push_back(controller);
        }
        return;
    }
    if (index < ControllerCount &&
        std::find(m_controllers.begin(), m_controllers.end(), index) == m_controllers.end()) {
        m_controllers.push_back(index);
    }
}

void IUiInputHandler::RemoveController(uint8_t index) {
    if (index < ControllerCount) {
        m_controllers.erase(std::remove(m_controllers.begin(), m_controllers.end(), index),
                            m_controllers.end());
    }
}

void IUiInputHandler::ReplaceController(uint8_t from, uint8_t to) {
    RemoveController(from);
    AddController(to);
}

} // namespace qel
