#include "engine/files/resolve/RenderResourceSection.h"

#include "engine/files/resolve/tests/EngineSectionWorld.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace qel {
namespace {

using namespace sectiontest;

TEST(RenderResourceSectionTest, ResourcesByTypeAndTheirFinalisation) {
    MemoryRenderDevice device;
    RenderResourceSection section(SectionType_InstanceRenderResource);
    struct Case {
        uint32_t resourceType;
        bool made;
        bool finalisedAtDataComplete;
        bool predicate19;
        bool predicate20;
    };
    const Case cases[] = {
        {5, true, false, true, true},   {26, true, false, true, false}, {27, true, true, true, false},
        {116, true, false, true, true}, {117, true, false, true, true}, {9, false, false, false, false},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resourceType);
        bool existed = true;
        ASSERT_EQ(section.CreateFromDescriptor({1, 0, nullptr}, id, c.resourceType, 0, 32, &existed), id);
        EXPECT_FALSE(existed);
        EXPECT_EQ(section.GetObject(id) != nullptr, c.made);
        EXPECT_EQ(section.GetStorage(id) != nullptr, c.made);
        EXPECT_EQ(section.GetSize(id), 32u);
        SectionDescriptor descriptor = {};
        descriptor.typeWord = MakeSectionTypeWord(c.resourceType, 0);
        EXPECT_EQ(section.HoldsRenderResource(descriptor), c.predicate19);
        EXPECT_EQ(section.HoldsSampledResource(descriptor), c.predicate20);
        section.DataComplete(id, descriptor);
        EXPECT_EQ(section.IsResolved(id), c.made && c.finalisedAtDataComplete);
        section.Resolve(id, descriptor);
        // Model data are finalised at DataComplete only; the others at Resolve.
        EXPECT_EQ(section.IsResolved(id), c.made);
        ++id;
    }
    EXPECT_EQ(device.GetLiveObjectCount(), 5u);
    // A second create counts; releases destroy at zero; a discard destroys at once.
    bool existed = false;
    EXPECT_EQ(section.CreateFromDescriptor({1, 0, nullptr}, 1, 5, 0, 32, &existed), 1);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(section.TryAddRef(1));
    EXPECT_EQ(section.GetRefCount(1), 3u);
    section.Release(1);
    section.Release(1);
    EXPECT_EQ(section.FindId(1), 1);
    section.Release(1);
    EXPECT_EQ(section.FindId(1), -1);
    EXPECT_FALSE(section.TryAddRef(1));
    section.Discard(2);
    EXPECT_EQ(section.FindId(2), -1);
    for (int32_t rest = 3; rest < id; ++rest) {
        section.Release(rest);
    }
    EXPECT_EQ(device.GetLiveObjectCount(), 0u);
}

TEST(RenderResourceSectionTest, ReloadingTexturesCountsEachFinalisedOneUntilItIsReadAgain) {
    EngineSectionWorld world;
    const std::string first(48, 'a');
    const std::string second(64, 'b');
    const auto t1 = world.Place(SectionType_RenderResource, 1, ashdata::SectionPayloadBuilder(first), 5);
    const auto t2 = world.Place(SectionType_RenderResource, 2, ashdata::SectionPayloadBuilder(second), 5);
    // A resource type without a device object stays null and is never reloaded.
    const auto none = world.Place(SectionType_RenderResource, 3, ashdata::SectionPayloadBuilder("zz"), 99);
    EngineRequester requester;
    requester.Request({t1, t2, none});
    world.Pump();
    ASSERT_EQ(requester.owner.resolvedCalls, 1);
    auto* textures = static_cast<RenderResourceSection*>(GetSectionType(SectionType_RenderResource));
    ASSERT_TRUE(textures->IsResolved(1));
    ASSERT_TRUE(textures->IsResolved(2));
    EXPECT_FALSE(textures->IsResolved(3));

    // The device loses the data (a reset); reloading reads them again.
    memset(textures->GetStorage(1), 0, first.size());
    const size_t readsBefore = world.fs.reads.size();
    ReloadAllTextures();
    EXPECT_EQ(world.device.GetFrameWaitCount(), 1u);
    EXPECT_EQ(textures->GetReloadsOutstanding(), 2);
    EXPECT_FALSE(textures->IsResolved(1));
    EXPECT_EQ(textures->GetFlags(1) & RenderResourceSection::Flag_Reloading,
              RenderResourceSection::Flag_Reloading);
    world.Pump();
    EXPECT_EQ(textures->GetReloadsOutstanding(), 0);
    EXPECT_GT(world.fs.reads.size(), readsBefore);
    EXPECT_TRUE(textures->IsResolved(1));
    EXPECT_EQ(textures->GetFlags(1), 0u);
    EXPECT_EQ(std::string(static_cast<const char*>(textures->GetStorage(1)), first.size()), first);
    EXPECT_EQ(textures->GetRefCount(1), 1u);

    requester.loader.ReleaseSections();
    EXPECT_EQ(textures->FindId(1), -1);
    EXPECT_EQ(world.device.GetLiveObjectCount(), 0u);
}

TEST(RenderResourceSectionTest, TextureLookupsFromAnotherThreadRunWhileTheMainThreadChangesTheMap) {
    MemoryRenderDevice device;
    RenderResourceSection textures(SectionType_RenderResource);
    bool existed = false;
    ASSERT_EQ(textures.CreateFromDescriptor({1, 0, nullptr}, 1, 5, 0, 16, &existed), 1);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> lookups{0};
    std::thread reader([&] {
        do {
            // Id 1 lives throughout; the others come and go (and grow the map) on the main thread.
            EXPECT_EQ(textures.FindId(1), 1);
            EXPECT_NE(textures.GetStorage(1), nullptr);
            textures.GetObject(int32_t(lookups.load() % 300) + 2);
            lookups.fetch_add(1);
        } while (!stop.load());
    });
    // Let the reader start before the map changes (bounded wait on its own count).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lookups.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    for (int round = 0; round < 20; ++round) {
        for (int32_t id = 2; id < 300; ++id) {
            textures.CreateFromDescriptor({1, 0, nullptr}, id, 5, 0, 8, &existed);
        }
        for (int32_t id = 2; id < 300; ++id) {
            textures.Release(id);
        }
    }
    stop.store(true);
    reader.join();
    EXPECT_GT(lookups.load(), 0u);
    textures.Release(1);
    EXPECT_EQ(device.GetLiveObjectCount(), 0u);
}

} // namespace
} // namespace qel
