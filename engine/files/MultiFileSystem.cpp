#include "engine/files/MultiFileSystem.h"

#include "engine/core/LogChannel.h"
#include "engine/files/ThreadedFileSystem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Holds the threaded file system's lock (when there is one) for the time of a layer edit.
class MultiLayerEditGuard {
public:
    MultiLayerEditGuard() : m_threaded(qel::ThreadedFileSystem::GetActive()) {
        if (m_threaded != nullptr) {
            m_threaded->Lock();
        }
    }
    ~MultiLayerEditGuard() {
        if (m_threaded != nullptr) {
            m_threaded->Unlock();
        }
    }
    MultiLayerEditGuard(const MultiLayerEditGuard&) = delete;
    MultiLayerEditGuard& operator=(const MultiLayerEditGuard&) = delete;

private:
    qel::ThreadedFileSystem* m_threaded;
};

constexpr const char* MultiUnnamedLayer = "Unnamed";

} // namespace

MultiFileSystem::MultiFileSystem() {
    m_tracked.reserve(TrackedReserve);
}

void MultiFileSystem::InsertRecord(const Layer& layer, uint32_t index) {
    if (m_layerCount >= MaxLayers) {
        qel::ReportFatalError("MultiFileSystem: more than %u layers", MaxLayers);
        return;
    }
    index = std::min(index, m_layerCount);
    for (uint32_t i = m_layerCount; i > index; --i) {
        m_layers[i] = m_layers[i - 1];
    }
    m_layers[index] = layer;
    ++m_layerCount;
}

void MultiFileSystem::RemoveRecord(uint32_t index) {
    for (uint32_t i = index; i + 1 < m_layerCount; ++i) {
        m_layers[i] = m_layers[i + 1];
    }
    --m_layerCount;
    m_layers[m_layerCount] = Layer{};
}

void MultiFileSystem::InsertLayerUnlocked(qel::FileSystem* fs, bool promote, bool atFront) {
    Layer layer;
    layer.fs = fs;
    layer.promote = promote;
    snprintf(layer.name, sizeof(layer.name), "%s", MultiUnnamedLayer);
    InsertRecord(layer, atFront ? 0 : m_layerCount);
}

void MultiFileSystem::InsertLayerAtUnlocked(qel::FileSystem* fs, uint32_t index) {
    Layer layer;
    layer.fs = fs;
    snprintf(layer.name, sizeof(layer.name), "%s", MultiUnnamedLayer);
    InsertRecord(layer, index);
}

void MultiFileSystem::RemoveLayerUnlocked(qel::FileSystem* fs) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fs == fs) {
            RemoveRecord(i);
            return;
        }
    }
}

void MultiFileSystem::SetLayerNameUnlocked(qel::FileSystem* fs, const char* name) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fs == fs) {
            size_t length = strnlen(name, NameSize - 1);
            memcpy(m_layers[i].name, name, length);
            m_layers[i].name[length] = '\0';
        }
    }
}

qel::FileSystem* MultiFileSystem::FindLayer(qel::FilePath path) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (!m_layers[i].fs->FileExists(path)) {
            continue;
        }
        qel::FileSystem* hit = m_layers[i].fs;
        if (i != 0 && m_layers[i].promote) {
            // Most recently used promotable layers move to the front.
            Layer layer = m_layers[i];
            RemoveRecord(i);
            InsertRecord(layer, 0);
        }
        return hit;
    }
    return m_layerCount != 0 ? m_layers[0].fs : nullptr;
}

std::vector<MultiFileSystem::Tracked>::iterator MultiFileSystem::FindTracked(qel::FileRequest* request) {
    return std::lower_bound(m_tracked.begin(), m_tracked.end(), request,
                            [](const Tracked& tracked, qel::FileRequest* key) {
                                return std::less<qel::FileRequest*>()(tracked.request, key);
                            });
}

qel::FileRequest* MultiFileSystem::RequestRead(qel::FileReceiver* receiver, qel::FilePath path,
                                               uint32_t offset) {
    qel::FileSystem* fs = FindLayer(path);
    if (fs == nullptr) {
        return nullptr;
    }
    qel::FileRequest* request = fs->RequestRead(receiver, path, offset);
    if (request == nullptr) {
        return nullptr;
    }
    auto at = FindTracked(request);
    if (at == m_tracked.end() || at->request != request) {
        m_tracked.insert(at, Tracked{request, fs});
        request->AddRef();
    }
    return request;
}

qel::File* MultiFileSystem::OpenFile(const char* path) {
    qel::FileSystem* fs = FindLayer(path);
    return fs != nullptr ? fs->OpenFile(path) : nullptr;
}

bool MultiFileSystem::FileExists(qel::FilePath path) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fs->FileExists(path)) {
            return true;
        }
    }
    return false;
}

uint32_t MultiFileSystem::GetFileSize(const char* path) {
    qel::FileSystem* fs = FindLayer(path);
    return fs != nullptr ? fs->GetFileSize(path) : 0;
}

uint64_t MultiFileSystem::GetFileTime(const char* path) {
    qel::FileSystem* fs = FindLayer(path);
    return fs != nullptr ? fs->GetFileTime(path) : 0;
}

void MultiFileSystem::SetSpecMask(const uint64_t* mask) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->SetSpecMask(mask);
    }
}

uint64_t* MultiFileSystem::GetSpecMask(uint64_t* out) {
    if (m_layerCount == 0) {
        *out = ~0ull;
        return out;
    }
    return m_layers[0].fs->GetSpecMask(out);
}

void MultiFileSystem::SetEventManager(qel::FileEventManager* manager) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->SetEventManager(manager);
    }
}

int MultiFileSystem::IsBusy() {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fs->IsBusy() != 0) {
            return 1;
        }
    }
    return 0;
}

int MultiFileSystem::HasForegroundWork() {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fs->HasForegroundWork() != 0) {
            return 1;
        }
    }
    return 0;
}

void MultiFileSystem::Update() {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->Update();
    }
    // Releasing may return a request to its pool; collect first so the array is not edited while walked.
    size_t kept = 0;
    for (size_t i = 0; i < m_tracked.size(); ++i) {
        uint32_t state = m_tracked[i].request->GetState();
        if (state == qel::FileRequestState_Complete || state == qel::FileRequestState_Cancelled) {
            m_tracked[i].request->Release();
        } else {
            m_tracked[kept++] = m_tracked[i];
        }
    }
    m_tracked.resize(kept);
}

void MultiFileSystem::WaitIdle() {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->WaitIdle();
    }
}

uint32_t MultiFileSystem::Wait(qel::FileRequest* request) {
    // A cancelled request never completes: it ends the wait as well, and one never submitted would never
    // end, so it is answered at once.
    for (;;) {
        uint32_t state = request->GetState();
        if (state == qel::FileRequestState_Complete || state == qel::FileRequestState_Cancelled ||
            state == qel::FileRequestState_Idle) {
            return state;
        }
        for (uint32_t i = 0; i < m_layerCount; ++i) {
            m_layers[i].fs->Update();
        }
    }
}

void MultiFileSystem::NextGeneration() {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->NextGeneration();
    }
}

void MultiFileSystem::Suspend() {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->Suspend();
    }
}

bool MultiFileSystem::Resume() {
    bool all = true;
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        all = m_layers[i].fs->Resume() && all;
    }
    return all;
}

bool MultiFileSystem::IsSuspended() {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fs->IsSuspended()) {
            return true;
        }
    }
    return false;
}

const uint8_t* MultiFileSystem::GetBufferedData(qel::FileRequest* request, uint32_t* outLength) {
    *outLength = 0;
    auto at = FindTracked(request);
    if (at == m_tracked.end() || at->request != request) {
        return nullptr;
    }
    return at->fs->GetBufferedData(request, outLength);
}

void MultiFileSystem::PushMode(uint32_t mode, uint32_t argument) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->PushMode(mode, argument);
    }
}

void MultiFileSystem::PopMode(uint32_t mode) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i].fs->PopMode(mode);
    }
}

bool MultiFileSystem::IsModeActive(uint32_t mode) {
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fs->IsModeActive(mode)) {
            return true;
        }
    }
    return false;
}

uint64_t MultiFileSystem::GetPendingBytes() {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < m_layerCount; ++i) {
        sum += m_layers[i].fs->GetPendingBytes();
    }
    return sum;
}

void InsertLayer(MultiFileSystem* multi, qel::FileSystem* fs, bool promote, bool atFront) {
    MultiLayerEditGuard guard;
    multi->InsertLayerUnlocked(fs, promote, atFront);
}

void InsertLayerAt(MultiFileSystem* multi, qel::FileSystem* fs, uint32_t index) {
    MultiLayerEditGuard guard;
    multi->InsertLayerAtUnlocked(fs, index);
}

void RemoveLayer(MultiFileSystem* multi, qel::FileSystem* fs) {
    MultiLayerEditGuard guard;
    multi->RemoveLayerUnlocked(fs);
}

void SetLayerName(MultiFileSystem* multi, qel::FileSystem* fs, const char* format, ...) {
    char text[1032];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    MultiLayerEditGuard guard;
    multi->SetLayerNameUnlocked(fs, text);
}
