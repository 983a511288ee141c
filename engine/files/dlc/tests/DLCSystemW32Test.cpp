#include "engine/files/dlc/DLCSystemW32.h"

#include "engine/core/event/EventSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/MultiFileSystem.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/ThreadedFileSystem.h"
#include "engine/files/dlc/DLCFeatureEvent.h"
#include "engine/files/dlc/DLCGameServices.h"
#include "engine/files/lang/ContentFlags.h"
#include "engine/script/HashedID.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/DlcPackageBuilder.h"

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

using DlcFiles = std::map<std::string, std::string>;

// The game side as the manager sees it: counts refreshes and answers the profile's released contents.
class DlcFakeGameServices : public DLCGameServices {
public:
    bool GetActiveProfileReleasedContentCount(int32_t* count) override {
        *count = releasedContent;
        return hasProfile;
    }
    void RefreshPlayerDlcContent() override { ++refreshes; }
    void RegisterStoreNotification(DLCSystemW32* manager) override { bound = manager; }
    void UnregisterStoreNotification(DLCSystemW32* manager) override {
        EXPECT_EQ(bound, manager);
        bound = nullptr;
    }

    int refreshes = 0;
    bool hasProfile = false;
    int32_t releasedContent = 0;
    DLCSystemW32* bound = nullptr;
};

// The event dispatcher with one listener for the feature event at no target; records each payload.
class DlcFeatureEventLog {
public:
    DlcFeatureEventLog() {
        EventSystem::Create();
        m_listener =
            std::make_unique<EventListener>(DlcFeatureStateChangedEvent, uint64_t(0), &Heard,
                                            reinterpret_cast<uint64_t>(this), EventListener::Mode_Register);
    }
    ~DlcFeatureEventLog() {
        m_listener.reset();
        EventSystem::Destroy();
    }

    std::vector<DlcFeatureStateRecord> records;
    std::vector<uint64_t> targets;

private:
    static void Heard(EventListener* listener, const EventId*, EventPayload* payload) {
        auto* self = reinterpret_cast<DlcFeatureEventLog*>(listener->m_context);
        DlcFeatureStateRecord record{};
        if (payload->data != nullptr) {
            record = *static_cast<const DlcFeatureStateRecord*>(payload->data);
        }
        self->records.push_back(record);
        self->targets.push_back(payload->target);
    }

    std::unique_ptr<EventListener> m_listener;
};

// Threads of this process right now.
int DlcCountThreads() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

// A data folder with the base archive, the base game's descriptor and packages, mounted as at start-up.
struct DlcFixture {
    ash::testing::TempDir dir;
    DlcFakeGameServices services;

    DlcFixture() { SetDLCGameServices(&services); }
    ~DlcFixture() {
        DestroyDLCSystem();
        SetDLCGameServices(nullptr);
        ShutdownFileSystems();
        FreeSpecMasks();
    }

    void WriteBase(const DlcFiles& files, bool withDescriptor = true) {
        ashdata::ArchiveBuilder builder;
        builder.SetRootName("data");
        std::string error;
        for (const auto& [path, bytes] : files) {
            ASSERT_TRUE(builder.AddFile(path, bytes, ~0ull, &error)) << error;
        }
        ASSERT_TRUE(builder.Write(dir / "bigfile.000", &error)) << error;
        if (withDescriptor) {
            ashdata::DlcPackageBuilder base;
            base.GetDescriptor().name = "base";
            base.GetDescriptor().hasArchive = false;
            base.GetDescriptor().kind = 2; // never mounted as a package
            ASSERT_TRUE(base.Write(dir / "bigfile.000", &error)) << error;
        }
    }

    // A package "bigfile.<name>.000" with an archive of the files (none: no archive).
    void WritePackage(const std::string& name, const ashdata::DlcPackageBuilder::Descriptor& descriptor,
                      const DlcFiles& files) {
        ashdata::DlcPackageBuilder builder;
        builder.GetDescriptor() = descriptor;
        builder.GetDescriptor().name = name;
        builder.GetDescriptor().hasArchive = !files.empty();
        std::string error;
        for (const auto& [path, bytes] : files) {
            ASSERT_TRUE(builder.GetArchive().AddFile(path, bytes, ~0ull, &error)) << error;
        }
        ASSERT_TRUE(builder.Write(PackageBase(name), &error)) << error;
    }
    std::string PackageBase(const std::string& name) const { return dir / ("bigfile." + name + ".000"); }

    void Start() {
        SetUpFileSystems(dir.Path().c_str());
        ASSERT_TRUE(MountMainArchives());
        LoadGameSpecMasks();
        CreateDLCSystem();
        ASSERT_TRUE(IsDLCSystemCreated());
    }

    DLCSystemW32& Manager() { return *GetDlcPackageManager(); }

    std::string Load(const char* path) {
        uint64_t size = 0;
        char* text = static_cast<char*>(LoadWholeFile(path, 0, false, &size));
        if (text == nullptr) {
            return "<null>";
        }
        std::string result(text, size_t(size));
        ::operator delete(text);
        return result;
    }

    std::vector<std::string> MountedNames() {
        std::vector<std::string> names;
        for (const DLCPackageDescriptor& d : Manager().GetMountedPackages()) {
            names.push_back(d.name);
        }
        return names;
    }
    std::vector<std::string> LayerNames() {
        std::vector<std::string> names;
        MultiFileSystem* dlc = Manager().GetDlcFileSystem();
        for (uint32_t i = 0; i < dlc->GetLayerCount(); ++i) {
            names.push_back(dlc->GetLayer(i).name);
        }
        return names;
    }

    // Runs the manager's frame update until the condition holds (false after ten seconds).
    bool UpdateUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Manager().Update();
            std::this_thread::yield();
        }
        return true;
    }
};

ashdata::DlcPackageBuilder::Descriptor DlcPackage(uint16_t id, int16_t index, uint16_t order,
                                                  std::vector<std::string> licenses = {}) {
    ashdata::DlcPackageBuilder::Descriptor d;
    d.packageId = id;
    d.dlcIndex = index;
    d.order = order;
    d.licenses = std::move(licenses);
    return d;
}

TEST(DLCSystemW32Test, PackagesMountInOrderAndTheLaterOneOverridesTheBase) {
    DlcFixture f;
    f.WriteBase({{"data\\a.txt", "base a"}, {"data\\b.txt", "base b"}, {"data\\c.txt", "base c"}});
    f.WritePackage("late", DlcPackage(1, 1, 9), {{"data\\a.txt", "late a"}});
    f.WritePackage("early", DlcPackage(2, 2, 5), {{"data\\a.txt", "early a"}, {"data\\b.txt", "early b"}});
    f.Start();

    EXPECT_EQ(GetMultiFileSystem(), f.Manager().GetDlcFileSystem());
    EXPECT_EQ(f.Manager().GetBaseFileSystem(), GetBaseMultiFileSystem());
    EXPECT_EQ(f.MountedNames(), (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(f.LayerNames(), (std::vector<std::string>{"late", "early", "BaseFS"}));
    EXPECT_EQ(f.Load("data\\a.txt"), "late a");
    EXPECT_EQ(f.Load("data\\b.txt"), "early b");
    EXPECT_EQ(f.Load("data\\c.txt"), "base c");
    // Each package's set carries its DLC index and is registered as an archive set.
    ASSERT_EQ(f.Manager().GetArchiveSets().GetCount(), 2u);
    EXPECT_EQ(f.Manager().GetArchiveSets()[0]->GetMainArchive()->GetDlcNumber(), 2);
    EXPECT_EQ(GetArchiveSets().size(), 3u);
    EXPECT_TRUE(f.Manager().IsScanIdle());
    EXPECT_EQ(f.services.bound, &f.Manager());

    // A package installed later that sorts between the two goes between them, in the lists and the layers.
    f.WritePackage("middle", DlcPackage(3, 3, 7), {{"data\\b.txt", "middle b"}, {"data\\c.txt", "middle c"}});
    f.Manager().OnStoreDlcInstalled();
    ASSERT_TRUE(f.UpdateUntil([&] { return f.Manager().IsScanIdle(); }));
    EXPECT_EQ(f.MountedNames(), (std::vector<std::string>{"early", "middle", "late"}));
    EXPECT_EQ(f.LayerNames(), (std::vector<std::string>{"late", "middle", "early", "BaseFS"}));
    EXPECT_EQ(f.Load("data\\a.txt"), "late a");
    EXPECT_EQ(f.Load("data\\b.txt"), "middle b");
    EXPECT_EQ(f.Load("data\\c.txt"), "middle c");
}

TEST(DLCSystemW32Test, PackagesMountAndUnmountUnderTheThreadedFileSystem) {
    DlcFixture f;
    f.WriteBase({{"data\\a.txt", "base a"}});
    f.WritePackage("first", DlcPackage(1, 1, 1), {{"data\\a.txt", "first a"}});
    f.Start();
    StackThreadedFileSystem();
    ASSERT_NE(GetThreadedFileSystem(), nullptr);
    EXPECT_EQ(f.Load("data\\a.txt"), "first a");

    // Mounted while the request thread serves the chain below.
    f.WritePackage("second", DlcPackage(2, 2, 2), {{"data\\a.txt", "second a"}});
    f.Manager().RequestScan(1);
    ASSERT_TRUE(f.UpdateUntil([&] { return f.Manager().IsScanIdle(); }));
    EXPECT_EQ(f.Load("data\\a.txt"), "second a");

    ASSERT_EQ(remove((f.PackageBase("second") + ".nfo").c_str()), 0);
    f.Manager().RequestUnmount(1);
    ASSERT_TRUE(f.UpdateUntil([&] { return f.Manager().IsUnmountIdle(); }));
    EXPECT_EQ(f.Load("data\\a.txt"), "first a");
    EXPECT_EQ(f.LayerNames(), (std::vector<std::string>{"first", "BaseFS"}));

    // Gone while the threaded file system still stands on it: what it reaches now forwards to the base.
    DestroyDLCSystem();
    EXPECT_EQ(GetMultiFileSystem(), GetBaseMultiFileSystem());
    EXPECT_TRUE(GetThreadedFileSystem()->FileExists("data\\a.txt"));
    EXPECT_EQ(GetThreadedFileSystem()->GetFileSize("data\\a.txt"), 6u);
}

TEST(DLCSystemW32Test, APackagesTextLanguagesAreRegisteredBeforeItsSetMountsLanguageArchives) {
    DlcFixture f;
    f.WriteBase({{"data\\a.txt", "base a"}});
    f.WritePackage("lang", DlcPackage(1, 1, 1), {{"data\\a.txt", "lang a"}});
    // The package's spec-mask file names a French text archive of its family (French: language 2).
    constexpr uint64_t FrenchText = 0xFFFFFFFFF0000004ull;
    ASSERT_TRUE(ash::testing::WriteFile(f.dir / "lang.000.specmasks.toc",
                                        "header\r\nFFFFFFFFF0000004 bigfile.lang_french.000.ravor\r\n"));
    ashdata::ArchiveBuilder french;
    french.SetRootName("data");
    french.SetNumbers(1, 1);
    std::string error;
    ASSERT_TRUE(french.AddFile("data\\fr.txt", "bonjour", ~0ull, &error)) << error;
    ASSERT_TRUE(french.Write(f.dir / "bigfile.lang_french.000", &error)) << error;
    SetCurrentSpecMask(FrenchText);
    f.Start();
    EXPECT_TRUE(IsLanguageRegistered(2));
    EXPECT_FALSE(IsLanguageRegistered(0));
    ASSERT_EQ(f.Manager().GetArchiveSets().GetCount(), 1u);
    EXPECT_EQ(f.Manager().GetArchiveSets()[0]->GetExtraNames(),
              (std::vector<std::string>{"bigfile.lang_french.000"}));
    EXPECT_EQ(f.Load("data\\fr.txt"), "bonjour");
    EXPECT_EQ(f.Load("data\\a.txt"), "lang a");
    ResetContentFlags();
}

TEST(DLCSystemW32Test, PackagesThatCannotMountAreLeftOutAndTheOthersStillMount) {
    DlcFixture f;
    ash::testing::FatalErrorRecorder recorder;
    f.WriteBase({{"data\\a.txt", "base a"}});
    f.WritePackage("good", DlcPackage(1, 1, 1), {{"data\\a.txt", "good a"}});
    // A broken descriptor: its archive would win if it were mounted.
    ashdata::DlcPackageBuilder::Descriptor broken = DlcPackage(2, 2, 9);
    broken.extraLines = {"bogus line"};
    f.WritePackage("broken", broken, {{"data\\a.txt", "broken a"}});
    // An archive named but missing; a kind that is never mounted; a mount level above the scan's.
    f.WritePackage("missing", DlcPackage(3, 3, 9), {{"data\\x.txt", "x"}});
    ASSERT_EQ(remove((f.PackageBase("missing") + ".ravor").c_str()), 0);
    ashdata::DlcPackageBuilder::Descriptor otherKind = DlcPackage(4, 4, 9);
    otherKind.kind = 2;
    f.WritePackage("otherkind", otherKind, {{"data\\a.txt", "other a"}});
    ashdata::DlcPackageBuilder::Descriptor levelTwo = DlcPackage(5, 5, 9);
    levelTwo.mountLevel = 2;
    f.WritePackage("leveltwo", levelTwo, {{"data\\a.txt", "level two a"}});
    // Kind 0 mounts at level 1 whatever its line says.
    ashdata::DlcPackageBuilder::Descriptor kindZero = DlcPackage(6, 6, 0);
    kindZero.kind = 0;
    kindZero.mountLevel = 5;
    f.WritePackage("kindzero", kindZero, {{"data\\z.txt", "kind zero"}});
    // The same package twice: only the first in sort order mounts.
    f.WritePackage("twin1", DlcPackage(7, 7, 2), {{"data\\t.txt", "twin one"}});
    f.WritePackage("twin2", DlcPackage(7, 7, 3), {{"data\\t.txt", "twin two"}});
    // An archive that is no archive: reported, and the package is left out.
    f.WritePackage("corrupt", DlcPackage(8, 8, 9), {{"data\\a.txt", "corrupt a"}});
    ASSERT_TRUE(ash::testing::WriteFile(f.PackageBase("corrupt") + ".ravor", std::string(80, 'x')));
    f.Start();

    EXPECT_EQ(f.MountedNames(), (std::vector<std::string>{"kindzero", "good", "twin1"}));
    EXPECT_EQ(f.LayerNames(), (std::vector<std::string>{"twin1", "good", "kindzero", "BaseFS"}));
    EXPECT_EQ(f.Load("data\\a.txt"), "good a");
    EXPECT_EQ(f.Load("data\\z.txt"), "kind zero");
    EXPECT_EQ(f.Load("data\\t.txt"), "twin one");
    // Each of the request's two scans tries the corrupt archive again.
    ASSERT_EQ(recorder.Dialogs().size(), 2u);
    for (const auto& dialog : recorder.Dialogs()) {
        EXPECT_NE(dialog.message.find("bigfile.corrupt.000.ravor"), std::string::npos) << dialog.message;
    }
    // The refused sets are gone again; only the three mounted ones and the main set remain.
    EXPECT_EQ(GetArchiveSets().size(), 4u);
}

TEST(DLCSystemW32Test, UnmountPassRemovesGonePackagesAndCountsTheirFeaturesDown) {
    DlcFixture f;
    DlcFeatureEventLog events;
    f.WriteBase({{"data\\a.txt", "base a"}});
    f.WritePackage("first", DlcPackage(1, 1, 1, {"shared", "only_first"}), {{"data\\a.txt", "first a"}});
    f.WritePackage("second", DlcPackage(2, 2, 2, {"shared"}), {});
    ashdata::DlcPackageBuilder::Descriptor sticky = DlcPackage(3, 3, 3, {"sticky"});
    sticky.unmountLevel = 2;
    f.WritePackage("sticky", sticky, {});
    f.Start();

    DLCSystemW32& m = f.Manager();
    const uint32_t shared = GetDlcFeatureId("shared");
    EXPECT_EQ(shared, HashedID::HashNames("dlc", "shared"));
    EXPECT_EQ(m.GetNullFeatureId(), HashedID::HashNames("dlc", "null"));
    EXPECT_EQ(m.GetFeatureCount(shared), 2);
    EXPECT_EQ(m.GetFeatureCount(GetDlcFeatureId("only_first")), 1);
    EXPECT_TRUE(m.IsFeaturePresent(GetDlcFeatureId("sticky")));
    EXPECT_EQ(m.GetFeatures().Find(shared)->value.dlcIndex, 1); // the package that first provided it
    EXPECT_EQ(f.services.refreshes, 3);                         // 0 -> 1 only: shared, only_first, sticky
    auto eventIds = [&] {
        std::vector<uint64_t> ids;
        for (const DlcFeatureStateRecord& record : events.records) {
            EXPECT_EQ(record.type, 6u);
            EXPECT_EQ(record.string, nullptr);
            ids.push_back(record.value);
        }
        return ids;
    };
    EXPECT_EQ(eventIds(),
              (std::vector<uint64_t>{shared, GetDlcFeatureId("only_first"), GetDlcFeatureId("sticky")}));
    EXPECT_EQ(events.targets, (std::vector<uint64_t>{0, 0, 0}));

    ASSERT_EQ(remove((f.PackageBase("first") + ".nfo").c_str()), 0);
    ASSERT_EQ(remove((f.PackageBase("sticky") + ".nfo").c_str()), 0);
    m.RequestUnmount(1);
    m.RequestUnmount(1);
    EXPECT_FALSE(m.IsUnmountIdle());
    ASSERT_TRUE(f.UpdateUntil([&] { return m.IsUnmountIdle(); }));
    EXPECT_EQ(f.MountedNames(), (std::vector<std::string>{"second", "sticky"}));
    EXPECT_EQ(f.LayerNames(), (std::vector<std::string>{"BaseFS"}));
    EXPECT_EQ(f.Load("data\\a.txt"), "base a");
    EXPECT_EQ(m.GetFeatureCount(shared), 1);
    EXPECT_FALSE(m.IsFeaturePresent(GetDlcFeatureId("only_first")));
    EXPECT_EQ(f.services.refreshes, 4); // only only_first changed state
    EXPECT_EQ(eventIds().back(), GetDlcFeatureId("only_first"));
    EXPECT_EQ(events.records.size(), 4u);

    // Unregistering what is gone or unknown changes nothing.
    m.UnregisterFeature(GetDlcFeatureId("only_first"));
    m.UnregisterFeature(GetDlcFeatureId("never"));
    EXPECT_EQ(f.services.refreshes, 4);
    EXPECT_EQ(m.GetFeatureCount(GetDlcFeatureId("only_first")), 0);
}

TEST(DLCSystemW32Test, WithoutTheBaseDescriptorNothingMountsAndLanguageZeroIsRegistered) {
    DlcFixture f;
    f.WriteBase({{"data\\a.txt", "base a"}}, false);
    f.WritePackage("pack", DlcPackage(1, 1, 1, {"feature"}), {{"data\\a.txt", "pack a"}});
    f.Start();

    DLCSystemW32& m = f.Manager();
    EXPECT_FALSE(m.IsEnabled());
    EXPECT_TRUE(IsLanguageRegistered(0));
    EXPECT_EQ(f.LayerNames(), (std::vector<std::string>{"BaseFS"}));
    m.RequestScan(1);
    ASSERT_TRUE(f.UpdateUntil([&] { return m.IsScanIdle(); }));
    m.RequestUnmount(1);
    ASSERT_TRUE(f.UpdateUntil([&] { return m.IsUnmountIdle(); }));
    Array<uint32_t> ids;
    ids.PushBack(5);
    m.AddRequestedIds(ids);
    EXPECT_TRUE(m.GetRequestedIds().IsEmpty());
    EXPECT_TRUE(m.GetMountedPackages().IsEmpty());
    EXPECT_EQ(f.Load("data\\a.txt"), "base a");
}

TEST(DLCSystemW32Test, RequestsAreQueuedOnceAndRequestedIdsStayDistinct) {
    DlcFixture f;
    f.WriteBase({{"data\\a.txt", "base a"}});
    f.Start();
    DLCSystemW32& m = f.Manager();
    EXPECT_TRUE(m.IsEnabled());
    EXPECT_TRUE(m.GetMountedPackages().IsEmpty()); // the base descriptor alone mounts nothing
    m.RequestScan(1);
    m.RequestScan(1);
    m.RequestScan(2);
    EXPECT_EQ(m.GetScanRequestCount(), 2u);

    Array<uint32_t> ids;
    for (uint32_t id : {4u, 9u, 4u}) {
        ids.PushBack(id);
    }
    m.AddRequestedIds(ids);
    m.AddRequestedIds(ids);
    ASSERT_EQ(m.GetRequestedIds().GetCount(), 2u);
    EXPECT_EQ(m.GetRequestedIds()[0], 4u);
    EXPECT_EQ(m.GetRequestedIds()[1], 9u);
    ASSERT_TRUE(f.UpdateUntil([&] { return m.IsScanIdle(); }));
    EXPECT_EQ(m.GetScanRequestCount(), 0u);
}

TEST(DLCSystemW32Test, DestroyJoinsARunningScanAndGivesTheTopBack) {
    DlcFixture f;
    f.WriteBase({{"data\\a.txt", "base a"}});
    f.WritePackage("pack", DlcPackage(1, 1, 1, {"feature"}), {{"data\\a.txt", "pack a"}});
    f.Start(); // the start-up scans' threads are joined by now
    const int threadsBefore = DlcCountThreads();
    f.Manager().RequestScan(1);
    f.Manager().Update(); // starts a scan thread
    DestroyDLCSystem();
    EXPECT_EQ(DlcCountThreads(), threadsBefore);
    EXPECT_FALSE(IsDLCSystemCreated());
    EXPECT_EQ(GetDlcPackageManager(), nullptr);
    EXPECT_EQ(GetMultiFileSystem(), GetBaseMultiFileSystem());
    EXPECT_EQ(GetArchiveSets().size(), 1u);
    EXPECT_EQ(f.services.bound, nullptr);
    EXPECT_EQ(f.services.refreshes, 2); // the feature came and went
    EXPECT_EQ(f.Load("data\\a.txt"), "base a");
}

TEST(DLCSystemW32Test, CreatedBeforeTheFileSystemsItStaysInert) {
    FileSystem* saved = GetMultiFileSystem();
    SetTopFileSystem(nullptr);
    CreateDLCSystem();
    ASSERT_TRUE(IsDLCSystemCreated());
    DLCSystemW32& m = *GetDlcPackageManager();
    EXPECT_FALSE(m.IsEnabled());
    m.RequestScan(1);
    m.Update();
    EXPECT_EQ(m.GetDlcFileSystem(), nullptr);
    EXPECT_EQ(GetMultiFileSystem(), nullptr);
    DestroyDLCSystem();
    EXPECT_FALSE(IsDLCSystemCreated());
    SetTopFileSystem(saved);
}

TEST(DLCSystemW32Test, SlotsAboveTheLastFreeOneNeedTheProfilesReleasedContent) {
    DlcFixture f;
    struct Case {
        int32_t slot;
        bool hasProfile;
        int32_t released;
        bool expected;
    };
    const Case cases[] = {
        {0, false, 0, true},  {9, false, 0, true},  {10, false, 99, false},
        {10, true, 9, false}, {10, true, 10, true}, {11, true, 12, true},
    };
    for (const Case& c : cases) {
        f.services.hasProfile = c.hasProfile;
        f.services.releasedContent = c.released;
        EXPECT_EQ(IsDlcSlotReleased(c.slot), c.expected) << c.slot << " " << c.released;
    }
    EXPECT_EQ(GetLastDlcSlot(), 10);
    EXPECT_TRUE(IsValidDlcSlot(10));
    EXPECT_FALSE(IsValidDlcSlot(11));
    EXPECT_TRUE(IsDlcStreamingReady());
}

} // namespace
} // namespace qel
