#include "platform/launcher/LauncherMenu.h"

namespace yv {

void LauncherMenu::Clear() {
    for (LauncherMenuEntry& entry : m_entries) {
        entry = LauncherMenuEntry{};
    }
    m_count = 0;
    m_selected = 0;
}

bool LauncherMenu::AddItem(int id, const wchar_t* text) {
    if (m_count >= MaxEntries) {
        return false;
    }
    LauncherMenuEntry& entry = m_entries[m_count++];
    entry = LauncherMenuEntry{};
    entry.id = id;
    entry.text = text != nullptr ? WString(text) : WString();
    return true;
}

bool LauncherMenu::AddGap(int height) {
    if (m_count >= MaxEntries) {
        return false;
    }
    LauncherMenuEntry& entry = m_entries[m_count++];
    entry = LauncherMenuEntry{};
    entry.gap = true;
    entry.rect.bottom = height;
    return true;
}

void LauncherMenu::Layout(int originX, int originY, int spacing, int dpiY, const TextMeasure& measure) {
    int y = originY;
    for (int i = 0; i < m_count; ++i) {
        LauncherMenuEntry& entry = m_entries[i];
        if (entry.gap) {
            y += entry.rect.bottom * dpiY / 96 + spacing;
            continue;
        }
        int width = 0;
        int height = 0;
        measure(entry.text, &width, &height);
        entry.rect = LauncherRect{originX, y, originX + width, y + height};
        y += height + spacing;
    }
}

bool LauncherMenu::Select(int index) {
    if (index == m_selected || m_count == 0) {
        return false;
    }
    if (index < 0) {
        m_selected = m_count - 1;
    } else if (index >= m_count) {
        m_selected = 0;
    } else {
        m_selected = index;
    }
    return true;
}

bool LauncherMenu::Step(int direction) {
    const int before = m_selected;
    // Bounded by the count so that a menu of gaps only cannot loop forever.
    for (int tries = 0; tries < m_count; ++tries) {
        Select(m_selected + direction);
        if (!m_entries[m_selected].gap) {
            break;
        }
    }
    return m_selected != before;
}

int LauncherMenu::HitTest(int x, int y) const {
    for (int i = 0; i < m_count; ++i) {
        const LauncherRect& r = m_entries[i].rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return i;
        }
    }
    return -1;
}

} // namespace yv
