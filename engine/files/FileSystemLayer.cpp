#include "engine/files/FileSystemLayer.h"

namespace qel {

FileRequest* FileSystemLayer::RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) {
    return m_next->RequestRead(receiver, path, offset);
}
File* FileSystemLayer::OpenFile(const char* path) {
    return m_next->OpenFile(path);
}
bool FileSystemLayer::FileExists(FilePath path) {
    return m_next->FileExists(path);
}
uint32_t FileSystemLayer::GetFileSize(const char* path) {
    return m_next->GetFileSize(path);
}
uint64_t FileSystemLayer::GetFileTime(const char* path) {
    return m_next->GetFileTime(path);
}
FileSystem* FileSystemLayer::GetOwningFileSystem(const char* path) {
    return m_next->GetOwningFileSystem(path);
}
void FileSystemLayer::SetSpecMask(const uint64_t* mask) {
    m_next->SetSpecMask(mask);
}
uint64_t* FileSystemLayer::GetSpecMask(uint64_t* out) {
    return m_next->GetSpecMask(out);
}
void FileSystemLayer::SetEventManager(FileEventManager* manager) {
    m_next->SetEventManager(manager);
}
int FileSystemLayer::IsBusy() {
    return m_next->IsBusy();
}
int FileSystemLayer::HasForegroundWork() {
    return m_next->HasForegroundWork();
}
void FileSystemLayer::Update() {
    m_next->Update();
}
void FileSystemLayer::WaitIdle() {
    m_next->WaitIdle();
}
uint32_t FileSystemLayer::Wait(FileRequest* request) {
    return m_next->Wait(request);
}
void FileSystemLayer::NextGeneration() {
    m_next->NextGeneration();
}
void FileSystemLayer::Suspend() {
    m_next->Suspend();
}
bool FileSystemLayer::Resume() {
    return m_next->Resume();
}
bool FileSystemLayer::IsSuspended() {
    return m_next->IsSuspended();
}
const uint8_t* FileSystemLayer::GetBufferedData(FileRequest* request, uint32_t* outLength) {
    return m_next->GetBufferedData(request, outLength);
}
void FileSystemLayer::PushMode(uint32_t mode, uint32_t argument) {
    m_next->PushMode(mode, argument);
}
void FileSystemLayer::PopMode(uint32_t mode) {
    m_next->PopMode(mode);
}
bool FileSystemLayer::IsModeActive(uint32_t mode) {
    return m_next->IsModeActive(mode);
}
uint64_t FileSystemLayer::GetPendingBytes() {
    return m_next->GetPendingBytes();
}
void* FileSystemLayer::ResolveNativePath(const char* path, char* out, uint32_t outSize) {
    return m_next->ResolveNativePath(path, out, outSize);
}

} // namespace qel
