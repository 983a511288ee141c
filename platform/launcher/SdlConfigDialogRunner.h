// The process's way of showing the options dialog: an SDL window drawn with Dear ImGui on SDL's renderer,
// pumped on the calling thread until the dialog ends. SDL's events for the window are the user's actions:
// the close box, the process's quit event and Escape cancel; Return confirms; mouse clicks press buttons,
// toggle check boxes, pick list entries and tabs; a slider's thumb takes effect where it is released, a
// press beside the thumb and the arrow, page, Home and End keys (for the slider last pressed) ask for one
// step. The window is modal for the owner window when the video driver supports it. Runs under any video
// driver, the headless ones included (tests answer it through SDL's event queue). Not thread-safe: one dialog
// at a time on one thread.
#pragma once

#include "platform/launcher/ConfigDialogRunner.h"

#include <functional>

struct SDL_Window;
struct SDL_Renderer;

namespace yv {

class SdlConfigDialogRunner : public ConfigDialogRunner {
public:
    // Called after each frame is drawn and before it is presented (tests read frames back here).
    using FrameHook = std::function<void(SDL_Window* window, SDL_Renderer* renderer)>;

    void SetFrameHook(FrameHook hook) { m_frameHook = std::move(hook); }

    int RunModal(YvConfigDialogImpl& dialog, void* owner) override;

private:
    FrameHook m_frameHook;
};

// The runner the options dialog uses unless another is installed.
ConfigDialogRunner& SystemConfigDialogRunner();

} // namespace yv
