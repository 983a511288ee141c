// qel::FXComponent: the effect state of an instance (component slot 4) as the rest of the engine reads it:
// the light-dimming value the instance's lights follow and the keep-visible bit that lets drawables shown
// only for effects be drawn. Main-thread data, read by the world's drawable update.
//
// The fade of the instance's effects: a value from 0 to 1, the direction it moves in (-1 toward 0, +1
// toward 1), the step per frame and the fading flag. A fade started over some seconds moves the rest of
// the way in that many seconds at 30 frames per second.
#pragma once

#include <cstdint>

namespace qel {

class FXComponent {
public:
    static constexpr uint32_t Flag_KeepVisible = 0x1;
    static constexpr uint32_t Flag_Fading = 0x2;
    static constexpr float FadeFramesPerSecond = 30.0f;
    static constexpr float MinFadeFrames = 0.01f;

    bool KeepsVisible() const { return (m_flags & Flag_KeepVisible) != 0; }

    // A fade to 0 (out) or to 1 (in) over the seconds; the option given with a fade in is kept with it.
    void FadeOut(float seconds) { StartFade(0.0f, seconds, -1); }
    void FadeIn(float seconds, bool option) {
        m_fadeInOption = option;
        StartFade(1.0f, seconds, 1);
    }
    void SetFadeFlag() { m_flags |= Flag_Fading; }
    void ClearFadeFlag() { m_flags &= ~Flag_Fading; }
    bool IsFading() const { return (m_flags & Flag_Fading) != 0; }

    uint32_t m_flags = 0;
    float m_lightDimming = 0.0f; // 0 to 1
    float m_fade = 0.0f;         // 0 to 1
    float m_fadeRate = 0.0f;     // per frame
    int8_t m_fadeDirection = 0;  // -1 out, +1 in, 0 none
    bool m_fadeInOption = false;

private:
    void StartFade(float target, float seconds, int8_t direction) {
        // At least MinFadeFrames, also for a time that is not a number.
        float frames = seconds * FadeFramesPerSecond;
        if (!(frames >= MinFadeFrames)) {
            frames = MinFadeFrames;
        }
        m_fadeRate = (target > m_fade ? target - m_fade : m_fade - target) / frames;
        m_fadeDirection = direction;
        SetFadeFlag();
    }
};

} // namespace qel
