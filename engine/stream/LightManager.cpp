#include "engine/stream/LightManager.h"

#include "engine/stream/ILightNotifier.h"

namespace qel {

LightManager::LightManager() {
    s_lightManager = this;
}

LightManager::~LightManager() {
    // Notifiers that outlive the manager find no manager (Get) and leave their links alone.
    if (s_lightManager == this) {
        s_lightManager = nullptr;
    }
}

void LightManager::AddNotifier(ILightNotifier* notifier) {
    notifier->m_previous = nullptr;
    notifier->m_next = m_head;
    if (m_head != nullptr) {
        m_head->m_previous = notifier;
    } else {
        m_tail = notifier;
    }
    m_head = notifier;
}

void LightManager::RemoveNotifier(ILightNotifier* notifier) {
    if (notifier->m_previous == nullptr && m_head != notifier) {
        return; // not in the list
    }
    if (notifier->m_previous != nullptr) {
        notifier->m_previous->m_next = notifier->m_next;
    } else {
        m_head = notifier->m_next;
    }
    if (notifier->m_next != nullptr) {
        notifier->m_next->m_previous = notifier->m_previous;
    } else {
        m_tail = notifier->m_previous;
    }
    notifier->m_previous = nullptr;
    notifier->m_next = nullptr;
}

void LightManager::NotifyRenderLightCreated(LightInstance* light) {
    for (ILightNotifier* notifier = m_head; notifier != nullptr;) {
        ILightNotifier* next = notifier->m_next;
        notifier->OnRenderLightCreated(light);
        notifier = next;
    }
}

void LightManager::SetLightGroupSwitch(const StreamUnit* /*unit*/, int32_t /*layer*/, bool /*active*/) {
    // The unit light groups switched by layers arrive with the light groups themselves.
}

} // namespace qel
