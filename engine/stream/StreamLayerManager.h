// The stream-layer manager: the one object that the game asks about stream layers (named slices of a unit's
// content that load, show, hide and unload while the unit stays resident).
//
// What exists so far is the manager's frame: its per-frame update and pumps, which report whether layer
// streaming still has work, the wait widget, and the settle time limit that the level load's streaming
// settle reads. Units carry no layer sets yet (there are no stream-layer components), so there is never
// layer work: the pumps answer false and the unit update applies nothing. The manager exists for the whole
// process (GetStreamLayerManager); CreateStreamLayerManager is its start-up reset. Main thread only.
#pragma once

#include <cstdint>

namespace qel {

class StreamUnit;

class StreamLayerManager {
public:
    static StreamLayerManager* Get();

    // Empties the per-level state (the busy flag and the wait widget).
    void Reset();
    // The per-frame update (budget 0: no limit); stores and answers whether layer streaming is busy.
    bool Update(uint32_t budgetUs = 0);
    // Recomputes the pending state.
    void Pump();
    // Runs pending layer work within the budget (microseconds, 0: none) and answers whether work remains.
    bool PumpPending(uint32_t budgetUs, bool pump, StreamUnit* unit, bool flagA, bool flagB);
    // Applies the layer state of every loaded unit.
    void UpdateUnits();
    bool IsBusy() const { return m_busy; }

    // The wait widget: shown by the loading waits (through the hook the UI installs, when there is one).
    void ShowWaitWidget();
    void HideWaitWidget();
    bool IsWaitWidgetShown() const { return m_waitWidgetShown; }
    static void SetWaitWidgetHook(void (*show)(bool shown));

    // The streaming settle's time limit (30 s) applies only while this is set (off by default).
    void SetSettleTimeLimitEnabled(bool enabled) { m_settleTimeLimit = enabled; }
    bool IsSettleTimeLimitEnabled() const { return m_settleTimeLimit; }

private:
    bool m_busy = false;
    bool m_waitWidgetShown = false;
    bool m_settleTimeLimit = false;
};

StreamLayerManager* GetStreamLayerManager();
// Start-up: the manager reset once.
StreamLayerManager* CreateStreamLayerManager();

} // namespace qel
