#include "engine/object/ObjectZoneManager.h"

#include "engine/core/job/JobWorkers.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/files/resolve/ZoneSection.h"
#include "engine/files/resolve/tests/ResolveWorld.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/tests/SampleDataMount.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"
#include "tools/ashdata/DrmBuilder.h"
#include "tools/ashdata/SampleDataSet.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

TEST(ObjectZoneManagerTest, ZoneListGrammarLineEndsGapsExactNamesAndHeaderCount) {
    struct Case {
        const char* text;
        uint32_t zoneCount;
        std::vector<std::pair<uint32_t, const char*>> names;
    };
    const std::vector<Case> cases = {
        {"0,2\r1,alpha\r2,beta\r", 2, {{1, "alpha"}, {2, "beta"}}},
        {"0,2\n1,alpha\n2,beta", 2, {{1, "alpha"}, {2, "beta"}}},
        {"0,2\r\n1,alpha\r\n\r\n2,beta\r\n", 2, {{1, "alpha"}, {2, "beta"}}},
        // Gaps: ids 3 and 4 have no line and the name "".
        {"7,3\r\n5,five\r\n1,one\r\n2,two\r\n", 5, {{1, "one"}, {2, "two"}, {3, ""}, {4, ""}, {5, "five"}}},
        // A second comma ends the name.
        {"0,1\r\n1,name,ignored text\r\n", 1, {{1, "name"}}},
        // A header count below the lines present reads only that many.
        {"0,1\r\n1,first\r\n2,second\r\n", 1, {{1, "first"}, {2, ""}}},
    };
    for (const Case& c : cases) {
        ZoneNameList list;
        std::string error;
        ASSERT_TRUE(list.Parse(c.text, strlen(c.text), &error)) << c.text << ": " << error;
        EXPECT_EQ(list.GetZoneCount(), c.zoneCount) << c.text;
        for (const auto& [id, name] : c.names) {
            EXPECT_STREQ(list.GetName(id), name) << c.text << " id " << id;
            if (name[0] != '\0') {
                EXPECT_EQ(list.FindID(name), id) << c.text;
            }
        }
        EXPECT_EQ(list.GetName(0), nullptr);
        EXPECT_EQ(list.FindID(""), 0u);
    }
    ZoneNameList list;
    std::string error;
    const char* exact = "0,1\r\n1,Sample_Prop\r\n";
    ASSERT_TRUE(list.Parse(exact, strlen(exact), &error));
    EXPECT_EQ(list.FindID("Sample_Prop"), 1u);
    EXPECT_EQ(list.FindID("sample_prop"), 0u) << "names are exact";
}

TEST(ObjectZoneManagerTest, DamagedZoneListsAreRefusedThroughTheFatalPath) {
    const char* const damaged[] = {
        "0,1\r\n0,zero\r\n",       // id below 1
        "0,1\r\n-4,negative\r\n",  // id below 1
        "0,1\r\n16777216,big\r\n", // beyond 24 bits
        "0,3\r\n1,a\r\n2,b\r\n",   // header count above the lines present
        "0,1\r\nnocomma\r\n",      // no id
        "zonelist\r\n1,a\r\n",     // header not "%d,%d"
    };
    for (const char* text : damaged) {
        ash::testing::FatalErrorRecorder recorder;
        ObjectZoneManager::Reset();
        EXPECT_FALSE(ObjectZoneManager::Get()->SetZoneListText(text, strlen(text), "data\\zonelist.ids"))
            << text;
        EXPECT_EQ(ObjectZoneManager::Get()->GetZoneCount(), 0u) << text;
        ASSERT_EQ(recorder.Dialogs().size(), 1u) << text;
        EXPECT_NE(recorder.Dialogs()[0].message.find("zone list"), std::string::npos) << text;
    }
    ObjectZoneManager::Reset();
}

TEST(ObjectZoneManagerTest, ZoneIdZeroAndUnknownZonesAreRefusedQuietly) {
    ash::testing::FatalErrorRecorder recorder;
    ObjectZoneManager::Reset();
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    EXPECT_FALSE(manager->RequestZone(0, true, nullptr, 3));
    EXPECT_FALSE(manager->ReleaseZone(0, false, nullptr));
    EXPECT_FALSE(manager->LoadZone(0, false, nullptr, 3));
    EXPECT_FALSE(manager->LoadZone(12, false, nullptr, 3)) << "not in the zone list";
    EXPECT_EQ(manager->FindRequest(12), nullptr);
    EXPECT_FALSE(manager->ProcessRelease(12, false, nullptr));
    EXPECT_EQ(manager->FindLoadedZone(0), nullptr);
    EXPECT_EQ(manager->GetZoneName(0), nullptr);
    EXPECT_EQ(manager->FindZoneIDByName("nothing"), 0u);
    EXPECT_FALSE(manager->RemoveZoneCallback(3, false, nullptr));
    EXPECT_TRUE(recorder.Dialogs().empty());
    ObjectZoneManager::Reset();
}

struct CountingCallback : IObjectZoneLoadCallback {
    void OnObjectZoneLoaded(uint32_t zoneId) override { loaded.push_back(zoneId); }
    std::vector<uint32_t> loaded;
};

// The generated sample data set, mounted as the game mounts it, with the object hooks and the zone list; no
// fail dialog is expected.
class SampleZoneWorld {
public:
    SampleZoneWorld() = default;
    ~SampleZoneWorld() {
        Settle();
        EXPECT_TRUE(m_recorder.Dialogs().empty());
    }
    SampleZoneWorld(const SampleZoneWorld&) = delete;
    SampleZoneWorld& operator=(const SampleZoneWorld&) = delete;

    // Processes the zone requests and updates the file system until it is idle (bounded).
    bool Settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            ObjectZoneManager::Get()->ProcessRequests(false);
            GetMultiFileSystem()->Update();
        } while (GetMultiFileSystem()->IsBusy() != 0 || ObjectZoneManager::Get()->HasQueuedRequests());
        return true;
    }

private:
    ash::testing::FatalErrorRecorder m_recorder;
    objecttest::SampleDataMount m_mount;
};

TEST(ObjectZoneManagerTest, TheSamplePropLoadsOnRequestAndUnloadsAfterTheLastRelease) {
    SampleZoneWorld world;
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    const uint32_t prop = manager->FindZoneIDByName("sample_prop");
    ASSERT_EQ(prop, 3u);
    CountingCallback plain;
    CountingCallback full;
    EXPECT_TRUE(manager->RequestZone(prop, false, &plain, 3));
    EXPECT_TRUE(manager->RequestZone(prop, true, &full, 3));
    EXPECT_EQ(manager->FindLoadedZone(prop), nullptr) << "nothing happens before the requests are processed";
    ASSERT_TRUE(world.Settle());

    ObjectZone* zone = manager->FindLoadedZone(prop);
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(zone->GetName(), "sample_prop");
    // The type data found by the hash of "object" lie in the zone's own section.
    auto* zones = static_cast<ZoneSection*>(GetSectionType(SectionType_Zone));
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->GetZoneState(int32_t(prop)), ZoneSection::State_Resolved);
    const auto* section = static_cast<const uint8_t*>(zones->GetObject(int32_t(prop)));
    const auto* typeData = static_cast<const uint8_t*>(zone->FindTypeData(HashTypeName("object")));
    ASSERT_NE(typeData, nullptr);
    EXPECT_TRUE(typeData >= section && typeData + 16 <= section + zones->GetSize(int32_t(prop)));
    EXPECT_EQ(zone->FindTypeData(HashTypeName("unit")), nullptr);
    EXPECT_EQ(zone->GetComponentCount(HashTypeName("object")), 1);
    EXPECT_EQ(*ObjectZone::GetObjectFlags(zone), 0u);
    EXPECT_NE(ObjectZone::GetObjectFlags(zone), ObjectZone::GetObjectFlags(nullptr)) << "its own object data";
    EXPECT_TRUE(manager->IsZoneLoaded(prop)) << "a prop without object references is ready at once";
    EXPECT_EQ(plain.loaded, std::vector<uint32_t>{prop});
    EXPECT_EQ(full.loaded, std::vector<uint32_t>{prop});
    ASSERT_NE(manager->FindRequest(prop), nullptr);
    EXPECT_EQ(manager->FindRequest(prop)->references, 2u);

    // A later request of the loaded zone answers at once; its callbacks are not run again.
    CountingCallback late;
    EXPECT_TRUE(manager->LoadZone(prop, true, &late, 3));
    EXPECT_EQ(late.loaded, std::vector<uint32_t>{prop});
    EXPECT_TRUE(manager->ProcessRelease(prop, true, nullptr));

    manager->ReleaseZone(prop, false, &plain);
    ASSERT_TRUE(world.Settle());
    EXPECT_NE(manager->FindLoadedZone(prop), nullptr) << "one request still holds it";
    manager->ReleaseZone(prop, true, &full);
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(manager->FindRequest(prop), nullptr);
    EXPECT_EQ(manager->FindZone(prop), nullptr) << "the zone went with its file";
    EXPECT_EQ(ResolveEntry::Find(ObjectZoneManager::ZoneFilePath("sample_prop").c_str()), nullptr);
    EXPECT_EQ(zones->GetZoneState(int32_t(prop)), 0u) << "its zone section is gone";
    EXPECT_EQ(plain.loaded.size(), 1u);
    EXPECT_EQ(full.loaded.size(), 1u);
}

// When instance removal has emptied its queues, the zone releases queued meanwhile are carried out at once;
// a zone that also has a load queued keeps both for ProcessRequests, which takes the load first.
TEST(ObjectZoneManagerTest, RemovalsCompleteCarriesOutReleasesOfZonesWithoutAQueuedLoad) {
    SampleZoneWorld world;
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    const uint32_t prop = manager->FindZoneIDByName("sample_prop");
    EXPECT_TRUE(manager->RequestZone(prop, false, nullptr, 3));
    EXPECT_TRUE(manager->RequestZone(prop, false, nullptr, 3));
    ASSERT_TRUE(world.Settle());
    ASSERT_EQ(manager->FindRequest(prop)->references, 2u);

    manager->ReleaseZone(prop, false, nullptr);
    manager->OnInstanceRemovalsComplete();
    EXPECT_FALSE(manager->HasQueuedRequests());
    ASSERT_NE(manager->FindRequest(prop), nullptr);
    EXPECT_EQ(manager->FindRequest(prop)->references, 1u);

    manager->RequestZone(prop, false, nullptr, 3);
    manager->ReleaseZone(prop, false, nullptr);
    manager->OnInstanceRemovalsComplete();
    EXPECT_TRUE(manager->HasQueuedRequests()) << "the zone's load goes first";
    ASSERT_NE(manager->FindRequest(prop), nullptr);
    EXPECT_EQ(manager->FindRequest(prop)->references, 1u);
    ASSERT_TRUE(world.Settle());
    ASSERT_NE(manager->FindRequest(prop), nullptr);
    EXPECT_EQ(manager->FindRequest(prop)->references, 1u);

    manager->ReleaseZone(prop, false, nullptr);
    manager->OnInstanceRemovalsComplete();
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(manager->FindRequest(prop), nullptr) << "the last release unloaded it";
}

TEST(ObjectZoneManagerTest, LoadsComeBeforeReleasesInsideOneZoneAndAMissingFileKeepsNoEntry) {
    SampleZoneWorld world;
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    // Queued in the opposite order: the load still runs first, so the release finds its request.
    manager->ReleaseZone(3, false, nullptr);
    manager->RequestZone(3, false, nullptr, 3);
    manager->ProcessRequests(false);
    EXPECT_EQ(manager->FindRequest(3), nullptr) << "loaded, then released again";
    EXPECT_FALSE(manager->HasQueuedRequests());
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(manager->FindZone(3), nullptr);

    // A listed zone whose file the data set lacks.
    const char* list = "0,4\r\n1,zyx_main_menu\r\n2,b\r\n3,sample_prop\r\n4,not_there\r\n";
    ASSERT_TRUE(manager->SetZoneListText(list, strlen(list), "test"));
    CountingCallback waiting;
    EXPECT_FALSE(manager->LoadZone(4, false, &waiting, 3));
    EXPECT_EQ(manager->FindRequest(4), nullptr);
    EXPECT_EQ(manager->GetWaitingCallbackCount(4, false), 0u);
}

// Zones in the resolve world: "data\<name>.drm" carries the zone section of `id`, an object zone with one
// "objectref" record per dependency.
void AddZoneFile(resolvetest::ResolveWorld& world, const std::string& name, uint32_t id,
                 const std::vector<uint32_t>& dependencies) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ashdata::ZoneSectionBuilder zone(id, "object");
    zone.SetName(name);
    if (!dependencies.empty()) {
        zone.AddBlock("objectref");
        for (uint32_t dependency : dependencies) {
            std::string target(80, '\0');
            memcpy(target.data() + ObjectRefDescriptor_ZoneId, &dependency, 4);
            zone.AddEntry(identity, 0, 0, target);
        }
        zone.AddComponentCount("objectref", int32_t(dependencies.size()));
    }
    ashdata::DrmBuilder drm;
    drm.AddSection(SectionType_Zone, id, zone.Build());
    world.Add(name, drm);
}

// Zones 1 "top" (needs 2 and 3), 2 "middle" (needs 3) and 3 "leaf", in the resolve world with the zone
// hooks installed.
struct DependencyWorld {
    ash::testing::FatalErrorRecorder recorder;
    resolvetest::ResolveWorld world;
    DependencyWorld() {
        ObjectZoneManager::Reset();
        InstallObjectResolveHooks();
        const char* list = "0,3\r\n1,top\r\n2,middle\r\n3,leaf\r\n";
        EXPECT_TRUE(ObjectZoneManager::Get()->SetZoneListText(list, strlen(list), "test"));
        AddZoneFile(world, "top", 1, {2, 3});
        AddZoneFile(world, "middle", 2, {3});
        AddZoneFile(world, "leaf", 3, {});
        // Small pieces, so that each file takes many updates.
        world.fs.pieceSize = 64;
    }
    ~DependencyWorld() {
        ObjectZoneManager::Reset();
        EXPECT_TRUE(recorder.Dialogs().empty());
    }
    // One frame: the queued requests, then one file-system update. False once nothing is left to do.
    bool Step() {
        ObjectZoneManager::Get()->ProcessRequests(false);
        if (world.layer.IsBusy() == 1) {
            world.layer.Update();
            return true;
        }
        return ObjectZoneManager::Get()->HasQueuedRequests();
    }
};

TEST(ObjectZoneManagerTest, AZoneWithDependenciesNeverCountsAsLoadedBeforeThem) {
    DependencyWorld w;
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    CountingCallback plain;
    CountingCallback full;
    ASSERT_TRUE(manager->RequestZone(1, false, &plain, 3));
    ASSERT_TRUE(manager->RequestZone(1, true, &full, 3));
    bool sawResolvedButWaiting = false;
    int frames = 0;
    while (w.Step() && frames < 20000) {
        ++frames;
        const bool topLoaded = manager->IsZoneLoaded(1);
        const bool middleLoaded = manager->IsZoneLoaded(2);
        const bool leafResolved = manager->IsZoneResolved(3);
        EXPECT_FALSE(middleLoaded && !leafResolved) << "frame " << frames;
        EXPECT_FALSE(topLoaded && !(middleLoaded && leafResolved)) << "frame " << frames;
        EXPECT_EQ(full.loaded.empty(), !topLoaded) << "frame " << frames;
        sawResolvedButWaiting = sawResolvedButWaiting || (manager->IsZoneResolved(1) && !topLoaded);
    }
    EXPECT_LT(frames, 20000);
    EXPECT_TRUE(sawResolvedButWaiting) << "the top zone's file was resolved before its dependencies";
    EXPECT_TRUE(manager->IsZoneLoaded(1));
    EXPECT_TRUE(manager->IsZoneLoaded(2));
    EXPECT_EQ(plain.loaded, std::vector<uint32_t>{1});
    EXPECT_EQ(full.loaded, std::vector<uint32_t>{1});

    manager->ReleaseZone(1, false, nullptr);
    manager->ReleaseZone(1, true, nullptr);
    while (w.Step() && frames < 40000) {
        ++frames;
    }
    for (uint32_t id = 1; id <= 3; ++id) {
        EXPECT_EQ(manager->FindRequest(id), nullptr) << "zone " << id;
        EXPECT_EQ(manager->FindZone(id), nullptr) << "zone " << id;
    }
}

// Records, when called, whether another zone's request entry still existed.
struct EntryProbe : IObjectZoneLoadCallback {
    void OnObjectZoneLoaded(uint32_t zoneId) override {
        seen.push_back({zoneId, ObjectZoneManager::Get()->FindRequest(other) != nullptr});
    }
    uint32_t other = 0;
    std::vector<std::pair<uint32_t, bool>> seen;
};

TEST(ObjectZoneManagerTest, ZonesWithReleasesAreProcessedBeforeZonesWithOnlyLoads) {
    DependencyWorld w;
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    ASSERT_TRUE(manager->RequestZone(2, false, nullptr, 3));
    ASSERT_TRUE(manager->RequestZone(3, false, nullptr, 3));
    while (w.Step()) {
    }
    ASSERT_TRUE(manager->IsZoneResolved(2));
    ASSERT_TRUE(manager->IsZoneResolved(3));
    // Zone 2, the lower id, has only a load queued; zone 3 has a release queued after it. The release is
    // carried out first, so when zone 2's load answers its callback zone 3's entry is already gone.
    EntryProbe probe;
    probe.other = 3;
    ASSERT_TRUE(manager->RequestZone(2, false, &probe, 3));
    manager->ReleaseZone(3, false, nullptr);
    manager->ProcessRequests(false);
    EXPECT_EQ(probe.seen, (std::vector<std::pair<uint32_t, bool>>{{2, false}}));
    EXPECT_FALSE(manager->HasQueuedRequests());
    manager->ReleaseZone(2, false, nullptr);
    manager->ReleaseZone(2, false, nullptr);
    while (w.Step()) {
    }
    EXPECT_EQ(manager->FindRequest(2), nullptr);
}

// A time-stamp counter that only moves when a callback moves it.
uint64_t g_fakeTicks = 0;
uint64_t FakeTimeStamp() {
    return g_fakeTicks;
}

// Moves the fake counter on by `ticks` when its zone is delivered (a slow zone).
struct SlowCallback : IObjectZoneLoadCallback {
    void OnObjectZoneLoaded(uint32_t zoneId) override {
        loaded.push_back(zoneId);
        g_fakeTicks += ticks;
    }
    uint64_t ticks = 0;
    std::vector<uint32_t> loaded;
};

TEST(ObjectZoneManagerTest, TimeLimitedProcessingFinishesTheSlowFirstZoneBeforeItStops) {
    DependencyWorld w;
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    for (uint32_t id = 1; id <= 3; ++id) {
        ASSERT_TRUE(manager->RequestZone(id, false, nullptr, 3));
    }
    while (w.Step()) {
    }
    ASSERT_TRUE(manager->IsZoneResolved(1));
    constexpr uint64_t ticksPerUs = 3;
    ObjectZoneManager::SetTimeStampSource(&FakeTimeStamp, ticksPerUs);
    // Zone 1 comes first (the lowest id) and takes 500 or 501 microseconds to deliver: only more than the
    // budget stops the call, and then only after zone 1's second load and its callback.
    for (const uint64_t us : {uint64_t(500), uint64_t(501)}) {
        SlowCallback slow;
        slow.ticks = us * ticksPerUs;
        CountingCallback second;
        CountingCallback third;
        const uint32_t references = manager->FindRequest(1)->references;
        ASSERT_TRUE(manager->RequestZone(1, false, &slow, 3));
        ASSERT_TRUE(manager->RequestZone(1, false, nullptr, 3));
        ASSERT_TRUE(manager->RequestZone(2, false, &second, 3));
        ASSERT_TRUE(manager->RequestZone(3, false, &third, 3));
        g_fakeTicks = 1000;
        manager->ProcessRequests(true);
        EXPECT_EQ(slow.loaded, std::vector<uint32_t>{1}) << us;
        EXPECT_EQ(manager->FindRequest(1)->references, references + 2) << us;
        const bool stopped = us > ObjectZoneManager::ProcessRequestsBudgetUs;
        EXPECT_EQ(second.loaded.empty(), stopped) << us;
        EXPECT_EQ(third.loaded.empty(), stopped) << us;
        EXPECT_EQ(manager->HasQueuedRequests(), stopped) << us;
        // The next call goes on where this one stopped.
        manager->ProcessRequests(true);
        EXPECT_EQ(second.loaded, std::vector<uint32_t>{2}) << us;
        EXPECT_EQ(third.loaded, std::vector<uint32_t>{3}) << us;
        EXPECT_FALSE(manager->HasQueuedRequests());
        // Without the time limit nothing stops the call.
        slow.loaded.clear();
        ASSERT_TRUE(manager->RequestZone(1, false, &slow, 3));
        ASSERT_TRUE(manager->RequestZone(2, false, &second, 3));
        manager->ProcessRequests(false);
        EXPECT_EQ(second.loaded.size(), 2u);
        EXPECT_FALSE(manager->HasQueuedRequests());
    }
    ObjectZoneManager::SetTimeStampSource(nullptr, 0);
    for (uint32_t id = 1; id <= 3; ++id) {
        while (manager->ProcessRelease(id, false, nullptr)) {
        }
    }
    while (w.Step()) {
    }
}

TEST(ObjectZoneManagerTest, HoldersQueueOnlyChangesAndCallbacksAreRemovedByOwner) {
    ObjectZoneManager::Reset();
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    CountingCallback a;
    CountingCallback b;
    manager->AddZoneCallback(5, false, &a);
    manager->AddZoneCallback(5, false, &b);
    manager->AddZoneCallback(5, true, &a);
    EXPECT_TRUE(manager->RemoveZoneCallback(5, false, &a));
    EXPECT_FALSE(manager->RemoveZoneCallback(5, false, &a));
    EXPECT_EQ(manager->GetWaitingCallbackCount(5, false), 1u);
    EXPECT_EQ(manager->GetWaitingCallbackCount(5, true), 1u);
    manager->ServeCallbacks(5, false);
    EXPECT_EQ(b.loaded, std::vector<uint32_t>{5});
    EXPECT_TRUE(a.loaded.empty());
    EXPECT_EQ(manager->GetWaitingCallbackCount(5, false), 0u);

    ObjectZoneHolder holder;
    EXPECT_FALSE(holder.IsLoaded());
    holder.Set(6, true);
    EXPECT_TRUE(manager->HasQueuedRequests());
    manager->ProcessRequests(false); // unknown zone: nothing loads
    holder.Set(6, true);
    EXPECT_FALSE(manager->HasQueuedRequests()) << "the same values queue nothing";
    holder.Clear();
    EXPECT_TRUE(manager->HasQueuedRequests());
    EXPECT_EQ(holder.GetZoneId(), 0u);
    ObjectZoneManager::Reset();
}

} // namespace
} // namespace qel
