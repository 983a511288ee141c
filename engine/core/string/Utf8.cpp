#include "engine/core/string/Utf8.h"

namespace qel {

namespace {

inline bool Utf8IsContinuation(uint8_t byte) {
    return (byte & 0xC0u) == 0x80u;
}

} // namespace

uint32_t Utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80u) {
        return 1;
    }
    if ((lead & 0xF8u) == 0xF0u) {
        return 4;
    }
    if ((lead & 0xF0u) == 0xE0u) {
        return 3;
    }
    if ((lead & 0xE0u) == 0xC0u) {
        return 2;
    }
    return 0;
}

uint32_t Utf8DecodeAt(const char* cursor) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(cursor);
    const uint32_t length = Utf8SequenceLength(bytes[0]);
    if (length == 0) {
        return Utf8InvalidCodePoint;
    }
    if (length == 1) {
        return bytes[0];
    }
    static constexpr uint8_t LeadMasks[5] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = bytes[0] & LeadMasks[length];
    for (uint32_t i = 1; i < length; ++i) {
        if (bytes[i] == 0) {
            return Utf8InvalidCodePoint; // cut short by the terminator
        }
        codePoint = (codePoint << 6) | (bytes[i] & 0x3Fu);
    }
    return codePoint;
}

const char* Utf8Advance(const char* cursor, int32_t n) {
    for (int32_t step = 0; step < n; ++step) {
        const auto lead = uint8_t(*cursor);
        const uint32_t length = Utf8SequenceLength(lead);
        if (lead == 0 || length == 0) {
            break;
        }
        for (uint32_t i = 0; i < length && *cursor != 0; ++i) {
            ++cursor;
        }
    }
    return cursor;
}

const char* Utf8Retreat(const char* begin, const char* cursor, int32_t n) {
    for (int32_t step = 0; step < n && cursor > begin; ++step) {
        --cursor;
        while (cursor > begin && Utf8IsContinuation(uint8_t(*cursor))) {
            --cursor;
        }
    }
    return cursor;
}

bool Utf8Validate(const char* text, int32_t* count) {
    int32_t characters = 0;
    bool valid = text != nullptr;
    if (valid) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        while (*bytes != 0) {
            const uint8_t lead = *bytes;
            const uint32_t length = Utf8SequenceLength(lead);
            if (length == 0 || lead == 0xC0u || lead == 0xC1u || lead > 0xF4u) {
                valid = false;
                break;
            }
            uint32_t i = 1;
            while (i < length && Utf8IsContinuation(bytes[i])) {
                ++i;
            }
            if (i != length) {
                valid = false;
                break;
            }
            bytes += length;
            ++characters;
        }
    }
    if (count != nullptr) {
        *count = characters;
    }
    return valid;
}

} // namespace qel
