// The options dialog of the launcher and of the game window: edits a copy of a display-settings record in
// a modal window with a Display and a Graphics page.
// Implemented once by yv::YvConfigDialogImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetConfigDialog. Runs on the calling thread,
// which it blocks until the dialog closes; the caller saves the record when the dialog is confirmed.
#pragma once

#include "platform/settings/DisplaySettings.h"

namespace yv {

class IYvConfigDialog {
public:
    virtual ~IYvConfigDialog() = default;

    // Shows the dialog over the owner window (an SDL_Window*, or null) on a copy of the record. True when
    // the record holds the confirmed settings (also when the benchmark skips the dialog, or when the dialog
    // could not be shown: then the record is unchanged); false when the player cancelled, leaving the
    // record exactly as it was, and at once when a dialog is already open.
    virtual bool ShowDialog(DisplaySettings& record, void* owner) = 0;
};

} // namespace yv
