// What the object fuzzers share: a game shell whose fail dialog answers at once and a silent log sink, so
// that a refused input goes through the fatal path without a dialog and a run prints nothing per input.
#pragma once

#include "engine/core/GameShell.h"
#include "engine/core/PlatformLog.h"

namespace qel::objectfuzz {

class QuietShell : public GameShell {
public:
    int ShowFailDialog(const char*, int) override { return 1; }
};

inline void SilenceFatalPath() {
    static QuietShell shell;
    static const bool ready = [] {
        SetPlatformLogSink([](const char*, const char*) {});
        SetGameShell(&shell);
        return true;
    }();
    (void)ready;
}

} // namespace qel::objectfuzz
