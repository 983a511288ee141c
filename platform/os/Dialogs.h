// Modal dialogs as the original platform runs them: a template of controls (ids, kinds, texts and
// positions in dialog units) and a procedure that reacts to opening, commands and timers, driven by a
// replaceable presenter until the procedure ends the dialog with a code.
//
// The presenter is a seam: the process uses one that draws the dialog in its own SDL window with Dear
// ImGui; tests install a scripted presenter that answers without any window (a real dialog would block a
// headless run). The keyboard and game pad that dialogs poll are a second seam (DialogInput).
// A presenter runs one dialog at a time on the calling thread; the installed presenter and input are
// swapped only while no dialog runs.
#pragma once

#include "platform/os/Pictures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace yv::os {

// Command ids the presenter itself sends: the default button for Return, cancel for Escape and the
// close box.
constexpr int DialogCommandOk = 1;
constexpr int DialogCommandCancel = 2;

enum class DialogControlKind : uint8_t { Button, DefaultButton, CheckBox, Text, Link, Edit, GroupBox, Icon };

struct DialogControl {
    int id; // -1 for controls no one addresses
    DialogControlKind kind;
    const char* text;
    int x, y, width, height; // dialog units
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height; // dialog units
    const DialogControl* controls;
    size_t controlCount;
};

// What a running dialog offers its procedure. Ids that name no control are ignored.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual void SetCaption(const char* text) = 0;
    virtual void SetControlText(int id, const char* text) = 0;
    virtual void ShowControl(int id, bool visible) = 0;
    virtual void SetControlIcon(int id, const Picture* icon) = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetFocus(int id) = 0;
    virtual int GetWidth() const = 0; // dialog units
    virtual int GetHeight() const = 0;
    // Resizes the dialog without moving it.
    virtual void SetHeight(int height) = 0;
    // The top of a control, in dialog units from the dialog's top; -1 when unknown.
    virtual int GetControlTop(int id) const = 0;
    virtual void StartTimer(int timerId, int milliseconds) = 0;
    virtual void KillTimer(int timerId) = 0;
    // Ends the dialog: RunModal returns the code once the procedure's current call returns.
    virtual void EndDialog(int code) = 0;
};

class DialogProcedure {
public:
    virtual ~DialogProcedure() = default;
    virtual void OnInit(DialogHost& host) = 0;
    virtual void OnCommand(DialogHost& host, int id) = 0;
    virtual void OnTimer(DialogHost& host, int timerId) = 0;
};

class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Runs the dialog until the procedure ends it; -1 when it cannot be shown.
    virtual int RunModal(const DialogTemplate& dialog, DialogProcedure& procedure) = 0;
};

// XInput's button bits of pad 0, as the dialogs read them.
constexpr uint16_t PadButtonA = 0x1000;
constexpr uint16_t PadButtonB = 0x2000;
constexpr uint16_t PadButtonX = 0x4000;
constexpr uint16_t PadButtonY = 0x8000;

enum class DialogKey : uint8_t { Delete, Pause, F6, F8 };

class DialogInput {
public:
    virtual ~DialogInput() = default;
    virtual bool IsKeyDown(DialogKey key) = 0;
    // False when no pad is connected (or pads cannot be read at all).
    virtual bool ReadPad(uint16_t& buttons) = 0;
};

// The installed presenter and input; null restores the process's own (SDL and Dear ImGui).
void SetDialogPresenter(DialogPresenter* presenter);
DialogPresenter& GetDialogPresenter();
void SetDialogInput(DialogInput* input);
DialogInput& GetDialogInput();

// The state of a running dialog behind DialogHost, for presenters: the controls with their current texts,
// visibility, checks and icons, the timers and the end code.
class DialogState : public DialogHost {
public:
    struct Control {
        DialogControl control;
        std::string text;
        bool visible = true;
        bool checked = false;
        const Picture* icon = nullptr;
    };
    struct Timer {
        int id;
        int milliseconds;
    };

    explicit DialogState(const DialogTemplate& dialog);

    void SetCaption(const char* text) override { m_caption = text != nullptr ? text : ""; }
    void SetControlText(int id, const char* text) override;
    void ShowControl(int id, bool visible) override;
    void SetControlIcon(int id, const Picture* icon) override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void SetFocus(int id) override { m_focus = id; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void SetHeight(int height) override { m_height = height; }
    int GetControlTop(int id) const override;
    void StartTimer(int timerId, int milliseconds) override;
    void KillTimer(int timerId) override;
    void EndDialog(int code) override;

    const std::string& Caption() const { return m_caption; }
    const std::vector<Control>& Controls() const { return m_controls; }
    const Control* FindControl(int id) const;
    const std::vector<Timer>& Timers() const { return m_timers; }
    int Focus() const { return m_focus; }
    bool Ended() const { return m_ended; }
    int EndCode() const { return m_endCode; }

private:
    Control* Find(int id);

    std::string m_caption;
    int m_width;
    int m_height;
    std::vector<Control> m_controls;
    std::vector<Timer> m_timers;
    int m_focus = -1;
    bool m_ended = false;
    int m_endCode = 0;
};

} // namespace yv::os
