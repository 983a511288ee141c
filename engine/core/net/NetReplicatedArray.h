// NetReplicatedArray: a replicated array of 16-byte elements kept by a master and mirrored by its duplicates.
// The master changes it through Set, Append and Erase, which mark it changed and record each change in a
// change log of {operation, index, element} (2 overwrite, 3 append, 4 erase); once the log would hold a
// third of the array or more, the array is sent whole instead (full resend).
//
// Transfer format (ranged integers take the bits their range needs):
//   has-changes (1 bit); if set, full (1 bit);
//   full: chunks of a count ranged 0..127 (7 bits) followed by that many elements (128 bits each, the
//         element's bytes in memory order); a chunk of 127 is followed by another chunk, so that a list of
//         any length arrives whole (a list of fewer than 127 elements is a single chunk);
//   not full: has-log (1 bit); if set, the operation count (32 bits) and per operation the operation ranged
//         0..5 (3 bits), small-index (1 bit, index below 256), the index in 8 bits when small else 32 bits,
//         and the element (128 bits).
// After a write, a full transfer leaves full resend set when changes were pending (the regular peers then
// receive the whole array next), any other write clears the changed and full-resend marks; the log is
// emptied either way.
//
// A read takes nothing from data that does not hold together: a list past the reader's capacity, an
// operation other than 2, 3 or 4, an index outside the array as the operations before it leave it, or data
// that ends early leave the array as it was and answer false with the reason in error. Not thread-safe.
#pragma once

#include "engine/core/net/NetBitStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace qel {

template <class Element> class NetReplicatedArray {
public:
    static_assert(sizeof(Element) == 16 && std::is_trivially_copyable_v<Element>,
                  "replicated array elements are 16 plain bytes");

    static constexpr int32_t Op_Set = 2;
    static constexpr int32_t Op_Append = 3;
    static constexpr int32_t Op_Erase = 4;
    static constexpr uint32_t ChunkMax = 127;
    static constexpr uint32_t ElementBits = 128;
    // The fewest bits one logged operation takes (operation, small-index bit, 8-bit index, element).
    static constexpr uint32_t MinOperationBits = 3 + 1 + 8 + ElementBits;

    struct Operation {
        int32_t op = 0;
        int32_t index = 0;
        Element element{};
    };

    // capacity: the most elements a read accepts.
    explicit NetReplicatedArray(uint32_t capacity) : m_capacity(capacity) {}

    uint32_t GetCount() const { return uint32_t(m_elements.size()); }
    const Element& operator[](uint32_t index) const { return m_elements[index]; }
    const std::vector<Element>& GetElements() const { return m_elements; }
    const std::vector<Operation>& GetLog() const { return m_log; }
    bool IsChanged() const { return m_changed; }
    bool IsFullResend() const { return m_fullResend; }

    void Set(uint32_t index, const Element& element) {
        m_changed = true;
        Log(Op_Set, int32_t(index), element);
        m_elements[index] = element;
    }
    void Append(const Element& element) {
        m_changed = true;
        Log(Op_Append, 0, element);
        m_elements.push_back(element);
    }
    void Erase(uint32_t index) {
        m_changed = true;
        if (!m_fullResend) {
            m_log.push_back(Operation{Op_Erase, int32_t(index), Element{}});
        }
        m_elements.erase(m_elements.begin() + index);
    }
    // Empties the array and forgets pending changes.
    void Clear() {
        m_elements.clear();
        m_log.clear();
        m_changed = false;
        m_fullResend = false;
    }

    void Write(NetBitStream& stream, bool fullTransfer) {
        const bool hasChanges = fullTransfer || m_changed;
        stream.WriteBit(hasChanges);
        if (hasChanges) {
            const bool full = fullTransfer || m_fullResend;
            stream.WriteBit(full);
            if (full) {
                WriteChunks(stream);
            } else {
                stream.WriteBit(!m_log.empty());
                if (!m_log.empty()) {
                    stream.WriteBits(m_log.size(), 32);
                    for (const Operation& operation : m_log) {
                        stream.WriteRanged(uint32_t(operation.op), 0, 5);
                        const uint32_t index = uint32_t(operation.index);
                        const bool small = index < 256;
                        stream.WriteBit(small);
                        stream.WriteBits(index, small ? 8 : 32);
                        WriteElement(stream, operation.element);
                    }
                }
            }
        }
        if (fullTransfer) {
            m_fullResend = m_changed;
        } else {
            m_changed = false;
            m_fullResend = false;
        }
        m_log.clear();
    }

    bool Read(NetBitStream& stream, std::string& error) {
        bool hasChanges = false;
        if (!stream.ReadBit(hasChanges)) {
            return Fail(error, "the data ends before its change mark");
        }
        if (!hasChanges) {
            return true;
        }
        bool full = false;
        if (!stream.ReadBit(full)) {
            return Fail(error, "the data ends before its full mark");
        }
        return full ? ReadChunks(stream, error) : ReadLog(stream, error);
    }

private:
    void Log(int32_t op, int32_t index, const Element& element) {
        if (m_fullResend) {
            return;
        }
        if (m_log.size() < m_elements.size() / 3) {
            m_log.push_back(Operation{op, index, element});
        } else {
            m_fullResend = true;
            m_log.clear();
        }
    }

    static void WriteElement(NetBitStream& stream, const Element& element) {
        uint8_t bytes[sizeof(Element)];
        std::memcpy(bytes, &element, sizeof(Element));
        for (uint8_t byte : bytes) {
            stream.WriteBits(byte, 8);
        }
    }
    static bool ReadElement(NetBitStream& stream, Element& element) {
        uint8_t bytes[sizeof(Element)];
        for (uint8_t& byte : bytes) {
            uint64_t value = 0;
            if (!stream.ReadBits(value, 8)) {
                return false;
            }
            byte = uint8_t(value);
        }
        std::memcpy(&element, bytes, sizeof(Element));
        return true;
    }

    void WriteChunks(NetBitStream& stream) const {
        size_t next = 0;
        uint32_t chunk = 0;
        do {
            const size_t left = m_elements.size() - next;
            chunk = left < ChunkMax ? uint32_t(left) : ChunkMax;
            stream.WriteRanged(chunk, 0, ChunkMax);
            for (uint32_t i = 0; i < chunk; ++i) {
                WriteElement(stream, m_elements[next + i]);
            }
            next += chunk;
        } while (chunk == ChunkMax);
    }

    bool ReadChunks(NetBitStream& stream, std::string& error) {
        std::vector<Element> elements;
        uint32_t chunk = 0;
        do {
            if (!stream.ReadRanged(chunk, 0, ChunkMax)) {
                return Fail(error, "the full list ends before a chunk count");
            }
            if (elements.size() + chunk > m_capacity) {
                return Fail(error, "the full list holds more than " + std::to_string(m_capacity) + " entries");
            }
            for (uint32_t i = 0; i < chunk; ++i) {
                Element element{};
                if (!ReadElement(stream, element)) {
                    return Fail(error, "the full list ends inside entry " + std::to_string(elements.size()));
                }
                elements.push_back(element);
            }
        } while (chunk == ChunkMax);
        m_elements.swap(elements);
        return true;
    }

    bool ReadLog(NetBitStream& stream, std::string& error) {
        bool hasLog = false;
        if (!stream.ReadBit(hasLog)) {
            return Fail(error, "the data ends before its log mark");
        }
        if (!hasLog) {
            return true;
        }
        uint64_t count = 0;
        if (!stream.ReadBits(count, 32)) {
            return Fail(error, "the change log ends before its count");
        }
        const uint64_t left = uint64_t(stream.GetBitCount()) - stream.GetReadOffset();
        if (count > left / MinOperationBits) {
            return Fail(error, "the change log counts " + std::to_string(count) +
                                   " operations, more than its data holds");
        }
        std::vector<Element> elements = m_elements;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t op = 0;
            bool small = false;
            uint64_t index = 0;
            Element element{};
            if (!stream.ReadBits(op, 3) || !stream.ReadBit(small) || !stream.ReadBits(index, small ? 8 : 32) ||
                !ReadElement(stream, element)) {
                return Fail(error, "the change log ends inside operation " + std::to_string(i));
            }
            if (op == uint64_t(Op_Append)) {
                if (elements.size() >= m_capacity) {
                    return Fail(error, "the change log grows the list past " + std::to_string(m_capacity) +
                                           " entries");
                }
                elements.push_back(element);
                continue;
            }
            if (op != uint64_t(Op_Set) && op != uint64_t(Op_Erase)) {
                return Fail(error, "operation " + std::to_string(i) + " is " + std::to_string(op) +
                                       ", not 2, 3 or 4");
            }
            if (index >= elements.size()) {
                return Fail(error, "operation " + std::to_string(i) + " names index " + std::to_string(index) +
                                       " of a list of " + std::to_string(elements.size()));
            }
            if (op == uint64_t(Op_Set)) {
                elements[size_t(index)] = element;
            } else {
                elements.erase(elements.begin() + std::ptrdiff_t(index));
            }
        }
        m_elements.swap(elements);
        return true;
    }

    static bool Fail(std::string& error, const std::string& reason) {
        error = reason;
        return false;
    }

    std::vector<Element> m_elements;
    std::vector<Operation> m_log;
    uint32_t m_capacity;
    bool m_changed = false;
    bool m_fullResend = false;
};

} // namespace qel
