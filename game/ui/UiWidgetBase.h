// UiWidgetBase: one UI widget as the widget manager keeps it: its id and type, its parent and children,
// the open flag, the hide count with the fade of the last hide, and a pending release.
//
// Owned by the UI widget manager (game/ui/UiWidgetManager.h), which creates, links and destroys widgets;
// callers hold widget ids, never pointers beyond a call. A widget is visible while its hide count is 0; a
// hide with release set is destroyed by the manager once its fade-out has run. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class UiWidgetManager;

namespace qel {

class UiWidgetBase {
public:
    UiWidgetBase(int32_t id, int32_t type, UiWidgetBase* parent) : m_id(id), m_type(type), m_parent(parent) {}
    UiWidgetBase(const UiWidgetBase&) = delete;
    UiWidgetBase& operator=(const UiWidgetBase&) = delete;

    // Sets the open flag and opens the children; true when the widget was not open before.
    bool Open();
    // Clears the open flag and closes the children; true when the widget was open.
    bool Close();
    // Nothing while a release is pending (false). Without keepCount: one hide fewer (not below 0), and the
    // children are shown once none is left (then true). With keepCount: the children are shown and the
    // count is untouched (true).
    bool Show(float fadeSeconds, bool keepCount);
    // Nothing while a release is pending. One hide more, fading over fadeSeconds when above 0, else at
    // once; with release the widget is destroyed by the manager once hidden.
    void Hide(float fadeSeconds, bool release);
    // The hide count is 0 and the parent (when any) is visible in its hierarchy.
    bool IsVisibleInHierarchy() const;
    // Counts a running fade-out down.
    void Advance(float seconds);

    int32_t GetId() const { return m_id; }
    int32_t GetType() const { return m_type; }
    UiWidgetBase* GetParent() const { return m_parent; }
    const std::vector<UiWidgetBase*>& GetChildren() const { return m_children; }
    bool IsOpen() const { return m_open; }
    uint32_t GetHideCount() const { return m_hideCount; }
    bool IsReleasePending() const { return m_releasePending; }
    // Hidden with its fade-out run (a release can then be carried out).
    bool IsFadedOut() const { return m_hideCount > 0 && m_fadeSeconds <= 0.0f; }

private:
    friend class ::UiWidgetManager;

    int32_t m_id;
    int32_t m_type;
    UiWidgetBase* m_parent;
    std::vector<UiWidgetBase*> m_children;
    bool m_open = false;
    bool m_releasePending = false;
    uint32_t m_hideCount = 0;
    float m_fadeSeconds = 0.0f;
};

} // namespace qel
