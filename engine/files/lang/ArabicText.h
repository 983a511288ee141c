// Arabic text shaping for texts the program draws itself while the text language is Arabic: letters
// become their contextual presentation forms, brackets next to Arabic text are mirrored, and the text is
// reversed to read right to left, runs of other characters keeping their own order.
//
// Pure functions over caller-owned text; any thread. Bytes that are not UTF-8 are carried through as
// characters of their own.
#pragma once

#include "engine/core/string/Utf8String.h"

#include <cstdint>

namespace qel {

// The text in visual order, allocated with new[] (the caller frees it with delete[]). With keepTag, a
// leading "[...]" tag stays at the front unchanged.
char* ArabicToVisual(const char* text, bool keepTag);
// The text without the Arabic diacritics U+064B to U+0655.
Utf8String StripArabicDiacritics(const char* text);
// The presentation form of a letter between its neighbours (the letter itself when it has none).
uint32_t ContextualForm(uint32_t letter, bool previousIsArabic, bool nextJoins, uint32_t previousLetter);
bool IsArabicCodePoint(uint32_t codePoint);

} // namespace qel
