// Fuzzes the static symbol tables: the input's lines (CR LF or LF ends) are split into segments at lines
// holding just "#"; a segment whose first line is "+" lists names made at run time, any other segment is a
// static table (line i is the name of id i). The segments are applied in order to a fresh symbol table. Conflicts are
// refused through the fatal path; nothing may crash, and afterwards every named entry must be found again
// by its text at an index equivalent to its own.
#include "engine/script/SymbolManager.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SymbolFuzzLines(const std::string& segment) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= segment.size()) {
        size_t end = segment.find('\n', start);
        if (end == std::string::npos) {
            end = segment.size();
        }
        std::string line = segment.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    const std::vector<std::string> lines = SymbolFuzzLines(std::string(reinterpret_cast<const char*>(data), size));
    qel::SymbolManager manager;
    size_t line = 0;
    while (line <= lines.size()) {
        std::vector<std::string> segment;
        while (line < lines.size() && lines[line] != "#") {
            segment.push_back(lines[line++]);
        }
        ++line;
        if (!segment.empty() && segment[0] == "+") {
            for (size_t i = 1; i < segment.size(); ++i) {
                manager.FindOrAdd(segment[i].c_str(), true);
            }
            continue;
        }
        std::vector<const char*> texts;
        for (const std::string& name : segment) {
            texts.push_back(name.c_str());
        }
        manager.LoadStaticTable(texts.data(), uint32_t(texts.size()));
    }
    for (uint32_t index = 1; index < manager.GetCount(); ++index) {
        const std::string name = manager.GetName(uint16_t(index));
        if (name.empty()) {
            continue;
        }
        const uint16_t found = manager.FindOrAdd(name.c_str(), true);
        if (found == qel::SymbolManager::End || !manager.AreEquivalent(uint16_t(index), found)) {
            abort();
        }
    }
    return 0;
}
