// Reads back the streams of a minidump written by our writer, for tests.
#pragma once

#include "platform/os/MiniDumpFile.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace yv {

inline uint32_t DumpRead32(const std::string& dump, size_t at) {
    uint32_t value = 0;
    if (at + 4 <= dump.size()) {
        std::memcpy(&value, dump.data() + at, 4);
    }
    return value;
}

inline uint64_t DumpRead64(const std::string& dump, size_t at) {
    uint64_t value = 0;
    if (at + 8 <= dump.size()) {
        std::memcpy(&value, dump.data() + at, 8);
    }
    return value;
}

// The bytes of the first stream of a type; empty when the dump has none or is not a minidump.
inline std::string DumpStream(const std::string& dump, uint32_t type) {
    if (DumpRead32(dump, 0) != os::MiniDumpSignature) {
        return {};
    }
    const uint32_t count = DumpRead32(dump, 8);
    const uint32_t directory = DumpRead32(dump, 12);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = directory + i * 12;
        if (DumpRead32(dump, entry) == type) {
            const uint32_t size = DumpRead32(dump, entry + 4);
            const uint32_t rva = DumpRead32(dump, entry + 8);
            return rva + size <= dump.size() ? dump.substr(rva, size) : std::string();
        }
    }
    return {};
}

} // namespace yv
