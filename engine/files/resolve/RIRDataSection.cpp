#include "engine/files/resolve/RIRDataSection.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/Allocator.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/ResourceTypeHandler.h"

#include <cstring>

namespace {

RIRDataSection::RecordHeader* g_rirRecords[RIRDataSection::RecordCount] = {};

bool RirIdInTable(int32_t id) {
    return id >= 1 && uint32_t(id) < RIRDataSection::RecordCount;
}

uint8_t* RirRecordData(RIRDataSection::RecordHeader* record) {
    return reinterpret_cast<uint8_t*>(record) + RIRDataSection::RecordHeaderSize;
}

RIRDataSection::RecordHeader* RirAllocateRecord(uint32_t size) {
    qel::Allocator* allocator = qel::GetSectionDataAllocator();
    if (allocator == nullptr) {
        return nullptr;
    }
    void* block =
        allocator->Alloc(size_t(RIRDataSection::RecordHeaderSize) + size, qel::AllocCategory_General);
    if (block == nullptr) {
        return nullptr;
    }
    memset(block, 0, RIRDataSection::RecordHeaderSize);
    return static_cast<RIRDataSection::RecordHeader*>(block);
}

} // namespace

RIRDataSection::RIRDataSection() {
    memset(g_rirRecords, 0, sizeof(g_rirRecords));
}

RIRDataSection::RecordHeader* RIRDataSection::GetRecord(int32_t rirId) {
    return RirIdInTable(rirId) ? g_rirRecords[rirId] : nullptr;
}

void RIRDataSection::FreeRecord(int32_t rirId) {
    qel::GetSectionDataAllocator()->Free(g_rirRecords[rirId]);
    g_rirRecords[rirId] = nullptr;
}

int32_t RIRDataSection::CreateTyped(int32_t id, uint32_t resourceType, uint16_t tag, uint32_t size,
                                    bool* existed) {
    if (!RirIdInTable(id)) {
        qel::ReportFatalError("Out of range RIRData ID! (requested=%d, maximum=%d)", id, int(RecordCount));
        *existed = false;
        return -1;
    }
    if (RecordHeader* record = g_rirRecords[id]) {
        ++record->refCount;
        *existed = true;
        return id;
    }
    RecordHeader* record = RirAllocateRecord(size);
    *existed = false;
    if (record == nullptr) {
        return -1;
    }
    record->refCount = 1;
    record->tag = tag;
    record->flags = RecordFlag_Unresolved;
    record->resourceType = uint8_t(resourceType & 0x7F);
    g_rirRecords[id] = record;
    return id;
}

void RIRDataSection::Reallocate(int32_t id, const qel::SectionDescriptor& descriptor) {
    RecordHeader* old = GetRecord(id);
    if (old == nullptr) {
        return;
    }
    if (qel::ResourceTypeHandler* handler = qel::GetResourceTypeHandler(old->resourceType)) {
        handler->OnUnload(id);
    }
    const uint16_t refCount = old->refCount;
    FreeRecord(id);
    RecordHeader* record = RirAllocateRecord(descriptor.dataSize);
    if (record == nullptr) {
        return;
    }
    record->refCount = refCount;
    record->tag = descriptor.tag;
    record->flags = RecordFlag_Unresolved | RecordFlag_Reallocated;
    record->resourceType = uint8_t(qel::SectionResourceType(descriptor.typeWord));
    g_rirRecords[id] = record;
}

void RIRDataSection::Release(int32_t id) {
    RecordHeader* record = GetRecord(id);
    if (record == nullptr || record->refCount == 0 || --record->refCount != 0) {
        return;
    }
    if (qel::ResourceTypeHandler* handler = qel::GetResourceTypeHandler(record->resourceType)) {
        handler->OnUnload(id);
    }
    FreeRecord(id);
}

void RIRDataSection::Discard(int32_t id) {
    RecordHeader* record = GetRecord(id);
    if (record == nullptr || record->refCount == 0 || --record->refCount != 0) {
        return;
    }
    FreeRecord(id);
}

uint32_t RIRDataSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    RecordHeader* record = GetRecord(id);
    if (record == nullptr) {
        return length;
    }
    const uint32_t size = GetSize(id);
    const uint32_t room = offset < size ? size - offset : 0;
    memcpy(RirRecordData(record) + offset, source, length < room ? length : room);
    return length;
}

void RIRDataSection::DataComplete(int32_t id, const qel::SectionDescriptor& descriptor) {
    RecordHeader* record = GetRecord(id);
    if (record == nullptr) {
        return;
    }
    if (qel::ResourceTypeHandler* handler = qel::GetResourceTypeHandler(record->resourceType)) {
        handler->OnDataComplete(id, descriptor);
    }
}

void RIRDataSection::Resolve(int32_t id, const qel::SectionDescriptor& descriptor) {
    RecordHeader* record = GetRecord(id);
    if (record == nullptr) {
        return;
    }
    record->flags &= uint8_t(~RecordFlag_Unresolved);
    if (qel::ResourceTypeHandler* handler = qel::GetResourceTypeHandler(record->resourceType)) {
        handler->OnResolve(id, descriptor);
    }
}

void* RIRDataSection::GetObject(int32_t id) {
    RecordHeader* record = GetRecord(id);
    return record != nullptr && record->refCount != 0 ? RirRecordData(record) : nullptr;
}

uint32_t RIRDataSection::GetSize(int32_t id) { return GetDataSize(id); }

uint32_t RIRDataSection::GetDataSize(int32_t id) {
    RecordHeader* record = GetRecord(id);
    if (record == nullptr) {
        return 0;
    }
    return uint32_t(qel::GetSectionDataAllocator()->GetAllocationSize(record) - RecordHeaderSize);
}

uint32_t RIRDataSection::GetRefCount(int32_t id) {
    RecordHeader* record = GetRecord(id);
    return record != nullptr ? record->refCount : 0;
}

uint32_t RIRDataSection::GetRefCountIfPresent(int32_t id) {
    return GetRefCount(id);
}

uint32_t RIRDataSection::GetTag(int32_t id) {
    RecordHeader* record = GetRecord(id);
    return record != nullptr ? record->tag : 0;
}

int32_t RIRDataSection::FindId(int32_t id) {
    RecordHeader* record = GetRecord(id);
    return record != nullptr && record->refCount != 0 ? id : -1;
}

void* RIRDataSection::GetData(int32_t rirId, bool skipUnresolved) {
    RecordHeader* record = GetRecord(rirId);
    if (record == nullptr || (skipUnresolved && (record->flags & RecordFlag_Unresolved) != 0)) {
        return nullptr;
    }
    return RirRecordData(record);
}

uint16_t RIRDataSection::GetTagOfData(const void* data) {
    const RecordHeader* record =
        reinterpret_cast<const RecordHeader*>(static_cast<const uint8_t*>(data) - RecordHeaderSize);
    return record->tag;
}

void RIRDataSection::AddRef(int32_t rirId) {
    if (RecordHeader* record = GetRecord(rirId)) {
        ++record->refCount;
    }
}
