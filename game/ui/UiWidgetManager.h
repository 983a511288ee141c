// UiWidgetManager: the UI's widgets by id, with the 14 root widgets (index 0 to 13) under which callers
// create their widgets, and the flags the game shell reads.
//
// One process-wide manager (GetInstance), created with its root widgets on first use; it owns every
// widget. Widget ids are positive and never reused within a run; -1 is "no widget". Root widgets are not
// destroyed. Root index 14 stands for a group of roots (see each operation). Main thread only. Widgets
// have no picture yet (no UI movie player exists in this build); their open, show, hide and release
// bookkeeping is complete.
#pragma once

#include "game/ui/UiWidgetBase.h"

#include <cstdint>
#include <unordered_map>

class UiWidgetManager {
public:
    static constexpr int32_t RootCount = 14;
    static constexpr int32_t AllRoots = 14;

    static UiWidgetManager& GetInstance();

    // A widget of that type under the parent: its id, -1 when the parent id is -1 or names no widget, or
    // the type is negative. The third value is unused (callers pass -1).
    int32_t CreateWidget(int32_t type, int32_t unused, int32_t parentId);
    // Destroys the widget (when it exists and is not a root) with its children and sets *id to -1.
    void DestroyWidget(int32_t* id);
    // Destroys the children of the widget; false when no widget has that id.
    bool DestroyChildren(int32_t id);
    qel::UiWidgetBase* FindWidget(int32_t id) const;
    // The id of root widget index, -1 outside 0..13.
    int32_t GetRootWidgetId(int32_t index) const;

    // Index 14 opens every root 1..13 except 10 and 11.
    void OpenRootWidget(int32_t index);
    // Index 14 closes every root 1..13 except 11.
    void CloseRootWidget(int32_t index);
    // Index 14 shows every root 1..13 except 10.
    void ShowRootWidget(int32_t index, float fadeSeconds);
    // Shows every root 1..13 except that index.
    void ShowRootWidgetsExcept(int32_t index, float fadeSeconds);
    // Shows (fade 0.25 s) every root 1..13 that is not visible.
    void ShowHiddenRootWidgets();
    // Sets the hide count of every root 1..13 to 0.
    void ResetRootHideCounts();

    // The per-frame update: advances fade-outs by seconds and destroys released widgets once hidden.
    void Update(float seconds);
    // Destroys every widget whose release is pending, faded out or not.
    void FlushRemovals();
    uint32_t GetWidgetCount() const { return static_cast<uint32_t>(m_widgets.size()); }

    // The HUD suppression switch of cinematics: on at once, off with the fade time the HUD comes back over
    // (the HUD widgets read it).
    void SetHudSuppressed(bool on, float fadeSeconds) {
        m_hudSuppressed = on;
        m_hudFadeSeconds = on ? 0.0f : fadeSeconds;
    }
    bool IsHudSuppressed() const { return m_hudSuppressed; }
    float GetHudFadeSeconds() const { return m_hudFadeSeconds; }

    // Set while the root widgets are hidden for a cinematic.
    bool rootWidgetsHidden = false;
    // Set while the shop or a yes/no dialog widget is shown.
    bool modalDialogShown = false;

    // Destroys every widget and makes fresh root widgets (start-up and tests).
    void Reset();

private:
    UiWidgetManager() { Reset(); }
    ~UiWidgetManager();
    void DeleteAll();
    void DestroyTree(qel::UiWidgetBase* widget);
    void DestroyReleased(bool fadedOutOnly);
    qel::UiWidgetBase* Root(int32_t index) const;

    std::unordered_map<int32_t, qel::UiWidgetBase*> m_widgets;
    bool m_hudSuppressed = false;
    float m_hudFadeSeconds = 0.0f;
    int32_t m_rootIds[RootCount] = {};
    int32_t m_nextId = 1;
};
