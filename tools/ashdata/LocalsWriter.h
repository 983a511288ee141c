// Writes localization tables ("locals.bin") with the engine's own layout (engine/files/lang/LocalsFormat.h)
// from a text form: one entry per line, "<name> <text>" (the name up to the first space, the text the rest
// of the line, may be empty); a line "-" is an empty slot; lines starting with '#' and empty lines are
// skipped; "\n" in a text stands for a line break and "\\" for a backslash. Refused (false with a message):
// a name-only line without its space. Not thread-safe.
#pragma once

#include "engine/files/lang/LocalsFormat.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ashdata {

bool ParseLocalsText(const std::string& text, std::vector<qel::LocalsSlot>* slots, std::string* error);
// The file bytes of the text form.
bool BuildLocalsFile(const std::string& text, std::string* bytes, std::string* error);

// "ashdata locals <text file> <output file>": writes the table of a text form. Messages go to err; the
// answer is the exit code (0 success, 1 failure, 2 wrong arguments).
int RunLocalsCommand(int argc, const char* const* argv, FILE* err);

// The sample data set's table: the texts the program itself shows without the real game data.
const char* SampleLocalsText();

} // namespace ashdata
