// The process entry of the game.
//
// So far: the platform layer's start-up (launcher unless "-nolauncher", device, game window, swap chain and
// a null renderer), the frames of the platform layer until the window quits, and the shutdown in order
// (GameMain). Where SDL can show the window to nobody (its offscreen or dummy video driver, as on a machine
// without a display), the run is a smoke run of SmokeRunFrames frames. Start-up failures end the process
// with exit code 0, as the game always does.

#include "game/AshgroveVersion.h"
#include "game/shell/GameMain.h"
#include "game/shell/YvQELAllocator.h"
#include "platform/app/Module.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const yv::VersionInfo s_version = {ASHGROVE_PRODUCT_NAME, ASHGROVE_VERSION_MAJOR, ASHGROVE_VERSION_MINOR,
                                   ASHGROVE_VERSION_BUILD, ASHGROVE_VERSION_REVISION};
const yv::Module s_module = {"ashgrove", &s_version};

// Frames of a run whose window nobody can see or close.
constexpr uint32_t SmokeRunFrames = 120;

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

} // namespace

int main(int argc, char** argv) {
    static YvQELAllocator allocator;
    GameMain game(&s_module, &allocator);
    if (!game.Start(JoinArguments(argc, argv).c_str())) {
        return 0;
    }
    game.Run(GameMain::IsHeadless() ? SmokeRunFrames : 0);
    game.Stop();
    return 0;
}
