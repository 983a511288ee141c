// A dialog presenter and dialog input for tests: no window, the dialog is answered by a script of
// steps (keys and pad buttons going down or up, timer ticks, commands, check boxes). Install both with
// os::SetDialogPresenter / os::SetDialogInput and restore null afterwards. Header-only. Not thread-safe:
// one dialog at a time.
#pragma once

#include "platform/os/Dialogs.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ash::testing {

class ScriptedDialogInput : public yv::os::DialogInput {
public:
    bool IsKeyDown(yv::os::DialogKey key) override { return m_keys[key]; }
    bool ReadPad(uint16_t& buttons) override {
        buttons = m_pad;
        return m_padConnected;
    }

    void SetKey(yv::os::DialogKey key, bool down) { m_keys[key] = down; }
    void SetPad(uint16_t buttons, bool connected = true) {
        m_pad = buttons;
        m_padConnected = connected;
    }

private:
    std::map<yv::os::DialogKey, bool> m_keys;
    uint16_t m_pad = 0;
    bool m_padConnected = false;
};

class ScriptedDialogPresenter : public yv::os::DialogPresenter {
public:
    // What the script does to the running dialog; each step sees the dialog's state.
    using Step = std::function<void(yv::os::DialogState& state, yv::os::DialogProcedure& procedure)>;
    // Answer of a dialog that the script left open.
    static constexpr int Unanswered = -2;

    static Step Key(ScriptedDialogInput& input, yv::os::DialogKey key, bool down) {
        return
            [&input, key, down](yv::os::DialogState&, yv::os::DialogProcedure&) { input.SetKey(key, down); };
    }
    static Step Pad(ScriptedDialogInput& input, uint16_t buttons) {
        return [&input, buttons](yv::os::DialogState&, yv::os::DialogProcedure&) { input.SetPad(buttons); };
    }
    // One pass of every running timer.
    static Step Tick() {
        return [](yv::os::DialogState& state, yv::os::DialogProcedure& procedure) {
            for (const yv::os::DialogState::Timer& timer :
                 std::vector<yv::os::DialogState::Timer>(state.Timers())) {
                if (!state.Ended()) {
                    procedure.OnTimer(state, timer.id);
                }
            }
        };
    }
    static Step Command(int id) {
        return [id](yv::os::DialogState& state, yv::os::DialogProcedure& procedure) {
            procedure.OnCommand(state, id);
        };
    }
    static Step Check(int id, bool checked) {
        return [id, checked](yv::os::DialogState& state, yv::os::DialogProcedure&) {
            state.SetChecked(id, checked);
        };
    }

    // The steps for the next dialog; a presenter without steps cannot show dialogs (-1).
    void Script(std::vector<Step> steps) {
        m_steps = std::move(steps);
        m_canShow = true;
    }
    void Refuse() { m_canShow = false; }

    int RunModal(const yv::os::DialogTemplate& dialog, yv::os::DialogProcedure& procedure) override {
        ++m_runs;
        m_lastTemplateId = dialog.id;
        if (!m_canShow) {
            return -1;
        }
        m_state = std::make_unique<yv::os::DialogState>(dialog);
        procedure.OnInit(*m_state);
        if (m_onOpen) {
            m_onOpen(*m_state);
        }
        for (const Step& step : m_steps) {
            if (m_state->Ended()) {
                break;
            }
            step(*m_state, procedure);
        }
        return m_state->Ended() ? m_state->EndCode() : Unanswered;
    }

    // Called right after the dialog's procedure has opened it.
    void OnOpen(std::function<void(yv::os::DialogState&)> callback) { m_onOpen = std::move(callback); }
    // The state of the last dialog run, as the script left it.
    const yv::os::DialogState* LastState() const { return m_state.get(); }
    int Runs() const { return m_runs; }
    int LastTemplateId() const { return m_lastTemplateId; }

private:
    std::vector<Step> m_steps;
    bool m_canShow = false;
    std::unique_ptr<yv::os::DialogState> m_state;
    std::function<void(yv::os::DialogState&)> m_onOpen;
    int m_runs = 0;
    int m_lastTemplateId = 0;
};

} // namespace ash::testing
