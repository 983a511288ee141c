// The time-scale manager: ten prioritised slots that ask for a world and a game time scale, and the two
// current factors taken from them, which the frame step reads once per frame. Slot 0 has the highest
// priority. Main thread only; one manager per process (GetTimeScaleManager).
//
// So far the current factors are those of the highest-priority slot that is not idle (kind 10), or 1.0
// when every slot is idle; blending between slots over their blend times comes with the slots' users.
#pragma once

#include <cstdint>

struct TimeScaleSlot {
    int32_t kind = 10; // 10: idle
    float worldScale = 1.0f;
    float gameScale = 1.0f;
    uint8_t hold = 0;
    uint8_t changed = 0;
    float timeMs = 0.0f;
    float blendTime = 0.0f;
    float blendEnd = -1.0f;
};

class TimeScaleManager {
public:
    static constexpr uint32_t SlotCount = 10;
    static constexpr int32_t IdleKind = 10;
    static constexpr float DefaultBlendTime = 0.0f;

    // Every slot idle, current factors 1.0.
    void Reset();
    // Writes slot index (ignored beyond the last slot).
    void SetSlot(uint32_t index, const TimeScaleSlot& slot);
    const TimeScaleSlot& GetSlot(uint32_t index) const { return m_slots[index < SlotCount ? index : 0]; }
    // Advances to the unpaused game time (milliseconds) and takes the current factors from the slots.
    void Advance(float gameTimeMs);

    float GetWorldScale() const { return m_worldScale; }
    float GetGameScale() const { return m_gameScale; }
    float GetTime() const { return m_timeMs; }
    bool GetSkipUpdate() const { return m_skipUpdate; }
    void SetSkipUpdate(bool skip) { m_skipUpdate = skip; }

private:
    TimeScaleSlot m_slots[SlotCount];
    float m_worldScale = 1.0f;
    float m_gameScale = 1.0f;
    float m_timeMs = 0.0f;
    bool m_skipUpdate = false;
};

TimeScaleManager& GetTimeScaleManager();
