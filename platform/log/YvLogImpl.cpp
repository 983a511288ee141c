#include "platform/log/YvLogImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/os/System.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>
#include <unistd.h>

namespace yv {

namespace {

// Prints the line prefix and the tag frame; returns the characters used (never past the buffer).
size_t FormatPrefix(char* buffer, size_t size, const char* tag) {
    const os::LocalTime now = os::GetLocalTime();
    int used = std::snprintf(buffer, size, "%02d:%02d:%02d:%03d (%08d) > ", now.hour, now.minute, now.second,
                             now.millisecond, static_cast<int>(os::GetCurrentThreadId()));
    if (tag != nullptr && tag[0] != '\0' && used >= 0 && static_cast<size_t>(used) < size) {
        used += std::snprintf(buffer + used, size - used, "[%s] ", tag);
    }
    return used < 0 ? 0 : std::min(static_cast<size_t>(used), size - 1);
}

void RestoreDescriptor(int saved, int target) {
    if (saved >= 0) {
        dup2(saved, target);
        close(saved);
    } else {
        close(target); // it was closed before the log took it over
    }
}

} // namespace

YvLogImpl::~YvLogImpl() {
    Close();
}

bool YvLogImpl::Initialize() {
    if (!Open()) {
        return false;
    }
    const IYvApp* app = GetApp();
    Log("Startup", "%s", app->GetProductName());
    Log("Startup", "==============");
    Log("Startup", "%s", "");
    Log("Startup", "Build: %s", app->GetVersionText());
    LogOperatingSystem("Startup");
    Log("Startup", "Game directory: %s", WideToUtf8(app->GetDocumentsFolder()).c_str());
    Log("Startup", "%s", "");
    LogMemoryStatistics("Startup");
    Log("Startup", "%s", "");
    return true;
}

bool YvLogImpl::Open() {
    Close();
    const String path = WideToUtf8(GetFilePath());
    FILE* file = std::fopen(path.c_str(), "w+");
    if (file == nullptr) {
        return false;
    }
    std::lock_guard lock(m_lock);
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedStdout = dup(STDOUT_FILENO);
    m_savedStderr = dup(STDERR_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    m_file = file;
    m_wasOpened = true;
    WriteHeldTextLocked();
    return true;
}

void YvLogImpl::WriteHeldTextLocked() {
    std::fputs(m_heldText.c_str(), m_file);
    std::fflush(m_file);
    const size_t dropped = m_droppedWrites;
    m_heldText = std::string();
    m_heldWrites = 0;
    m_droppedWrites = 0;
    if (dropped > 0) {
        Log("Log", "%zu more lines written before the log file opened were dropped.", dropped);
    }
}

void YvLogImpl::OpenConsole() {
    std::lock_guard lock(m_lock);
    m_consoleOpen = true;
}

void YvLogImpl::Close() {
    std::lock_guard lock(m_lock);
    if (m_file != nullptr) {
        WriteLine(ClosingLine);
    }
    m_consoleOpen = false;
    if (m_file != nullptr) {
        std::fflush(stdout);
        std::fflush(stderr);
        RestoreDescriptor(m_savedStdout, STDOUT_FILENO);
        RestoreDescriptor(m_savedStderr, STDERR_FILENO);
        m_savedStdout = m_savedStderr = -1;
        std::fclose(m_file);
        m_file = nullptr;
    }
}

const char* YvLogImpl::GetRecentText() {
    std::lock_guard lock(m_lock);
    std::memset(m_recentText, 0, sizeof(m_recentText));
    if (m_file == nullptr) {
        return m_recentText;
    }
    // Standard output shares the log file's position; flush it so printed text is included.
    std::fflush(stdout);
    const off_t position = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (position > 0) {
        const size_t count = std::min(static_cast<size_t>(position), RecentTextSize - 1);
        const ssize_t got = pread(fileno(m_file), m_recentText, count, position - static_cast<off_t>(count));
        m_recentText[got > 0 ? got : 0] = '\0';
    }
    return m_recentText;
}

const wchar_t* YvLogImpl::GetFilePath() {
    if (m_filePath.empty()) {
        m_filePath = GetApp()->GetDocumentsFolder();
        m_filePath += Utf8ToWide(GetApp()->GetProductName());
        m_filePath += L".log";
        if (m_filePath.size() >= MaxPath) {
            m_filePath.resize(MaxPath - 1);
        }
    }
    return m_filePath.c_str();
}

void YvLogImpl::WriteText(const char* text, bool lineEnd) {
    std::lock_guard lock(m_lock);
    if (m_file == nullptr) {
        if (m_wasOpened) {
            return; // closed: dropped
        }
        const size_t length = std::strlen(text) + (lineEnd ? 1 : 0);
        if (m_heldWrites >= HeldLineLimit || m_heldText.size() + length > HeldByteLimit) {
            ++m_droppedWrites;
            return;
        }
        m_heldText += text;
        if (lineEnd) {
            m_heldText += '\n';
        }
        ++m_heldWrites;
        return;
    }
    std::fputs(text, m_file);
    if (lineEnd) {
        std::fputc('\n', m_file);
    }
    std::fflush(m_file);
}

void YvLogImpl::Write(const char* text) {
    WriteText(text, false);
}

void YvLogImpl::WriteLine(const char* text) {
    WriteText(text, true);
}

void YvLogImpl::WriteToStandardError(const char* text) {
    std::lock_guard lock(m_lock);
    // While the file is open, descriptor 2 is the file; the saved descriptor is the original stream.
    const int target = m_file != nullptr && m_savedStderr >= 0 ? m_savedStderr : STDERR_FILENO;
    const std::string line = std::string(text != nullptr ? text : "") + "\n";
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(target, line.data() + written, line.size() - written);
        if (n <= 0) {
            break; // nobody listens: the line is still in the log
        }
        written += static_cast<size_t>(n);
    }
}

void YvLogImpl::Log(const char* tag, const char* format, ...) {
    char line[LineSize];
    const size_t used = FormatPrefix(line, sizeof(line), tag);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, sizeof(line) - used, format, args);
    va_end(args);
    WriteLine(line);
}

void YvLogImpl::LogWide(const wchar_t* tag, const wchar_t* format, ...) {
    char prefix[LineSize];
    const String narrowTag = tag != nullptr ? WideToUtf8(tag) : String();
    const size_t prefixLength = FormatPrefix(prefix, sizeof(prefix), narrowTag.c_str());

    wchar_t line[LineSize];
    const WString widePrefix = Utf8ToWide(std::string_view(prefix, prefixLength));
    const size_t used = std::min(widePrefix.size(), LineSize - 1);
    std::wmemcpy(line, widePrefix.data(), used);
    va_list args;
    va_start(args, format);
    const int written = std::vswprintf(line + used, LineSize - used, format, args);
    va_end(args);
    if (written < 0) {
        line[used] = L'\0'; // a message that does not fit is dropped; the prefix and tag stay
    }
    WriteLine(WideToUtf8(line).c_str());
}

void YvLogImpl::LogMemoryStatistics(const char* tag) {
    os::MemoryStatus memory{};
    if (!os::QueryMemoryStatus(memory)) {
        return;
    }
    const auto gigaBytes = [](uint64_t bytes) {
        return static_cast<double>(static_cast<float>(bytes) * 0x1p-30f);
    };
    const auto megaBytes = [](uint64_t bytes) { return static_cast<int>(bytes >> 20); };
    Log(tag, "Memory statistics:");
    Log(tag, "  Total RAM = %.1f GB (%d MB)", gigaBytes(memory.totalPhysical),
        megaBytes(memory.totalPhysical));
    Log(tag, "  Avail RAM = %.1f GB (%d MB)", gigaBytes(memory.availablePhysical),
        megaBytes(memory.availablePhysical));
    Log(tag, "  Total virtual memory = %.1f GB (%d MB)", gigaBytes(memory.totalVirtual),
        megaBytes(memory.totalVirtual));
    Log(tag, "  Avail virtual memory = %.1f GB (%d MB)", gigaBytes(memory.availableVirtual),
        megaBytes(memory.availableVirtual));
}

void YvLogImpl::LogOperatingSystem(const char* tag) {
    Log(tag, "%s", GetApp()->GetOsDescription());
}

} // namespace yv
