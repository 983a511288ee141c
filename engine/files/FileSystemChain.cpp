#include "engine/files/FileSystemChain.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/Allocator.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/MSThreadedFileSystem.h"
#include "engine/files/MultiFileSystem.h"
#include "engine/files/ResolveDecompressor.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

struct FileSystemChainState {
    qel::FileSystem* top = nullptr;
    MultiFileSystem* base = nullptr;
    qel::MSFileSystem* native = nullptr;
    qel::ThreadedFileSystem* threaded = nullptr;
    qel::ResolveDecompressor* decompressor = nullptr;
    qel::SpecializedRavorArchiveFileSystem* mainSet = nullptr;
    qel::SpecializedRavorArchiveFileSystem* patchSet = nullptr;
};

FileSystemChainState& FileSystemChainGlobals() {
    static FileSystemChainState state;
    return state;
}

// Copies pieces into a buffer of a known size; bytes beyond it are dropped (a compressed file can unpack
// to more than the size the layers below announce).
class WholeFileReceiver : public qel::FileReceiver {
public:
    WholeFileReceiver(uint8_t* destination, uint64_t capacity)
        : m_destination(destination), m_capacity(capacity) {}
    uint32_t ReceiveData(qel::FileRequest*, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t*) override {
        if (offset < m_capacity) {
            uint64_t n = std::min<uint64_t>(length, m_capacity - offset);
            memcpy(m_destination + offset, data, size_t(n));
        }
        return length;
    }
    // Made with new for one request; it ends itself with the request, as no read follows either call.
    void OnCancelled(qel::FileRequest*) override { delete this; }
    void OnComplete(qel::FileRequest*) override { delete this; }

private:
    uint8_t* m_destination;
    uint64_t m_capacity;
};

} // namespace

qel::FileSystem* GetMultiFileSystem() {
    return FileSystemChainGlobals().top;
}

void SetTopFileSystem(qel::FileSystem* fs) {
    FileSystemChainGlobals().top = fs;
}

MultiFileSystem* GetBaseMultiFileSystem() {
    return FileSystemChainGlobals().base;
}

qel::MSFileSystem* GetNativeFileSystem() {
    return FileSystemChainGlobals().native;
}

qel::ThreadedFileSystem* GetThreadedFileSystem() {
    return FileSystemChainGlobals().threaded;
}

qel::ResolveDecompressor* GetDecompressor() {
    return FileSystemChainGlobals().decompressor;
}

qel::SpecializedRavorArchiveFileSystem* GetMainArchiveSet() {
    return FileSystemChainGlobals().mainSet;
}

qel::SpecializedRavorArchiveFileSystem* GetPatchArchiveSet() {
    return FileSystemChainGlobals().patchSet;
}

void SetUpFileSystems(const char* root) {
    FileSystemChainState& chain = FileSystemChainGlobals();
    if (chain.base == nullptr) {
        chain.base = new MultiFileSystem;
    }
    if (chain.native == nullptr) {
        chain.native = new qel::MSFileSystem;
        chain.native->AddSource("native", root);
        chain.native->AddSource("local", root);
        chain.native->SelectDefaultSource("local");
    }
    chain.top = chain.base;
}

bool MountMainArchives() {
    FileSystemChainState& chain = FileSystemChainGlobals();
    qel::SpecializedRavorArchiveFileSystem* set = qel::CreateArchiveSet(chain.native);
    if (!set->OpenArchive(qel::MainArchiveSetName, false)) {
        qel::ReportFatalError("Unable to open bigfile %s!", qel::MainArchiveSetName);
        delete set;
        return false;
    }
    chain.mainSet = set;
    InsertLayer(chain.base, set, false, true);
    SetLayerName(chain.base, set, "%s", qel::MainArchiveSetName);
    MountPatchArchive(qel::PatchArchiveFileName);
    chain.top = chain.base;
    return true;
}

bool MountPatchArchive(const char* name) {
    FileSystemChainState& chain = FileSystemChainGlobals();
    std::string cut = name;
    size_t suffix = cut.find(".ravor");
    if (suffix != std::string::npos) {
        cut.resize(suffix);
    }
    if (!chain.native->FileExists(name)) {
        return false;
    }
    qel::SpecializedRavorArchiveFileSystem* set = qel::CreateArchiveSet(chain.native);
    if (!set->OpenArchive(cut.c_str(), true)) {
        delete set;
        return false;
    }
    delete chain.patchSet; // a second patch replaces the first one's record, never leaks it
    chain.patchSet = set;
    InsertLayer(chain.base, set, false, true);
    SetLayerName(chain.base, set, "%s", cut.c_str());
    return true;
}

void StackDecompressor() {
    FileSystemChainState& chain = FileSystemChainGlobals();
    chain.decompressor = new qel::ResolveDecompressor(chain.top);
    chain.top = chain.decompressor;
}

void StackThreadedFileSystem() {
    FileSystemChainState& chain = FileSystemChainGlobals();
    chain.threaded = new qel::MSThreadedFileSystem(chain.top);
    chain.top = chain.threaded;
}

void StackSectionLayer() {
    FileSystemChainState& chain = FileSystemChainGlobals();
    chain.top = qel::CreateRavorSectionFSLayer(chain.top);
}

void ShutdownFileSystems() {
    FileSystemChainState& chain = FileSystemChainGlobals();
    // The threaded file system goes first: its request thread runs Update on the layers below it.
    delete chain.threaded;
    chain.threaded = nullptr;
    delete chain.decompressor;
    chain.decompressor = nullptr;
    if (chain.patchSet != nullptr && chain.base != nullptr) {
        chain.base->RemoveLayerUnlocked(chain.patchSet);
    }
    delete chain.patchSet;
    chain.patchSet = nullptr;
    if (chain.mainSet != nullptr && chain.base != nullptr) {
        chain.base->RemoveLayerUnlocked(chain.mainSet);
    }
    delete chain.mainSet;
    chain.mainSet = nullptr;
    delete chain.native;
    chain.native = nullptr;
    delete chain.base;
    chain.base = nullptr;
    chain.top = nullptr;
}

namespace qel {

void* LoadWholeFile(const char* path, uint32_t, bool looseFiles, uint64_t* outSize) {
    FileSystem* top = GetMultiFileSystem();
    if (top == nullptr) {
        return nullptr;
    }
    if (looseFiles) {
        top->PushMode(FileSystemMode_LooseFiles, 0);
    }
    uint32_t size = top->GetFileSize(path);
    if (size == 0) {
        if (looseFiles) {
            top->PopMode(FileSystemMode_LooseFiles);
        }
        return nullptr;
    }
    uint8_t* buffer = static_cast<uint8_t*>(AllocFromDefaultHeap(size_t(size) + 1));
    if (buffer == nullptr) {
        if (looseFiles) {
            top->PopMode(FileSystemMode_LooseFiles);
        }
        return nullptr;
    }
    auto* receiver = new WholeFileReceiver(buffer, size);
    FileRequest* request = top->RequestRead(receiver, path, 0);
    if (looseFiles) {
        top->PopMode(FileSystemMode_LooseFiles);
    }
    if (request == nullptr) {
        delete receiver;
        ::operator delete(buffer);
        return nullptr;
    }
    request->Submit(FilePriority_Urgent);
    uint32_t state = top->Wait(request);
    request->Release();
    if (state != FileRequestState_Complete) {
        // A read that failed is not handed out as if it were the file.
        ::operator delete(buffer);
        return nullptr;
    }
    buffer[size] = 0;
    if (outSize != nullptr) {
        *outSize = size;
    }
    return buffer;
}

} // namespace qel
