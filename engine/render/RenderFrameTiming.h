// The render device's frame-timing calls: the device brackets its begin-frame wait, its frame processing and
// each present with these, and whoever measures frames (the platform benchmark) installs them at start-up.
//
// Every entry is optional: until installed, the device measures nothing. The game-timer calls run on the
// main thread; the render and present calls on the threads that process and present frames (the same main
// thread while the device has no render thread). Install before the first frame; not changed while frames
// run.
#pragma once

#include <cstdint>

namespace qel {

struct RenderFrameTimingHooks {
    // Around the begin-frame wait: endGame before waiting for the previous frame, beginGame with the new
    // frame number after it.
    void (*endGame)() = nullptr;
    void (*beginGame)(uint32_t frame) = nullptr;
    // Around the frame processing; addGpuTime reports the GPU time of the frame two before the current one.
    void (*beginRender)(uint32_t frame) = nullptr;
    void (*endRender)() = nullptr;
    void (*addGpuTime)(uint32_t frame, uint64_t micros) = nullptr;
    // Around each present: endPresent before it, beginPresent with the next frame number after it.
    void (*endPresent)() = nullptr;
    void (*beginPresent)(uint32_t frame) = nullptr;
};

inline RenderFrameTimingHooks& RenderFrameTimingStorage() {
    static RenderFrameTimingHooks hooks;
    return hooks;
}
inline void SetRenderFrameTimingHooks(const RenderFrameTimingHooks& hooks) {
    RenderFrameTimingStorage() = hooks;
}
inline const RenderFrameTimingHooks& GetRenderFrameTimingHooks() {
    return RenderFrameTimingStorage();
}

} // namespace qel
