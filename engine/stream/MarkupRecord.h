// The stored form of one markup's geometry and identity record (MarkupData) and its point block, as markup
// data is kept in files and buffers, with its reader and writer. Little-endian, offsets in bytes:
//
//   +0  u32 creation flags      +4  u16 reserved       +6  i16 id            +8  i16 bone
//   +10 u8 kind                 +11 u8 type            +12 u32 initial flags +16 u32 options
//   +20 f32 x3 centre           +32 f32 x3 minimum offset                    +44 f32 x3 maximum offset
//   +56 i32 point count         +60 u32 zero
//   +64 the points, 16 bytes each (f32 x, y, z, w)
//
// The reader checks the header and the point count against the bytes given before it reads a point: a record
// that is too short, whose point count is negative, or whose points run past its data is refused with a
// message on the platform log ("Markup") and leaves the output untouched. Pure functions; any thread.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/stream/Markup.h"

#include <cstdint>

struct MarkupRecord {
    static constexpr uint32_t Offset_CreationFlags = 0;
    static constexpr uint32_t Offset_Reserved = 4;
    static constexpr uint32_t Offset_Id = 6;
    static constexpr uint32_t Offset_Bone = 8;
    static constexpr uint32_t Offset_Kind = 10;
    static constexpr uint32_t Offset_Type = 11;
    static constexpr uint32_t Offset_InitialFlags = 12;
    static constexpr uint32_t Offset_Options = 16;
    static constexpr uint32_t Offset_Centre = 20;
    static constexpr uint32_t Offset_MinOffset = 32;
    static constexpr uint32_t Offset_MaxOffset = 44;
    static constexpr uint32_t Offset_PointCount = 56;
    static constexpr uint32_t HeaderSize = 64;
    static constexpr uint32_t PointSize = 16;

    MarkupData data;
    // Element 0 holds the point count, then one element per point; data.pointBlock points here.
    qel::Array<qel::Vector3> pointBlock;

    MarkupRecord() = default;
    MarkupRecord(const MarkupRecord&) = delete;
    MarkupRecord& operator=(const MarkupRecord&) = delete;
};

// Reads a stored record into out; false (with the message) for a record that does not hold together.
bool ReadMarkupRecord(const uint8_t* bytes, uint32_t size, MarkupRecord& out);
// The stored size of a record of that many points.
uint32_t MarkupRecordSize(int32_t pointCount);
// Writes the data and its points (count points) into out, which holds capacity bytes; answers the bytes
// written, 0 when they do not fit.
uint32_t WriteMarkupRecord(const MarkupData& data, const qel::Vector3* points, int32_t count, uint8_t* out,
                           uint32_t capacity);
