// Utf8String: a growable UTF-8 text that knows its length in characters.
//
// Fields: the length in characters (not counting the terminator) and the bytes, an Array<char> whose
// count includes the terminating 0; the text is always terminated (a string that never held text reads
// as ""). Characters are classed by their lead byte (see Utf8.h). When the bytes hold a byte that is not
// a lead byte, CountCharacters answers false and the length stops there. Storage comes from the current
// default allocator; allocation failures leave the string as it was. Not thread-safe.
#pragma once

#include "engine/core/container/Array.h"

#include <cstdarg>
#include <cstdint>

namespace qel {

class Utf8String {
public:
    Utf8String() = default;
    explicit Utf8String(const char* text) { Assign(text); }
    Utf8String(const Utf8String&) = default;
    Utf8String& operator=(const Utf8String&) = default;

    // Sizes the bytes to strlen + 1, copies and terminates the text and counts its characters (null
    // counts as empty).
    void Assign(const char* text);

    // Recounts the length: false (length = characters before the bad byte minus one) at a byte that is
    // not a lead byte, true otherwise.
    bool CountCharacters();

    // Appends the first `characterCount` characters of another string (no more than it holds) and adds
    // the characters appended to the length.
    void AppendText(const Utf8String& other, int32_t characterCount);
    // Appends the whole text; null changes nothing.
    void Append(const char* text);
    // Encodes the code point in 1 to 4 bytes and adds 1 to the length; above 0x10FFFF nothing changes.
    void AppendCodePoint(uint32_t codePoint);

    // printf-style append of at most maxLength bytes (a cut text is terminated at its last byte); the
    // characters are recounted. Answers the bytes appended, or -1 when formatting failed.
    int32_t Format(int32_t maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int32_t FormatV(int32_t maxLength, const char* format, va_list arguments);

    // Converts the text with its terminator to UTF-16 (bytes that do not decode become U+FFFD; code
    // points above 0xFFFF become surrogate pairs). Answers the units written; with no buffer (or length
    // 0) the units needed; 0 when the buffer is too small.
    int32_t ToWide(char16_t* buffer, int32_t bufferLength) const;

    const char* CStr() const { return m_bytes.IsEmpty() ? "" : m_bytes.GetData(); }
    int32_t GetLength() const { return m_length; }
    // Bytes held including the terminator (0 for a string that never held text).
    uint32_t GetByteCount() const { return m_bytes.GetCount(); }

private:
    // Appends raw bytes before the terminator.
    bool AppendBytes(const char* bytes, uint32_t count);

    int32_t m_length = 0;
    Array<char> m_bytes;
};

} // namespace qel
