#include "engine/stream/LevelRunnable.h"

#include "engine/core/string/TextUtil.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace qel {

void LevelRunnable::SetName(const char* name) {
    SafeCopy(m_previousName, m_name, NameSize);
    SafeCopy(m_name, name != nullptr ? name : "", NameSize);
}

void LevelRunnable::Release() {
    ResolveEntry::Release(&m_resource);
    m_resource = nullptr;
    m_data = nullptr;
}

void LevelRunnable::Clear() {
    Release();
    m_name[0] = '\0';
    m_previousName[0] = '\0';
}

void LevelRunnable::BuildPath(char* out, uint32_t outSize, const char* name) {
    snprintf(out, outSize, "%sDesign\\Runnables\\%s.drm", GetDataRootPath(), name);
}

void LevelRunnable::Load() {
    Release();
    FileSystem* top = GetMultiFileSystem();
    if (m_name[0] == '\0' || top == nullptr) {
        return;
    }
    char path[NameSize + 64];
    BuildPath(path, sizeof(path), m_name);
    if (!top->FileExists(path)) {
        return;
    }
    m_resource = ResolveEntry::Request(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                       FilePriority_High, false);
    for (;;) {
        top->Update();
        if (ResolveEntry::IsResolved(m_resource) || top->IsBusy() == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ResolveEntry::IsResolved(m_resource)) {
        m_data = ResolveEntry::GetPrimaryObject(m_resource);
    }
}

LevelRunnable& GetLevelRunnable() {
    static LevelRunnable runnable;
    return runnable;
}

} // namespace qel
