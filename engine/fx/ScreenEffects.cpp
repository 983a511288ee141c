#include "engine/fx/ScreenEffects.h"

#include "engine/fx/GlobalRamps.h"

namespace qel {

namespace {

ScreenEffectsFrameSource s_screenEffectsFrameSource = nullptr;

} // namespace

void SetScreenEffectsFrameSource(ScreenEffectsFrameSource source) {
    s_screenEffectsFrameSource = source;
}

void UpdateScreenEffects() {
    const ScreenEffectsFrame frame =
        s_screenEffectsFrameSource != nullptr ? s_screenEffectsFrameSource() : ScreenEffectsFrame();
    UpdateGlobalRamps(frame.step, frame.loopMode);
}

} // namespace qel
