#include "game/shell/GameMain.h"

#include "engine/core/job/JobWorkers.h"
#include "engine/core/thread/Clock.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/dlc/DLCSystemW32.h"
#include "engine/files/lang/Language.h"
#include "engine/files/lang/LocalizationTable.h"
#include "game/player/PlayerDlcServices.h"
#include "game/shell/EngineBridge.h"
#include "game/shell/Gameloop.h"
#include "game/shell/PCGameShell.h"
#include "game/sound/SoundManager.h"
#include "game/ui/UIGlyphText.h"
#include "platform/app/IYvApp.h"
#include "platform/app/IYvResourceLoader.h"
#include "platform/app/YvComponents.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/log/IYvLog.h"
#include "platform/os/MessageBox.h"
#include "platform/settings/IYvSettings.h"
#include "platform/window/IYvGameWindow.h"

#include <SDL2/SDL_video.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr auto GameMainFrameTime = std::chrono::microseconds(16667);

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

// The text and voice languages from the stored settings ("TextLanguage", "VOLanguage"; -1, the default,
// when missing), replaced by installed ones, set and stored back; loads the localization table.
void SelectLanguages() {
    InstallSoundLanguageHooks();
    InstallUILanguageHooks();
    yv::IYvSettings* settings = yv::GetSettings();
    int32_t text = qel::LanguageDefault;
    int32_t voice = qel::LanguageDefault;
    if (settings != nullptr) {
        settings->GetInt("TextLanguage", yv::SettingsGroupGeneral, text);
        settings->GetInt("VOLanguage", yv::SettingsGroupGeneral, voice);
    }
    qel::StartUpLanguages(&text, &voice);
    if (settings != nullptr) {
        settings->SetInt("TextLanguage", yv::SettingsGroupGeneral, text);
        settings->SetInt("VOLanguage", yv::SettingsGroupGeneral, voice);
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
    m_resourceLoader = std::make_unique<YvResourceLoader>(m_module);
    if (yv::IYvResourceLoader* loader = yv::GetResourceLoader()) {
        loader->RegisterGameInterface(m_resourceLoader.get());
    }
    if (yv::IYvLauncher* launcher = yv::GetLauncher()) {
        m_launcher =
            std::make_unique<YvLauncher>(*launcher, LauncherLinks{}, YvLauncher::FindInstallFolder());
        launcher->SetGameInterface(m_launcher.get());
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
    SelectLanguages();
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
    // The photo-capture settings, stored with their defaults when missing (the capture service itself is
    // not present on this platform).
    if (yv::IYvSettings* settings = yv::GetSettings()) {
        const int32_t defaultLatency = 1;
        const int32_t defaultSettle = 0;
        int32_t value = 0;
        settings->GetIntOrDefault("AnselCaptureLatency", yv::SettingsGroupGraphics, value, &defaultLatency);
        settings->GetIntOrDefault("AnselCaptureSettle", yv::SettingsGroupGraphics, value, &defaultSettle);
    }
    yv::GetLog()->Log("Main", "Starting Ashgrove %s", app->GetVersionText());
    qel::LoadLocalizationTable();
    if (!Gameloop::Init(nullptr)) {
        Stop();
        return false;
    }
    GameMainLog("%s", "Entering the main loop");
    return true;
}

uint32_t GameMain::Run(uint32_t maxFrames) {
    yv::IYvApp* app = m_tableCreated ? yv::GetApp() : nullptr;
    if (app == nullptr) {
        return 0;
    }
    uint32_t frames = 0;
    auto next = std::chrono::steady_clock::now() + GameMainFrameTime;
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
        std::this_thread::sleep_until(next);
        next += GameMainFrameTime;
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
    qel::ClearLocalization(true);
    qel::ResetLanguages();
    if (qel::AreSpecMasksLoaded()) {
        qel::FreeSpecMasks();
    }
    if (GetMultiFileSystem() != nullptr) {
        ShutdownFileSystems();
    }
    qel::StopJobWorkers();
    if (yv::IYvApp* app = yv::GetApp()) {
        app->Shutdown();
    }
    if (m_gameShell != nullptr) {
        DisconnectEngineFromPlatform();
    }
    RemoveUILanguageHooks();
    RemoveSoundLanguageHooks();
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
