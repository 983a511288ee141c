// The one implementation of yv::IYvLog.
//
// The file is "<documents folder><product name>.log" (the bare name in the current directory when the
// application object has no documents folder). On Linux the file's line end is "\n". The console of the
// original platform does not exist here: OpenConsole only records that one was asked for.
// The object holds a 1 MiB buffer for GetRecentText, so it is allocated once, by the component table.
// Writes held before the first open are bounded by HeldLineLimit writes and HeldByteLimit bytes; later
// ones are only counted, and the count is logged after the held lines.
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/log/IYvLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace yv {

class YvLogImpl : public IYvLog {
public:
    static constexpr size_t RecentTextSize = 1 << 20;
    static constexpr size_t LineSize = 4096;
    static constexpr size_t MaxPath = 260;
    static constexpr const char* ClosingLine = "--- PORVIK log closed ---";
    static constexpr size_t HeldLineLimit = 256;
    static constexpr size_t HeldByteLimit = 64 * 1024;

    YvLogImpl() = default;
    ~YvLogImpl() override;

    bool Initialize() override;
    bool Open() override;
    void OpenConsole() override;
    void Close() override;
    const char* GetRecentText() override;
    const wchar_t* GetFilePath() override;
    void Write(const char* text) override;
    void WriteLine(const char* text) override;
    void Log(const char* tag, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void LogWide(const wchar_t* tag, const wchar_t* format, ...) override;
    void LogMemoryStatistics(const char* tag) override;
    void LogOperatingSystem(const char* tag) override;
    void WriteToStandardError(const char* text) override;

    bool IsOpen() const { return m_file != nullptr; }
    bool IsConsoleOpen() const { return m_consoleOpen; }

private:
    void WriteText(const char* text, bool lineEnd);
    // Writes and forgets what was held before the first open; under the lock, with the file open.
    void WriteHeldTextLocked();

    std::recursive_mutex m_lock;
    FILE* m_file = nullptr;
    int m_savedStdout = -1;
    int m_savedStderr = -1;
    bool m_consoleOpen = false;
    bool m_wasOpened = false; // from the first successful Open on, nothing is held any more
    std::string m_heldText;
    size_t m_heldWrites = 0;
    size_t m_droppedWrites = 0;
    WString m_filePath;
    char m_recentText[RecentTextSize];
};

} // namespace yv
