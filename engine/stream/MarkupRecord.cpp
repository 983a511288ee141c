#include "engine/stream/MarkupRecord.h"

#include "engine/core/PlatformLog.h"

#include <cstring>

namespace {

template <class T> T ReadField(const uint8_t* bytes, uint32_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

template <class T> void WriteField(uint8_t* bytes, uint32_t offset, const T& value) {
    std::memcpy(bytes + offset, &value, sizeof(T));
}

qel::Vector3 ReadTriple(const uint8_t* bytes, uint32_t offset) {
    return qel::Vector3{ReadField<float>(bytes, offset), ReadField<float>(bytes, offset + 4),
                        ReadField<float>(bytes, offset + 8), 0.0f};
}

void WriteTriple(uint8_t* bytes, uint32_t offset, const qel::Vector3& v) {
    WriteField(bytes, offset, v.x);
    WriteField(bytes, offset + 4, v.y);
    WriteField(bytes, offset + 8, v.z);
}

static_assert(MarkupRecord::Offset_MaxOffset + 12 == MarkupRecord::Offset_PointCount);
static_assert(MarkupRecord::Offset_PointCount + 8 == MarkupRecord::HeaderSize);
static_assert(sizeof(qel::Vector3) == MarkupRecord::PointSize);

} // namespace

uint32_t MarkupRecordSize(int32_t pointCount) {
    return MarkupRecord::HeaderSize + uint32_t(pointCount > 0 ? pointCount : 0) * MarkupRecord::PointSize;
}

bool ReadMarkupRecord(const uint8_t* bytes, uint32_t size, MarkupRecord& out) {
    if (bytes == nullptr || size < MarkupRecord::HeaderSize) {
        qel::PlatformLog("Markup", "Markup record refused: %u bytes are shorter than its %u-byte header",
                         size, MarkupRecord::HeaderSize);
        return false;
    }
    const int32_t count = ReadField<int32_t>(bytes, MarkupRecord::Offset_PointCount);
    if (count < 0) {
        qel::PlatformLog("Markup", "Markup record refused: negative point count %d", count);
        return false;
    }
    const uint64_t room = (uint64_t(size) - MarkupRecord::HeaderSize) / MarkupRecord::PointSize;
    if (uint64_t(count) > room) {
        qel::PlatformLog(
            "Markup", "Markup record refused: point count %d runs past its data (%u bytes hold %llu points)",
            count, size, static_cast<unsigned long long>(room));
        return false;
    }
    MarkupData data;
    data.creationFlags = ReadField<uint32_t>(bytes, MarkupRecord::Offset_CreationFlags);
    data.reserved = ReadField<uint16_t>(bytes, MarkupRecord::Offset_Reserved);
    data.id = ReadField<int16_t>(bytes, MarkupRecord::Offset_Id);
    data.bone = ReadField<int16_t>(bytes, MarkupRecord::Offset_Bone);
    data.kind = ReadField<uint8_t>(bytes, MarkupRecord::Offset_Kind);
    data.type = ReadField<uint8_t>(bytes, MarkupRecord::Offset_Type);
    data.initialFlags = ReadField<uint32_t>(bytes, MarkupRecord::Offset_InitialFlags);
    data.options = ReadField<uint32_t>(bytes, MarkupRecord::Offset_Options);
    data.centre = ReadTriple(bytes, MarkupRecord::Offset_Centre);
    data.minOffset = ReadTriple(bytes, MarkupRecord::Offset_MinOffset);
    data.maxOffset = ReadTriple(bytes, MarkupRecord::Offset_MaxOffset);

    qel::Array<qel::Vector3> block;
    block.Resize(uint32_t(count) + 1);
    if (block.GetCount() != uint32_t(count) + 1) {
        qel::PlatformLog("Markup", "Markup record refused: no memory for %d points", count);
        return false;
    }
    MarkupData::SetPointCount(block.GetData(), count);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(&block[uint32_t(i) + 1],
                    bytes + MarkupRecord::HeaderSize + uint32_t(i) * MarkupRecord::PointSize,
                    MarkupRecord::PointSize);
    }
    out.pointBlock = static_cast<qel::Array<qel::Vector3>&&>(block);
    out.data = data;
    out.data.pointBlock = out.pointBlock.GetData();
    return true;
}

uint32_t WriteMarkupRecord(const MarkupData& data, const qel::Vector3* points, int32_t count, uint8_t* out,
                           uint32_t capacity) {
    const uint32_t size = MarkupRecordSize(count);
    if (out == nullptr || capacity < size || count < 0) {
        return 0;
    }
    std::memset(out, 0, MarkupRecord::HeaderSize);
    WriteField(out, MarkupRecord::Offset_CreationFlags, data.creationFlags);
    WriteField(out, MarkupRecord::Offset_Reserved, data.reserved);
    WriteField(out, MarkupRecord::Offset_Id, data.id);
    WriteField(out, MarkupRecord::Offset_Bone, data.bone);
    WriteField(out, MarkupRecord::Offset_Kind, data.kind);
    WriteField(out, MarkupRecord::Offset_Type, data.type);
    WriteField(out, MarkupRecord::Offset_InitialFlags, data.initialFlags);
    WriteField(out, MarkupRecord::Offset_Options, data.options);
    WriteTriple(out, MarkupRecord::Offset_Centre, data.centre);
    WriteTriple(out, MarkupRecord::Offset_MinOffset, data.minOffset);
    WriteTriple(out, MarkupRecord::Offset_MaxOffset, data.maxOffset);
    WriteField(out, MarkupRecord::Offset_PointCount, count);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(out + MarkupRecord::HeaderSize + uint32_t(i) * MarkupRecord::PointSize, &points[i],
                    MarkupRecord::PointSize);
    }
    return size;
}
