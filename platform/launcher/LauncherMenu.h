// The launcher's menu: up to 14 entries (text entries and gaps), their laid-out rectangles, the selected
// entry, keyboard stepping and the mouse hit test. Pure logic without windows, owned by the launcher; one
// thread. Adding past the capacity is refused (false) rather than overrunning the table.
#pragma once

#include "platform/app/YvText.h"

#include <functional>

namespace yv {

struct LauncherRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct LauncherMenuEntry {
    int id = 0;
    WString text;
    LauncherRect rect; // a gap keeps its height in bottom, with left, top and right 0
    bool gap = false;
};

class LauncherMenu {
public:
    static constexpr int MaxEntries = 14;

    // Measures one line of text in pixels (width, height).
    using TextMeasure = std::function<void(const WString& text, int* width, int* height)>;

    void Clear();
    bool AddItem(int id, const wchar_t* text);
    bool AddGap(int height);

    int GetCount() const { return m_count; }
    const LauncherMenuEntry& GetEntry(int index) const { return m_entries[index]; }
    int GetSelected() const { return m_selected; }

    // Places each text entry's measured rectangle at (originX, y) in pixels, y starting at originY and
    // growing by each entry's height plus the spacing. A gap's height is in pixels at 96 dots per inch and
    // is scaled to dpiY.
    void Layout(int originX, int originY, int spacing, int dpiY, const TextMeasure& measure);

    // Selects entry i, wrapping below 0 to the last and past the end to the first; true when the
    // selection changed (the window must be redrawn).
    bool Select(int index);
    // One step up (-1) or down (+1), continuing past gaps. True when the selection changed.
    bool Step(int direction);
    // The first entry whose rectangle holds the point (left/top inclusive, right/bottom exclusive), or -1.
    int HitTest(int x, int y) const;

private:
    LauncherMenuEntry m_entries[MaxEntries];
    int m_count = 0;
    int m_selected = 0;
};

} // namespace yv
