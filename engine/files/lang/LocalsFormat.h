// The layout of "locals.bin", the localization table file (little-endian), shared by the engine's reader
// and the data tools' writer:
//   0  u32 reserved (not interpreted)
//   4  u32 count (number of slots)
//   8  count x u64: byte offset of each slot's string from the start of the file, 0 for an empty slot
//   then NUL-terminated strings, each "<name> <text>" (UTF-8).
//
// CheckLocalsFile is the reader's gate: a file that passes can be walked slot by slot without reading
// outside its bytes (every offset lies after the slot table, starts a string, right after the table or
// after another string's terminator, and its string ends before the file does).
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct LocalsFileHeader {
    uint32_t reserved;
    uint32_t count;
};

namespace Locals {
constexpr uint32_t ReservedOffset = 0;
constexpr uint32_t CountOffset = 4;
constexpr uint32_t HeaderSize = 8;
constexpr uint32_t SlotSize = 8;
} // namespace Locals

static_assert(offsetof(LocalsFileHeader, reserved) == Locals::ReservedOffset);
static_assert(offsetof(LocalsFileHeader, count) == Locals::CountOffset);
static_assert(sizeof(LocalsFileHeader) == Locals::HeaderSize);

// Where the strings may start: after the header and the slot table.
constexpr uint64_t LocalsSlotTableEnd(uint32_t count) {
    return Locals::HeaderSize + uint64_t(count) * Locals::SlotSize;
}

// The header of a file of at least Locals::HeaderSize bytes.
LocalsFileHeader DecodeLocalsHeader(const uint8_t* bytes);
// The offset of a slot (the slot table must lie inside the file).
uint64_t DecodeLocalsSlot(const uint8_t* bytes, uint32_t slot);

// True when the file keeps to the layout; otherwise false with what is wrong in *problem.
bool CheckLocalsFile(const uint8_t* bytes, uint64_t size, std::string* problem);

// One slot for the writer: empty (offset 0), or a name and a text joined by one space.
struct LocalsSlot {
    std::string name;
    std::string text;
    bool empty = false;
};

// The bytes of a file with these slots, strings in slot order after the table.
std::string EncodeLocalsFile(const std::vector<LocalsSlot>& slots, uint32_t reserved = 0);

} // namespace qel
