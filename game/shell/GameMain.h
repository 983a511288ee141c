// The process entry's sequence, shared by the executable and its tests: build the component table,
// register the game's sides of the resource loader and the launcher, pre-initialise, build the game shell
// and connect the engine, record the command line, set up the file systems, start the clock, mount
// "bigfile.000" (and the patch archive) from the working folder, start the job workers, load the spec
// masks, create the downloadable-content manager, find the language archives and choose the languages
// (which loads the localization table), make sure only one game runs (a second start asks the running
// game to bring its window to the front and stops), start up (launcher, device), open the game window
// with the swap chain and the renderer, reload the localization table, choose the render API (Direct3D 12
// when the display settings ask for it and it works, else Direct3D 11), create the render layer at the swap
// chain's size (its device draws right to left for Arabic text), raise the main thread's priority (best
// effort) and run frames of the main loop; at the end shut down and tear everything down in order. Every
// start-up failure stops through Stop ("DirectX 12 is not supported." or "DirectX 11 is not supported." when
// no API works, "Render Layer could not be created." when the layer fails).
//
// A frame is one main-loop frame (Gameloop::RunFrame), the answer to later starts' raise requests and a
// Present on the internal render thread; with "VSync" asked in the display settings the loop then waits for
// the next display interval (the stand-in for a present that waits for vertical sync), without it frames run
// back to back;
// the run ends when the shell frame answers false (the window asked to quit: closing it quits at once
// until the game's quit confirmation exists). Main thread only; one object per process, as the component
// table is one.
#pragma once

#include "game/shell/DisplayChangeThread.h"
#include "game/shell/SingleInstance.h"
#include "game/shell/YvAnsel.h"
#include "game/shell/YvEpic.h"
#include "game/shell/YvLauncher.h"
#include "game/shell/YvLocalizationEngine.h"
#include "game/shell/YvRenderer.h"
#include "game/shell/YvResourceLoader.h"
#include "game/shell/YvSteam.h"
#include "platform/app/AppConfig.h"

#include <chrono>
#include <memory>

namespace qel {
class PCGameShell;
}

class GameMain {
public:
    // module: the executable's module record; allocator: the game's allocator for the platform layer (null
    // for the layer's own). Both outlive the object.
    GameMain(yv::ModuleHandle module, yv::Allocator::GameInterface* allocator)
        : m_module(module), m_allocator(allocator) {}
    ~GameMain() { Stop(); }
    GameMain(const GameMain&) = delete;
    GameMain& operator=(const GameMain&) = delete;

    // Everything up to a shown game window; false when the game must exit (Stop has then run).
    bool Start(const char* commandLine);
    // Runs frames until the frame update answers false or maxFrames frames ran (0: no limit); the number
    // of frames run.
    uint32_t Run(uint32_t maxFrames);
    // Shuts down what exists, in order: the render layer and device manager, the downloadable-content
    // manager, the spec masks, the file systems, the job workers, the application and the component table,
    // the instance lock, the shell.
    void Stop();

    // True when SDL shows windows nowhere a person could see them (the offscreen and dummy drivers).
    static bool IsHeadless();
    // The wait between frames that vertical sync asks for: the refresh rate's interval (60 Hz when the
    // settings give none; half the rate with ForceHalfRefreshRate); 0 without "VSync".
    static std::chrono::microseconds VerticalSyncInterval(const yv::DisplaySettings& settings);

    YvRenderer& GetRenderer() { return m_renderer; }

private:
    yv::ModuleHandle m_module;
    yv::Allocator::GameInterface* m_allocator;
    bool m_tableCreated = false;
    qel::PCGameShell* m_gameShell = nullptr;
    YvSteam m_steam;
    YvEpic m_epic;
    YvAnsel m_ansel;
    YvLocalizationEngine m_localization;
    std::unique_ptr<YvResourceLoader> m_resourceLoader;
    std::unique_ptr<YvLauncher> m_launcher;
    YvRenderer m_renderer;
    DisplayChangeThread m_displayChanges;
    SingleInstance m_instance;
    bool m_windowRaiseListening = false;
};
