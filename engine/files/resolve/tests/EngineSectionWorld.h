// A section system for one test with the engine's own section classes: the resolve system initialised, the
// object, animation, collision, effect and camera subsystems' hooks installed, a render device, an empty
// section table and a section layer over an in-memory file system that serves the sections' stored bytes.
// The previous section-type table is restored afterwards.
#pragma once

#include "engine/anim/AnimationSystem.h"
#include "engine/camera/CameraDataStore.h"
#include "engine/collide/CollisionShape.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/RavorSectionLoader.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/files/resolve/tests/SectionTestSupport.h"
#include "engine/fx/EffectTables.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/render/MemoryRenderDevice.h"
#include "tools/ashdata/SectionPayloadBuilder.h"

#include <gtest/gtest.h>
#include <vector>

namespace qel::sectiontest {

struct EngineSectionWorld {
    ResolveSection* previous[SectionTypeCount] = {};
    MemoryRenderDevice device;
    PieceFileSystem fs;
    RavorSectionFSLayer layer{&fs};
    uint32_t nextOffset = 0;

    EngineSectionWorld() {
        for (uint32_t type = 0; type < SectionTypeCount; ++type) {
            previous[type] = GetSectionType(type);
        }
        InitResolveSystem("data\\");
        InstallObjectResolveHooks();
        InstallAnimResolveHooks();
        InstallCollideResolveHooks();
        InstallFxResolveHooks();
        InstallCameraResolveHooks();
        ResetSectionTable();
    }
    ~EngineSectionWorld() {
        ResetSectionTable();
        ObjectList::Reset();
        ObjectZoneManager::Reset();
        for (uint32_t type = 0; type < SectionTypeCount; ++type) {
            RegisterSectionType(type, previous[type]);
        }
    }

    // Places a section's stored bytes raw in part 0 and answers its descriptor and locator.
    SectionDescriptorAndLocator Place(uint32_t type, uint32_t id,
                                      const ashdata::SectionPayloadBuilder& payload,
                                      uint32_t resourceType = 0) {
        const std::string stored = payload.StoredBytes();
        const uint32_t offset = nextOffset;
        nextOffset = (offset + uint32_t(stored.size()) + 15u) & ~15u;
        std::string& bytes = fs.parts[0];
        bytes.resize(nextOffset, '\0');
        bytes.replace(offset, stored.size(), stored);
        SectionDescriptorAndLocator section = {};
        section.descriptor = {
            uint32_t(payload.Data().size()), uint8_t(type), 0, 7, payload.TypeWord(resourceType), id, ~0ull};
        section.locator = {MakeTypedSectionId(type, id), 0, MakeRavorLocation(0, 0, 0, offset),
                           uint32_t(stored.size()), offset};
        return section;
    }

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

// A loader with a recording owner that requests sections and arms.
struct EngineRequester {
    RecordingOwner owner;
    RavorSectionLoader loader{&owner};

    void Request(const std::vector<SectionDescriptorAndLocator>& sections) {
        loader.ReserveRecords(uint32_t(sections.size()));
        for (const SectionDescriptorAndLocator& section : sections) {
            int32_t handle = -2;
            loader.RequestSection(section, &handle, false);
        }
        loader.Arm();
    }
};

} // namespace qel::sectiontest
