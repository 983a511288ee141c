#include "testing/FatalErrorRecorder.h"

#include "engine/core/PlatformLog.h"

#include <chrono>
#include <thread>

namespace ash::testing {

namespace {
FatalErrorRecorder* s_current = nullptr;
} // namespace

FatalErrorRecorder::FatalErrorRecorder() : m_previousShell(qel::GetGameShell()) {
    s_current = this;
    qel::SetGameShell(this);
    m_previousSink = qel::SetPlatformLogSink(&FatalErrorRecorder::Sink);
}

FatalErrorRecorder::~FatalErrorRecorder() {
    qel::SetPlatformLogSink(m_previousSink);
    qel::SetGameShell(m_previousShell);
    s_current = nullptr;
}

void FatalErrorRecorder::Sink(const char* tag, const char* text) {
    std::lock_guard lock(s_current->m_mutex);
    s_current->m_lines.push_back({tag, text});
}

int FatalErrorRecorder::ShowFailDialog(const char* message, int code) {
    {
        std::lock_guard lock(m_mutex);
        m_dialogs.push_back({message, code});
        ++m_openDialogs;
        m_maxOpenDialogs = std::max(m_maxOpenDialogs, m_openDialogs);
    }
    // A dialog stays open for a moment, so that overlapping reports would be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(m_mutex);
    --m_openDialogs;
    return 1;
}

std::vector<FatalErrorRecorder::LogLine> FatalErrorRecorder::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<FatalErrorRecorder::Dialog> FatalErrorRecorder::Dialogs() const {
    std::lock_guard lock(m_mutex);
    return m_dialogs;
}

int FatalErrorRecorder::MaxConcurrentDialogs() const {
    std::lock_guard lock(m_mutex);
    return m_maxOpenDialogs;
}

} // namespace ash::testing
