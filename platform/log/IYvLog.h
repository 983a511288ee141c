// The platform log: one text file per run, truncated at start, into which every part of the platform
// layer and several game systems write tagged, time-stamped lines, and into which standard output and
// standard error are redirected while it is open.
//
// Line form: "HH:MM:SS:mmm (tttttttt) > [tag] message" (no brackets for an empty tag); raw writes carry
// no prefix. Any thread may log: formatting happens on the caller's stack and only the write and flush of
// one line take the log's lock, so lines never interleave. Writes made before the file is first opened
// are held (a bounded number; the count of those dropped past the bound is logged) and written, in order,
// as soon as an Open succeeds, so what the start-up reports before the log exists is not lost. Writes
// after Close are dropped.
// Implemented once by yv::YvLogImpl, reached through yv::GetLog.
#pragma once

namespace yv {

class IYvLog {
public:
    virtual ~IYvLog() = default;

    // Opens the file and writes the start-up banner; false when the file cannot be opened.
    virtual bool Initialize() = 0;
    // Opens (truncating) the file and redirects standard output and error into it; false on failure.
    virtual bool Open() = 0;
    virtual void OpenConsole() = 0;
    // Writes the closing line, restores standard output and error and closes the file.
    virtual void Close() = 0;
    // At most the last 1 MiB minus one byte of the file, always terminated.
    virtual const char* GetRecentText() = 0;
    virtual const wchar_t* GetFilePath() = 0;
    virtual void Write(const char* text) = 0;
    virtual void WriteLine(const char* text) = 0;
    virtual void Log(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual void LogWide(const wchar_t* tag, const wchar_t* format, ...) = 0;
    virtual void LogMemoryStatistics(const char* tag) = 0;
    virtual void LogOperatingSystem(const char* tag) = 0;
    // Writes one line to the process's standard error as it was before the log took it over (the
    // terminal or whoever started the game), whether or not the file is open. For messages the person
    // who started the game must see even when nobody reads the log: a fatal error that ends the run.
    virtual void WriteToStandardError(const char* text) = 0;
};

} // namespace yv
