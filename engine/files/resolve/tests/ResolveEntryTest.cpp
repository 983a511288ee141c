#include "engine/files/resolve/ResolveEntry.h"

#include "engine/files/resolve/ResolveReceiver.h"
#include "engine/files/resolve/SectionPatcher.h"
#include "engine/files/resolve/tests/ResolveWorld.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

namespace qel::resolvetest {
namespace {

// The object's first bytes, up to its terminating zero (the memory sections keep the data's size).
std::string ObjectText(void* object, size_t size) {
    return object == nullptr ? std::string("(null)")
                             : std::string(static_cast<const char*>(object),
                                           strnlen(static_cast<const char*>(object), size));
}

TEST(ResolveEntryTest, SharedPrerequisiteLoadsOnceFirstAndUnloadsWithItsLastUser) {
    ResolveWorld world;
    ashdata::DrmBuilder common;
    AddText(common, 1, "common");
    ashdata::DrmBuilder first;
    first.AddPrerequisite("common");
    first.SetPrimarySection(AddText(first, 2, "first"));
    ashdata::DrmBuilder second;
    second.AddPrerequisite("COMMON");
    AddText(second, 3, "second-a", ~0ull, MemoryTypeB);
    second.SetPrimarySection(AddText(second, 4, "second-b"));
    world.Add("common", common);
    world.Add("first", first);
    world.Add("second", second);

    CallbackLog log;
    void* firstObject = nullptr;
    ResolveEntry* a =
        ResolveEntry::Request(ResolveWorld::Path("first").c_str(), &CallbackLog::Record, &log,
                              const_cast<char*>("first"), &firstObject, nullptr, nullptr, 0, 3, false);
    ResolveEntry* b =
        ResolveEntry::Request(ResolveWorld::Path("second").c_str(), &CallbackLog::Record, &log,
                              const_cast<char*>("second"), nullptr, nullptr, nullptr, 0, 1, false);
    EXPECT_FALSE(ResolveEntry::IsResolved(a));
    world.Pump();

    ASSERT_TRUE(ResolveEntry::IsResolvedDeep(a));
    ASSERT_TRUE(ResolveEntry::IsResolvedDeep(b));
    ASSERT_EQ(log.calls.size(), 2u);
    const bool firstFirst = log.calls[0].tag == "first";
    const CallbackLog::Call& firstCall = log.calls[firstFirst ? 0 : 1];
    const CallbackLog::Call& secondCall = log.calls[firstFirst ? 1 : 0];
    EXPECT_EQ(ObjectText(firstCall.object, 5), "first");
    EXPECT_EQ(firstCall.entry, a);
    EXPECT_EQ(firstObject, firstCall.object);
    EXPECT_EQ(ObjectText(secondCall.object, 8), "second-b");
    // One entry for the prerequisite (names compare without case), one read, one section object, and it was
    // resolved before either dependent completed.
    ResolveEntry* common1 = ResolveEntry::Find("data\\common.drm");
    ASSERT_NE(common1, nullptr);
    EXPECT_EQ(ResolveEntry::GetRefCount(common1), 2);
    EXPECT_EQ(world.typeA.objects.at(1).refs, 1u);
    EXPECT_EQ(world.typeA.objects.at(1).resolved, 1);
    EXPECT_EQ(world.typeA.creates, 3);
    const Array<ResolveDependency>* dependencies = ResolveEntry::GetDependencies(a);
    ASSERT_EQ(dependencies->GetCount(), 1u);
    EXPECT_EQ((*dependencies)[0].entry, common1);
    EXPECT_EQ((*dependencies)[0].waited, 1);
    int commonReads = 0;
    for (const auto* request : world.fs.requests) {
        commonReads += request->name == "data\\common.drm" ? 1 : 0;
    }
    EXPECT_EQ(commonReads, 1);
    EXPECT_EQ(world.fs.Find("data\\second.drm")->priority, 1u);

    // A prerequisite that is already resolved is a dependency but nothing waits for it.
    ashdata::DrmBuilder third;
    third.AddPrerequisite("common");
    world.Add("third", third);
    ResolveEntry* c = ResolveEntry::Request(ResolveWorld::Path("third").c_str(), nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, 0, 3, false);
    world.Pump();
    EXPECT_TRUE(ResolveEntry::IsResolved(c));
    EXPECT_EQ(ResolveEntry::GetRefCount(common1), 3);
    EXPECT_EQ(ResolveEntry::Release(&c), 0);

    // Releasing the first keeps what the second still uses; the last release unloads everything.
    EXPECT_EQ(ResolveEntry::Release(&a), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(world.typeA.objects.count(2), 0u);
    EXPECT_EQ(world.typeA.objects.count(1), 1u);
    EXPECT_EQ(ResolveEntry::GetRefCount(common1), 1);
    EXPECT_EQ(ResolveEntry::Release(&b), 0);
    EXPECT_TRUE(world.typeA.objects.empty());
    EXPECT_TRUE(world.typeB.objects.empty());
    EXPECT_EQ(GetSectionEntryCount(), 0u);
    EXPECT_EQ(ResolveEntry::Find("data\\common.drm"), nullptr);
    EXPECT_EQ(GetResolvesInFlight(), 0);
}

TEST(ResolveEntryTest, LaterRequestersShareTheEntryAndJoinOnlyWhenAsked) {
    ResolveWorld world;
    ashdata::DrmBuilder file;
    file.SetPrimarySection(AddText(file, 9, "shared"));
    world.Add("shared", file);
    world.fs.pieceSize = 7; // the header region arrives over several updates

    CallbackLog log;
    ResolveEntry* first =
        ResolveEntry::Request("data\\shared.drm", &CallbackLog::Record, &log, const_cast<char*>("first"),
                              nullptr, nullptr, nullptr, 0, 3, false);
    world.layer.Update();
    ResolveEntry* silent =
        ResolveEntry::Request("DATA\\Shared.DRM", &CallbackLog::Record, &log, const_cast<char*>("silent"),
                              nullptr, nullptr, nullptr, 0, 3, false);
    void* joinedObject = nullptr;
    ResolveEntry* joined =
        ResolveEntry::Request("data\\shared.drm", &CallbackLog::Record, &log, const_cast<char*>("joined"),
                              &joinedObject, nullptr, nullptr, 0, 3, true);
    EXPECT_EQ(first, silent);
    EXPECT_EQ(first, joined);
    EXPECT_EQ(ResolveEntry::GetRefCount(first), 3);
    EXPECT_NE(ResolveEntry::GetLoadingReceiver(first), nullptr);
    world.Pump();
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].tag, "first");
    EXPECT_EQ(log.calls[1].tag, "joined");
    EXPECT_EQ(log.calls[1].object, log.calls[0].object);
    EXPECT_EQ(joinedObject, log.calls[0].object);
    ASSERT_GT(world.fs.Find("data\\shared.drm")->chunkSizes.size(), 0u);
    EXPECT_EQ(world.fs.Find("data\\shared.drm")->chunkSizes[0], 0u);

    // A resolved resource fills the object at once and calls nobody.
    void* lateObject = nullptr;
    ResolveEntry* late =
        ResolveEntry::Request("data\\shared.drm", &CallbackLog::Record, &log, const_cast<char*>("late"),
                              &lateObject, nullptr, nullptr, 0, 3, true);
    EXPECT_EQ(lateObject, log.calls[0].object);
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(ResolveEntry::GetPrimaryObject(late), lateObject);
    for (int remaining = 3; remaining >= 0; --remaining) {
        EXPECT_EQ(ResolveEntry::Release(&late), remaining);
    }
    EXPECT_EQ(ResolveEntry::Release(&late), 0) << "an empty holder";
    EXPECT_EQ(ResolveEntry::GetRefCount(nullptr), -1);
    EXPECT_TRUE(ResolveEntry::IsResolved(nullptr));
}

TEST(ResolveEntryTest, EmptyFileCompletesDuringItsParseWithANullPrimaryObject) {
    ResolveWorld world;
    ashdata::DrmBuilder file;
    file.SetPadding(40);
    world.Add("nothing", file);
    CallbackLog log;
    void* object = &log;
    ResolveEntry* entry =
        ResolveEntry::Request("data\\nothing.drm", &CallbackLog::Record, &log, const_cast<char*>("nothing"),
                              &object, nullptr, nullptr, 0, 3, false);
    world.fs.pieceSize = 41; // header and one padding byte; the receiver outlives the parse that completed it
    world.layer.Update();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].object, nullptr);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(ResolveEntry::IsResolved(entry));
    world.Pump();
    EXPECT_EQ(GetResolvesInFlight(), 0);
    EXPECT_EQ(ResolveEntry::Release(&entry), 0);
}

TEST(ResolveEntryTest, ReleasingWhileTheFileIsReadCancelsAndCallsTheUnloadCallback) {
    ResolveWorld world;
    ashdata::DrmBuilder file;
    AddText(file, 5, "never");
    world.Add("cancelled", file);
    world.fs.holdFiles = true;
    int unloads = 0;
    auto unload = [](void* context, ResolveEntry*) { ++*static_cast<int*>(context); };
    ResolveEntry* entry = ResolveEntry::Request("data\\cancelled.drm", nullptr, nullptr, nullptr, nullptr,
                                                unload, &unloads, 0, 3, false);
    world.layer.Update();
    EXPECT_EQ(ResolveEntry::Release(&entry), 0);
    EXPECT_EQ(unloads, 1);
    world.fs.holdFiles = false;
    world.Pump();
    EXPECT_EQ(world.fs.Find("data\\cancelled.drm")->state, uint32_t(FileRequestState_Cancelled));
    EXPECT_EQ(world.typeA.creates, 0);
    EXPECT_EQ(GetResolvesInFlight(), 0);
}

TEST(ResolveEntryTest, HoldDelaysCompletionAndSelfNamingFollowUpAddsNothing) {
    ResolveWorld world;
    ashdata::DrmBuilder file;
    AddText(file, 6, "held");
    file.AddFollowUp("held");
    file.AddFollowUp("after.bin");
    world.Add("held", file);
    world.fs.files["data\\after.bin"] = ashdata::DrmBuilder().Bytes(0);
    CallbackLog log;
    ResolveEntry* entry =
        ResolveEntry::Request("data\\held.drm", &CallbackLog::Record, &log, const_cast<char*>("held"),
                              nullptr, nullptr, nullptr, 0, 3, false);
    ResolveEntry::AddHold(entry);
    world.Pump();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_FALSE(ResolveEntry::IsResolved(entry));
    EXPECT_EQ(ResolveEntry::GetLoadingReceiver(entry)->GetParseState(),
              uint32_t(ResolveReceiver::ParseState_WaitingForHolds));
    ResolveEntry::ReleaseHold(entry);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(ResolveEntry::IsResolved(entry));
    EXPECT_FALSE(ResolveEntry::IsResolvedDeep(entry)) << "its follow-up is still being read";
    // The follow-up naming the resource itself keeps no reference (the resource could never unload) and is no
    // dependency; the other one, with its own extension, is a dependency that is not waited for.
    EXPECT_EQ(ResolveEntry::GetRefCount(entry), 1);
    ASSERT_EQ(ResolveEntry::GetDependencies(entry)->GetCount(), 1u);
    EXPECT_STREQ((*ResolveEntry::GetDependencies(entry))[0].entry->m_path, "data\\after.bin");
    EXPECT_EQ((*ResolveEntry::GetDependencies(entry))[0].waited, 0);
    world.Pump();
    EXPECT_TRUE(ResolveEntry::IsResolvedDeep(entry));
    EXPECT_EQ(ResolveEntry::Release(&entry), 0);
    EXPECT_EQ(ResolveEntry::Find("data\\held.drm"), nullptr);
    EXPECT_EQ(ResolveEntry::Find("data\\after.bin"), nullptr);
}

// Files that name each other, as follow-ups or as prerequisites, load once and all go with the requester's
// last release: a loop of references would keep them loaded for ever, and a loop of waits would never end.
TEST(ResolveEntryTest, FilesNamingEachOtherLoadAndUnloadWithTheirRequester) {
    struct Case {
        const char* what;
        bool prerequisites;
    };
    for (const Case& c : {Case{"follow-ups", false}, Case{"prerequisites", true}}) {
        SCOPED_TRACE(c.what);
        ResolveWorld world;
        ashdata::DrmBuilder first;
        ashdata::DrmBuilder second;
        first.SetPrimarySection(AddText(first, 1, "first"));
        AddText(second, 2, "second");
        if (c.prerequisites) {
            first.AddPrerequisite("second");
            second.AddPrerequisite("first");
            second.AddPrerequisite("second");
        } else {
            first.AddFollowUp("second");
            second.AddFollowUp("first");
            second.AddFollowUp("second");
        }
        world.Add("first", first);
        world.Add("second", second);
        CallbackLog log;
        ResolveEntry* entry =
            ResolveEntry::Request(ResolveWorld::Path("first").c_str(), &CallbackLog::Record, &log,
                                  const_cast<char*>("first"), nullptr, nullptr, nullptr, 0, 3, false);
        world.Pump();
        ASSERT_TRUE(ResolveEntry::IsResolvedDeep(entry));
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(ObjectText(log.calls[0].object, 5), "first");
        ResolveEntry* other = ResolveEntry::Find("data\\second.drm");
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(ResolveEntry::GetRefCount(entry), 1);
        EXPECT_EQ(ResolveEntry::GetRefCount(other), 1);
        EXPECT_EQ(ResolveEntry::GetDependencies(other)->GetCount(), 0u);
        EXPECT_EQ(ResolveEntry::Release(&entry), 0);
        EXPECT_EQ(ResolveEntry::Find("data\\first.drm"), nullptr);
        EXPECT_EQ(ResolveEntry::Find("data\\second.drm"), nullptr);
        EXPECT_EQ(GetResolvesInFlight(), 0);
    }
}

// A memory section whose live objects can gain a reference from outside the section table.
struct SharedMemorySection : sectiontest::MemorySection {
    bool TryAddRef(int32_t id) override {
        auto it = objects.find(id);
        if (it == objects.end() || it->second.refs == 0) {
            return false;
        }
        ++it->second.refs;
        return true;
    }
};

TEST(ResolveEntryTest, ReleasedSectionsStayWhileAnotherFileIsReadAndGoWithTheLastRead) {
    ResolveWorld world;
    SharedMemorySection shared;
    RegisterSectionType(MemoryTypeA, &shared);
    ashdata::DrmBuilder early;
    AddText(early, 7, "early");
    world.Add("early", early);
    world.Add("late", ashdata::DrmBuilder());
    ResolveEntry* first = ResolveEntry::Request("data\\early.drm", nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, 0, 3, false);
    world.Pump();
    world.fs.holdFiles = true;
    ResolveEntry* second = ResolveEntry::Request("data\\late.drm", nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, 0, 3, false);
    world.layer.Update();
    EXPECT_EQ(ResolveEntry::Release(&first), 0);
    EXPECT_EQ(GetKeptSectionCount(), 1u);
    ASSERT_EQ(shared.objects.count(7), 1u) << "kept while data\\late.drm is read";
    EXPECT_EQ(shared.objects.at(7).refs, 1u);
    world.fs.holdFiles = false;
    world.Pump();
    EXPECT_EQ(GetKeptSectionCount(), 0u);
    EXPECT_EQ(shared.objects.count(7), 0u);
    EXPECT_EQ(GetSectionEntryCount(), 0u);
    EXPECT_EQ(ResolveEntry::Release(&second), 0);
}

TEST(ResolveEntryTest, ContentFlagsChooseSectionsAndPrerequisites) {
    ResolveWorld world;
    const uint64_t english = SpecMaskVoice.Set(SpecMaskText.Set(~0ull, 1), 1);
    const uint64_t french = SpecMaskVoice.Set(SpecMaskText.Set(~0ull, 2), 2);
    SetCurrentSpecMask(english);
    ashdata::DrmBuilder file;
    AddText(file, 1, "everyone");
    AddText(file, 2, "english", SpecMaskText.Set(~0ull, 1));
    AddText(file, 3, "french", SpecMaskText.Set(~0ull, 2));
    file.AddPrerequisite("french_prereq", SpecMaskSelector.Set(french, 0x01));
    file.AddPrerequisite("always", SpecMaskSelector.Set(french, 0xFF));
    world.Add("mixed", file);
    world.Add("always", ashdata::DrmBuilder());
    ResolveEntry* entry = ResolveEntry::Request("data\\mixed.drm", nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, 0, 3, false);
    world.Pump();
    ASSERT_TRUE(ResolveEntry::IsResolvedDeep(entry));
    EXPECT_EQ(world.typeA.objects.count(1), 1u);
    EXPECT_EQ(world.typeA.objects.count(2), 1u);
    EXPECT_EQ(world.typeA.objects.count(3), 0u);
    EXPECT_EQ(world.fs.Find("data\\french_prereq.drm"), nullptr);
    EXPECT_NE(ResolveEntry::Find("data\\always.drm"), nullptr);
    // Only the text field is restricted by any section: it alone makes up the content dependence.
    EXPECT_EQ(entry->m_contentDependence, SpecMaskText.Set(0, 3));
    EXPECT_EQ(entry->m_loadedSections->keys.GetCount(), 2u);
    EXPECT_EQ(ResolveEntry::Release(&entry), 0);
}

// Bytes of a resource file with a patched header word.
std::string PatchedFile(const ashdata::DrmBuilder& builder, size_t offset, uint32_t value) {
    std::string bytes = builder.Bytes(0);
    memcpy(bytes.data() + offset, &value, sizeof(value));
    return bytes;
}

TEST(ResolveEntryTest, BrokenFilesAreRefusedWithTheirMessageAndRegisterNothing) {
    ashdata::DrmBuilder good;
    AddText(good, 1, "one");
    good.AddPrerequisite("other");
    ashdata::DrmBuilder unknownType;
    unknownType.AddSection(13, 4, ashdata::SectionPayloadBuilder("x"));
    ashdata::DrmBuilder wrongKey;
    AddText(wrongKey, 4, "x");
    std::string wrongKeyBytes = wrongKey.Bytes(0);
    wrongKeyBytes[wrongKey.HeaderRegionSize() - 24] = 5; // the locator key names id 5
    std::string brokenList = good.Bytes(0);
    brokenList[good.HeaderRegionSize() - 25] = 'x'; // the prerequisite name loses its NUL
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"version", PatchedFile(good, 0, 22),
         "Wrong DRM version data 22, code 23\nrebuild of data\\broken.drm needed\n"},
        {"short", good.Bytes(0).substr(0, 60),
         "Resource file data\\broken.drm ends before its tables: 60 bytes"},
        {"huge count", PatchedFile(good, 24, 0x40000000),
         "Resource file data\\broken.drm ends before its tables"},
        {"short header", std::string("\x17\0\0\0\0\0", 6),
         "Resource file data\\broken.drm ends before its tables"},
        {"primary", PatchedFile(good, 28, 1),
         "Resource file data\\broken.drm: primary section 1 lies outside"},
        {"type", unknownType.Bytes(0),
         "Resource file data\\broken.drm: section 0 (key 0d000004) has section type 13"},
        {"key", wrongKeyBytes, "Resource file data\\broken.drm: section 0 names section type 2 and id 4"},
        {"list", brokenList, "Resource file data\\broken.drm: a name list is broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResolveWorld world;
        world.fs.files["data\\broken.drm"] = c.bytes;
        world.fs.pieceSize = 16;
        ash::testing::FatalErrorRecorder recorder;
        ResolveEntry* entry = ResolveEntry::Request("data\\broken.drm", nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, 0, 3, false);
        world.Pump();
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_EQ(recorder.Dialogs()[0].message.rfind(c.message, 0), 0u) << recorder.Dialogs()[0].message;
        // The resource ended failed: nobody is left waiting for it.
        EXPECT_TRUE(ResolveEntry::IsResolved(entry));
        EXPECT_TRUE(ResolveEntry::HasFailed(entry));
        EXPECT_EQ(GetSectionEntryCount(), 0u);
        EXPECT_EQ(ResolveEntry::Find("data\\other.drm"), nullptr);
        EXPECT_EQ(ResolveEntry::Release(&entry), 0);
    }
}

TEST(ResolveEntryTest, SectionBytesThatFallShortAreReportedAndReleaseLeavesNothing) {
    for (const bool patch : {false, true}) {
        SCOPED_TRACE(patch ? "patch" : "plain");
        ResolveWorld world;
        ashdata::PatchDescriptionBuilder description(0, 0, 0, 16);
        description.AddInline(std::string(40, 'i'), 0);
        const std::string data = patch ? description.Bytes() : std::string(100, 'd');
        ashdata::DrmBuilder file;
        file.AddSection(MemoryTypeA, 3, ashdata::SectionPayloadBuilder(data), 0, ~0ull, 0,
                        patch ? SectionFlag_Patch : 0);
        world.Add("short", file);
        world.fs.part.resize(6); // the archive ends inside the section's stored bytes
        ash::testing::FatalErrorRecorder recorder;
        ResolveEntry* entry = ResolveEntry::Request("data\\short.drm", nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, 0, 3, false);
        world.Pump();
        ASSERT_EQ(recorder.Dialogs().size(), 2u);
        EXPECT_EQ(recorder.Dialogs()[0].message,
                  "Section 02000003: its batch's read ended before the section's bytes arrived");
        EXPECT_EQ(recorder.Dialogs()[1].message,
                  "Resource file data\\short.drm is refused: a section of it could not be loaded");
        EXPECT_TRUE(ResolveEntry::IsResolved(entry));
        EXPECT_TRUE(ResolveEntry::HasFailed(entry));
        EXPECT_EQ(ResolveEntry::GetPrimaryObject(entry), nullptr);
        EXPECT_EQ(GetLiveSectionPatcherCount(), 0u);
        EXPECT_EQ(ResolveEntry::Release(&entry), 0);
        EXPECT_EQ(GetSectionEntryCount(), 0u);
        EXPECT_TRUE(world.typeA.objects.empty());
    }
}

// A resource that cannot be loaded ends failed, and so does the resource that needs it as a prerequisite:
// every wait ends, requesters are called back with a null object and nothing of either stays loaded.
TEST(ResolveEntryTest, AResourceThatCannotBeLoadedFailsAndSoDoesTheResourceThatNeedsIt) {
    enum class Damage { SectionReadFails, RelocationsRefused, FileRefused };
    struct Case {
        const char* what;
        Damage damage;
        size_t dialogs;
    };
    const Case cases[] = {
        // The failing file names itself once; the resource that needs it only fails with it.
        {"section read fails below", Damage::SectionReadFails, 1},
        {"relocation table refused", Damage::RelocationsRefused, 2},
        {"file refused by the file systems", Damage::FileRefused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResolveWorld world;
        ash::testing::FatalErrorRecorder recorder;
        ashdata::SectionPayloadBuilder payload(std::string(16, 'l'));
        if (c.damage == Damage::RelocationsRefused) {
            payload.AddLocalPointer(64, 0); // writes past the section's 16 bytes
        }
        ashdata::DrmBuilder leaf;
        leaf.AddSection(MemoryTypeA, 7, payload);
        if (c.damage != Damage::FileRefused) {
            world.Add("leaf", leaf);
        }
        ashdata::DrmBuilder level;
        level.SetPrimarySection(AddText(level, 1, "level", ~0ull, MemoryTypeB));
        level.AddPrerequisite("leaf");
        world.Add("level", level);
        world.fs.failSectionReads = c.damage == Damage::SectionReadFails;
        CallbackLog log;
        void* object = &log;
        ResolveEntry* entry =
            ResolveEntry::Request("data\\level.drm", &CallbackLog::Record, &log, const_cast<char*>("level"),
                                  &object, nullptr, nullptr, 0, 3, false);
        world.Pump();
        ASSERT_EQ(recorder.Dialogs().size(), c.dialogs);
        if (c.dialogs != 0) {
            EXPECT_EQ(recorder.Dialogs().back().message,
                      "Resource file data\\leaf.drm is refused: a section of it could not be loaded");
        }
        EXPECT_TRUE(ResolveEntry::IsResolved(entry));
        EXPECT_TRUE(ResolveEntry::HasFailed(entry));
        EXPECT_TRUE(ResolveEntry::HasFailed(ResolveEntry::Find("data\\leaf.drm")));
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].object, nullptr);
        EXPECT_EQ(log.calls[0].entry, entry);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(ResolveEntry::GetPrimaryObject(entry), nullptr);
        // Neither resource keeps a section, loaded or not; nothing was resolved from the damaged data.
        EXPECT_EQ(GetSectionEntryCount(), 0u);
        EXPECT_TRUE(world.typeA.objects.empty());
        EXPECT_TRUE(world.typeB.objects.empty());
        EXPECT_EQ(GetResolvesInFlight(), 0);
        EXPECT_EQ(ResolveEntry::Release(&entry), 0);
    }
}

TEST(ResolveEntryTest, ReResolutionKeepsSectionsThatStillApplyAndRefusesASwappedVariant) {
    const uint64_t english = SpecMaskText.Set(~0ull, 1);
    const uint64_t french = SpecMaskText.Set(~0ull, 2);
    ashdata::DrmBuilder file;
    AddText(file, 1, "both");
    AddText(file, 2, "english only", english);
    AddText(file, 3, "french only", french);
    ashdata::DrmBuilder swapped;
    AddText(swapped, 1, "english variant", english);
    AddText(swapped, 1, "french variant", french);

    {
        ResolveWorld world;
        SetCurrentSpecMask(english);
        world.Add("text", file);
        ResolveEntry* entry = ResolveEntry::Request("data\\text.drm", nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, 0, 3, false);
        world.Pump();
        ASSERT_TRUE(ResolveEntry::IsResolved(entry));
        SetCurrentSpecMask(french);
        ResolveReceiver* again = new ResolveReceiver(entry, english);
        const std::string bytes = world.fs.files["data\\text.drm"];
        EXPECT_EQ(again->ReceiveData(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     uint32_t(bytes.size()), 0, nullptr),
                  uint32_t(bytes.size()));
        world.Pump();
        ASSERT_TRUE(ResolveEntry::IsResolved(entry)) << "the re-resolution completed";
        EXPECT_EQ(world.typeA.objects.at(1).refs, 1u) << "kept, not requested again";
        EXPECT_EQ(world.typeA.objects.count(2), 0u);
        EXPECT_EQ(world.typeA.objects.count(3), 1u);
        ASSERT_EQ(entry->m_loadedSections->keys.GetCount(), 2u);
        EXPECT_EQ(entry->m_loadedSections->keys[0], MakeTypedSectionId(MemoryTypeA, 1));
        EXPECT_EQ(ResolveEntry::Release(&entry), 0);
        EXPECT_EQ(GetSectionEntryCount(), 0u);
    }
    {
        ResolveWorld world;
        SetCurrentSpecMask(english);
        world.Add("swapped", swapped);
        ResolveEntry* entry = ResolveEntry::Request("data\\swapped.drm", nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, 0, 3, false);
        world.Pump();
        SetCurrentSpecMask(french);
        ash::testing::FatalErrorRecorder recorder;
        ResolveReceiver* again = new ResolveReceiver(entry, english);
        const std::string bytes = world.fs.files["data\\swapped.drm"];
        again->ReceiveData(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), 0,
                           nullptr);
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_EQ(recorder.Dialogs()[0].message,
                  "We don't support dynamically refreshing sections at this point");
        EXPECT_EQ(world.typeA.objects.at(1).refs, 1u) << "nothing released or requested";
        EXPECT_EQ(world.typeA.creates, 1);
        // The re-resolution ended failed; the entry still holds (and releases) what it had.
        EXPECT_EQ(ResolveEntry::GetLoadingReceiver(entry), nullptr);
        EXPECT_TRUE(ResolveEntry::HasFailed(entry));
        EXPECT_EQ(ResolveEntry::Release(&entry), 0);
        EXPECT_EQ(GetSectionEntryCount(), 0u);
    }
}

} // namespace
} // namespace qel::resolvetest
