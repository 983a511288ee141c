// The downloadable-content manager: finds package descriptors ("*.nfo") in the working folder, mounts each
// package's archive as an archive set in a multi-file system of its own that sits on top of every other file
// system (the file system below it is its last layer, "BaseFS"), registers the features the packages
// provide, and unmounts packages whose descriptors are gone.
//
// One manager per process (CreateDLCSystem .. DestroyDLCSystem), created at start-up after the main
// archives and "game.specmasks.toc", with a complete first scan. Everything runs on the main thread except
// the scan thread, which only lists and parses descriptor files into the scanned list and then raises the
// scan-done flag (release; the main thread reads the list only after seeing the flag, acquire), and the
// language task of a mount, which works on a copy of the spec-mask table while the first package's archive
// opens and is joined before that archive's set looks for language archives; the languages it finds are
// registered on the main thread. The manager keeps the scan thread's handle and joins it before the next scan
// and at shutdown, so no thread outlives it. Layers of the manager's file system change only after WaitIdle
// on the top file system and under the threaded file system's lock. Packages that cannot be mounted (broken
// descriptor, missing archive, unknown kind) are left out without an error; a broken archive is reported
// through the fatal path and its package left out.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/dlc/DLCPackageDescriptor.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

class MultiFileSystem;

namespace qel {

class FileSystem;
class MSFileSystem;
class SpecializedRavorArchiveFileSystem;

constexpr const char* DlcBaseLayerName = "BaseFS";
constexpr const char* DlcFeatureStateChangedEvent = "evDlcFeatureStateChanged";

// The id of a feature: the hash of its name in the "dlc" name space. "null" names the empty feature.
uint32_t GetDlcFeatureId(const char* name);

class DLCSystemW32 {
public:
    struct FeatureState {
        int32_t count;    // how many mounted packages provide the feature
        int16_t dlcIndex; // DLC index of the package that first provided it
    };

    DLCSystemW32();
    ~DLCSystemW32();
    DLCSystemW32(const DLCSystemW32&) = delete;
    DLCSystemW32& operator=(const DLCSystemW32&) = delete;

    // Creation: wraps the top file system as "BaseFS" in the manager's file system and makes that the top,
    // binds the store notification, then (when enabled) scans and mounts until the scan is idle; when not
    // enabled registers language 0 instead. Does nothing while there is no top file system.
    void Start();
    // Shutdown: joins the scan thread, counts every package's features down, destroys the archive sets,
    // unbinds the store notification, destroys the manager's file system and makes the base file system
    // the top again. When layers are still stacked over the manager's file system (the top is not it), that
    // file system, holding only "BaseFS" by then, is kept until the process ends instead, because those
    // layers and the threaded file system's request thread still reach it.
    void Shutdown();

    // Whether the base game's own descriptor "bigfile.000.nfo" exists (asked once, then cached).
    bool IsEnabled();

    // Queue a scan or an unmount pass of a level (callers pass 1); a level already queued is not queued
    // again. Served step by step by Update.
    void RequestScan(int32_t level);
    void RequestUnmount(int32_t level);
    bool IsScanIdle() const;
    bool IsUnmountIdle() const;
    uint32_t GetScanRequestCount() const { return m_scanRequests.GetCount(); }
    // The store's DLC-installed notification: a level-1 scan.
    void OnStoreDlcInstalled() { RequestScan(1); }

    // One step of the request machinery, once per main-loop frame.
    void Update();

    void RegisterFeature(uint32_t featureId, const DLCPackageDescriptor& package);
    void UnregisterFeature(uint32_t featureId);
    // The count of a feature (0 when it is not in the table).
    int32_t GetFeatureCount(uint32_t featureId) const;
    bool IsFeaturePresent(uint32_t featureId) const { return GetFeatureCount(featureId) > 0; }
    const HashMap32<FeatureState>& GetFeatures() const { return m_features; }
    uint32_t GetNullFeatureId() const { return m_nullFeatureId; }

    // When enabled, appends each id that is not in the requested ids yet.
    void AddRequestedIds(const Array<uint32_t>& ids);
    const Array<uint32_t>& GetRequestedIds() const { return m_requestedIds; }

    // The mounted packages in mount order, and their archive sets (null for a package without an archive).
    const Array<DLCPackageDescriptor>& GetMountedPackages() const { return m_mounted; }
    const Array<SpecializedRavorArchiveFileSystem*>& GetArchiveSets() const { return m_archiveSets; }
    MultiFileSystem* GetDlcFileSystem() const { return m_dlcFileSystem; }
    FileSystem* GetBaseFileSystem() const { return m_baseFileSystem; }

    // Lists the "*.nfo" files of the native file system's default folder and parses each; the descriptors
    // that parse are appended in listing order (sorted by file name).
    static void ListDescriptors(MSFileSystem* native, Array<DLCPackageDescriptor>* out);

private:
    void ScanStep();
    void UnmountStep();
    // Answers whether a finished scan was mounted.
    bool MountStep();
    void StartScan();
    void JoinScanThread();
    static void* ScanThreadEntry(void* parameter);
    void MountScanned(int32_t level);
    void UnmountPass(int32_t level);
    void RegisterPackageFeatures(const DLCPackageDescriptor& package);
    void UnregisterPackageFeatures(const DLCPackageDescriptor& package);
    void FeatureStateChanged(uint32_t featureId);
    static bool TakeQueued(Array<int32_t>* queue, int32_t* level);

    HashMap32<FeatureState> m_features;
    uint32_t m_nullFeatureId = 0;
    FileSystem* m_baseFileSystem = nullptr;
    MultiFileSystem* m_dlcFileSystem = nullptr;
    bool m_unmountBusy = false;
    Array<SpecializedRavorArchiveFileSystem*> m_archiveSets;
    Array<DLCPackageDescriptor> m_mounted;
    int32_t m_currentScanLevel = -1;
    int32_t m_currentUnmountLevel = -1;
    uint32_t m_unmountStage = 0;
    Array<int32_t> m_scanRequests;
    Array<int32_t> m_unmountRequests;
    Array<uint32_t> m_requestedIds;
    std::atomic<bool> m_scanDone{false};
    bool m_scanRunning = false;
    Array<DLCPackageDescriptor> m_scanned; // the scan thread's until it raises m_scanDone
    uint32_t m_scanCount = 0;
    MSFileSystem* m_scanNative = nullptr;
    pthread_t m_scanThread{};
    bool m_scanThreadRunning = false;
    bool m_storeBound = false;
    int8_t m_enabled = -1; // -1 until asked
};

// The process-wide manager.
void CreateDLCSystem();
void DestroyDLCSystem();
bool IsDLCSystemCreated();
DLCSystemW32* GetDlcPackageManager();

// Small operations kept with the manager.
int32_t GetLastDlcSlot();
bool IsValidDlcSlot(int32_t slot);
// True below slot 10; otherwise only when an active local player profile has at least that many released
// contents.
bool IsDlcSlotReleased(int32_t slot);
bool IsDlcStreamingReady();

} // namespace qel
