#include "game/ui/UiWidgetManager.h"

#include <algorithm>
#include <vector>

namespace {

constexpr float UiWidgetShowHiddenFade = 0.25f;

} // namespace

UiWidgetManager& UiWidgetManager::GetInstance() {
    static UiWidgetManager manager;
    return manager;
}

UiWidgetManager::~UiWidgetManager() {
    DeleteAll();
}

void UiWidgetManager::DeleteAll() {
    for (const auto& entry : m_widgets) {
        delete entry.second;
    }
    m_widgets.clear();
}

void UiWidgetManager::Reset() {
    DeleteAll();
    for (int32_t index = 0; index < RootCount; ++index) {
        const int32_t id = m_nextId++;
        m_widgets[id] = new qel::UiWidgetBase(id, -1, nullptr);
        m_rootIds[index] = id;
    }
    rootWidgetsHidden = false;
    modalDialogShown = false;
    m_hudSuppressed = false;
    m_hudFadeSeconds = 0.0f;
}

qel::UiWidgetBase* UiWidgetManager::FindWidget(int32_t id) const {
    const auto it = m_widgets.find(id);
    return it != m_widgets.end() ? it->second : nullptr;
}

int32_t UiWidgetManager::GetRootWidgetId(int32_t index) const {
    return index >= 0 && index < RootCount ? m_rootIds[index] : -1;
}

qel::UiWidgetBase* UiWidgetManager::Root(int32_t index) const {
    return FindWidget(GetRootWidgetId(index));
}

int32_t UiWidgetManager::CreateWidget(int32_t type, int32_t, int32_t parentId) {
    qel::UiWidgetBase* parent = parentId == -1 ? nullptr : FindWidget(parentId);
    if (parent == nullptr || type < 0) {
        return -1;
    }
    const int32_t id = m_nextId++;
    qel::UiWidgetBase* widget = new qel::UiWidgetBase(id, type, parent);
    parent->m_children.push_back(widget);
    m_widgets[id] = widget;
    return id;
}

void UiWidgetManager::DestroyTree(qel::UiWidgetBase* widget) {
    for (qel::UiWidgetBase* child : widget->m_children) {
        child->m_parent = nullptr;
        DestroyTree(child);
    }
    widget->m_children.clear();
    if (qel::UiWidgetBase* parent = widget->m_parent) {
        auto& siblings = parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), widget), siblings.end());
    }
    m_widgets.erase(widget->m_id);
    delete widget;
}

void UiWidgetManager::DestroyWidget(int32_t* id) {
    if (id == nullptr) {
        return;
    }
    qel::UiWidgetBase* widget = FindWidget(*id);
    if (widget != nullptr && widget->m_type >= 0) {
        DestroyTree(widget);
    }
    *id = -1;
}

bool UiWidgetManager::DestroyChildren(int32_t id) {
    qel::UiWidgetBase* widget = FindWidget(id);
    if (widget == nullptr) {
        return false;
    }
    while (!widget->m_children.empty()) {
        DestroyTree(widget->m_children.back());
    }
    return true;
}

void UiWidgetManager::OpenRootWidget(int32_t index) {
    if (index == AllRoots) {
        for (int32_t root = 1; root < RootCount; ++root) {
            if (root != 10 && root != 11) {
                Root(root)->Open();
            }
        }
    } else if (qel::UiWidgetBase* root = Root(index)) {
        root->Open();
    }
}

void UiWidgetManager::CloseRootWidget(int32_t index) {
    if (index == AllRoots) {
        for (int32_t root = 1; root < RootCount; ++root) {
            if (root != 11) {
                Root(root)->Close();
            }
        }
    } else if (qel::UiWidgetBase* root = Root(index)) {
        root->Close();
    }
}

void UiWidgetManager::ShowRootWidget(int32_t index, float fadeSeconds) {
    if (index == AllRoots) {
        ShowRootWidgetsExcept(10, fadeSeconds);
    } else if (qel::UiWidgetBase* root = Root(index)) {
        root->Show(fadeSeconds, false);
    }
}

void UiWidgetManager::ShowRootWidgetsExcept(int32_t index, float fadeSeconds) {
    for (int32_t root = 1; root < RootCount; ++root) {
        if (root != index) {
            Root(root)->Show(fadeSeconds, false);
        }
    }
}

void UiWidgetManager::ShowHiddenRootWidgets() {
    for (int32_t root = 1; root < RootCount; ++root) {
        qel::UiWidgetBase* widget = Root(root);
        if (!widget->IsVisibleInHierarchy()) {
            widget->Show(UiWidgetShowHiddenFade, false);
        }
    }
}

void UiWidgetManager::ResetRootHideCounts() {
    for (int32_t root = 1; root < RootCount; ++root) {
        Root(root)->m_hideCount = 0;
    }
}

void UiWidgetManager::DestroyReleased(bool fadedOutOnly) {
    std::vector<int32_t> released;
    for (const auto& entry : m_widgets) {
        const qel::UiWidgetBase* widget = entry.second;
        if (widget->m_type >= 0 && widget->m_releasePending && (!fadedOutOnly || widget->IsFadedOut())) {
            released.push_back(entry.first);
        }
    }
    // A released parent takes its children with it: look each id up again.
    for (int32_t id : released) {
        DestroyWidget(&id);
    }
}

void UiWidgetManager::Update(float seconds) {
    for (const auto& entry : m_widgets) {
        entry.second->Advance(seconds);
    }
    DestroyReleased(true);
}

void UiWidgetManager::FlushRemovals() {
    DestroyReleased(false);
}
