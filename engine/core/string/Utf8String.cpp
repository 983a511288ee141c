#include "engine/core/string/Utf8String.h"

#include "engine/core/string/Utf8.h"

#include <cstdio>
#include <cstring>

namespace qel {

void Utf8String::Assign(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    const size_t size = std::strlen(text) + 1;
    if (size > 0xFFFFFFFFu) {
        return;
    }
    // The text may live in this string's own bytes: copy it aside before resizing.
    Array<char> bytes;
    bytes.Resize(uint32_t(size), 0);
    if (bytes.GetCount() != size) {
        return;
    }
    std::memcpy(bytes.GetData(), text, size);
    m_bytes = std::move(bytes);
    CountCharacters();
}

bool Utf8String::CountCharacters() {
    m_length = -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_bytes.GetData());
    const uint32_t count = m_bytes.GetCount();
    if (count == 0) {
        m_length = 0; // never held text: reads as ""
        return true;
    }
    uint32_t i = 0;
    while (i < count) {
        const uint32_t length = Utf8SequenceLength(bytes[i]);
        if (length == 0) {
            return false;
        }
        ++m_length;
        i += length;
    }
    return true;
}

bool Utf8String::AppendBytes(const char* bytes, uint32_t count) {
    if (count == 0) {
        return true;
    }
    if (m_bytes.IsEmpty()) {
        m_bytes.PushBack(0);
        if (m_bytes.IsEmpty()) {
            return false;
        }
    }
    // Insert before the terminator; InsertRange copes with bytes that live in this string.
    const uint32_t before = m_bytes.GetCount();
    m_bytes.InsertRange(m_bytes.end() - 1, bytes, bytes + count);
    return m_bytes.GetCount() == before + count;
}

void Utf8String::AppendText(const Utf8String& other, int32_t characterCount) {
    const char* begin = other.CStr();
    const char* cursor = begin;
    int32_t appended = 0;
    while (appended < characterCount && *cursor != 0) {
        const char* next = Utf8Advance(cursor, 1);
        if (next == cursor) {
            break; // not a lead byte
        }
        cursor = next;
        ++appended;
    }
    if (AppendBytes(begin, uint32_t(cursor - begin))) {
        m_length += appended;
    }
}

void Utf8String::Append(const char* text) {
    if (text == nullptr) {
        return;
    }
    Utf8String temporary(text);
    AppendText(temporary, temporary.GetLength());
}

void Utf8String::AppendCodePoint(uint32_t codePoint) {
    char bytes[4];
    uint32_t count;
    if (codePoint < 0x80u) {
        bytes[0] = char(codePoint);
        count = 1;
    } else if (codePoint < 0x800u) {
        bytes[0] = char(0xC0u | (codePoint >> 6));
        bytes[1] = char(0x80u | (codePoint & 0x3Fu));
        count = 2;
    } else if (codePoint < 0x10000u) {
        bytes[0] = char(0xE0u | (codePoint >> 12));
        bytes[1] = char(0x80u | ((codePoint >> 6) & 0x3Fu));
        bytes[2] = char(0x80u | (codePoint & 0x3Fu));
        count = 3;
    } else if (codePoint <= 0x10FFFFu) {
        bytes[0] = char(0xF0u | (codePoint >> 18));
        bytes[1] = char(0x80u | ((codePoint >> 12) & 0x3Fu));
        bytes[2] = char(0x80u | ((codePoint >> 6) & 0x3Fu));
        bytes[3] = char(0x80u | (codePoint & 0x3Fu));
        count = 4;
    } else {
        return;
    }
    if (AppendBytes(bytes, count)) {
        ++m_length;
    }
}

int32_t Utf8String::Format(int32_t maxLength, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = FormatV(maxLength, format, arguments);
    va_end(arguments);
    return result;
}

int32_t Utf8String::FormatV(int32_t maxLength, const char* format, va_list arguments) {
    if (maxLength <= 0) {
        return 0;
    }
    if (m_bytes.IsEmpty()) {
        m_bytes.PushBack(0);
        if (m_bytes.IsEmpty()) {
            return -1;
        }
    }
    const uint32_t oldCount = m_bytes.GetCount();
    const uint64_t needed = uint64_t(oldCount) + uint32_t(maxLength);
    if (needed > 0xFFFFFFFFu) {
        return -1;
    }
    if (m_bytes.GetCapacity() - oldCount < uint32_t(maxLength)) {
        m_bytes.Reserve(uint32_t(needed));
    }
    // Room for maxLength bytes starting over the terminator.
    m_bytes.Resize(uint32_t(needed - 1), 0);
    if (m_bytes.GetCount() != needed - 1) {
        return -1;
    }
    char* destination = m_bytes.GetData() + oldCount - 1;
    const int written = std::vsnprintf(destination, size_t(maxLength), format, arguments);
    int32_t appended = 0;
    if (written < 0) {
        *destination = 0; // failed: the old text stays
    } else {
        appended = written < maxLength ? written : maxLength - 1;
    }
    m_bytes.Resize(oldCount + uint32_t(appended));
    m_bytes[m_bytes.GetCount() - 1] = 0;
    CountCharacters();
    return written < 0 ? -1 : appended;
}

int32_t Utf8String::ToWide(char16_t* buffer, int32_t bufferLength) const {
    const char* cursor = CStr();
    const bool measureOnly = buffer == nullptr || bufferLength <= 0;
    int32_t units = 0;
    for (;;) {
        const auto lead = uint8_t(*cursor);
        uint32_t codePoint = Utf8DecodeAt(cursor);
        const char* next = Utf8Advance(cursor, 1);
        if (lead != 0 && next == cursor) {
            next = cursor + 1; // not a lead byte: one replacement character per stray byte
        }
        if (codePoint == Utf8InvalidCodePoint || codePoint > 0x10FFFFu ||
            (codePoint >= 0xD800u && codePoint <= 0xDFFFu)) {
            codePoint = 0xFFFDu;
        }
        char16_t encoded[2];
        int32_t count = 1;
        if (codePoint >= 0x10000u) {
            encoded[0] = char16_t(0xD800u + ((codePoint - 0x10000u) >> 10));
            encoded[1] = char16_t(0xDC00u + ((codePoint - 0x10000u) & 0x3FFu));
            count = 2;
        } else {
            encoded[0] = char16_t(codePoint);
        }
        if (!measureOnly) {
            if (units + count > bufferLength) {
                return 0;
            }
            for (int32_t i = 0; i < count; ++i) {
                buffer[units + i] = encoded[i];
            }
        }
        units += count;
        if (lead == 0) {
            return units;
        }
        cursor = next;
    }
}

} // namespace qel
