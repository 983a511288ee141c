#include "engine/files/dlc/DLCSystemW32.h"

#include "engine/core/GameShell.h"
#include "engine/files/FileSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/MultiFileSystem.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/ThreadedFileSystem.h"
#include "engine/files/dlc/DLCFeatureEvent.h"
#include "engine/files/dlc/DLCGameServices.h"
#include "engine/script/HashedID.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace qel {

namespace {

constexpr const char* DlcBaseDescriptorName = "bigfile.000";
constexpr const char* DlcDescriptorExtension = ".nfo";
constexpr int32_t DlcLastSlot = 10;
constexpr uint32_t DlcScansPerRequest = 2;
constexpr uint32_t DlcFeatureTableSize = 12;

DLCSystemW32* g_dlcPackageManager = nullptr;

// Manager file systems that layers stacked over them (the decompressing layer, the threaded file system and
// its request thread) still reach when the manager goes: kept, holding only "BaseFS", until the process ends.
std::vector<std::unique_ptr<MultiFileSystem>>& DlcRetiredFileSystems() {
    static std::vector<std::unique_ptr<MultiFileSystem>> retired;
    return retired;
}

// Holds the threaded file system's lock (when there is one) while the manager's layers change.
class DlcLayerLock {
public:
    DlcLayerLock() : m_threaded(ThreadedFileSystem::GetActive()) {
        if (m_threaded != nullptr) {
            m_threaded->Lock();
        }
    }
    ~DlcLayerLock() {
        if (m_threaded != nullptr) {
            m_threaded->Unlock();
        }
    }
    DlcLayerLock(const DlcLayerLock&) = delete;
    DlcLayerLock& operator=(const DlcLayerLock&) = delete;

private:
    ThreadedFileSystem* m_threaded;
};

// A joinable thread running entry(parameter) under the name; false when none could be made. Joining it
// (DlcJoinThread) waits until the thread has really ended, not only its work.
bool DlcStartThread(pthread_t* thread, void* (*entry)(void*), void* parameter, const char* name) {
    if (pthread_create(thread, nullptr, entry, parameter) != 0) {
        return false;
    }
    pthread_setname_np(*thread, name);
    return true;
}

void DlcJoinThread(pthread_t* thread, bool* running) {
    if (*running) {
        pthread_join(*thread, nullptr);
        *running = false;
    }
}

// The text languages named by spec-mask records whose text field is not the any value, in table order.
// Works on a copy of the masks, so that it may run beside the main thread's changes to the table.
struct DlcLanguageTask {
    std::vector<uint64_t> masks;
    std::vector<int32_t> languages;
    pthread_t thread{};
    bool running = false;

    void Collect() {
        for (uint64_t mask : masks) {
            if (SpecMaskText.IsAny(mask)) {
                continue;
            }
            int32_t language = TextLanguageOfMask(mask);
            // A record whose text bits are all base bits names no language.
            if (language >= 0 && std::find(languages.begin(), languages.end(), language) == languages.end()) {
                languages.push_back(language);
            }
        }
    }

    static void* Entry(void* parameter) {
        static_cast<DlcLanguageTask*>(parameter)->Collect();
        return nullptr;
    }

    void Start() {
        for (const SpecMaskRecord& record : GetSpecMaskTable()) {
            masks.push_back(record.mask);
        }
        running = DlcStartThread(&thread, &DlcLanguageTask::Entry, this, "DLCLanguages");
        if (!running) {
            Collect(); // no thread to be had: the same work, here
        }
    }

    // Waits for the task and registers what it found (main thread); later calls do nothing.
    void Finish() {
        DlcJoinThread(&thread, &running);
        for (int32_t language : languages) {
            RegisterLanguage(language);
        }
        languages.clear();
    }
};

// The same registration on the main thread.
void DlcRegisterTableLanguages() {
    DlcLanguageTask task;
    for (const SpecMaskRecord& record : GetSpecMaskTable()) {
        task.masks.push_back(record.mask);
    }
    task.Collect();
    task.Finish();
}

// The archive path cut at ".ravor": the set name the archive set opens.
std::string DlcArchiveSetName(const char* archivePath) {
    std::string name = archivePath;
    size_t cut = name.find(".ravor");
    if (cut != std::string::npos) {
        name.resize(cut);
    }
    return name;
}

bool DlcHasDescriptorExtension(const char* name) {
    size_t length = strlen(name);
    size_t extension = strlen(DlcDescriptorExtension);
    return length > extension && strcmp(name + length - extension, DlcDescriptorExtension) == 0;
}

} // namespace

uint32_t GetDlcFeatureId(const char* name) {
    return HashedID::HashNames("dlc", name);
}

DLCSystemW32::DLCSystemW32() : m_features(DlcFeatureTableSize) {}

DLCSystemW32::~DLCSystemW32() {
    Shutdown();
}

void DLCSystemW32::Start() {
    m_nullFeatureId = GetDlcFeatureId("null");
    m_baseFileSystem = GetMultiFileSystem();
    if (m_baseFileSystem == nullptr || m_dlcFileSystem != nullptr) {
        return; // no file systems to stand on yet, or started already: nothing to do
    }
    m_dlcFileSystem = new MultiFileSystem;
    InsertLayer(m_dlcFileSystem, m_baseFileSystem, false, false);
    SetLayerName(m_dlcFileSystem, m_baseFileSystem, "%s", DlcBaseLayerName);
    SetTopFileSystem(m_dlcFileSystem);

    if (DLCGameServices* services = GetDLCGameServices()) {
        services->RegisterStoreNotification(this);
        m_storeBound = true;
    }

    if (!IsEnabled()) {
        RegisterLanguage(0);
        return;
    }
    RequestScan(1);
    while (!IsScanIdle()) {
        ScanStep();
        if (!MountStep()) {
            PumpGameShellWhileWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void DLCSystemW32::Shutdown() {
    if (m_dlcFileSystem == nullptr) {
        return;
    }
    JoinScanThread();
    while (!m_mounted.IsEmpty()) {
        DLCPackageDescriptor package = m_mounted[0];
        m_mounted.EraseRange(m_mounted.begin(), m_mounted.begin() + 1);
        UnregisterPackageFeatures(package);
    }
    if (!m_archiveSets.IsEmpty()) {
        GetMultiFileSystem()->WaitIdle();
        DlcLayerLock lock;
        for (SpecializedRavorArchiveFileSystem* set : m_archiveSets) {
            if (set != nullptr) {
                RemoveLayer(m_dlcFileSystem, set);
                delete set;
            }
        }
        m_archiveSets.Resize(0);
    }
    if (m_storeBound) {
        if (DLCGameServices* services = GetDLCGameServices()) {
            services->UnregisterStoreNotification(this);
        }
        m_storeBound = false;
    }
    if (GetMultiFileSystem() == m_dlcFileSystem) {
        SetTopFileSystem(m_baseFileSystem);
        delete m_dlcFileSystem;
    } else {
        // Freeing it now would leave the layers above calling into freed memory.
        SetTopFileSystem(m_baseFileSystem);
        DlcRetiredFileSystems().emplace_back(m_dlcFileSystem);
    }
    m_dlcFileSystem = nullptr;
    m_features.Clear();
    m_scanRequests.Resize(0);
    m_unmountRequests.Resize(0);
    m_requestedIds.Resize(0);
    m_scanned.Resize(0);
    m_currentScanLevel = -1;
    m_currentUnmountLevel = -1;
    m_unmountStage = 0;
    m_unmountBusy = false;
    m_scanRunning = false;
    m_scanCount = 0;
}

bool DLCSystemW32::IsEnabled() {
    if (m_enabled < 0) {
        char name[64];
        snprintf(name, sizeof(name), "%s%s", DlcBaseDescriptorName, DlcDescriptorExtension);
        for (char* c = name; *c != '\0'; ++c) {
            if (*c >= 'A' && *c <= 'Z') {
                *c = char(*c - 'A' + 'a');
            }
        }
        FileSystem* top = GetMultiFileSystem();
        if (top == nullptr) {
            return false; // asked before the file systems exist: not cached
        }
        top->PushMode(FileSystemMode_LooseFiles, 0);
        m_enabled = top->FileExists(name) ? 1 : 0;
        top->PopMode(FileSystemMode_LooseFiles);
    }
    return m_enabled == 1;
}

void DLCSystemW32::RequestScan(int32_t level) {
    for (int32_t queued : m_scanRequests) {
        if (queued == level) {
            return;
        }
    }
    m_scanRequests.PushBack(level);
}

void DLCSystemW32::RequestUnmount(int32_t level) {
    for (int32_t queued : m_unmountRequests) {
        if (queued == level) {
            return;
        }
    }
    m_unmountRequests.PushBack(level);
}

bool DLCSystemW32::IsScanIdle() const {
    return m_scanRequests.IsEmpty() && m_currentScanLevel < 0;
}

bool DLCSystemW32::IsUnmountIdle() const {
    return m_unmountRequests.IsEmpty() && m_currentUnmountLevel < 0;
}

bool DLCSystemW32::TakeQueued(Array<int32_t>* queue, int32_t* level) {
    if (queue->IsEmpty()) {
        return false;
    }
    *level = (*queue)[0];
    queue->EraseRange(queue->begin(), queue->begin() + 1);
    return true;
}

void DLCSystemW32::Update() {
    if (m_dlcFileSystem == nullptr) {
        return;
    }
    ScanStep();
    UnmountStep();
    MountStep();
}

void DLCSystemW32::ScanStep() {
    if (m_currentScanLevel < 0) {
        TakeQueued(&m_scanRequests, &m_currentScanLevel);
    }
    if (m_currentScanLevel >= 0 && !m_unmountBusy && !m_scanRunning) {
        m_scanRunning = true;
        m_scanCount = 0;
        StartScan();
    }
}

void DLCSystemW32::UnmountStep() {
    if (m_currentUnmountLevel < 0) {
        if (!TakeQueued(&m_unmountRequests, &m_currentUnmountLevel)) {
            return;
        }
        m_unmountStage = 0;
    }
    switch (m_unmountStage) {
    case 0:
        UnmountPass(m_currentUnmountLevel);
        m_unmountStage = 1;
        break;
    case 1:
        // Held for one whole update, so that no scan starts right behind the pass.
        if (!m_unmountBusy) {
            m_unmountBusy = true;
        } else {
            m_unmountBusy = false;
            m_unmountStage = 2;
        }
        break;
    default:
        m_currentUnmountLevel = -1;
        m_unmountStage = 0;
        break;
    }
}

bool DLCSystemW32::MountStep() {
    if (!m_scanDone.load(std::memory_order_acquire)) {
        return false;
    }
    m_scanDone.store(false, std::memory_order_relaxed);
    JoinScanThread();
    MountScanned(m_currentScanLevel);
    if (m_scanCount < DlcScansPerRequest) {
        StartScan();
    } else {
        m_scanRunning = false;
        m_scanCount = 0;
        m_currentScanLevel = -1;
    }
    return true;
}

void DLCSystemW32::StartScan() {
    ++m_scanCount;
    if (!IsEnabled()) {
        m_scanned.Resize(0);
        m_scanDone.store(true, std::memory_order_release);
        return;
    }
    JoinScanThread();
    m_scanNative = GetNativeFileSystem();
    m_scanThreadRunning = DlcStartThread(&m_scanThread, &DLCSystemW32::ScanThreadEntry, this, "DLCScan");
    if (!m_scanThreadRunning) {
        ScanThreadEntry(this); // no thread to be had: scan here
    }
}

void* DLCSystemW32::ScanThreadEntry(void* parameter) {
    DLCSystemW32* self = static_cast<DLCSystemW32*>(parameter);
    self->m_scanned.Resize(0);
    if (self->m_scanNative != nullptr) {
        ListDescriptors(self->m_scanNative, &self->m_scanned);
    }
    self->m_scanDone.store(true, std::memory_order_release);
    return nullptr;
}

void DLCSystemW32::JoinScanThread() {
    DlcJoinThread(&m_scanThread, &m_scanThreadRunning);
}

void DLCSystemW32::ListDescriptors(MSFileSystem* native, Array<DLCPackageDescriptor>* out) {
    // The default source's folder: the working folder of the package files.
    char folder[MSFileSystem::PathSize];
    native->ResolvePath("", folder);
    for (char* c = folder; *c != '\0'; ++c) {
        *c = *c == '\\' ? '/' : *c;
    }
    if (folder[0] == '\0') {
        strcpy(folder, ".");
    }
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir)) {
            if (DlcHasDescriptorExtension(entry->d_name)) {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    DLCPackageDescriptor descriptor;
    for (const std::string& name : names) {
        std::string base = name.substr(0, name.rfind('.'));
        char descriptorPath[DLCPackageDescriptor::PathSize];
        char archivePath[DLCPackageDescriptor::PathSize];
        if (size_t(snprintf(descriptorPath, sizeof(descriptorPath), "%s.nfo", base.c_str())) >=
                sizeof(descriptorPath) ||
            size_t(snprintf(archivePath, sizeof(archivePath), "%s.ravor", base.c_str())) >=
                sizeof(archivePath)) {
            continue; // a name too long for the record would name another file
        }
        char* text = native->ReadNativeTextFile(descriptorPath);
        bool parsed = ParseDLCPackageDescriptor(text, strlen(text), descriptorPath, archivePath, &descriptor);
        delete[] text;
        if (parsed) {
            out->PushBack(descriptor);
        }
    }
}

void DLCSystemW32::MountScanned(int32_t level) {
    MSFileSystem* native = GetNativeFileSystem();
    std::vector<const DLCPackageDescriptor*> candidates;
    for (const DLCPackageDescriptor& descriptor : m_scanned) {
        if (descriptor.mountLevel > level) {
            continue;
        }
        if (descriptor.hasArchive != 0 &&
            (native == nullptr || !native->FileExists(descriptor.archivePath))) {
            continue;
        }
        if (descriptor.kind != 0 && descriptor.kind != 1) {
            continue;
        }
        candidates.push_back(&descriptor);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DLCPackageDescriptor* a, const DLCPackageDescriptor* b) {
                         return DLCPackageSortsBefore(*a, *b);
                     });

    std::vector<DLCPackageDescriptor> mountedNow;
    DlcLanguageTask languageTask;
    bool languageTaskStarted = false;
    for (const DLCPackageDescriptor* candidate : candidates) {
        const DLCPackageDescriptor& d = *candidate;
        bool alreadyMounted = false;
        for (const DLCPackageDescriptor& mounted : m_mounted) {
            alreadyMounted = alreadyMounted || IsSameDLCPackage(mounted, d);
        }
        if (alreadyMounted) {
            continue;
        }
        SpecializedRavorArchiveFileSystem* set = nullptr;
        if (d.hasArchive != 0) {
            set = CreateArchiveSet(native);
            MountSpecMasksFor(d.archivePath, d.kind != 0 ? 1 : 0);
            if (!languageTaskStarted) {
                languageTask.Start();
                languageTaskStarted = true;
            }
            // The task runs while the archive's header and table are read; its languages are registered
            // here, on the main thread, before the set looks for the archives of the registered languages.
            const bool opened = set->OpenArchive(DlcArchiveSetName(d.archivePath).c_str(), false);
            languageTask.Finish();
            if (!opened) {
                delete set;
                continue;
            }
            set->Rescan();
        }
        uint32_t place = 0;
        while (place < m_mounted.GetCount() && !DLCPackageSortsBefore(d, m_mounted[place])) {
            ++place;
        }
        uint32_t layerIndex = 0;
        for (uint32_t i = place; i < m_archiveSets.GetCount(); ++i) {
            layerIndex += m_archiveSets[i] != nullptr ? 1 : 0;
        }
        const uint32_t countBefore = m_mounted.GetCount();
        m_mounted.InsertRange(m_mounted.begin() + place, &d, &d + 1);
        if (m_mounted.GetCount() == countBefore) {
            delete set; // no memory for the lists (the allocator has reported it)
            continue;
        }
        m_archiveSets.InsertRange(m_archiveSets.begin() + place, &set, &set + 1);
        if (m_archiveSets.GetCount() == countBefore) {
            m_mounted.EraseRange(m_mounted.begin() + place, m_mounted.begin() + place + 1);
            delete set;
            continue;
        }
        if (set != nullptr) {
            GetMultiFileSystem()->WaitIdle();
            DlcLayerLock lock;
            InsertLayerAt(m_dlcFileSystem, set, layerIndex);
            SetLayerName(m_dlcFileSystem, set, "%s", d.name);
        }
        mountedNow.push_back(d);
    }
    for (const DLCPackageDescriptor& mounted : m_mounted) {
        for (const DLCPackageDescriptor& now : mountedNow) {
            if (IsSameDLCPackage(mounted, now)) {
                RegisterPackageFeatures(mounted);
            }
        }
    }
    if (languageTaskStarted) {
        languageTask.Finish();
    }
}

void DLCSystemW32::UnmountPass(int32_t level) {
    if (!IsEnabled()) {
        return;
    }
    Array<DLCPackageDescriptor> present;
    if (MSFileSystem* native = GetNativeFileSystem()) {
        ListDescriptors(native, &present);
    }
    uint32_t i = 0;
    while (i < m_mounted.GetCount()) {
        const DLCPackageDescriptor package = m_mounted[i];
        bool listed = false;
        for (const DLCPackageDescriptor& descriptor : present) {
            listed = listed || IsSameDLCPackage(descriptor, package);
        }
        if (listed || package.unmountLevel > level) {
            ++i;
            continue;
        }
        UnregisterPackageFeatures(package);
        if (SpecializedRavorArchiveFileSystem* set = m_archiveSets[i]) {
            GetMultiFileSystem()->WaitIdle();
            DlcLayerLock lock;
            RemoveLayer(m_dlcFileSystem, set);
            delete set;
        }
        UnmountSpecMasksFor(package.archivePath);
        DlcRegisterTableLanguages();
        m_mounted.EraseRange(m_mounted.begin() + i, m_mounted.begin() + i + 1);
        m_archiveSets.EraseRange(m_archiveSets.begin() + i, m_archiveSets.begin() + i + 1);
    }
}

void DLCSystemW32::RegisterPackageFeatures(const DLCPackageDescriptor& package) {
    for (uint32_t i = 0; i < package.providedFeatureCount; ++i) {
        RegisterFeature(GetDlcFeatureId(package.providedFeatures[i]), package);
    }
}

void DLCSystemW32::UnregisterPackageFeatures(const DLCPackageDescriptor& package) {
    for (uint32_t i = 0; i < package.providedFeatureCount; ++i) {
        UnregisterFeature(GetDlcFeatureId(package.providedFeatures[i]));
    }
}

void DLCSystemW32::RegisterFeature(uint32_t featureId, const DLCPackageDescriptor& package) {
    auto found = m_features.Insert(featureId, FeatureState{0, package.dlcIndex});
    if (found.IsEnd()) {
        return; // no memory for the entry (the allocator has reported it)
    }
    if (++found->value.count == 1) {
        FeatureStateChanged(featureId);
    }
}

void DLCSystemW32::UnregisterFeature(uint32_t featureId) {
    auto found = m_features.Find(featureId);
    if (found.IsEnd() || found->value.count < 1) {
        return;
    }
    if (--found->value.count == 0) {
        FeatureStateChanged(featureId);
    }
}

int32_t DLCSystemW32::GetFeatureCount(uint32_t featureId) const {
    auto found = m_features.Find(featureId);
    return found.IsEnd() ? 0 : found->value.count;
}

void DLCSystemW32::FeatureStateChanged(uint32_t featureId) {
    BroadcastDlcFeatureStateChanged(featureId);
    if (DLCGameServices* services = GetDLCGameServices()) {
        services->RefreshPlayerDlcContent();
    }
}

void DLCSystemW32::AddRequestedIds(const Array<uint32_t>& ids) {
    if (!IsEnabled()) {
        return;
    }
    for (uint32_t id : ids) {
        if (std::find(m_requestedIds.begin(), m_requestedIds.end(), id) == m_requestedIds.end()) {
            m_requestedIds.PushBack(id);
        }
    }
}

void CreateDLCSystem() {
    if (g_dlcPackageManager != nullptr) {
        return;
    }
    g_dlcPackageManager = new DLCSystemW32;
    g_dlcPackageManager->Start();
}

void DestroyDLCSystem() {
    DLCSystemW32* manager = g_dlcPackageManager;
    if (manager == nullptr) {
        return;
    }
    manager->Shutdown();
    g_dlcPackageManager = nullptr;
    delete manager;
}

bool IsDLCSystemCreated() {
    return g_dlcPackageManager != nullptr;
}

DLCSystemW32* GetDlcPackageManager() {
    return g_dlcPackageManager;
}

int32_t GetLastDlcSlot() {
    return DlcLastSlot;
}

bool IsValidDlcSlot(int32_t slot) {
    return slot <= DlcLastSlot;
}

bool IsDlcSlotReleased(int32_t slot) {
    if (slot < DlcLastSlot) {
        return true;
    }
    int32_t released = 0;
    DLCGameServices* services = GetDLCGameServices();
    return services != nullptr && services->GetActiveProfileReleasedContentCount(&released) &&
           released >= slot;
}

bool IsDlcStreamingReady() {
    return true;
}

} // namespace qel
