// The game's side of the application object (yv::IYvRenderer), handed to its start-up by the process
// entry and kept alive until the component table is gone. It adds the game's platform states when
// initialised and makes sure every display setting is stored, picks lighter defaults for weak graphics
// adapters, and turns a close request of the window into the game's quit question ("do you want to quit
// to the desktop?"): a yes closes the window, a no resumes the game. Until the render device exists the
// render side of display-settings changes runs on a thread of its own (DisplayChangeThread).
//
// The quit question is shown by the game's notification display, which the UI connects with
// SetQuitQuestionServices; until it does, a close request goes to the quit confirmation the process entry
// installs. Main thread, except OnWindowMessage (message thread) and OnDisplaySettingsApplied (whichever
// thread enforces display changes; its remembered settings are guarded by a lock of their own).
//
// The same unit turns the platform's display settings into the engine's render settings
// (ConvertDisplaySettings), for the game shell's start-up copy and for every later change.
#pragma once

#include "engine/render/PCRenderSettings.h"
#include "platform/app/IYvRenderer.h"
#include "platform/settings/DisplaySettings.h"

#include <cstdint>
#include <functional>
#include <mutex>

class YvRenderer : public yv::IYvRenderer {
public:
    // Asked once per close request of the window while no quit question can be shown.
    using QuitConfirmation = std::function<void()>;
    // The answer to the quit question: non-zero is yes; the second argument is not used.
    using QuitAnswer = std::function<void(int32_t answer, int32_t unused)>;

    // What the quit question needs of the game. Every member must be set for the question to be shown.
    struct QuitQuestionServices {
        // Shows a yes/no question with the text; the answer goes to the callback. Returns its id.
        std::function<int32_t(const char* text, QuitAnswer answer)> showQuestion;
        // Whether the question with that id is still shown.
        std::function<bool(int32_t id)> isQuestionShown;
        // The local player's challenge-barrow state (2: a chosen barrow's level is loading).
        std::function<int32_t()> localChallengeState;
    };

    // The ids of a graphics adapter: vendor, device and subsystem.
    struct AdapterIds {
        uint32_t vendorId = 0;
        uint32_t deviceId = 0;
        uint32_t subSysId = 0;
    };
    // Reads the ids of the adapter that drives the monitor with that index; false when it cannot.
    using AdapterQuery = std::function<bool(uint32_t monitor, AdapterIds& out)>;

    static constexpr int32_t NoQuitQuestion = -1;
    static constexpr uint32_t QuitPauseGroup = 10;
    static constexpr int32_t ChallengeStateStarting = 2;

    bool ForceFirstRun() override { return false; }
    // Kinds 0 to 3 are supported.
    bool IsFeatureSupported(int32_t kind) override { return kind >= 0 && kind <= 3; }
    void OnWindowMessage(void*, uint32_t, uint64_t, int64_t) override {}
    void OnActivate(bool) override {}
    // A pending close request is dropped at once: the game handles close requests itself.
    int32_t GetCloseState() override { return 2; }
    // Nothing during a photo capture, while the quit question is open or while a chosen challenge barrow
    // loads; otherwise pauses the game (pause group 10) and asks "MainMenu_QuitToWindows".
    void OnCloseRequested(uint64_t a, uint64_t b, uint64_t c) override;
    // New display settings reach the render device: on the first call, and whenever anything but the
    // window position and the gamma decoding power changed, they are converted into a copy of the device
    // manager's render settings, which the manager then applies for the game window. Nothing happens while
    // no device manager exists.
    void OnDisplaySettingsApplied(const yv::DisplaySettings& settings) override;
    // Adds the game's platform states, stores every display setting (defaults, then the recommended ones,
    // then what is stored over them) and binds the quit answer.
    void Initialize(void* const* device) override;
    // The first run's display settings: the recommended defaults for the adapter.
    void GetFirstRunDisplaySettings(yv::DisplaySettings& settings) override {
        ApplyRecommendedDefaults(settings);
    }
    void OnShutdown() override {}

    // An Intel adapter, or the one NVIDIA adapter listed, gets quality preset 0, Direct3D 11 and a
    // 1280 x 720 fullscreen size; other adapters, and an adapter that cannot be read, change nothing.
    void ApplyRecommendedDefaults(yv::DisplaySettings& settings);
    // Yes closes the game window; either answer releases the quit pause and forgets the question.
    void OnQuitAnswer(int32_t answer, int32_t unused);

    void SetQuitConfirmation(QuitConfirmation confirmation) { m_quitConfirmation = std::move(confirmation); }
    void SetQuitQuestionServices(QuitQuestionServices services) { m_quitServices = std::move(services); }
    // No query: the adapter cannot be read (this platform's monitor service does not describe adapters).
    void SetAdapterQuery(AdapterQuery query) { m_adapterQuery = std::move(query); }
    bool IsInitialized() const { return m_initialized; }
    int32_t GetQuitQuestionId() const { return m_quitQuestionId; }
    void SetQuitQuestionId(int32_t id) { m_quitQuestionId = id; }

private:
    bool CanShowQuitQuestion() const;

    QuitConfirmation m_quitConfirmation;
    QuitQuestionServices m_quitServices;
    AdapterQuery m_adapterQuery;
    QuitAnswer m_quitAnswer; // empty until Initialize
    int32_t m_quitQuestionId = NoQuitQuestion;
    bool m_initialized = false;

    // The display settings last handed to the device manager.
    std::mutex m_appliedLock;
    yv::DisplaySettings m_appliedSettings;
    bool m_appliedOnce = false;
};

// Writes the display settings' size (from the swap chain; kept while no swap chain has a size), mode,
// refresh rate, synchronisation, stereo, HDR and quality options into the render settings, the quality
// block starting from preset 6; an option value out of its range keeps the preset's value. The API version
// is 12 while the platform's Direct3D service runs Direct3D 12, else 11. Other fields keep their values.
void ConvertDisplaySettings(const yv::DisplaySettings& display, qel::PCRenderSettings& render);
