#include "platform/os/MessageBox.h"

#include "platform/os/Dialogs.h"
#include "platform/os/Pictures.h"

namespace yv::os {

namespace {

// Lays the box out in dialog units: icon and text above, buttons at the bottom right.
constexpr DialogControl MessageBoxOkControls[] = {
    {MessageBoxIconId, DialogControlKind::Icon, "", 10, 10, 20, 20},
    {MessageBoxTextId, DialogControlKind::Text, "", 40, 10, 220, 60},
    {MessageBoxOk, DialogControlKind::DefaultButton, "OK", 210, 80, 50, 14},
};
constexpr DialogControl MessageBoxOkCancelControls[] = {
    {MessageBoxIconId, DialogControlKind::Icon, "", 10, 10, 20, 20},
    {MessageBoxTextId, DialogControlKind::Text, "", 40, 10, 220, 60},
    {MessageBoxOk, DialogControlKind::DefaultButton, "OK", 154, 80, 50, 14},
    {MessageBoxCancel, DialogControlKind::Button, "Cancel", 210, 80, 50, 14},
};

class MessageBoxProcedure : public DialogProcedure {
public:
    MessageBoxProcedure(const char* text, const char* caption, MessageBoxIcon icon, bool cancel)
        : m_text(text != nullptr ? text : ""), m_caption(caption != nullptr ? caption : ""), m_icon(icon),
          m_cancel(cancel) {}

    void OnInit(DialogHost& host) override {
        host.SetCaption(m_caption);
        host.SetControlText(MessageBoxTextId, m_text);
        const Picture* picture = nullptr;
        if (m_icon == MessageBoxIcon::Warning) {
            picture = LoadStandardPicture(PictureType::Icon, StandardWarningIcon);
        } else if (m_icon == MessageBoxIcon::Error) {
            picture = LoadStandardPicture(PictureType::Icon, StandardErrorIcon);
        }
        host.SetControlIcon(MessageBoxIconId, picture);
        host.ShowControl(MessageBoxIconId, picture != nullptr);
        host.SetFocus(MessageBoxOk);
    }
    void OnCommand(DialogHost& host, int id) override {
        // Escape and the close box send Cancel; a box without Cancel answers them with OK.
        if (id == MessageBoxOk || id == MessageBoxCancel) {
            host.EndDialog(id == MessageBoxCancel && m_cancel ? MessageBoxCancel : MessageBoxOk);
        }
    }
    void OnTimer(DialogHost&, int) override {}

private:
    const char* m_text;
    const char* m_caption;
    MessageBoxIcon m_icon;
    bool m_cancel;
};

} // namespace

int ShowMessageBox(void*, const char* text, const char* caption, MessageBoxIcon icon,
                   MessageBoxButtons buttons) {
    const bool cancel = buttons == MessageBoxButtons::OkCancel;
    const DialogTemplate dialog = {
        MessageBoxTemplateId,
        caption,
        270,
        102,
        cancel ? MessageBoxOkCancelControls : MessageBoxOkControls,
        cancel ? sizeof(MessageBoxOkCancelControls) / sizeof(DialogControl)
               : sizeof(MessageBoxOkControls) / sizeof(DialogControl),
    };
    MessageBoxProcedure procedure(text, caption, icon, cancel);
    const int answer = GetDialogPresenter().RunModal(dialog, procedure);
    return answer == MessageBoxOk || answer == MessageBoxCancel ? answer : MessageBoxFailed;
}

} // namespace yv::os
