// The bounds of a design-data section, for the checks that decide whether a record and every table its
// readers follow lie inside the section before anything reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class DesignDataBounds {
public:
    DesignDataBounds(const uint8_t* begin, size_t size) : m_begin(begin), m_size(size) {}

    // count items of itemSize bytes at p, aligned to `align`; an empty table may have any pointer.
    bool Table(const void* p, uint64_t count, uint32_t itemSize, uint32_t align = 8) const {
        if (count == 0) {
            return true;
        }
        const uint8_t* at = static_cast<const uint8_t*>(p);
        if (at == nullptr || m_begin == nullptr || at < m_begin ||
            (reinterpret_cast<uintptr_t>(at) & (align - 1)) != 0) {
            return false;
        }
        const uint64_t offset = uint64_t(at - m_begin);
        return offset <= m_size && count * itemSize <= m_size - offset;
    }

private:
    const uint8_t* m_begin;
    size_t m_size;
};

} // namespace qel
