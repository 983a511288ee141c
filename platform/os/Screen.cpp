#include "platform/os/Screen.h"

#include <SDL2/SDL.h>
#include <atomic>

namespace yv::os {

namespace {

constexpr ScreenSize HeadlessScreenSize = {1920, 1080};
std::atomic<bool> s_screenOverridden{false};
ScreenSize s_screenOverride = HeadlessScreenSize;

} // namespace

ScreenSize GetPrimaryScreenSize() {
    if (s_screenOverridden.load()) {
        return s_screenOverride;
    }
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
        mode.h > 0) {
        return {mode.w, mode.h};
    }
    return HeadlessScreenSize;
}

void SetPrimaryScreenSizeForTesting(const ScreenSize* size) {
    if (size != nullptr) {
        s_screenOverride = *size;
    }
    s_screenOverridden.store(size != nullptr);
}

} // namespace yv::os
