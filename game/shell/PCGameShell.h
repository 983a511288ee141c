// The PC game shell: the one object through which the engine reaches the program around it. So far it
// shows the engine's fatal errors in the platform fail dialog; the rest of the shell comes with the game
// shell's own features. Created once by the process entry; main thread, except ShowFailDialog.
#pragma once

#include "engine/core/GameShell.h"

namespace qel {

class PCGameShell : public GameShell {
public:
    // Codes above 9 show the fail dialog's error form, others its assert form. The answer maps to:
    // 0 or 3 -> 1, 2 -> 0, 4 -> 2, anything else -> 3. Needs the platform component table.
    int ShowFailDialog(const char* message, int code) override;
};

} // namespace qel
