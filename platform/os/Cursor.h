// The system mouse cursor on SDL: its shape, a display count as the original platform keeps one
// (shown while the count is 0 or more) and clipping to a window (a mouse grab). Calls made while SDL's
// video subsystem is not running change only the count. Call from the thread that owns the windows.
#pragma once

#include "platform/os/Pictures.h"

namespace yv::os {

// Sets the cursor shown over the window (an SDL_Window*); standard cursors map to SDL's system cursors.
void SetWindowCursor(void* window, const Picture* cursor);

// Adds one to (or takes one from) the display count and returns the new count.
int ShowCursor(bool show);

// Clips the cursor to the window, or releases the clipping when clip is false.
void ClipCursor(void* window, bool clip);

} // namespace yv::os
