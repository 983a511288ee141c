#include "engine/files/lang/LocalsFormat.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qel {

namespace {

uint32_t LocalsReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void LocalsAppendLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(char(uint8_t(value >> (8 * i))));
    }
}

std::string LocalsProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string LocalsProblem(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

} // namespace

LocalsFileHeader DecodeLocalsHeader(const uint8_t* bytes) {
    return {LocalsReadU32(bytes + Locals::ReservedOffset), LocalsReadU32(bytes + Locals::CountOffset)};
}

uint64_t DecodeLocalsSlot(const uint8_t* bytes, uint32_t slot) {
    const uint8_t* p = bytes + LocalsSlotTableEnd(slot);
    return uint64_t(LocalsReadU32(p)) | uint64_t(LocalsReadU32(p + 4)) << 32;
}

bool CheckLocalsFile(const uint8_t* bytes, uint64_t size, std::string* problem) {
    if (size < Locals::HeaderSize) {
        *problem =
            LocalsProblem("%" PRIu64 " bytes cannot hold the %u-byte header", size, Locals::HeaderSize);
        return false;
    }
    const LocalsFileHeader header = DecodeLocalsHeader(bytes);
    const uint64_t tableEnd = LocalsSlotTableEnd(header.count);
    if (tableEnd > size) {
        *problem = LocalsProblem("the table of %u slots needs %" PRIu64 " bytes, the file has %" PRIu64,
                                 header.count, tableEnd, size);
        return false;
    }
    for (uint32_t slot = 0; slot < header.count; ++slot) {
        const uint64_t offset = DecodeLocalsSlot(bytes, slot);
        if (offset == 0) {
            continue;
        }
        if (offset < tableEnd || offset >= size) {
            *problem = LocalsProblem("slot %u points at byte %" PRIu64 ", outside the strings (bytes %" PRIu64
                                     " to %" PRIu64 ")",
                                     slot, offset, tableEnd, size);
            return false;
        }
        if (offset != tableEnd && bytes[offset - 1] != '\0') {
            // Strings follow each other, each after the previous one's terminator: an offset into the middle
            // of one, or strings whose terminators were overwritten, mean the file is damaged.
            *problem = LocalsProblem("slot %u points at byte %" PRIu64 ", which does not start a string",
                                     slot, offset);
            return false;
        }
        if (memchr(bytes + offset, '\0', size_t(size - offset)) == nullptr) {
            *problem = LocalsProblem(
                "the string of slot %u (byte %" PRIu64 ") ends with the file, unterminated", slot, offset);
            return false;
        }
    }
    return true;
}

std::string EncodeLocalsFile(const std::vector<LocalsSlot>& slots, uint32_t reserved) {
    std::string out;
    LocalsAppendLittleEndian(out, reserved, 4);
    LocalsAppendLittleEndian(out, slots.size(), 4);
    std::string strings;
    uint64_t at = LocalsSlotTableEnd(uint32_t(slots.size()));
    for (const LocalsSlot& slot : slots) {
        if (slot.empty) {
            LocalsAppendLittleEndian(out, 0, 8);
            continue;
        }
        LocalsAppendLittleEndian(out, at + strings.size(), 8);
        strings += slot.name;
        strings += ' ';
        strings += slot.text;
        strings.push_back('\0');
    }
    return out + strings;
}

} // namespace qel
