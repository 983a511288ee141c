#include "game/shell/GameMain.h"

#include "engine/core/job/JobWorkers.h"
#include "engine/core/thread/Clock.h"
#include "engine/core/thread/Thread.h"
#include "engine/files/DataErrorMessage.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/dlc/DLCSystemW32.h"
#include "engine/files/lang/Language.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/render/PCDeviceManager.h"
#include "engine/script/ScriptScope.h"
#include "engine/stream/RenderLayer.h"
#include "game/player/PlayerDlcServices.h"
#include "game/shell/BenchmarkRun.h"
#include "game/shell/EngineBridge.h"
#include "game/shell/Gameloop.h"
#include "game/shell/LanguageSelection.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/ShellConnections.h"
#include "game/sound/SoundManager.h"
#include "game/ui/UIGlyphText.h"
#include "platform/app/IYvApp.h"
#include "platform/app/IYvResourceLoader.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/IYvAnsel.h"
#include "platform/graphics/IYvNvShadowPlay.h"
#include "platform/graphics/IYvSwapChain.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/log/IYvLog.h"
#include "platform/os/MessageBox.h"
#include "platform/settings/DisplaySettings.h"
#include "platform/settings/IYvSettings.h"
#include "platform/store/IYvEpic.h"
#include "platform/window/IYvGameWindow.h"

#include <SDL2/SDL_video.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace {

// The display rate a frame waits for when the display settings ask for vertical sync and say no rate.
constexpr uint32_t GameMainDefaultRefreshRate = 60;

// A start-up message box: no owner, a single OK button.
void ShowStartupMessageBox(const char* text, const char* caption) {
    yv::os::ShowMessageBox(nullptr, text, caption, yv::os::MessageBoxIcon::None,
                           yv::os::MessageBoxButtons::Ok);
}

void ShowLocalizedStartupMessageBox(const char* textId) {
    ShowStartupMessageBox(qel::LocalizeString(textId, nullptr),
                          qel::LocalizeString("program_error", nullptr));
}

void GameMainLog(const char* format, const char* text) {
    if (yv::IYvLog* log = yv::GetLog()) {
        log->Log("Main", format, text);
    }
}

// The sound and interface language hooks, then the languages chosen from the store and the settings.
void GameMainSelectLanguages() {
    InstallSoundLanguageHooks();
    InstallUILanguageHooks();
    SelectLanguages();
}

// The store's login credential type for external authentication.
constexpr int32_t GameMainEpicExternalAuthCredential = 7;

// The text language whose interface text is drawn right to left.
constexpr int32_t GameMainArabicLanguage = 15;

// The localized data-error text, for reports of unreadable game data.
void CopyDataErrorText() {
    uint8_t found = 0;
    const char* text = qel::LocalizeString("Error_FileIntegrityFailure_Steam", &found);
    qel::SetDataErrorMessage(found != 0 ? text : nullptr);
}

// The swap chain's size; while the render thread has not made the swap chain yet, the size the display
// settings give it (the window's, else the full screen's).
void GameMainRenderSize(const yv::IYvApp& app, uint32_t& width, uint32_t& height) {
    if (yv::IYvSwapChain* swapChain = yv::GetSwapChain()) {
        const yv::SwapChainDescription description = swapChain->GetDescription();
        width = description.width;
        height = description.height;
    }
    if (width != 0 && height != 0) {
        return;
    }
    const yv::DisplaySettings& settings = app.GetDisplaySettings();
    width = settings.WindowWidth != 0 ? settings.WindowWidth : settings.FullscreenWidth;
    height = settings.WindowHeight != 0 ? settings.WindowHeight : settings.FullscreenHeight;
}

// The main thread at the highest thread priority; best effort (raising needs a privilege here), the
// process keeps its normal priority.
void RaiseMainThreadPriority() {
    const int nice = qel::ThreadPriorityToNiceOffset(qel::ThreadPriority_Highest);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(qel::GetCurrentThreadId()), nice) != 0) {
        GameMainLog("%s", "The main thread keeps its priority");
    }
}

} // namespace

bool GameMain::Start(const char* commandLine) {
    if (!yv::CreateComponents(m_allocator)) {
        // No log exists yet, nor a localization table: both texts of the box are empty.
        std::fprintf(stderr, "[Main] Failed to create YvApp.\n");
        ShowLocalizedStartupMessageBox("failed_d3d_init");
        return false;
    }
    m_tableCreated = true;
    // The game's sides of the platform services, in order: the stores, the resource loader, the launcher
    // and the localized texts.
    RegisterYvSteam(&m_steam);
    RegisterYvEpic(&m_epic);
    RegisterYvAnsel(&m_ansel);
    m_resourceLoader = std::make_unique<YvResourceLoader>(m_module);
    if (yv::IYvResourceLoader* loader = yv::GetResourceLoader()) {
        loader->RegisterGameInterface(m_resourceLoader.get());
    }
    if (yv::IYvLauncher* launcher = yv::GetLauncher()) {
        m_launcher =
            std::make_unique<YvLauncher>(*launcher, LauncherLinks{}, YvLauncher::FindInstallFolder());
        launcher->SetGameInterface(m_launcher.get());
    }
    RegisterYvLocalizationEngine(&m_localization);
    // The store logs in with the external-authentication credential type.
    if (yv::IYvEpic* epic = yv::GetEpic()) {
        epic->SetLoginCredentialType(GameMainEpicExternalAuthCredential);
    }
    {
        // Scoped: its strings come from the installed allocator and must go before the table does.
        yv::AppConfig config;
        config.instance = m_module;
        config.commandLine = commandLine != nullptr ? commandLine : "";
        config.registryKey = "Software\\Korrin Halden\\Ashgrove";
        config.appDataSubFolder = L"Korrin Halden\\Ashgrove";
        config.preEnforceCallback = &DisplayChangeThread::PreEnforceCallback;
        if (!yv::PreInitialize(config)) {
            Stop();
            return false;
        }
    }
    m_gameShell = new qel::PCGameShell;
    qel::PCGameShell::ResetProcessState();
    ConnectEngineToPlatform(m_gameShell);
    qel::PCGameShell::ParseCommandLine(commandLine);
    // The shell's service records are connected before anything that reads them.
    ConnectGameShellServices(commandLine);

    // The data: the file systems over the working folder, the main archive (fatal when missing) with the
    // patch archive, the spec masks, the downloadable content and the languages.
    GameMainLog("%s", "Setting up the file systems");
    SetUpFileSystems();
    qel::InitClock();
    GameMainLog("%s", "Mounting archives");
    if (!MountMainArchives()) {
        Stop();
        return false;
    }
    qel::PCGameShell::SetDataRoot(GetMainArchiveSet()->GetRootName());
    GameMainLog("Data root: %s", qel::PCGameShell::GetDataRoot());
    qel::StartJobWorkers();
    GameMainLog("%s", "Loading spec masks");
    qel::LoadGameSpecMasks();
    GameMainLog("%s", "Starting the DLC package manager");
    InstallPlayerDlcServices();
    qel::CreateDLCSystem();
    GameMainLog("%s", "Selecting languages");
    qel::DiscoverLanguageArchives();
    GameMainSelectLanguages();
    const char* textLanguage = qel::GetLanguageName(qel::GetTextLanguage());
    const char* voiceLanguage = qel::GetLanguageName(qel::GetVoiceLanguage());
    if (yv::IYvLog* log = yv::GetLog()) {
        log->Log("Main", "Text language: %s, voice language: %s",
                 textLanguage != nullptr ? textLanguage : "none",
                 voiceLanguage != nullptr ? voiceLanguage : "none");
    }

    // One game at a time: a later start brings the running game's window forward and stops.
    if (!m_instance.Acquire()) {
        GameMainLog("%s", "Another instance is running");
        if (!SingleInstance::FindRunningGameWindow()) {
            ShowLocalizedStartupMessageBox("no_multiple_instances_allowed");
        }
        Stop();
        return false;
    }
    GameMainLog("%s", "No other instance is running");

    yv::IYvApp* app = yv::GetApp();
    // Until the game's quit confirmation exists, a close request quits.
    m_renderer.SetQuitConfirmation([] { yv::GetApp()->RequestQuit(); });
    m_displayChanges.Start();
    if (!app->StartUp(&m_renderer)) {
        Stop();
        return false;
    }
    char title[64];
    std::snprintf(title, sizeof(title), "%s %s", app->GetProductName(), app->GetVersionText());
    if (!app->CreateWindowAndRenderer(nullptr, yv::GameWindowVisible)) {
        Stop();
        return false;
    }
    if (yv::IYvGameWindow* window = yv::GetGameWindow()) {
        window->SetTitle(title);
    }
    m_windowRaiseListening = m_instance.Listen();
    // The highlights service starts with the store client's interface language.
    if (yv::IYvNvShadowPlay* highlights = yv::GetNvShadowPlay()) {
        highlights->Initialize(GetHighlightsLocale().c_str());
    }
    // The photo capture: its settings, stored with their defaults when missing, configure the capture
    // when the application allows it.
    if (yv::IYvSettings* settings = yv::GetSettings()) {
        const int32_t defaultLatency = 1;
        const int32_t defaultSettle = 0;
        yv::AnselConfig capture;
        settings->GetIntOrDefault("AnselCaptureLatency", yv::SettingsGroupGraphics, capture.captureLatency,
                                  &defaultLatency);
        settings->GetIntOrDefault("AnselCaptureSettle", yv::SettingsGroupGraphics, capture.captureSettle,
                                  &defaultSettle);
        capture.translationSpeed = 100.0f;
        const float right[3] = {1.0f, 0.0f, 0.0f};
        const float up[3] = {0.0f, 0.0f, 1.0f};
        const float forward[3] = {0.0f, 1.0f, 0.0f};
        std::copy(right, right + 3, capture.right);
        std::copy(up, up + 3, capture.up);
        std::copy(forward, forward + 3, capture.forward);
        yv::IYvAnsel* ansel = yv::GetAnsel();
        if (app->IsAnselEnabled() && ansel != nullptr) {
            ansel->Configure(capture);
        }
    }
    yv::GetLog()->Log("Main", "Starting Ashgrove %s", app->GetVersionText());
    m_gameShell->InitRenderSettings();
    // "-benchmark" is how a run is asked for at start-up: the render settings' benchmark request.
    m_gameShell->GetRenderSettings().benchmarkRun = GetBenchmarkOptions().startAtBoot;
    qel::LoadLocalizationTable();
    CopyDataErrorText();
    // The render API: Direct3D 12 when the display settings ask for it and it works, else Direct3D 11.
    const bool wantDirect3D12 = app->GetDisplaySettings().UseDX12;
    if (!qel::CreatePCRenderDevice(m_gameShell->GetRenderSettings(), false, wantDirect3D12)) {
        GameMainLog("%s", wantDirect3D12 ? "DirectX 12 is not supported." : "DirectX 11 is not supported.");
        Stop();
        return false;
    }
    // The render device of the game window, at the swap chain's size.
    {
        yv::IYvGameWindow* window = yv::GetGameWindow();
        uint32_t width = 0;
        uint32_t height = 0;
        GameMainRenderSize(*app, width, height);
        if (!qel::CreateRenderLayer(window != nullptr ? window->GetHandle() : nullptr, width, height)) {
            GameMainLog("%s", "Render Layer could not be created.");
            Stop();
            return false;
        }
    }
    if (qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get()) {
        device->m_arabicText = qel::GetTextLanguage() == GameMainArabicLanguage ? 1 : 0;
    }
    RaiseMainThreadPriority();
    if (!Gameloop::Init(nullptr)) {
        Stop();
        return false;
    }
    GameMainLog("%s", "Entering the main loop");
    return true;
}

std::chrono::microseconds GameMain::VerticalSyncInterval(const yv::DisplaySettings& settings) {
    if (!settings.VSync) {
        return std::chrono::microseconds(0);
    }
    uint32_t rate = settings.RefreshRate != 0 ? settings.RefreshRate : GameMainDefaultRefreshRate;
    if (settings.ForceHalfRefreshRate) {
        rate = std::max(1u, rate / 2);
    }
    return std::chrono::microseconds((1000000 + rate / 2) / rate);
}

uint32_t GameMain::Run(uint32_t maxFrames) {
    yv::IYvApp* app = m_tableCreated ? yv::GetApp() : nullptr;
    if (app == nullptr) {
        return 0;
    }
    uint32_t frames = 0;
    auto next = std::chrono::steady_clock::now();
    while (maxFrames == 0 || frames < maxFrames) {
        if (!Gameloop::RunFrame()) {
            break;
        }
        if (m_windowRaiseListening && m_instance.PollRaiseRequests()) {
            GameMainLog("%s", "Another start asked for the game window");
            if (yv::IYvGameWindow* window = yv::GetGameWindow()) {
                window->BringToFront();
            }
        }
        app->Present();
        ++frames;
        // The presentation here does not wait for the display: with vertical sync asked, the frame waits
        // for the next display interval instead; without it frames run back to back, so the benchmark
        // measures the frame's work. A frame that ran late starts the schedule again rather than
        // hurrying the next ones.
        const std::chrono::microseconds interval = VerticalSyncInterval(app->GetDisplaySettings());
        if (interval.count() != 0) {
            next += interval;
            const auto now = std::chrono::steady_clock::now();
            if (next < now) {
                next = now;
            } else {
                std::this_thread::sleep_until(next);
            }
        }
    }
    return frames;
}

void GameMain::Stop() {
    if (!m_tableCreated) {
        return;
    }
    // The render side is done before Shutdown closes the events it waits on.
    m_displayChanges.Stop();
    if (qel::IsDLCSystemCreated()) {
        qel::DestroyDLCSystem();
    }
    UninstallPlayerDlcServices();
    qel::DestroyRenderLayer();
    qel::DestroyPCDeviceManager();
    qel::SetDataErrorMessage(nullptr);
    qel::ClearLocalization(true);
    qel::ResetLanguages();
    if (qel::AreSpecMasksLoaded()) {
        qel::FreeSpecMasks();
    }
    if (GetMultiFileSystem() != nullptr) {
        ShutdownFileSystems();
    }
    qel::ScriptScope::ReleaseEmpty();
    qel::StopJobWorkers();
    if (yv::IYvApp* app = yv::GetApp()) {
        app->Shutdown();
    }
    if (m_gameShell != nullptr) {
        DisconnectEngineFromPlatform();
    }
    RemoveUILanguageHooks();
    RemoveSoundLanguageHooks();
    RegisterYvLocalizationEngine(nullptr);
    RegisterYvAnsel(nullptr);
    RegisterYvEpic(nullptr);
    RegisterYvSteam(nullptr);
    yv::DestroyComponents();
    m_tableCreated = false;
    m_instance.Release();
    m_windowRaiseListening = false;
    delete m_gameShell;
    m_gameShell = nullptr;
    m_launcher.reset();
    m_resourceLoader.reset();
}

bool GameMain::IsHeadless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}
