// Fuzz support. A zone section's stored bytes (relocation table, then the section data starting with the
// pointer to the zone record), as the zone section builder writes them, turned into a section as the loader
// makes one: 16-byte aligned storage holding exactly the data's bytes, with the table's local pointers
// applied whatever they point at. Header-only, for fuzz targets that already link the file layer.
#pragma once

#include "engine/files/resolve/RelocationTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace ash::testing {

struct RelocatedSection {
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> storage{nullptr, [](uint8_t*) {}};
    size_t size = 0;
    const uint8_t* record = nullptr; // the section's first word, as a pointer
};

inline uint32_t ReadStoredU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

// False when the input is shorter than its relocation table or its section cannot hold the record pointer.
inline bool LoadRelocatedSection(const uint8_t* data, size_t size, RelocatedSection& out) {
    if (size < qel::RelocationHeaderSize) {
        return false;
    }
    uint32_t counts[qel::RelocationKindCount];
    for (uint32_t kind = 0; kind < qel::RelocationKindCount; ++kind) {
        counts[kind] = ReadStoredU32(data + 4 * kind);
    }
    const uint64_t tableSize = qel::RelocationTableSize(counts);
    if (tableSize > size) {
        return false;
    }
    out.size = size - size_t(tableSize);
    out.storage = std::unique_ptr<uint8_t[], void (*)(uint8_t*)>(
        static_cast<uint8_t*>(::operator new[](out.size + 1, std::align_val_t(16))),
        [](uint8_t* p) { ::operator delete[](p, std::align_val_t(16)); });
    memcpy(out.storage.get(), data + tableSize, out.size);
    const uint8_t* locals = data + qel::RelocationHeaderSize;
    for (uint32_t i = 0; i < counts[0]; ++i) {
        const uint32_t offset = ReadStoredU32(locals + 8 * i);
        const uint32_t target = ReadStoredU32(locals + 8 * i + 4);
        if (uint64_t(offset) + 8 <= out.size) {
            const uint64_t pointer = uint64_t(reinterpret_cast<uintptr_t>(out.storage.get())) + target;
            memcpy(out.storage.get() + offset, &pointer, 8);
        }
    }
    if (out.size < 8) {
        return false;
    }
    memcpy(&out.record, out.storage.get(), 8);
    return true;
}

// Design data as the data seed writers store them: {u32 pointer count, (u32 field offset, u32 target
// offset) per pointer, the data}. The data are copied into 8-byte aligned storage and each pointer field
// inside it is set to the storage plus its target, whatever it points at.
struct PatchedData {
    std::unique_ptr<uint64_t[]> storage;
    uint8_t* base = nullptr;
    size_t size = 0;
};

// False when the input is shorter than its pointer list.
inline bool LoadPatchedData(const uint8_t* data, size_t size, PatchedData& out) {
    if (size < 4) {
        return false;
    }
    const uint32_t count = ReadStoredU32(data);
    if (uint64_t(count) * 8 + 4 > size) {
        return false;
    }
    const uint8_t* pointers = data + 4;
    out.size = size - 4 - size_t(count) * 8;
    out.storage.reset(new uint64_t[out.size / 8 + 1]);
    out.base = reinterpret_cast<uint8_t*>(out.storage.get());
    memcpy(out.base, pointers + size_t(count) * 8, out.size);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t field = ReadStoredU32(pointers + 8 * i);
        const uint32_t target = ReadStoredU32(pointers + 8 * i + 4);
        if (uint64_t(field) + 8 <= out.size) {
            const uint64_t pointer = uint64_t(reinterpret_cast<uintptr_t>(out.base)) + target;
            memcpy(out.base + field, &pointer, 8);
        }
    }
    return true;
}

} // namespace ash::testing
