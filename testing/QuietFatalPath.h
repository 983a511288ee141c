// For the fuzz targets: a game shell whose fail dialog answers at once and a silent log sink, installed once
// for the process, so that a refused input goes through the fatal path without a dialog and a run prints
// nothing per input. Header-only, so that the fuzzers need no test library.
#pragma once

#include "engine/core/GameShell.h"
#include "engine/core/PlatformLog.h"

namespace ash::testing {

class QuietShell : public qel::GameShell {
public:
    int ShowFailDialog(const char*, int) override { return 1; }
};

inline void SilenceFatalPath() {
    static QuietShell shell;
    static const bool ready = [] {
        qel::SetPlatformLogSink([](const char*, const char*) {});
        qel::SetGameShell(&shell);
        return true;
    }();
    (void)ready;
}

} // namespace ash::testing
