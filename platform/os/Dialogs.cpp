#include "platform/os/Dialogs.h"

#include "platform/os/SdlDialogPresenter.h"

#include <algorithm>
#include <atomic>

namespace yv::os {

namespace {

std::atomic<DialogPresenter*> s_dialogPresenter{nullptr};
std::atomic<DialogInput*> s_dialogInput{nullptr};

} // namespace

void SetDialogPresenter(DialogPresenter* presenter) {
    s_dialogPresenter.store(presenter);
}

DialogPresenter& GetDialogPresenter() {
    DialogPresenter* presenter = s_dialogPresenter.load();
    return presenter != nullptr ? *presenter : SystemDialogPresenter();
}

void SetDialogInput(DialogInput* input) {
    s_dialogInput.store(input);
}

DialogInput& GetDialogInput() {
    DialogInput* input = s_dialogInput.load();
    return input != nullptr ? *input : SystemDialogInput();
}

DialogState::DialogState(const DialogTemplate& dialog)
    : m_caption(dialog.caption != nullptr ? dialog.caption : ""), m_width(dialog.width),
      m_height(dialog.height) {
    for (size_t i = 0; i < dialog.controlCount; ++i) {
        Control control;
        control.control = dialog.controls[i];
        control.text = dialog.controls[i].text != nullptr ? dialog.controls[i].text : "";
        m_controls.push_back(control);
    }
}

DialogState::Control* DialogState::Find(int id) {
    if (id < 0) {
        return nullptr;
    }
    for (Control& control : m_controls) {
        if (control.control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

const DialogState::Control* DialogState::FindControl(int id) const {
    return const_cast<DialogState*>(this)->Find(id);
}

void DialogState::SetControlText(int id, const char* text) {
    if (Control* control = Find(id)) {
        control->text = text != nullptr ? text : "";
    }
}

void DialogState::ShowControl(int id, bool visible) {
    if (Control* control = Find(id)) {
        control->visible = visible;
    }
}

void DialogState::SetControlIcon(int id, const Picture* icon) {
    if (Control* control = Find(id)) {
        control->icon = icon;
    }
}

void DialogState::SetChecked(int id, bool checked) {
    if (Control* control = Find(id)) {
        control->checked = checked;
    }
}

bool DialogState::IsChecked(int id) const {
    const Control* control = FindControl(id);
    return control != nullptr && control->checked;
}

int DialogState::GetControlTop(int id) const {
    const Control* control = FindControl(id);
    return control != nullptr ? control->control.y : -1;
}

void DialogState::StartTimer(int timerId, int milliseconds) {
    KillTimer(timerId);
    m_timers.push_back({timerId, milliseconds});
}

void DialogState::KillTimer(int timerId) {
    m_timers.erase(
        std::remove_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == timerId; }),
        m_timers.end());
}

void DialogState::EndDialog(int code) {
    if (!m_ended) {
        m_ended = true;
        m_endCode = code;
    }
}

} // namespace yv::os
