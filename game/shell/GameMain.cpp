#include "game/shell/GameMain.h"

#include "game/shell/EngineBridge.h"
#include "game/shell/PCGameShell.h"
#include "platform/app/IYvApp.h"
#include "platform/app/IYvResourceLoader.h"
#include "platform/app/YvComponents.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/log/IYvLog.h"
#include "platform/window/IYvGameWindow.h"

#include <SDL2/SDL_video.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr auto GameMainFrameTime = std::chrono::microseconds(16667);

} // namespace

bool GameMain::Start(const char* commandLine) {
    if (!yv::CreateComponents(m_allocator)) {
        std::fprintf(stderr, "[Main] Failed to create YvApp.\n");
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
    ConnectEngineToPlatform(m_gameShell);
    yv::IYvApp* app = yv::GetApp();
    yv::GetLog()->Log("Main", "Starting Ashgrove %s", app->GetVersionText());

    // Until the game's quit confirmation exists, a close request quits.
    m_renderer.SetQuitConfirmation([] { yv::GetApp()->RequestQuit(); });
    m_displayChanges.Start();
    if (!app->StartUp(&m_renderer) || !app->CreateWindowAndRenderer(nullptr, yv::GameWindowVisible)) {
        Stop();
        return false;
    }
    return true;
}

uint32_t GameMain::Run(uint32_t maxFrames) {
    yv::IYvApp* app = m_tableCreated ? yv::GetApp() : nullptr;
    if (app == nullptr) {
        return 0;
    }
    uint32_t frames = 0;
    auto previous = std::chrono::steady_clock::now();
    auto next = previous + GameMainFrameTime;
    while (maxFrames == 0 || frames < maxFrames) {
        const auto now = std::chrono::steady_clock::now();
        const float seconds = std::chrono::duration<float>(now - previous).count();
        previous = now;
        if (!app->UpdateFrame(seconds)) {
            break;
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
    if (yv::IYvApp* app = yv::GetApp()) {
        app->Shutdown();
    }
    if (m_gameShell != nullptr) {
        DisconnectEngineFromPlatform();
    }
    yv::DestroyComponents();
    m_tableCreated = false;
    delete m_gameShell;
    m_gameShell = nullptr;
    m_launcher.reset();
    m_resourceLoader.reset();
}

bool GameMain::IsHeadless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}
