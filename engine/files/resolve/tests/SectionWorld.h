// A section system for one test: memory section classes installed for a few section types (the previous
// table entries restored afterwards), an empty section table, and a section layer over an in-memory file
// system whose parts the test fills with sections' stored bytes.
#pragma once

#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/SectionBatch.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/files/resolve/tests/SectionTestSupport.h"
#include "tools/ashdata/SectionPayloadBuilder.h"

#include <gtest/gtest.h>

namespace qel::sectiontest {

constexpr uint32_t AnimationType = 2;
constexpr uint32_t MaterialType = 10;
constexpr uint32_t ObjectType = 11;

struct SectionWorld {
    MemorySection animations;
    MemorySection materials;
    MemorySection objects;
    ResolveSection* previous[SectionTypeCount] = {};
    PieceFileSystem fs;
    RavorSectionFSLayer layer{&fs};

    SectionWorld() {
        for (uint32_t type = 0; type < SectionTypeCount; ++type) {
            previous[type] = GetSectionType(type);
        }
        RegisterSectionType(AnimationType, &animations);
        RegisterSectionType(MaterialType, &materials);
        RegisterSectionType(ObjectType, &objects);
        ResetSectionTable();
    }
    ~SectionWorld() {
        ResetSectionTable();
        for (uint32_t type = 0; type < SectionTypeCount; ++type) {
            RegisterSectionType(type, previous[type]);
        }
    }

    MemorySection& Type(uint32_t type) {
        return type == AnimationType ? animations : type == MaterialType ? materials : objects;
    }

    // Places a section's stored bytes raw at `offset` of `part` and answers its descriptor and locator.
    SectionDescriptorAndLocator Place(uint32_t type, uint32_t id,
                                      const ashdata::SectionPayloadBuilder& payload, uint32_t offset,
                                      uint32_t part = 0, uint8_t flags = 0) {
        return PlaceBytes(type, id, payload.StoredBytes(), uint32_t(payload.Data().size()),
                          payload.TypeWord(), offset, part, flags);
    }
    SectionDescriptorAndLocator PlaceBytes(uint32_t type, uint32_t id, const std::string& stored,
                                           uint32_t dataSize, uint32_t typeWord, uint32_t offset,
                                           uint32_t part = 0, uint8_t flags = 0) {
        std::string& bytes = fs.parts[part];
        if (bytes.size() < offset + stored.size()) {
            bytes.resize(offset + stored.size(), '\x5A');
        }
        bytes.replace(offset, stored.size(), stored);
        SectionDescriptorAndLocator section = {};
        section.descriptor = {dataSize, uint8_t(type), flags, 7, typeWord, id, ~0ull};
        section.locator = {MakeTypedSectionId(type, id), 0, MakeRavorLocation(part, 0, 0, offset),
                           uint32_t(stored.size()), offset};
        return section;
    }

    // Runs the layer's update until nothing is left to do (bounded).
    int Pump(int limit = 1000) {
        int updates = 0;
        do {
            layer.Update();
            ++updates;
        } while (layer.IsBusy() == 1 && updates < limit);
        EXPECT_LT(updates, limit) << "the section system never became idle";
        return updates;
    }
};

} // namespace qel::sectiontest
