// The data builder's commands, callable in-process (the program's main only installs the fatal-error
// behaviour and passes its arguments):
//   ashdata pack [--parts N] [--root NAME] <source folder> <output folder>/<set name>
//   ashdata ls <folder>/<set name>
//   ashdata cat <folder>/<set name> <path>
// Results go to out, messages to err; the answer is the process exit code (0 success). Archives are read
// through the engine's own archive file system on the native file system, so fatal errors of the engine
// go through its fatal path (the program makes those end the process with a non-zero code).
#pragma once

#include <cstdio>

namespace ashdata {

int RunAshdata(int argc, const char* const* argv, FILE* out, FILE* err);

// Makes every fatal error of the engine end the process with exit code 1 once its message is on standard
// error (the engine's log goes there when no platform log is installed). For the program's main.
void InstallFatalExit();

} // namespace ashdata
