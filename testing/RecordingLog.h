// A platform log for tests: records every tagged line (formatted) and every raw write, writes no file.
// Point the component table's log field at one (platform/app/YvComponentTable.h). Thread-safe.
// Header-only, so only test binaries that use it need the platform libraries.
#pragma once

#include "platform/app/YvText.h"
#include "platform/log/IYvLog.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace ash::testing {

class RecordingLog : public yv::IYvLog {
public:
    struct Line {
        std::string tag;
        std::string text;
    };

    bool Initialize() override { return true; }
    bool Open() override { return true; }
    void OpenConsole() override {}
    void Close() override {}
    const char* GetRecentText() override { return m_recentText.c_str(); }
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
    void LogWide(const wchar_t* tag, const wchar_t* format, ...) override {
        wchar_t text[4096];
        va_list args;
        va_start(args, format);
        std::vswprintf(text, 4096, format, args);
        va_end(args);
        Add(yv::WideToUtf8(tag).c_str(), yv::WideToUtf8(text).c_str());
    }
    void LogMemoryStatistics(const char* tag) override { Add(tag, "Memory statistics:"); }
    void LogOperatingSystem(const char* tag) override { Add(tag, "Operating system"); }
    // Recorded under the tag "stderr".
    void WriteToStandardError(const char* text) override { Add("stderr", text); }

    // What GetRecentText answers.
    void SetRecentText(const std::string& text) { m_recentText = text; }

    std::vector<Line> Lines() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    // The texts of the lines with that tag, in order.
    std::vector<std::string> Texts(const std::string& tag) const {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::string> texts;
        for (const Line& line : m_lines) {
            if (line.tag == tag) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }
    // Every line as "tag: text", in order.
    std::vector<std::string> TaggedLines() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::string> lines;
        for (const Line& line : m_lines) {
            lines.push_back(line.tag + ": " + line.text);
        }
        return lines;
    }
    // TaggedLines, one per text line.
    std::string All() const {
        std::string all;
        for (const std::string& line : TaggedLines()) {
            all += line + "\n";
        }
        return all;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

private:
    void Add(const char* tag, const char* text) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back({tag, text});
    }

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    std::string m_recentText;
};

} // namespace ash::testing
