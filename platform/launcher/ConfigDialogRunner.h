// What shows the options dialog's window and turns a user's actions into the dialog's messages: the seam
// between the dialog's logic (yv::YvConfigDialogImpl) and a real window. The process uses an SDL window
// drawn with Dear ImGui (SdlConfigDialogRunner.h); tests install a runner that acts through the same
// messages without a window. Runs on the thread that calls ShowDialog; one dialog at a time.
#pragma once

namespace yv {

class YvConfigDialogImpl;

class ConfigDialogRunner {
public:
    virtual ~ConfigDialogRunner() = default;
    // Creates the window for dialog.GetWindow() over the owner window (an SDL_Window*, or null), sends it
    // the opening message (dialog.InitDialog) and delivers the user's actions (OnTabSelected, OnCommand,
    // OnListChanged, OnScroll) until the dialog ends; returns the end code, or -1 when no window could be
    // created.
    virtual int RunModal(YvConfigDialogImpl& dialog, void* owner) = 0;
};

} // namespace yv
