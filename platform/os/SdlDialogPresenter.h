// The process's own dialog presenter and dialog input: each dialog is an SDL window drawn with Dear
// ImGui on SDL's renderer, pumped on the calling thread until its procedure ends it; keys come from SDL's
// keyboard state and the pad from the first SDL game controller.
//
// A dialog that nobody could answer is not shown: without a usable video driver, or with the headless
// "offscreen" and "dummy" drivers, RunModal returns -1 at once. Dialog units become pixels as the
// original's 8-point dialog font gives them (1.5 horizontally, 1.625 vertically).
#pragma once

#include "platform/os/Dialogs.h"

namespace yv::os {

DialogPresenter& SystemDialogPresenter();
DialogInput& SystemDialogInput();

} // namespace yv::os
