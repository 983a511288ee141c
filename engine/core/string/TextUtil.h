// Text functions on C strings and standard strings: suffix, containment and character search, case
// conversion, suffix stripping, bounded copy and formatting, tokenizing, splitting and markup removal.
//
// Null C strings count as empty. Case conversion is ASCII only (C locale). The functions keep no state
// (Tokenize uses a local tokenizer state, so it is safe on any thread); in-place functions change only
// the caller's buffer.
#pragma once

#include "engine/core/container/Array.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

// True when the suffix is strictly shorter than the text and the text ends with it.
bool EndsWith(const char* text, const char* suffix);
// False when either is empty or the part is longer; otherwise a substring search.
bool Contains(const char* text, const char* part);
// Index of the first (last) occurrence of the character, or -1.
int32_t IndexOfChar(const char* text, char character);
int32_t LastIndexOfChar(const char* text, char character);
// Case-insensitive equality (C locale).
bool EqualsIgnoreCase(const char* a, const char* b);
// In place: with a suffix, cuts it off when EndsWith holds; with a null suffix, cuts the text at its
// last '.', if any. Answers the text.
char* StripSuffix(char* text, const char* suffix);
// Copies at most `size` characters and always writes a 0 at size - 1 (a size of 0 writes nothing).
void SafeCopy(char* destination, const char* source, size_t size);
// printf-style into the buffer, always terminated at size - 1; answers size - 1.
int32_t FormatToBuffer(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// In place through the two 26-letter case tables (ASCII letters only); answer 0.
int ToLowerAscii(char* text);
int ToUpperAscii(char* text);
// A copy with every character lower-cased (C locale).
std::string ToLowerCopy(const std::string& text);
// Splits the text in place at any of the delimiter characters and appends each token's pointer.
void Tokenize(Array<char*>& tokens, char* text, const char* delimiters);
// Appends the pieces between occurrences of the whole delimiter text, empty pieces included, and the
// piece after the last occurrence. An empty delimiter gives the whole text as one piece.
void Split(const std::string& text, const char* delimiter, Array<std::string>& pieces);
// Removes tags that contain no further '<' and the literal markers "\wrap" and "\nowrap".
std::string StripMarkup(const char* text);

} // namespace qel
