// The engine's view of the program around it: the game shell base with its default answers.
//
// The game derives its shell from this class (qel::PCGameShell) and installs exactly one instance as the
// process-wide game shell; the engine reaches it only through GetGameShell(), which is null until the
// shell exists. The pointer is written on the main thread before other threads run and cleared at
// shutdown; the shell is owned by whoever installed it.
#pragma once

namespace qel {

class GameShell {
public:
    virtual ~GameShell() = default;

    // The answer of ShowFailDialog when no dialog could be put in front of a person (no display, or the
    // presenter failed): nobody answered.
    static constexpr int FailDialogNotShown = -1;

    // Shows the message in the platform fail dialog; codes above 9 use the error form, others the assert
    // form. Returns the dialog's answer mapped to the caller's code (1 ok/ignore, 0 break, 2 ignore
    // always, 3 anything else), or FailDialogNotShown. Called from any thread, serialised by the fatal path.
    virtual int ShowFailDialog(const char* message, int code) = 0;

    // A fatal error that no dialog could show: the shell takes the answer a person gives a fatal error,
    // quit, and ends the run through its orderly exit with a non-zero exit status, telling the message
    // where the person who started the game sees it. Any thread, serialised by the fatal path. Does
    // nothing unless a shell can end its run.
    virtual void EndRunAfterFatalError(const char* message) { (void)message; }

    // Called on every pass of the file systems' wait loops (main thread), so that a shell can keep its
    // window or platform services alive during long waits. Does nothing unless a shell needs it.
    virtual void PumpWhileWaiting() {}

    // Game data that cannot be read or decoded: the shell reports it as a fatal error with its data-error
    // text and the details. Does nothing unless a shell reports it. Any thread.
    virtual void ReportDataError(const char* details) { (void)details; }
};

GameShell* GetGameShell();
void SetGameShell(GameShell* shell);

// One pass of a wait loop: gives the game shell its turn, when there is a shell yet.
void PumpGameShellWhileWaiting();

// Formats the details and hands them to the game shell's data-error report; nothing without a shell.
void ReportGameDataError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qel
