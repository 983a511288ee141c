#include "engine/files/resolve/RavorSectionFSLayer.h"

#include "engine/core/GameShell.h"
#include "engine/files/resolve/SectionBatch.h"
#include "engine/files/resolve/SectionTable.h"

#include <chrono>
#include <thread>

namespace qel {

namespace {

bool SectionsBusy() {
    if (HasPendingSectionFailures()) {
        return true;
    }
    if (!GetLoadQueue(false).entries.IsEmpty() || !GetLoadQueue(true).entries.IsEmpty()) {
        return true;
    }
    if (!IsDeferredCreation() &&
        (!GetCreationQueue(false).entries.IsEmpty() || !GetCreationQueue(true).entries.IsEmpty())) {
        return true;
    }
    return GetResolvesInFlight() > 0;
}

} // namespace

RavorSectionFSLayer::RavorSectionFSLayer(FileSystem* next) : FileSystemLayer(next) {
    SetSectionReadFileSystem(this);
}

RavorSectionFSLayer::~RavorSectionFSLayer() {
    if (GetSectionReadFileSystem() == this) {
        SetSectionReadFileSystem(nullptr);
    }
}

int RavorSectionFSLayer::IsBusy() {
    return SectionsBusy() ? 1 : m_next->IsBusy();
}

int RavorSectionFSLayer::HasForegroundWork() {
    return SectionsBusy() ? 1 : m_next->HasForegroundWork();
}

void RavorSectionFSLayer::Update() {
    m_next->Update();
    UpdateSections();
}

void RavorSectionFSLayer::WaitIdle() {
    while (IsBusy() == 1) {
        PumpGameShellWhileWaiting();
        Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

uint32_t RavorSectionFSLayer::Wait(FileRequest* request) {
    if (!IsModeActive(FileSystemMode_LooseFiles)) {
        WaitIdle();
        return request != nullptr ? request->GetState() : FileRequestState_Complete;
    }
    return m_next->Wait(request);
}

RavorSectionFSLayer* CreateRavorSectionFSLayer(FileSystem* next) {
    return new RavorSectionFSLayer(next);
}

} // namespace qel
