// Runs the ashdata program's entry in-process for tests and captures what it prints.
#pragma once

#include "tools/ashdata/AshdataCommands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ashdata {

struct CommandResult {
    int code;
    std::string out;
    std::string err;
};

// Reads a temporary stream from its start and closes it.
inline std::string ReadStream(FILE* stream) {
    std::string text;
    rewind(stream);
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), stream)) != 0) {
        text.append(buffer, got);
    }
    fclose(stream);
    return text;
}

// Runs "ashdata <args...>" with standard output and error captured.
inline CommandResult RunCommand(std::vector<std::string> args) {
    args.insert(args.begin(), "ashdata");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    const int code = RunAshdata(int(argv.size()), argv.data(), out, err);
    return {code, ReadStream(out), ReadStream(err)};
}

} // namespace ashdata
