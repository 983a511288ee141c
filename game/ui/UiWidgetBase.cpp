#include "game/ui/UiWidgetBase.h"

namespace qel {

bool UiWidgetBase::Open() {
    const bool wasOpen = m_open;
    m_open = true;
    for (UiWidgetBase* child : m_children) {
        child->Open();
    }
    return !wasOpen;
}

bool UiWidgetBase::Close() {
    const bool wasOpen = m_open;
    m_open = false;
    for (UiWidgetBase* child : m_children) {
        child->Close();
    }
    return wasOpen;
}

bool UiWidgetBase::Show(float fadeSeconds, bool keepCount) {
    if (m_releasePending) {
        return false;
    }
    if (!keepCount) {
        if (m_hideCount > 0) {
            --m_hideCount;
        }
        if (m_hideCount != 0) {
            return false;
        }
        m_fadeSeconds = 0.0f;
    }
    for (UiWidgetBase* child : m_children) {
        child->Show(fadeSeconds, true);
    }
    return true;
}

void UiWidgetBase::Hide(float fadeSeconds, bool release) {
    if (m_releasePending) {
        return;
    }
    m_releasePending = release;
    ++m_hideCount;
    m_fadeSeconds = fadeSeconds > 0.0f ? fadeSeconds : 0.0f;
}

bool UiWidgetBase::IsVisibleInHierarchy() const {
    return m_hideCount == 0 && (m_parent == nullptr || m_parent->IsVisibleInHierarchy());
}

void UiWidgetBase::Advance(float seconds) {
    if (m_hideCount > 0 && m_fadeSeconds > 0.0f) {
        m_fadeSeconds -= seconds;
    }
}

} // namespace qel
