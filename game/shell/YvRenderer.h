// The game's side of the application object (yv::IYvRenderer), handed to its start-up by the process
// entry and kept alive until the component table is gone. Until the render device exists the renderer is
// a null one: it adds the game's platform states when initialised, drops close requests after handing
// them to the quit confirmation, and runs the render side of display-settings changes on a thread of its
// own (DisplayChangeThread), which the render device's flush thread does later.
//
// The quit confirmation is the game's UI; until that exists the process entry installs what closing the
// window does. Main thread, except OnWindowMessage (message thread).
#pragma once

#include "platform/app/IYvRenderer.h"

#include <functional>

class YvRenderer : public yv::IYvRenderer {
public:
    // Asked once per close request of the window.
    using QuitConfirmation = std::function<void()>;

    bool ForceFirstRun() override { return false; }
    void OnWindowMessage(void*, uint32_t, uint64_t, int64_t) override {}
    void OnActivate(bool) override {}
    // A pending close request is dropped at once: the confirmation decides.
    int32_t GetCloseState() override { return 2; }
    void OnCloseRequested(uint64_t a, uint64_t b, uint64_t c) override;
    // The render options go to the render device, which does not exist yet.
    void OnDisplaySettingsApplied(const yv::DisplaySettings&) override {}
    // Adds the game's platform states to the platform state stack.
    void Initialize(void* const* device) override;
    // The game asks nothing of a first run beyond the defaults it is given.
    void GetFirstRunDisplaySettings(yv::DisplaySettings&) override {}
    void OnShutdown() override {}

    void SetQuitConfirmation(QuitConfirmation confirmation) { m_quitConfirmation = std::move(confirmation); }
    bool IsInitialized() const { return m_initialized; }

private:
    QuitConfirmation m_quitConfirmation;
    bool m_initialized = false;
};
