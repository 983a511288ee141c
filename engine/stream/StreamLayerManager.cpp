#include "engine/stream/StreamLayerManager.h"

namespace qel {

namespace {

void (*s_streamLayerWaitWidgetHook)(bool shown) = nullptr;

} // namespace

StreamLayerManager* StreamLayerManager::Get() {
    static StreamLayerManager manager;
    return &manager;
}

void StreamLayerManager::Reset() {
    m_busy = false;
    HideWaitWidget();
}

bool StreamLayerManager::Update(uint32_t /*budgetUs*/) {
    // No unit has a layer set to step yet, so no layer work is ever left.
    m_busy = false;
    return m_busy;
}

void StreamLayerManager::Pump() {
    Update(0);
}

bool StreamLayerManager::PumpPending(uint32_t budgetUs, bool /*pump*/, StreamUnit* /*unit*/, bool /*flagA*/,
                                     bool /*flagB*/) {
    return Update(budgetUs);
}

void StreamLayerManager::UpdateUnits() {
    // Units have no layer sets yet: there is no layer state to apply.
}

void StreamLayerManager::ShowWaitWidget() {
    if (!m_waitWidgetShown && s_streamLayerWaitWidgetHook != nullptr) {
        s_streamLayerWaitWidgetHook(true);
    }
    m_waitWidgetShown = true;
}

void StreamLayerManager::HideWaitWidget() {
    if (m_waitWidgetShown && s_streamLayerWaitWidgetHook != nullptr) {
        s_streamLayerWaitWidgetHook(false);
    }
    m_waitWidgetShown = false;
}

void StreamLayerManager::SetWaitWidgetHook(void (*show)(bool shown)) {
    s_streamLayerWaitWidgetHook = show;
}

StreamLayerManager* GetStreamLayerManager() {
    return StreamLayerManager::Get();
}

StreamLayerManager* CreateStreamLayerManager() {
    StreamLayerManager* manager = StreamLayerManager::Get();
    manager->Reset();
    return manager;
}

} // namespace qel
