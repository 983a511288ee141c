// A pass-through file-system layer: every operation except the destructor forwards to the wrapped file
// system and answers its result. The layer does not own the wrapped file system. Thread rules are those
// of the wrapped layer.
#pragma once

#include "engine/files/FileSystem.h"

namespace qel {

class FileSystemLayer : public FileSystem {
public:
    explicit FileSystemLayer(FileSystem* next) : m_next(next) {}

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
    File* OpenFile(const char* path) override;
    bool FileExists(FilePath path) override;
    uint32_t GetFileSize(const char* path) override;
    uint64_t GetFileTime(const char* path) override;
    FileSystem* GetOwningFileSystem(const char* path) override;
    void SetSpecMask(const uint64_t* mask) override;
    uint64_t* GetSpecMask(uint64_t* out) override;
    void SetEventManager(FileEventManager* manager) override;
    int IsBusy() override;
    int HasForegroundWork() override;
    void Update() override;
    void WaitIdle() override;
    uint32_t Wait(FileRequest* request) override;
    void NextGeneration() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override;
    const uint8_t* GetBufferedData(FileRequest* request, uint32_t* outLength) override;
    void PushMode(uint32_t mode, uint32_t argument) override;
    void PopMode(uint32_t mode) override;
    bool IsModeActive(uint32_t mode) override;
    uint64_t GetPendingBytes() override;
    void* ResolveNativePath(const char* path, char* out, uint32_t outSize) override;

    FileSystem* GetNext() const { return m_next; }

protected:
    FileSystem* m_next;
};

} // namespace qel
