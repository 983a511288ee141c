// qel::FXComponent: the effect state of an instance (component slot 4) as the rest of the engine reads it:
// the light-dimming value the instance's lights follow and the keep-visible bit that lets drawables shown
// only for effects be drawn. Main-thread data, read by the world's drawable update.
#pragma once

#include <cstdint>

namespace qel {

class FXComponent {
public:
    static constexpr uint32_t Flag_KeepVisible = 0x1;

    bool KeepsVisible() const { return (m_flags & Flag_KeepVisible) != 0; }

    uint32_t m_flags = 0;
    float m_lightDimming = 0.0f; // 0 to 1
};

} // namespace qel
