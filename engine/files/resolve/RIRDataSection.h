// The object of section type 7: RIR data records. Each record is one block from the section-data
// allocator, a 16-byte header (reference count, tag, flags, resource type) followed by the record's data,
// kept in a fixed table indexed by the 24-bit RIR id. The record's resource-type handler is told when its
// data are complete, when it is resolved and before it is unloaded or replaced.
//
// Main thread only (the section system and the subsystems that read records on it). Ids outside 1 to
// 1,535,999 are refused at creation with a fatal error; lookups of such ids find nothing. Writes beyond a
// record's size are cut to its size.
#pragma once

#include "engine/files/resolve/ResolveSection.h"

#include <cstdint>

class RIRDataSection : public qel::ResolveSection {
public:
    static constexpr uint32_t RecordCount = 1536000;
    static constexpr uint32_t RecordHeaderSize = 16;
    static constexpr uint8_t RecordFlag_Unresolved = 0x01;
    static constexpr uint8_t RecordFlag_Reallocated = 0x02;

    struct RecordHeader {
        uint16_t refCount;
        uint16_t tag;
        uint16_t zero;
        uint8_t flags;
        uint8_t resourceType;
        uint8_t unused[8];
    };
    static_assert(sizeof(RecordHeader) == RecordHeaderSize);

    // Clears the record table.
    RIRDataSection();

    int32_t CreateTyped(int32_t id, uint32_t resourceType, uint16_t tag, uint32_t size,
                        bool* existed) override;
    void Reallocate(int32_t id, const qel::SectionDescriptor& descriptor) override;
    void Release(int32_t id) override;
    void Discard(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const qel::SectionDescriptor& descriptor) override;
    void Resolve(int32_t id, const qel::SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    uint32_t GetTag(int32_t id) override;
    int32_t FindId(int32_t id) override;

    // The record's data; null without a record, or while it is unresolved when skipUnresolved is set.
    static void* GetData(int32_t rirId, bool skipUnresolved);
    // The size of a record's data; 0 without a record.
    static uint32_t GetDataSize(int32_t rirId);
    // The tag of the record whose data begin at `data`.
    static uint16_t GetTagOfData(const void* data);
    // Counts a present record up; ids outside the table are ignored.
    static void AddRef(int32_t rirId);
    // The record header of an id, or null.
    static RecordHeader* GetRecord(int32_t rirId);

private:
    static void FreeRecord(int32_t rirId);
};
