#include "game/ui/UiInputManager.h"

#include "engine/core/thread/Clock.h"
#include "game/ui/IUiInputHandler.h"

#include <algorithm>

namespace {

UiInputSource s_uiInputSource;

int64_t UiInputNowMs() {
    return static_cast<int64_t>(qel::GetTimeMs());
}

void UiInputMoveDeadline(int64_t* deadline, float seconds) {
    const int64_t until = UiInputNowMs() + static_cast<int64_t>(seconds * 1000.0f);
    if (until > *deadline) {
        *deadline = until;
    }
}

void UiInputApply(std::vector<qel::IUiInputHandler*>& handlers, qel::IUiInputHandler* handler, bool add) {
    const auto it = std::find(handlers.begin(), handlers.end(), handler);
    if (add && it == handlers.end()) {
        handlers.push_back(handler);
    } else if (!add && it != handlers.end()) {
        handlers.erase(it);
    }
}

} // namespace

UiInputManager& UiInputManager::Get() {
    static UiInputManager manager;
    return manager;
}

void UiInputManager::SetInputSource(const UiInputSource& source) {
    s_uiInputSource = source;
}

void UiInputManager::Register(qel::IUiInputHandler* handler) {
    if (m_dispatching) {
        m_pending.push_back({handler, true});
    } else {
        UiInputApply(m_handlers, handler, true);
    }
}

void UiInputManager::Unregister(qel::IUiInputHandler* handler) {
    if (m_dispatching) {
        m_pending.push_back({handler, false});
    } else {
        UiInputApply(m_handlers, handler, false);
    }
}

void UiInputManager::BlockInputForSeconds(float seconds) {
    UiInputMoveDeadline(&m_inputBlockMs, seconds);
}

void UiInputManager::BlockRepeatInputForSeconds(float seconds) {
    UiInputMoveDeadline(&m_repeatBlockMs, seconds);
}

void UiInputManager::ResetBlocks() {
    m_inputBlockMs = 0;
    m_repeatBlockMs = 0;
}

bool UiInputManager::IsInputBlocked() const {
    const int64_t now = UiInputNowMs();
    return now < m_inputBlockMs || now < m_repeatBlockMs;
}

void UiInputManager::Update() {
    if (m_handlers.empty()) {
        return;
    }
    if (s_uiInputSource.isLoading != nullptr && s_uiInputSource.isLoading()) {
        return;
    }
    m_dispatching = true;
    const uint8_t active = s_uiInputSource.activeController != nullptr ? s_uiInputSource.activeController()
                                                                       : qel::IUiInputHandler::AllControllers;
    const std::vector<qel::IUiInputHandler*> handlers = m_handlers;
    for (qel::IUiInputHandler* handler : handlers) {
        if (!handler->AcceptsInput()) {
            continue;
        }
        if (active == qel::IUiInputHandler::AllControllers) {
            for (const uint8_t controller : std::vector<uint8_t>(handler->GetControllers())) {
                Deliver(handler, controller);
            }
        } else {
            Deliver(handler, active);
        }
    }
    m_dispatching = false;
    for (const PendingChange& change : m_pending) {
        UiInputApply(m_handlers, change.handler, change.add);
    }
    m_pending.clear();
}

void UiInputManager::Deliver(qel::IUiInputHandler* handler, uint8_t controller) {
    const UiInputSource& source = s_uiInputSource;
    if (controller >= qel::IUiInputHandler::ControllerCount || source.isControllerActive == nullptr ||
        !source.isControllerActive(controller) || source.isActionPressed == nullptr) {
        return;
    }
    for (const int32_t action : std::vector<int32_t>(handler->GetInputActions())) {
        if (!source.isActionPressed(controller, action)) {
            continue;
        }
        const int64_t now = UiInputNowMs();
        if (now < m_inputBlockMs) {
            continue;
        }
        if ((action == ActionUiUp || action == ActionUiDown || action == ActionUiLeft ||
             action == ActionUiRight) &&
            source.stopMouseNavigation != nullptr) {
            source.stopMouseNavigation();
        }
        const int32_t kind = source.triggerKind != nullptr ? source.triggerKind(controller, action) : 1;
        if (kind == 0 || kind == 5) {
            if (now >= m_repeatBlockMs) {
                handler->OnInputRepeat(action, controller);
            }
        } else if (kind == 2) {
            handler->OnInputReleased(action, controller);
        } else {
            handler->OnInputPressed(action, controller);
        }
    }
}
