// The process entry's sequence around the platform layer, shared by the executable and its tests: build
// the component table, register the game's sides of the resource loader and the launcher, pre-initialise,
// build the game shell and connect the engine, start up (launcher, device), open the game window with the
// swap chain and the renderer, run frames, then shut down and tear the table down in order.
//
// Until the game's main loop exists, a frame is the application's frame update followed by a Present on
// the internal render thread, paced to 60 frames per second; the run ends when the frame update answers
// false (the window asked to quit: closing it quits at once until the game's quit confirmation exists).
// Main thread only; one object per process, as the component table is one.
#pragma once

#include "game/shell/DisplayChangeThread.h"
#include "game/shell/YvLauncher.h"
#include "game/shell/YvRenderer.h"
#include "game/shell/YvResourceLoader.h"
#include "platform/app/AppConfig.h"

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
    // Shuts the application down and destroys the table; nothing when nothing was started.
    void Stop();

    // True when SDL shows windows nowhere a person could see them (the offscreen and dummy drivers).
    static bool IsHeadless();

    YvRenderer& GetRenderer() { return m_renderer; }

private:
    yv::ModuleHandle m_module;
    yv::Allocator::GameInterface* m_allocator;
    bool m_tableCreated = false;
    qel::PCGameShell* m_gameShell = nullptr;
    std::unique_ptr<YvResourceLoader> m_resourceLoader;
    std::unique_ptr<YvLauncher> m_launcher;
    YvRenderer m_renderer;
    DisplayChangeThread m_displayChanges;
};
