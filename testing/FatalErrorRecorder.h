// Replaces the fatal-error path's outlets for a test: installs itself as the game shell and as the
// platform log sink, and records every line logged and every fail dialog asked for. The previous shell
// and sink are restored on destruction. It also counts the passes of the wait loops that call the
// shell's wait hook. One recorder at a time; thread-safe while installed.
#pragma once

#include "engine/core/GameShell.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace ash::testing {

class FatalErrorRecorder : public qel::GameShell {
public:
    struct LogLine {
        std::string tag;
        std::string text;
    };
    struct Dialog {
        std::string message;
        int code;
    };

    FatalErrorRecorder();
    ~FatalErrorRecorder() override;

    int ShowFailDialog(const char* message, int code) override;
    void PumpWhileWaiting() override { m_pumps.fetch_add(1); }

    std::vector<LogLine> Lines() const;
    std::vector<Dialog> Dialogs() const;
    // Most dialogs ever open at the same time.
    int MaxConcurrentDialogs() const;
    // Calls of the wait hook so far.
    int PumpCount() const { return m_pumps.load(); }

private:
    static void Sink(const char* tag, const char* text);

    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
    std::vector<Dialog> m_dialogs;
    int m_openDialogs = 0;
    int m_maxOpenDialogs = 0;
    std::atomic<int> m_pumps{0};
    qel::GameShell* m_previousShell;
    void (*m_previousSink)(const char*, const char*);
};

} // namespace ash::testing
