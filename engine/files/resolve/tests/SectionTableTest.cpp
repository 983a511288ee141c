#include "engine/files/resolve/SectionTable.h"

#include "engine/files/resolve/RavorSectionLoader.h"
#include "engine/files/resolve/SectionPatcher.h"
#include "engine/files/resolve/tests/SectionWorld.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using namespace sectiontest;

uint64_t LoadedU64(const std::string& bytes, size_t offset) {
    uint64_t value;
    memcpy(&value, bytes.data() + offset, 8);
    return value;
}

std::string TablePattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = char(seed + i * 7);
    }
    return bytes;
}

struct Requester {
    RecordingOwner owner;
    RavorSectionLoader loader{&owner};

    void Request(const std::vector<SectionDescriptorAndLocator>& sections, bool urgent = false) {
        for (const SectionDescriptorAndLocator& section : sections) {
            int32_t handle = -2;
            loader.RequestSection(section, &handle, urgent);
        }
        loader.Arm();
    }
};

TEST(SectionTableTest, SectionsOfSeveralTypesLoadInOneBatchResolveAndReleaseByReferenceCount) {
    SectionWorld world;
    ashdata::SectionPayloadBuilder animation(TablePattern(40, 'a'));
    animation.AddLocalPointer(0, 16);
    ashdata::SectionPayloadBuilder material(std::string(24, '\0'));
    material.AddSectionPointer(8, AnimationType, 3, 4);
    ashdata::SectionPayloadBuilder object(std::string(16, '\0'));
    uint32_t materialId = 4;
    memcpy(object.Data().data(), &materialId, 4);
    object.AddObjectPointer(0, MaterialType);
    const auto a = world.Place(AnimationType, 3, animation, 0);
    const auto m = world.Place(MaterialType, 4, material, 128);
    const auto o = world.Place(ObjectType, 5, object, 256);
    const auto empty = world.Place(SectionType_Empty, 0, ashdata::SectionPayloadBuilder(), 512);

    Requester first;
    first.Request({a, m, o, empty});
    EXPECT_EQ(first.loader.GetOutstanding(), 3u); // the empty section costs nothing
    world.Pump();

    ASSERT_EQ(world.fs.reads.size(), 1u);
    const RavorLocationRecord& read = world.fs.reads[0].record;
    EXPECT_EQ(memcmp(&read, ">rq:", 4), 0);
    EXPECT_EQ(read.size, 256u + o.locator.storedSize);
    EXPECT_EQ(read.location, a.locator.location);
    EXPECT_EQ(world.fs.reads[0].priority, uint32_t(FilePriority_Normal));

    EXPECT_EQ(first.owner.resolvedCalls, 1);
    EXPECT_EQ(first.owner.loadedKeys.size(), 3u);
    uint8_t* animationStorage = world.animations.objects.at(3).storage.data();
    EXPECT_EQ(world.animations.Bytes(3).substr(8), animation.Data().substr(8));
    EXPECT_EQ(LoadedU64(world.animations.Bytes(3), 0), reinterpret_cast<uintptr_t>(animationStorage) + 16);
    EXPECT_EQ(LoadedU64(world.materials.Bytes(4), 8), reinterpret_cast<uintptr_t>(animationStorage) + 4);
    EXPECT_EQ(LoadedU64(world.objects.Bytes(5), 0),
              reinterpret_cast<uintptr_t>(world.materials.objects.at(4).storage.data()));
    for (uint32_t type : {AnimationType, MaterialType, ObjectType}) {
        for (auto& [id, obj] : world.Type(type).objects) {
            EXPECT_EQ(obj.dataComplete, 1) << type;
            EXPECT_EQ(obj.resolved, 1) << type;
        }
    }
    EXPECT_EQ(FindSectionEntry(m.locator.key)->GetState(), uint32_t(SectionState_Resolved));
    EXPECT_EQ(FindSectionEntry(m.locator.key)->record, nullptr);

    // A second file asking for the loaded material is answered at once and only counts a reference.
    Requester second;
    second.Request({m});
    EXPECT_EQ(second.owner.loadedKeys, std::vector<uint32_t>{m.locator.key});
    EXPECT_EQ(second.owner.resolvedCalls, 1);
    EXPECT_EQ(world.fs.reads.size(), 1u);
    EXPECT_EQ(world.materials.objects.at(4).refs, 2u);
    EXPECT_EQ(FindSectionEntry(m.locator.key)->refCount, 2u);

    first.loader.ReleaseSections();
    EXPECT_TRUE(world.animations.objects.empty());
    EXPECT_TRUE(world.objects.objects.empty());
    EXPECT_EQ(world.materials.objects.at(4).refs, 1u);
    EXPECT_EQ(GetSectionEntryCount(), 1u);
    second.loader.ReleaseSections();
    EXPECT_TRUE(world.materials.objects.empty());
    EXPECT_EQ(GetSectionEntryCount(), 0u);
    EXPECT_EQ(world.materials.discards, 0);
}

TEST(SectionTableTest, WhileResolvingIsActiveSectionsWaitAndAreCreatedThreeUpdatesAfterItEnds) {
    SectionWorld world;
    const auto a = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(TablePattern(16, 'x')), 0);
    SetDeferredCreation(true);
    Requester requester;
    requester.Request({a});
    for (int i = 0; i < 5; ++i) {
        world.layer.Update();
    }
    EXPECT_EQ(world.animations.creates, 0);
    EXPECT_EQ(FindSectionEntry(a.locator.key)->GetState(), uint32_t(SectionState_Queued));
    EXPECT_EQ(world.layer.IsBusy(), 0); // creations held back while deferred do not count as work

    EXPECT_TRUE(SetDeferredCreation(false));
    EXPECT_EQ(world.layer.IsBusy(), 1);
    world.layer.Update();
    world.layer.Update();
    EXPECT_EQ(world.animations.creates, 0);
    world.layer.Update();
    EXPECT_EQ(world.animations.creates, 1);
    world.Pump();
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(world.animations.Bytes(1), TablePattern(16, 'x'));
    requester.loader.ReleaseSections();
}

TEST(SectionTableTest, ReleaseWhileWaitingForCreationKeepsTheOtherRequestAndTheLastOneCancels) {
    SectionWorld world;
    const auto a = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(TablePattern(16, 'x')), 0);
    SetDeferredCreation(true);
    Requester one;
    Requester two;
    one.Request({a});
    two.Request({a});
    EXPECT_EQ(GetCreationQueue(false).entries.GetCount() >= 1, true);
    one.loader.ReleaseSections();
    SectionEntry* entry = FindSectionEntry(a.locator.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetState(), uint32_t(SectionState_Queued));
    EXPECT_EQ(entry->refCount, 1u);
    EXPECT_EQ(entry->record->pendingCreations, 1u);

    SetDeferredCreation(false);
    world.Pump();
    EXPECT_EQ(world.animations.creates, 1);
    EXPECT_EQ(two.owner.resolvedCalls, 1);
    EXPECT_EQ(one.owner.resolvedCalls, 0);
    two.loader.ReleaseSections();
    EXPECT_EQ(GetSectionEntryCount(), 0u);

    // The last waiting request going tells its listeners the creation failed and removes the entry.
    SetDeferredCreation(true);
    Requester three;
    three.Request({a});
    three.loader.ReleaseSections();
    EXPECT_EQ(three.owner.failedKeys, std::vector<uint32_t>{a.locator.key});
    EXPECT_EQ(GetSectionEntryCount(), 0u);
    EXPECT_TRUE(GetCreationQueue(false).entries.IsEmpty() || GetCreationQueue(false).entries[0] == nullptr);
    SetDeferredCreation(false);
    world.Pump();
    EXPECT_EQ(world.animations.creates, 1);
}

TEST(SectionTableTest, FailedCreationCountsTheSectionAsDoneWithoutData) {
    SectionWorld world;
    const auto a = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(TablePattern(16, 'x')), 0);
    const auto m = world.Place(MaterialType, 2, ashdata::SectionPayloadBuilder(TablePattern(8, 'm')), 64);
    world.animations.failCreation = true;
    SetDeferredCreation(true);
    Requester requester;
    requester.Request({a, m});
    SetDeferredCreation(false);
    world.Pump();
    EXPECT_EQ(requester.owner.failedKeys, std::vector<uint32_t>{a.locator.key});
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(FindSectionEntry(a.locator.key)->GetState(), uint32_t(SectionState_None));
    EXPECT_EQ(world.materials.Bytes(2), TablePattern(8, 'm'));
    requester.loader.ReleaseSections();
    EXPECT_EQ(GetSectionEntryCount(), 0u);
    EXPECT_EQ(world.animations.releases + world.animations.discards, 0);
}

TEST(SectionTableTest, UrgentRequestTakesABatchedSectionBackBeforeItsReadStarts) {
    SectionWorld world;
    const auto a = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(TablePattern(16, 'x')), 0);
    Requester normal;
    normal.Request({a});  // created at once (creation is not deferred) and queued for loading
    world.layer.Update(); // batched and issued; nothing delivered yet
    SectionEntry* entry = FindSectionEntry(a.locator.key);
    ASSERT_EQ(entry->GetState(), uint32_t(SectionState_Batched));
    ASSERT_EQ(world.fs.reads.size(), 1u);

    Requester urgent;
    urgent.Request({a}, true);
    EXPECT_EQ(entry->GetState(), uint32_t(SectionState_Created));
    EXPECT_EQ(GetLoadQueue(true).entries.GetCount(), 1u);
    EXPECT_TRUE(world.fs.requests[0]->cancelRequested); // the batch had nothing else to read

    world.Pump();
    ASSERT_EQ(world.fs.reads.size(), 2u);
    EXPECT_EQ(world.fs.reads[1].priority, uint32_t(FilePriority_High));
    EXPECT_EQ(world.animations.Bytes(1), TablePattern(16, 'x'));
    EXPECT_EQ(normal.owner.resolvedCalls, 1);
    EXPECT_EQ(urgent.owner.resolvedCalls, 1);
    EXPECT_EQ(world.animations.objects.at(1).refs, 2u);
    EXPECT_EQ(GetLiveSectionBatchCount(), 0u);
    normal.loader.ReleaseSections();
    urgent.loader.ReleaseSections();
}

TEST(SectionTableTest, ReleasingAStreamingPatchCancelsItsReadAndTellsListeners) {
    SectionWorld world;
    world.fs.pieceSize = 8;
    world.fs.parts[1] = TablePattern(64, 'p');
    ashdata::PatchDescriptionBuilder patch(1, 0, 0, 64);
    patch.AddRange(0, 32, 0);
    const std::string description = patch.Bytes();
    const auto p = world.PlaceBytes(MaterialType, 6, description, 64, 0, 0, 0, SectionFlag_Patch);
    // A plain listener (a loader does not pass cancellations on) holds the only reference.
    RecordingOwner listener;
    int32_t handle = -1;
    ASSERT_TRUE(RequestSection(nullptr, p, &listener, &handle, false));
    for (int i = 0; i < 50 && world.fs.reads.size() < 2; ++i) {
        world.layer.Update();
    }
    ASSERT_EQ(world.fs.reads.size(), 2u);
    EXPECT_EQ(world.fs.reads[1].record.location, MakeRavorLocation(1, 0, 0, 0));
    EXPECT_EQ(world.fs.reads[1].record.size, 64u);
    EXPECT_EQ(world.fs.reads[1].record.specMask, ~0ull);
    EXPECT_EQ(world.fs.reads[1].record.valid, 0u);
    EXPECT_EQ(GetLiveSectionPatcherCount(), 1u);
    EXPECT_EQ(FindSectionEntry(p.locator.key)->GetState(), uint32_t(SectionState_Arriving));
    ReleaseSection(p.locator.key, &listener);
    EXPECT_EQ(listener.cancelled, 1);
    EXPECT_TRUE(listener.loadedKeys.empty());
    EXPECT_EQ(world.materials.discards, 1);
    EXPECT_TRUE(world.fs.requests[1]->cancelRequested);
    world.Pump();
    EXPECT_EQ(GetLiveSectionPatcherCount(), 0u);
    EXPECT_EQ(GetLiveSectionBatchCount(), 0u);
    EXPECT_EQ(GetSectionEntryCount(), 0u);
}

TEST(SectionTableTest, ReloadOfALoadedSectionAnswersAtOnceAndOfAResolvedOneNeedsRecreate) {
    SectionWorld world;
    const auto a = world.Place(AnimationType, 1, ashdata::SectionPayloadBuilder(TablePattern(16, 'x')), 0);
    Requester requester;
    int32_t handle = 0;
    requester.loader.RequestSection(a, &handle, false); // not armed yet: the section stops at loaded
    world.Pump();
    ASSERT_EQ(FindSectionEntry(a.locator.key)->GetState(), uint32_t(SectionState_Loaded));
    RecordingOwner listener;
    EXPECT_TRUE(RequestSectionReload(a, &listener, &handle, false));
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(listener.loadedKeys, std::vector<uint32_t>{a.locator.key});
    requester.loader.Arm();
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(world.animations.objects.at(1).resolved, 1);
    // Resolved, and the memory class does not recreate: nothing starts.
    EXPECT_FALSE(RequestSectionReload(a, &listener, &handle, false));
    SectionDescriptorAndLocator unknown = a;
    unknown.locator.key = MakeTypedSectionId(AnimationType, 99);
    EXPECT_FALSE(RequestSectionReload(unknown, &listener, &handle, false));
    requester.loader.ReleaseSections();
}

TEST(SectionTableTest, AScriptSectionAlreadyCountedByItsClassIsPresentWithoutLoading) {
    SectionWorld world;
    MemorySection scripts;
    ResolveSection* before = GetSectionType(SectionType_Script);
    RegisterSectionType(SectionType_Script, &scripts);
    bool existed = false;
    scripts.Create(3, 0, 8, &existed); // the script type holds the id already
    const auto s = world.PlaceBytes(SectionType_Script, 3, TablePattern(8, 's'), 8, 0, 0);
    Requester requester;
    requester.Request({s});
    EXPECT_EQ(requester.owner.loadedKeys, std::vector<uint32_t>{s.locator.key});
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(FindSectionEntry(s.locator.key)->GetState(), uint32_t(SectionState_Resolved));
    EXPECT_EQ(scripts.objects.at(3).refs, 2u);
    world.Pump();
    EXPECT_TRUE(world.fs.reads.empty());
    requester.loader.ReleaseSections();
    EXPECT_EQ(scripts.objects.at(3).refs, 1u);
    RegisterSectionType(SectionType_Script, before);
}

TEST(SectionTableTest, KeysOfSectionTypesWithoutObjectAreRefusedAndAddReferenceMakesPresentSections) {
    SectionWorld world;
    ash::testing::FatalErrorRecorder recorder;
    Requester requester;
    const auto bad = world.Place(3, 1, ashdata::SectionPayloadBuilder(TablePattern(8, 'b')), 0);
    requester.Request({bad});
    EXPECT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(GetSectionEntryCount(), 0u);
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("no section object"), std::string::npos);
    EXPECT_EQ(AddSectionReference(MakeTypedSectionId(200, 1)), 0u);
    EXPECT_EQ(recorder.Dialogs().size(), 2u);

    // A descriptor that disagrees with its key is refused before anything is created.
    auto mismatched = world.Place(AnimationType, 2, ashdata::SectionPayloadBuilder(TablePattern(8, 'm')), 0);
    mismatched.descriptor.sectionType = uint8_t(MaterialType);
    Requester other;
    other.Request({mismatched});
    EXPECT_EQ(other.owner.resolvedCalls, 1);
    ASSERT_EQ(recorder.Dialogs().size(), 3u);
    EXPECT_NE(recorder.Dialogs()[2].message.find("its descriptor names section type 10"), std::string::npos);
    world.Pump();
    EXPECT_EQ(world.animations.creates + world.materials.creates, 0);
    other.loader.ReleaseSections();
    EXPECT_EQ(GetSectionEntryCount(), 0u);

    const uint32_t key = MakeTypedSectionId(AnimationType, 4);
    bool existed = false;
    world.animations.Create(4, 0, 8, &existed); // the kept object exists; each reference owns one count
    world.animations.Create(4, 0, 8, &existed);
    EXPECT_EQ(AddSectionReference(key), 0u);
    EXPECT_EQ(AddSectionReference(key), 1u);
    EXPECT_EQ(FindSectionEntry(key)->GetState(), uint32_t(SectionState_Resolved));
    ReleaseSection(key, nullptr);
    ReleaseSection(key, nullptr);
    EXPECT_EQ(FindSectionEntry(key), nullptr);
    EXPECT_TRUE(world.animations.objects.empty());
    ReleaseSection(key, nullptr); // no entry: nothing happens
}

} // namespace
} // namespace qel
