// Shared set-up of the tests that start the whole game in a child process: a private platform home with
// SDL's offscreen video driver, a child run that a hang cannot stall, and a check that a log holds lines
// in a given order. Single-threaded test code; the child reports through its exit code only.
#pragma once

#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/ScopedEnv.h"

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace ash::testing {

// The longest a game child run may take.
constexpr unsigned GameMainChildSeconds = 120;

// A private platform home with SDL on its offscreen driver, for the life of the test.
struct OffscreenGameHome {
    PlatformHome home;
    ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};
};

// Runs body in a child whose alarm ends it (instead of the test) should the run hang; returns as
// RunInChild does.
inline int RunGameMainInChild(const std::function<int()>& body) {
    return RunInChild([&body] {
        alarm(GameMainChildSeconds);
        return body();
    });
}

// True when each of lines stands in log after the one before it.
inline bool GameMainLogHasInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        if (at == std::string::npos) {
            return false;
        }
        at += line.size();
    }
    return true;
}

} // namespace ash::testing
