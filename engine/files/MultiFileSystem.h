// A file system made of several layers: a path is served by the first layer that has the file. Requests
// it routes are tracked (one extra reference each) until they end, and released by its Update.
//
// The multi-file system never owns or destroys its layers. It holds at most MaxLayers layers; callers stay
// within that (a further insert is refused with a fatal report). Layer edits (InsertLayer, InsertLayerAt,
// RemoveLayer, SetLayerName) run on the main thread and hold the threaded file system's lock when one
// exists, because its request thread walks the layer lists in Update. Lookups promote a promotable layer
// to the front, so they too run on the request thread or under that lock once it exists.
#pragma once

#include "engine/files/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MultiFileSystem : public qel::FileSystem {
public:
    static constexpr uint32_t MaxLayers = 256;
    static constexpr uint32_t NameSize = 32;
    static constexpr uint32_t TrackedReserve = 256;

    struct Layer {
        qel::FileSystem* fs = nullptr;
        char name[NameSize] = {};
        bool promote = false;
    };
    struct Tracked {
        qel::FileRequest* request;
        qel::FileSystem* fs;
    };

    MultiFileSystem();
    ~MultiFileSystem() override = default;
    MultiFileSystem(const MultiFileSystem&) = delete;
    MultiFileSystem& operator=(const MultiFileSystem&) = delete;

    // The first layer whose FileExists answers true (promoted to the front when its flag says so); with no
    // hit the first layer, or null when there are no layers.
    qel::FileSystem* FindLayer(qel::FilePath path);

    qel::FileRequest* RequestRead(qel::FileReceiver* receiver, qel::FilePath path, uint32_t offset) override;
    qel::File* OpenFile(const char* path) override;
    bool FileExists(qel::FilePath path) override;
    uint32_t GetFileSize(const char* path) override;
    uint64_t GetFileTime(const char* path) override;
    qel::FileSystem* GetOwningFileSystem(const char* path) override { return FindLayer(path); }
    void SetSpecMask(const uint64_t* mask) override;
    uint64_t* GetSpecMask(uint64_t* out) override;
    void SetEventManager(qel::FileEventManager* manager) override;
    int IsBusy() override;
    int HasForegroundWork() override;
    void Update() override;
    void WaitIdle() override;
    uint32_t Wait(qel::FileRequest* request) override;
    void NextGeneration() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override;
    const uint8_t* GetBufferedData(qel::FileRequest* request, uint32_t* outLength) override;
    void PushMode(uint32_t mode, uint32_t argument) override;
    void PopMode(uint32_t mode) override;
    bool IsModeActive(uint32_t mode) override;
    uint64_t GetPendingBytes() override;
    void* ResolveNativePath(const char*, char*, uint32_t) override { return nullptr; }
    // Answers as IsModeActive does.
    virtual bool IsModeActiveInLayers(uint32_t mode) { return IsModeActive(mode); }

    uint32_t GetLayerCount() const { return m_layerCount; }
    const Layer& GetLayer(uint32_t index) const { return m_layers[index]; }
    size_t GetTrackedCount() const { return m_tracked.size(); }

    // The layer edits; the free functions below take the threaded file system's lock around them.
    void InsertLayerUnlocked(qel::FileSystem* fs, bool promote, bool atFront);
    void InsertLayerAtUnlocked(qel::FileSystem* fs, uint32_t index);
    void RemoveLayerUnlocked(qel::FileSystem* fs);
    void SetLayerNameUnlocked(qel::FileSystem* fs, const char* name);

private:
    void InsertRecord(const Layer& layer, uint32_t index);
    void RemoveRecord(uint32_t index);
    std::vector<Tracked>::iterator FindTracked(qel::FileRequest* request);

    Layer m_layers[MaxLayers];
    uint32_t m_layerCount = 0;
    std::vector<Tracked> m_tracked; // sorted by request address
};

// Appends the layer, or puts it in front of every layer when atFront is true; its name is "Unnamed".
void InsertLayer(MultiFileSystem* multi, qel::FileSystem* fs, bool promote, bool atFront);
// Inserts before the layer at index (later layers move back); not promoted; named "Unnamed".
void InsertLayerAt(MultiFileSystem* multi, qel::FileSystem* fs, uint32_t index);
// Removes the first record holding fs; later layers move forward.
void RemoveLayer(MultiFileSystem* multi, qel::FileSystem* fs);
// Names every record holding fs with the first 31 characters of the formatted text.
void SetLayerName(MultiFileSystem* multi, qel::FileSystem* fs, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
