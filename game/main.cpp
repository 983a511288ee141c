// The process entry of the game.
//
// GameMain does the start-up in order (platform layer, game shell, data from the working folder, languages,
// the single-instance check, launcher unless "-nolauncher", device, game window, swap chain and a null
// renderer), then the main loop runs until the window quits, and Gameloop::Exit ends the process after the
// shutdown in order. The exit code is 0 after a normal quit, as the game always does, and also when start-up
// stops on its own (a second copy, a launcher quit); a run ended by a fatal error that nobody could answer
// exits with 1, a command-line benchmark run that failed with 2 (the shell's exit status).
//
// "-frames N" on the command line ends the run after N frames; with SDL's offscreen or dummy video driver
// (no display) a run without it ends after SmokeRunFrames frames. Both are additions of this port for runs
// nobody can see or close.

#include "game/AshgroveVersion.h"
#include "game/shell/GameMain.h"
#include "game/shell/Gameloop.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/YvQELAllocator.h"
#include "platform/app/Module.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const yv::VersionInfo s_version = {ASHGROVE_PRODUCT_NAME, ASHGROVE_VERSION_MAJOR, ASHGROVE_VERSION_MINOR,
                                   ASHGROVE_VERSION_BUILD, ASHGROVE_VERSION_REVISION};
const yv::Module s_module = {"ashgrove", &s_version};

// Frames of a run whose window nobody can see or close.
constexpr uint32_t SmokeRunFrames = 120;

GameMain* s_game = nullptr;

// The command line as one text, arguments separated by blanks; arguments with blanks are quoted.
std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        const bool quote = std::strpbrk(argv[i], " \t") != nullptr;
        if (quote) {
            line += '"';
        }
        line += argv[i];
        if (quote) {
            line += '"';
        }
    }
    return line;
}

// The frame limit of "-frames N"; 0 when not given or not a positive number.
uint32_t FrameLimit(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-frames") == 0) {
            char* end = nullptr;
            const unsigned long frames = std::strtoul(argv[i + 1], &end, 10);
            return end != argv[i + 1] && *end == '\0' && frames <= UINT32_MAX ? static_cast<uint32_t>(frames)
                                                                              : 0;
        }
    }
    return 0;
}

void ShutdownGameAtExit() {
    if (s_game != nullptr) {
        s_game->Stop();
    }
}

} // namespace

int main(int argc, char** argv) {
    static YvQELAllocator allocator;
    static GameMain game(&s_module, &allocator);
    s_game = &game;
    if (!game.Start(JoinArguments(argc, argv).c_str())) {
        return qel::PCGameShell::GetExitStatus();
    }
    uint32_t frames = FrameLimit(argc, argv);
    if (frames == 0 && GameMain::IsHeadless()) {
        frames = SmokeRunFrames;
    }
    game.Run(frames);
    Gameloop::SetExitHandler(&ShutdownGameAtExit);
    Gameloop::Exit();
}
