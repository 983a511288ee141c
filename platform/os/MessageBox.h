// Message boxes as the original platform shows them: a text, a caption, an icon and OK (and Cancel)
// buttons, run through the installed dialog presenter (Dialogs.h), so tests answer them with a scripted
// presenter and never see a window. Blocks the calling thread until answered.
#pragma once

namespace yv::os {

enum class MessageBoxIcon { None, Warning, Error };
enum class MessageBoxButtons { Ok, OkCancel };

// The answers: the button pressed, or MessageBoxFailed when the box could not be shown.
constexpr int MessageBoxFailed = 0;
constexpr int MessageBoxOk = 1;
constexpr int MessageBoxCancel = 2;

// The dialog template id message boxes run with (for presenters and tests).
constexpr int MessageBoxTemplateId = 0x4D42;
// Control ids of the box's text and icon (the buttons are MessageBoxOk and MessageBoxCancel).
constexpr int MessageBoxTextId = 100;
constexpr int MessageBoxIconId = 101;

// owner: the window the box belongs to (an SDL_Window*), or null. Texts are UTF-8.
int ShowMessageBox(void* owner, const char* text, const char* caption, MessageBoxIcon icon,
                   MessageBoxButtons buttons);

} // namespace yv::os
