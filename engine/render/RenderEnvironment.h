// What the render device keeps of the environment the game render blends for its views: the shadow state
// word with its changed byte, the shadow set-up of the device's light manager (cascades, split distances,
// parameters and flag) and the third environment colour of the active view with its pair and quad.
// Header only; main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <algorithm>
#include <cstdint>

namespace qel {

// The shadow state word: the cascade count, bit 31 set when the shadows are on. changed is set when a
// word differs from the one before.
struct RenderShadowState {
    static constexpr uint32_t ShadowFlagBit = 0x80000000u;

    void Set(uint32_t newWord) {
        changed = uint8_t(newWord != word ? 1 : 0);
        word = newWord;
    }

    uint32_t word = 0;
    uint8_t changed = 0;
};

// The shadow set-up of the device's light manager.
class RenderLightManager {
public:
    static constexpr int32_t MaxCascades = 4;

    // Keeps at most four cascades; the first split is at least 0 and each further one at least the one
    // before.
    void SetShadowSplits(int32_t cascadeCount, const float (&splits)[4]) {
        m_cascadeCount = std::clamp(cascadeCount, 0, MaxCascades);
        m_splits[0] = std::max(splits[0], 0.0f);
        for (int32_t i = 1; i < 4; ++i) {
            m_splits[i] = std::max(splits[i], m_splits[i - 1]);
        }
    }
    void SetShadowParameters(float a, float b, float c, uint8_t flag) {
        m_a = a;
        m_b = b;
        m_c = c;
        m_flag = flag;
    }

    int32_t GetCascadeCount() const { return m_cascadeCount; }
    float GetSplit(int32_t index) const { return m_splits[index]; }
    float GetShadowA() const { return m_a; }
    float GetShadowB() const { return m_b; }
    float GetShadowC() const { return m_c; }
    uint8_t GetShadowFlag() const { return m_flag; }

private:
    int32_t m_cascadeCount = 0;
    float m_splits[4] = {};
    float m_a = 0.0f;
    float m_b = 0.0f;
    float m_c = 0.0f;
    uint8_t m_flag = 0;
};

// The active view's third environment colour with its pair and quad.
struct RenderEnvironmentColor3 {
    Vector3 colour;
    Vector3 pair;
    Vector3 quad;
};

} // namespace qel
