// Test support for the store services: a component table with a recording log, the real input and
// localization components, and scoped installation of a store back end.
#pragma once

#include "platform/app/YvComponentTable.h"
#include "platform/app/YvLocalizationImpl.h"
#include "platform/input/YvInputImpl.h"
#include "platform/log/IYvLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace yv::storetest {

// Records every tagged line; the file operations do nothing.
class RecordingLog : public IYvLog {
public:
    bool Initialize() override { return true; }
    bool Open() override { return true; }
    void OpenConsole() override {}
    void Close() override {}
    const char* GetRecentText() override { return ""; }
    const wchar_t* GetFilePath() override { return L""; }
    void Write(const char* text) override { Add("", text); }
    void WriteLine(const char* text) override { Add("", text); }
    void Log(const char* tag, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        Add(tag, text);
    }
    void LogWide(const wchar_t*, const wchar_t*, ...) override {}
    void LogMemoryStatistics(const char*) override {}
    void LogOperatingSystem(const char*) override {}

    // "tag: text" per line.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::string All() const {
        std::string all;
        for (const std::string& line : Lines()) {
            all += line + "\n";
        }
        return all;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    void Add(const char* tag, const char* text) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::string(tag) + ": " + text);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Points the component table at a recording log and real input and localization components for the
// lifetime of the object; the other fields are null.
class ScopedStoreTable {
public:
    ScopedStoreTable() : m_previous(detail::g_componentTable) {
        m_table.log = &m_log;
        m_table.input = &m_input;
        m_table.localization = &m_localization;
        detail::g_componentTable = &m_table;
    }
    ~ScopedStoreTable() { detail::g_componentTable = m_previous; }
    ScopedStoreTable(const ScopedStoreTable&) = delete;
    ScopedStoreTable& operator=(const ScopedStoreTable&) = delete;

    RecordingLog& Log() { return m_log; }
    YvInputImpl& Input() { return m_input; }
    YvLocalizationImpl& Localization() { return m_localization; }

private:
    RecordingLog m_log;
    YvInputImpl m_input;
    YvLocalizationImpl m_localization;
    detail::ComponentTable m_table{};
    detail::ComponentTable* m_previous;
};

} // namespace yv::storetest
