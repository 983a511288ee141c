#include "game/save/TimeScaleManager.h"

void TimeScaleManager::Reset() {
    for (TimeScaleSlot& slot : m_slots) {
        slot = TimeScaleSlot();
    }
    m_worldScale = 1.0f;
    m_gameScale = 1.0f;
}

void TimeScaleManager::SetSlot(uint32_t index, const TimeScaleSlot& slot) {
    if (index < SlotCount) {
        m_slots[index] = slot;
    }
}

void TimeScaleManager::Advance(float gameTimeMs) {
    m_timeMs = gameTimeMs;
    m_worldScale = 1.0f;
    m_gameScale = 1.0f;
    for (const TimeScaleSlot& slot : m_slots) {
        if (slot.kind != IdleKind) {
            m_worldScale = slot.worldScale;
            m_gameScale = slot.gameScale;
            break;
        }
    }
}

TimeScaleManager& GetTimeScaleManager() {
    static TimeScaleManager manager;
    return manager;
}
