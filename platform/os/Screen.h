// The primary screen's size, as the system metrics give it on the original platform. Used by the
// display-settings defaults when no monitor list is available. Thread-safe.
#pragma once

namespace yv::os {

struct ScreenSize {
    int width;
    int height;
};

// The desktop mode of display 0 when the video subsystem is running; otherwise 1920 by 1080, the size a
// machine without a display reports here.
ScreenSize GetPrimaryScreenSize();

// Tests fix the answer (null restores the real query).
void SetPrimaryScreenSizeForTesting(const ScreenSize* size);

} // namespace yv::os
