// UTF-8 cursor functions over terminated byte texts.
//
// Character classes by lead byte: below 0x80 one byte; (b & 0xE0) == 0xC0 two; (b & 0xF0) == 0xE0 three;
// (b & 0xF8) == 0xF0 four; anything else is not a lead byte. Continuation bytes are 0x80 to 0xBF.
// The functions never read or move past the text's terminating 0, also when a sequence is cut short by
// it. Pure functions over caller-owned text.
#pragma once

#include <cstdint>

namespace qel {

constexpr uint32_t Utf8InvalidCodePoint = 0xFFFFFFFFu;

// 1, 2, 3 or 4 for a lead byte, 0 for a byte that is not one.
uint32_t Utf8SequenceLength(uint8_t lead);

// The code point at the cursor, decoded by its lead byte's class. A byte that is not a lead byte, or a
// sequence cut short by the terminator, gives Utf8InvalidCodePoint.
uint32_t Utf8DecodeAt(const char* cursor);

// Moves forward by n characters using each lead byte's length. A byte that is not a lead byte does not
// move the cursor (and ends the walk); the cursor stops at the terminator.
const char* Utf8Advance(const char* cursor, int32_t n);

// Moves back by n characters, stepping over continuation bytes, never before `begin`.
const char* Utf8Retreat(const char* begin, const char* cursor, int32_t n);

// True when every character has a valid lead byte (not 0xC0, 0xC1 or above 0xF4) followed by the right
// number of continuation bytes; the characters are counted into `count` when it is not null (up to the
// first invalid one). A null text is not valid.
bool Utf8Validate(const char* text, int32_t* count);

} // namespace qel
