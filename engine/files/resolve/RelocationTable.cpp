#include "engine/files/resolve/RelocationTable.h"

#include "engine/core/LogChannel.h"
#include "engine/files/resolve/ResolveSection.h"

#include <cstring>

namespace qel {

uint64_t RelocationTableSize(const uint32_t counts[RelocationKindCount]) {
    uint64_t size = RelocationHeaderSize;
    for (uint32_t kind = 0; kind < RelocationKindCount; ++kind) {
        size += uint64_t(counts[kind]) * RelocationRecordSize[kind];
    }
    return size;
}

namespace {

// One pass over a table: first checking every record against the storage, then writing.
class RelocationPass {
public:
    RelocationPass(const SectionDescriptor& descriptor, int32_t id, uint8_t* storage, uint32_t size,
                   bool write)
        : m_descriptor(descriptor), m_id(id), m_storage(storage), m_size(size), m_write(write) {}

    bool Run(const uint8_t* table, const uint32_t counts[RelocationKindCount]) {
        const uint8_t* record = table + RelocationHeaderSize;
        for (uint32_t kind = 0; kind < RelocationKindCount; ++kind) {
            for (uint32_t i = 0; i < counts[kind]; ++i, record += RelocationRecordSize[kind]) {
                if (!Apply(kind, i, record)) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    bool Fits(uint32_t kind, uint32_t index, uint64_t offset, uint32_t bytes) const {
        if (offset + bytes <= m_size) {
            return true;
        }
        ReportFatalError("Relocation of kind %u (record %u) of section %u:%d writes %u bytes at offset %llu, "
                         "outside its %u bytes of storage",
                         kind, index, unsigned(m_descriptor.sectionType), m_id, bytes,
                         static_cast<unsigned long long>(offset), m_size);
        return false;
    }

    ResolveSection* Target(uint32_t kind, uint32_t index, int64_t sectionType) const {
        ResolveSection* section = sectionType >= 0 && sectionType < SectionTypeCount
                                      ? GetSectionType(uint32_t(sectionType))
                                      : nullptr;
        if (section == nullptr) {
            ReportFatalError(
                "Relocation of kind %u (record %u) of section %u:%d names section type %lld, which "
                "has no section object",
                kind, index, unsigned(m_descriptor.sectionType), m_id, static_cast<long long>(sectionType));
        }
        return section;
    }

    void WritePointer(uint64_t offset, const void* pointer) const {
        const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
        memcpy(m_storage + offset, &value, sizeof(value));
    }

    bool Apply(uint32_t kind, uint32_t index, const uint8_t* record) {
        switch (kind) {
        case 0: {
            RelocationLocal r;
            memcpy(&r, record, sizeof(r));
            // The target may point just past the end (an empty tail), never beyond it.
            if (!Fits(kind, index, r.offset, 8) || !Fits(kind, index, r.targetOffset, 0)) {
                return false;
            }
            if (m_write) {
                WritePointer(r.offset, m_storage + r.targetOffset);
            }
            return true;
        }
        case 1: {
            RelocationSection r;
            memcpy(&r, record, sizeof(r));
            ResolveSection* target = Target(kind, index, r.sectionType);
            if (target == nullptr || !Fits(kind, index, r.offset, 8)) {
                return false;
            }
            if (m_write) {
                uint8_t* base = static_cast<uint8_t*>(target->GetStorage(int32_t(r.id)));
                // An absent target stays null rather than becoming a pointer made of the addend alone.
                WritePointer(r.offset, base != nullptr ? base + r.addend : nullptr);
            }
            return true;
        }
        case 2: {
            uint32_t word;
            memcpy(&word, record, 4);
            const uint64_t offset = uint64_t(word & RelocationWordIndexMask) * 4;
            if (!Fits(kind, index, offset, 4)) {
                return false;
            }
            if (m_write) {
                uint32_t value;
                memcpy(&value, m_storage + offset, 4);
                if (value == 0) {
                    value = 0xFFFFFFFFu;
                    memcpy(m_storage + offset, &value, 4);
                }
            }
            return true;
        }
        case 3: {
            RelocationHighWord r;
            memcpy(&r, record, sizeof(r));
            if (!Fits(kind, index, r.offset, 4)) {
                return false;
            }
            if (m_write) {
                uint16_t low;
                memcpy(&low, m_storage + r.offset, 2);
                uint32_t value;
                memcpy(&value, m_storage + r.offset, 4);
                value &= 0xFFFF0000u; // the low half L is cleared, then or-ed back with the high part
                value |= (r.high == 0 && low == 0) ? 0xFFFFFFFFu : (uint32_t(r.high) << 16 | low);
                memcpy(m_storage + r.offset, &value, 4);
            }
            return true;
        }
        default: {
            uint32_t word;
            memcpy(&word, record, 4);
            const uint64_t offset = uint64_t(word & RelocationWordIndexMask) * 4;
            ResolveSection* target = Target(kind, index, word >> RelocationWordTypeShift);
            if (target == nullptr || !Fits(kind, index, offset, 8)) {
                return false;
            }
            if (m_write) {
                uint32_t value;
                memcpy(&value, m_storage + offset, 4);
                value &= 0x7FFFFFFFu;
                WritePointer(offset, target->GetObject(value == 0 ? -1 : int32_t(value)));
            }
            return true;
        }
        }
    }

    const SectionDescriptor& m_descriptor;
    int32_t m_id;
    uint8_t* m_storage;
    uint32_t m_size;
    bool m_write;
};

} // namespace

bool ApplyRelocations(const uint8_t* table, const SectionDescriptor& descriptor, int32_t id) {
    const uint32_t tableSize = SectionRelocationSize(descriptor.typeWord);
    if (tableSize == 0) {
        return true;
    }
    ResolveSection* section = GetSectionType(descriptor.sectionType);
    if (section == nullptr) {
        ReportFatalError("Relocations for section type %u, which has no section object",
                         unsigned(descriptor.sectionType));
        return false;
    }
    uint32_t counts[RelocationKindCount] = {};
    if (tableSize < RelocationHeaderSize) {
        ReportFatalError("Relocation table of section %u:%d is %u bytes, shorter than its %u-byte header",
                         unsigned(descriptor.sectionType), id, tableSize, RelocationHeaderSize);
        return false;
    }
    memcpy(counts, table, RelocationHeaderSize);
    const uint64_t needed = RelocationTableSize(counts);
    if (needed > tableSize) {
        ReportFatalError("Relocation table of section %u:%d needs %llu bytes for its records, has %u",
                         unsigned(descriptor.sectionType), id, static_cast<unsigned long long>(needed),
                         tableSize);
        return false;
    }
    uint8_t* storage = static_cast<uint8_t*>(section->GetStorage(id));
    // The object was created with dataSize bytes; a class that knows a smaller size narrows the bound.
    uint32_t size = storage != nullptr ? descriptor.dataSize : 0;
    const uint32_t known = section->GetSize(id);
    if (known != 0 && known < size) {
        size = known;
    }
    if (!RelocationPass(descriptor, id, storage, size, false).Run(table, counts)) {
        return false;
    }
    return RelocationPass(descriptor, id, storage, size, true).Run(table, counts);
}

} // namespace qel
