#include "engine/files/resolve/SectionBatch.h"

#include "engine/files/MSFileSystem.h"
#include "engine/files/MSThreadedFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "engine/files/resolve/RavorSectionLoader.h"
#include "engine/files/resolve/SectionPatcher.h"
#include "engine/files/resolve/tests/SectionWorld.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace qel {
namespace {

using namespace sectiontest;

std::string BatchPattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = char(seed + i * 13);
    }
    return bytes;
}

struct BatchRequester {
    RecordingOwner owner;
    RavorSectionLoader loader{&owner};
    void Request(const std::vector<SectionDescriptorAndLocator>& sections) {
        for (const auto& section : sections) {
            int32_t handle = -1;
            loader.RequestSection(section, &handle, false);
        }
        loader.Arm();
    }
};

TEST(SectionBatchTest, NeighboursShareAReadUnlessGapPartOrBatchFlagSeparatesThem) {
    struct Case {
        const char* name;
        uint32_t secondOffset;
        uint32_t secondPart;
        uint8_t secondFlags;
        size_t reads;
    };
    // The first section occupies bytes 0 to 15 of part 0.
    const Case cases[] = {
        {"gap of exactly 128 KiB", 16 + 0x20000, 0, 0, 1},
        {"one byte more", 16 + 0x20001, 0, 0, 2},
        {"adjacent in another part", 16, 1, 0, 2},
        {"adjacent with the batch flag", 16, 0, SectionFlag_Valid, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionWorld world;
        const auto a =
            world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(BatchPattern(16, 'a')), 0);
        auto b = world.PlaceBytes(MaterialType, 2, BatchPattern(24, 'b'), 24, 0, c.secondOffset, c.secondPart,
                                  c.secondFlags);
        BatchRequester requester;
        requester.Request({b, a}); // request order does not matter: the queue is sorted by location
        world.Pump();
        EXPECT_EQ(world.fs.reads.size(), c.reads);
        EXPECT_EQ(world.fs.reads[0].record.location, a.locator.location);
        if (c.reads == 1) {
            EXPECT_EQ(world.fs.reads[0].record.size, c.secondOffset + 24);
        }
        EXPECT_EQ(world.animations.Bytes(1), BatchPattern(16, 'a'));
        EXPECT_EQ(world.materials.Bytes(2), BatchPattern(24, 'b'));
        EXPECT_EQ(requester.owner.resolvedCalls, 1);
        EXPECT_EQ(GetSectionBytesInFlight(), 0u);
        requester.loader.ReleaseSections();
    }
}

TEST(SectionBatchTest, SectionsArriveWholeFromPiecesOfAnySize) {
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(1000)}) {
        SCOPED_TRACE(piece);
        SectionWorld world;
        world.fs.pieceSize = piece;
        ashdata::SectionPayloadBuilder first(BatchPattern(40, 'f'));
        first.AddLocalPointer(0, 24);
        first.AddMinusOneIfZero(3);
        const auto a = world.Place(AnimationType, 1, first, 0);
        const auto b =
            world.Place(MaterialType, 2, ashdata::SectionPayloadBuilder(BatchPattern(9, 's')), 200);
        const auto c = world.Place(ObjectType, 3, ashdata::SectionPayloadBuilder(), 300); // no data at all
        BatchRequester requester;
        requester.Request({a, b, c});
        world.Pump(100000);
        ASSERT_EQ(world.fs.reads.size(), 1u);
        const std::string got = world.animations.Bytes(1);
        uint64_t pointer;
        memcpy(&pointer, got.data(), 8);
        EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(world.animations.objects.at(1).storage.data()) + 24);
        EXPECT_EQ(got.substr(8), first.Data().substr(8));
        EXPECT_EQ(world.materials.Bytes(2), BatchPattern(9, 's'));
        EXPECT_EQ(requester.owner.loadedKeys.size(), 3u);
        EXPECT_EQ(requester.owner.resolvedCalls, 1);
        requester.loader.ReleaseSections();
    }
}

TEST(SectionBatchTest, PatchDescriptionInPiecesPlacesRangesInlineBlocksAndRelocations) {
    SectionWorld world;
    world.fs.pieceSize = 5;
    const std::string payload = BatchPattern(100, 'P');
    world.fs.parts[2] = payload;
    ashdata::PatchDescriptionBuilder patch(2, 0, 0, 100);
    patch.AddRange(10, 30, 64);  // over two payload pieces and more
    patch.AddRange(90, 10, 100); // the payload's tail
    patch.AddInline("INLINE", 120);
    ashdata::SectionPayloadBuilder relocations;
    relocations.AddLocalPointer(0, 64);
    const std::string stored = relocations.RelocationTable() + patch.Bytes();
    const auto p =
        world.PlaceBytes(MaterialType, 6, stored, 128, relocations.TypeWord(), 32, 0, SectionFlag_Patch);
    const auto after = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(BatchPattern(12, 'n')),
                                   32 + uint32_t(stored.size()) + 4);
    BatchRequester requester;
    requester.Request({p, after});
    world.Pump(100000);

    const std::string got = world.materials.Bytes(6);
    EXPECT_EQ(got.substr(64, 30), payload.substr(10, 30));
    EXPECT_EQ(got.substr(100, 10), payload.substr(90, 10));
    EXPECT_EQ(got.substr(120, 6), "INLINE");
    uint64_t pointer;
    memcpy(&pointer, got.data(), 8);
    EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(world.materials.objects.at(6).storage.data()) + 64);
    EXPECT_EQ(world.animations.Bytes(1), BatchPattern(12, 'n')); // the section after the patch is found
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(GetLiveSectionPatcherCount(), 0u);
    requester.loader.ReleaseSections();
}

TEST(SectionBatchTest, BrokenPatchesAndShortReadsAreReportedWithoutWritingOutside) {
    struct Case {
        const char* name;
        std::string stored;
        uint32_t dataSize;
        const char* message;
    };
    ashdata::PatchDescriptionBuilder outside(2, 0, 0, 16);
    outside.AddRange(0, 16, 60); // ends past the 64-byte storage
    ashdata::PatchDescriptionBuilder fine(2, 0, 0, 16);
    fine.AddRange(0, 16, 0);
    const Case cases[] = {
        {"range outside the storage", outside.Bytes(), 64, "outside the description or the section"},
        {"description larger than the storage", fine.Bytes(), 20, "does not fit"},
        {"description size below its header", std::string("\x08\0\0\0\0\0\0\0", 8), 64, "does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionWorld world;
        world.fs.parts[2] = BatchPattern(16, 'q');
        ash::testing::FatalErrorRecorder recorder;
        const auto p = world.PlaceBytes(MaterialType, 6, c.stored, c.dataSize, 0, 0, 0, SectionFlag_Patch);
        BatchRequester requester;
        requester.Request({p});
        world.Pump();
        ASSERT_GE(recorder.Dialogs().size(), 1u);
        EXPECT_NE(recorder.Dialogs()[0].message.find(c.message), std::string::npos)
            << recorder.Dialogs()[0].message;
        EXPECT_EQ(world.fs.reads.size(), 1u); // no payload read
        EXPECT_EQ(requester.owner.resolvedCalls, 0);
        EXPECT_EQ(GetLiveSectionPatcherCount(), 0u);
        requester.loader.ReleaseSections();
        EXPECT_EQ(GetSectionEntryCount(), 0u);
    }

    // A read that ends before a section's bytes leaves the section unloaded and says so.
    SectionWorld world;
    ash::testing::FatalErrorRecorder recorder;
    auto a = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(BatchPattern(32, 't')), 0);
    a.locator.storedSize = 20; // the read is 12 bytes short
    BatchRequester requester;
    requester.Request({a});
    world.Pump();
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("ended before"), std::string::npos);
    EXPECT_EQ(FindSectionEntry(a.locator.key)->GetState(), uint32_t(SectionState_Created));
    requester.loader.ReleaseSections();
    EXPECT_EQ(world.animations.discards, 1);
    EXPECT_EQ(GetSectionEntryCount(), 0u);
}

// A batch whose read is refused, or fails below, fails its sections instead of queueing them again: the
// loader ends failed, the sections are never read again, and a later requester is told at once.
TEST(SectionBatchTest, SectionsWhoseReadIsRefusedOrFailsBelowFailAndAreNotReadAgain) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "failed below");
        SectionWorld world;
        const auto a =
            world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(BatchPattern(16, 'a')), 0);
        const auto b = world.Place(MaterialType, 2, ashdata::SectionPayloadBuilder(BatchPattern(8, 'b')), 32);
        const auto parts = world.fs.parts;
        if (refused) {
            world.fs.parts.clear(); // the file system makes no request
        } else {
            world.fs.failNewRequests = true;
        }
        BatchRequester first;
        first.Request({a, b});
        world.Pump();
        EXPECT_EQ(first.owner.failedCalls, 1);
        EXPECT_EQ(first.owner.resolvedCalls, 0);
        EXPECT_EQ(first.owner.sectionFailedKeys, (std::vector<uint32_t>{a.locator.key, b.locator.key}));
        EXPECT_EQ(world.animations.objects.at(1).dataComplete, 0);
        EXPECT_EQ(GetLiveSectionBatchCount(), 0u);
        EXPECT_EQ(GetSectionBytesInFlight(), 0u);

        // The data would be there now: a failed section is still not read again while it lives.
        world.fs.parts = parts;
        world.fs.failNewRequests = false;
        const size_t reads = world.fs.reads.size();
        BatchRequester second;
        second.Request({a});
        world.Pump();
        EXPECT_EQ(world.fs.reads.size(), reads);
        EXPECT_EQ(second.owner.failedCalls, 1);
        EXPECT_EQ(second.owner.sectionFailedKeys, std::vector<uint32_t>{a.locator.key});
        first.loader.ReleaseSections();
        second.loader.ReleaseSections();
        EXPECT_EQ(GetSectionEntryCount(), 0u);
        EXPECT_TRUE(world.animations.objects.empty());
        EXPECT_TRUE(world.materials.objects.empty());
    }
}

TEST(SectionBatchTest, BytesInFlightHoldBackFurtherBatchesUntilTheyArrive) {
    SectionWorld world;
    const uint32_t big = 0xA00000; // one section over the 10 MiB in-flight limit
    const auto a = world.PlaceBytes(AnimationType, 1, std::string(big, 'A'), big, 0, 0, 0);
    const auto b = world.Place(MaterialType, 2, ashdata::SectionPayloadBuilder(BatchPattern(8, 'b')), 0, 1);
    BatchRequester requester;
    requester.Request({a, b});
    world.layer.Update();
    ASSERT_EQ(world.fs.reads.size(), 1u); // the big batch goes; the next one waits
    EXPECT_EQ(GetSectionBytesInFlight(), uint64_t(big));
    EXPECT_EQ(FindSectionEntry(b.locator.key)->GetState(), uint32_t(SectionState_Created));
    world.Pump();
    EXPECT_EQ(world.fs.reads.size(), 2u);
    EXPECT_EQ(world.materials.Bytes(2), BatchPattern(8, 'b'));
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(GetSectionBytesInFlight(), 0u);
    requester.loader.ReleaseSections();
}

TEST(SectionBatchTest, AtMost500BatchesLiveButPriorityBatchesAreNeverHeldBack) {
    SectionWorld world;
    world.fs.pieceSize = 1; // reads take several updates, so the batches stay alive
    std::vector<SectionDescriptorAndLocator> sections;
    for (uint32_t part = 0; part < MaxLiveSectionBatches + 1; ++part) {
        sections.push_back(
            world.PlaceBytes(AnimationType, part + 1, BatchPattern(4, char(part)), 4, 0, 0, part));
    }
    const auto urgent =
        world.Place(MaterialType, 9, ashdata::SectionPayloadBuilder(BatchPattern(4, 'u')), 0, 9999);
    BatchRequester requester;
    requester.Request(sections);
    world.layer.Update();
    EXPECT_EQ(world.fs.reads.size(), size_t(MaxLiveSectionBatches)); // one part per batch; the last one waits
    EXPECT_EQ(GetLiveSectionBatchCount(), MaxLiveSectionBatches);
    BatchRequester priority;
    int32_t handle = -1;
    priority.loader.RequestSection(urgent, &handle, true);
    priority.loader.Arm();
    world.layer.Update(); // the priority batch is built over the limit
    ASSERT_EQ(world.fs.reads.size(), size_t(MaxLiveSectionBatches) + 1);
    EXPECT_EQ(world.fs.reads.back().priority, uint32_t(FilePriority_High));
    world.Pump();
    EXPECT_EQ(world.fs.reads.size(), size_t(MaxLiveSectionBatches) + 2);
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(priority.owner.resolvedCalls, 1);
    EXPECT_EQ(world.animations.Bytes(MaxLiveSectionBatches + 1),
              BatchPattern(4, char(MaxLiveSectionBatches)));
    requester.loader.ReleaseSections();
    priority.loader.ReleaseSections();
}

TEST(SectionBatchTest, ReleasingTheOnlyUnstartedSectionCancelsTheRead) {
    SectionWorld world;
    const auto a = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(BatchPattern(16, 'a')), 0);
    BatchRequester requester;
    requester.Request({a});
    world.layer.Update(); // batched and issued, nothing delivered
    ASSERT_EQ(GetLiveSectionBatchCount(), 1u);
    requester.loader.ReleaseSections();
    EXPECT_TRUE(world.fs.requests[0]->cancelRequested);
    world.Pump();
    EXPECT_EQ(GetLiveSectionBatchCount(), 0u);
    EXPECT_EQ(world.animations.discards, 1);
    EXPECT_EQ(world.fs.requests[0]->GetState(), uint32_t(FileRequestState_Cancelled));
}

// The real chain: ravor archive under the threaded file system, the section layer on top.
struct ArchiveSections {
    ash::testing::TempDir dir;
    MSFileSystem native;
    RavorArchiveFileSystem archive{&native};
    std::unique_ptr<MSThreadedFileSystem> threaded;
    std::unique_ptr<RavorSectionFSLayer> layer;
    MemorySection animations;
    ResolveSection* previous = GetSectionType(AnimationType);

    ArchiveSections() {
        native.AddSource("local", dir.Path().c_str());
        native.SelectDefaultSource("local");
        RegisterSectionType(AnimationType, &animations);
        ResetSectionTable();
    }
    ~ArchiveSections() {
        layer.reset();
        threaded.reset();
        ResetSectionTable();
        RegisterSectionType(AnimationType, previous);
    }
    bool Open(const std::string& blob) {
        ashdata::ArchiveBuilder builder;
        builder.SetRootName("data");
        std::string error;
        EXPECT_TRUE(builder.AddFile("data\\sections.bin", blob, ~0ull, &error)) << error;
        EXPECT_TRUE(builder.Write(dir / "bigfile.000", &error)) << error;
        if (!archive.Open("bigfile.000")) {
            return false;
        }
        threaded = std::make_unique<MSThreadedFileSystem>(&archive);
        layer = std::make_unique<RavorSectionFSLayer>(threaded.get());
        return true;
    }
    SectionDescriptorAndLocator Section(uint32_t id, uint32_t offset, uint32_t size, uint32_t dlc = 0) {
        const uint64_t blob = archive.FindEntry("data\\sections.bin")->location;
        SectionDescriptorAndLocator section = {};
        section.descriptor = {size, uint8_t(AnimationType), 0, 0, 0, id, ~0ull};
        section.locator = {
            MakeTypedSectionId(AnimationType, id), 0,
            MakeRavorLocation(RavorLocationPart(blob), dlc, 0, RavorLocationOffset(blob) + offset), size,
            offset};
        return section;
    }
    // Updates until the chain is idle; the reader thread's progress is seen through IsBusy (bounded by time).
    void Pump() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (layer->IsBusy() == 1 && std::chrono::steady_clock::now() < deadline) {
            layer->Update();
            std::this_thread::yield();
        }
        EXPECT_EQ(layer->IsBusy(), 0) << "the archive chain never became idle";
    }
};

TEST(SectionBatchTest, SectionsStreamFromARavorArchiveAndAForeignDlcNumberIsFatal) {
    ArchiveSections f;
    const std::string blob = BatchPattern(3000, 'r');
    ASSERT_TRUE(f.Open(blob));
    BatchRequester requester;
    requester.Request({f.Section(1, 0, 1000), f.Section(2, 1000, 2000)});
    f.Pump();
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(f.animations.Bytes(1), blob.substr(0, 1000));
    EXPECT_EQ(f.animations.Bytes(2), blob.substr(1000, 2000));
    requester.loader.ReleaseSections();

    ash::testing::FatalErrorRecorder recorder;
    BatchRequester foreign;
    foreign.Request({f.Section(3, 0, 16, 1)});
    f.Pump();
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(
        recorder.Dialogs()[0].message.rfind("Ravor read request doesn't belong to this archive (was dlc=1 "
                                            "spec=0, expected dlc=0  spec=0) : ",
                                            0),
        0u)
        << recorder.Dialogs()[0].message;
    EXPECT_EQ(foreign.owner.resolvedCalls, 0);
    EXPECT_EQ(GetLiveSectionBatchCount(), 0u);
    foreign.loader.ReleaseSections();
    EXPECT_EQ(GetSectionEntryCount(), 0u);
}

} // namespace
} // namespace qel
