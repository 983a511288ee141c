#include "engine/files/MSFileSystem.h"

#include "engine/core/LogChannel.h"
#include "engine/files/MSFileSourceDisk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

namespace qel {

namespace {

bool NativeNameEquals(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char ca = a[i];
        char cb = b[i];
        if (ca >= 'A' && ca <= 'Z') {
            ca = char(ca - 'A' + 'a');
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = char(cb - 'A' + 'a');
        }
        if (ca != cb) {
            return false;
        }
    }
    return true;
}

// Joins root and rest into out (PathSize bytes); an empty result when it does not fit.
void NativeJoinPath(char* out, const std::string& root, const char* rest) {
    size_t restLength = strlen(rest);
    if (root.size() + restLength >= MSFileSystem::PathSize) {
        out[0] = '\0';
        return;
    }
    memcpy(out, root.data(), root.size());
    memcpy(out + root.size(), rest, restLength + 1);
}

uint32_t NativeRoundUpSector(uint32_t value) {
    return (value + MSFileSystem::SectorSize - 1) & ~(MSFileSystem::SectorSize - 1);
}

} // namespace

MSFileSystem::MSFileSystem() {
    m_buffer = static_cast<uint8_t*>(::operator new(BufferSize, std::align_val_t(SectorSize)));
    m_requests = new Request[PoolSize];
    for (uint32_t i = PoolSize; i-- > 0;) {
        m_requests[i].owner = this;
        m_requests[i].SetFileSystem(this);
        m_requests[i].next = m_freeList;
        m_freeList = &m_requests[i];
    }
}

MSFileSystem::~MSFileSystem() {
    while (m_openFiles != nullptr) {
        delete m_openFiles; // unlinks itself
    }
    for (Request* r = m_queueHead; r != nullptr; r = r->next) {
        if ((r->flags & Flag_OwnHandle) != 0 && r->handle != nullptr) {
            r->source->Close(r->handle);
        }
    }
    m_sources.clear();
    delete[] m_requests;
    ::operator delete(m_buffer, std::align_val_t(SectorSize));
    if (m_wakeEvent != nullptr) {
        m_wakeEvent->Destroy();
    }
}

void MSFileSystem::AddSource(const char* name, const char* root) {
    AddSource(name, root, new MSFileSourceDisk);
}

void MSFileSystem::AddSource(const char* name, const char* root, MSFileSource* source) {
    SourceRecord record;
    record.name = name;
    record.root = root;
    if (!record.root.empty() && record.root.back() != '\\' && record.root.back() != '/') {
        record.root += '\\';
    }
    record.source.reset(source);
    std::string defaultName = m_defaultSource != nullptr ? m_defaultSource->name : std::string();
    bool hadDefault = m_defaultSource != nullptr;
    m_sources.push_back(std::move(record));
    if (hadDefault) {
        // The array may have moved: find the default record again.
        for (SourceRecord& each : m_sources) {
            if (each.name == defaultName) {
                m_defaultSource = &each;
                break;
            }
        }
    }
}

bool MSFileSystem::SelectDefaultSource(const char* name) {
    size_t length = strlen(name);
    for (SourceRecord& record : m_sources) {
        if (record.name.size() == length && NativeNameEquals(record.name.c_str(), name, length)) {
            m_defaultSource = &record;
            return true;
        }
    }
    return false;
}

MSFileSource* MSFileSystem::ResolvePath(const char* path, char* out) {
    out[0] = '\0';
    if (path[0] == '\\' && path[1] == '\\') {
        size_t available = strlen(path + 2);
        for (SourceRecord& record : m_sources) {
            size_t length = record.name.size();
            if (available < length || !NativeNameEquals(record.name.c_str(), path + 2, length)) {
                continue;
            }
            const char* rest = path + 2 + length;
            if (*rest != '\0') {
                ++rest; // the separator after the name
            }
            NativeJoinPath(out, record.root, rest);
            return record.source.get();
        }
    }
    if (m_defaultSource == nullptr) {
        return nullptr;
    }
    if (strchr(path, ':') != nullptr || path[0] == '/') {
        NativeJoinPath(out, std::string(), path);
    } else {
        NativeJoinPath(out, m_defaultSource->root, path);
    }
    return m_defaultSource->source.get();
}

MSFileSystem::Request* MSFileSystem::MakeRequest(FileReceiver* receiver, const char* path, uint32_t offset,
                                                 File* file) {
    Request* r = m_freeList;
    if (r == nullptr) {
        ReportFatalError("Too many file requests (%u) while reading %s\n", PoolSize, path);
        return nullptr;
    }
    m_freeList = r->next;
    --m_freeCount;
    r->next = nullptr;
    if (file != nullptr) {
        memcpy(r->path, file->path, PathSize);
        r->source = file->source;
        r->handle = file->handle;
    } else {
        r->source = ResolvePath(path, r->path);
        r->handle = nullptr;
    }
    r->flags = Flag_InUse;
    r->state = FileRequestState_Idle;
    r->key = UnsubmittedKey;
    r->chunkSize = DefaultChunkSize;
    r->file = file;
    r->startOffset = offset;
    r->readCount = 0;
    r->delivered = 0;
    r->phase = Phase_Open;
    r->skip = 0;
    r->refCount = 2;
    r->receiver = receiver;
    r->queued = false;
    r->SetSize(0);
    return r;
}

FileRequest* MSFileSystem::RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) {
    return MakeRequest(receiver, path, offset, nullptr);
}

qel::File* MSFileSystem::OpenFile(const char* path) {
    char resolved[PathSize];
    MSFileSource* source = ResolvePath(path, resolved);
    NativeFileHandle handle = nullptr;
    if (m_suspendCount == 0) {
        handle = source != nullptr ? source->Open(resolved) : nullptr;
        if (handle == nullptr) {
            ReportFatalError("Failed to open %s\n", resolved[0] != '\0' ? resolved : path);
            return nullptr;
        }
    }
    File* file = new File;
    file->owner = this;
    file->source = source;
    file->handle = handle;
    memcpy(file->path, resolved, PathSize);
    file->next = m_openFiles;
    if (m_openFiles != nullptr) {
        m_openFiles->previous = file;
    }
    m_openFiles = file;
    return file;
}

bool MSFileSystem::FileExists(FilePath path) {
    char resolved[PathSize];
    MSFileSource* source = ResolvePath(path, resolved);
    return source != nullptr && resolved[0] != '\0' && source->Exists(resolved);
}

uint32_t MSFileSystem::GetFileSize(const char* path) {
    char resolved[PathSize];
    MSFileSource* source = ResolvePath(path, resolved);
    return source != nullptr && resolved[0] != '\0' ? source->GetSizeByPath(resolved) : 0;
}

uint64_t MSFileSystem::GetFileTime(const char* path) {
    char resolved[PathSize];
    MSFileSource* source = ResolvePath(path, resolved);
    return source != nullptr && resolved[0] != '\0' ? source->GetFileTimeByPath(resolved) : 0;
}

uint64_t* MSFileSystem::GetSpecMask(uint64_t* out) {
    *out = 0;
    return out;
}

void MSFileSystem::SetEventManager(FileEventManager* manager) {
    if (m_wakeEvent == nullptr && manager != nullptr) {
        m_wakeEvent = manager->CreateEvent();
    }
    for (SourceRecord& record : m_sources) {
        record.source->SetEventManager(manager);
    }
}

int MSFileSystem::HasForegroundWork() {
    for (Request* r = m_queueHead; r != nullptr; r = r->next) {
        if ((r->flags & Flag_Background) == 0) {
            return 1;
        }
    }
    return 0;
}

void MSFileSystem::WaitIdle() {
    while (IsBusy() != 0) {
        Update();
        std::this_thread::yield();
    }
}

uint32_t MSFileSystem::Wait(FileRequest* request) {
    // Runs until the request has left the queue: complete, or cancelled once its receiver was told. A
    // request that was never submitted is answered at once (it would never end).
    Request* r = static_cast<Request*>(request);
    while (r->queued) {
        Update();
        if (r->queued) {
            std::this_thread::yield();
        }
    }
    return r->state;
}

void MSFileSystem::NextGeneration() {
    m_generation = m_generation >= MaxGeneration ? 0 : m_generation + 1;
}

void MSFileSystem::Request::Release() {
    if (refCount > 0) {
        --refCount;
    }
    if (refCount == 0 && (flags & Flag_InUse) != 0) {
        owner->ReleaseRequest(this);
    }
}

void MSFileSystem::ReleaseRequest(Request* request) {
    request->next = m_freeList;
    m_freeList = request;
    request->state = FileRequestState_Idle;
    request->flags &= uint8_t(~Flag_InUse);
    ++m_freeCount;
}

void MSFileSystem::Request::Submit(uint32_t priority) {
    key = ((priority & 7u) << 29) | owner->m_generation;
    state = FileRequestState_Queued;
    owner->Insert(this, key);
}

void MSFileSystem::Request::Cancel() {
    flags |= Flag_Cancelled;
    state = FileRequestState_Cancelled;
    owner->SignalWake();
}

void MSFileSystem::SignalWake() {
    if (m_wakeEvent != nullptr) {
        m_wakeEvent->Signal();
    }
}

void MSFileSystem::Insert(Request* request, uint32_t key) {
    if (m_holdCount > 0 && (key >> 29) != 0) {
        key = UnsubmittedKey;
    }
    request->key = key;
    request->next = nullptr;
    request->queued = true;
    if (m_queueHead == nullptr) {
        m_queueHead = request;
    } else {
        uint32_t priority = key >> 29;
        Request* before = m_queueHead;
        while (before->next != nullptr) {
            Request* candidate = before->next;
            bool pass;
            if (priority == 1) {
                pass = candidate->key < key || candidate->phase == Phase_Parked;
            } else if (candidate->phase == Phase_Parked && priority != 0) {
                pass = true;
            } else if (candidate->key < key) {
                pass = true;
            } else if (candidate->key == key) {
                bool sameHandle = candidate->handle != nullptr && candidate->handle == request->handle;
                pass = !(sameHandle && request->startOffset < candidate->startOffset);
            } else {
                pass = false;
            }
            if (!pass) {
                break;
            }
            before = candidate;
        }
        request->next = before->next;
        before->next = request;
    }
    ++m_queuedCount;
    SignalWake();
}

uint8_t* MSFileSystem::BufferHalf(const Request* request) const {
    return request->Priority() == 0 ? m_buffer + UrgentHalfOffset : m_buffer;
}

void MSFileSystem::RemoveFromQueue(Request* request) {
    Request** link = &m_queueHead;
    while (*link != nullptr && *link != request) {
        link = &(*link)->next;
    }
    if (*link == request) {
        *link = request->next;
        request->next = nullptr;
        request->queued = false;
        --m_queuedCount;
    }
}

void MSFileSystem::Park(Request* request) {
    m_saved.buffered = m_buffered;
    m_saved.lead = m_lead;
    m_saved.readPos = m_readPos;
    m_saved.filePos = m_filePos;
    m_saved.phase = request->phase;
    request->phase = Phase_Parked;
    m_queueHead = request->next;
    Request* after = m_queueHead;
    while (after->next != nullptr && after->next->Priority() == 0) {
        after = after->next;
    }
    request->next = after->next;
    after->next = request;
    m_buffered = m_lead = m_readPos = m_filePos = 0;
}

void MSFileSystem::Deliver(Request* r, bool compact) {
    if (m_buffered == 0) {
        return;
    }
    if (r->skip >= m_buffered) {
        r->delivered += m_buffered;
        r->skip -= m_buffered;
        m_readPos = compact ? 0 : m_readPos + m_buffered;
        m_buffered = 0;
        return;
    }
    uint8_t* base = BufferHalf(r);
    uint8_t keepInPlace = 0;
    uint32_t offered = m_buffered - r->skip;
    uint32_t k = r->receiver->ReceiveData(r, base + m_readPos + r->skip, offered, r->delivered + r->skip,
                                          &keepInPlace);
    uint32_t consumed;
    if (k > offered) {
        consumed = m_buffered;
        r->skip = k - offered;
    } else {
        consumed = k + r->skip;
        r->skip = 0;
    }
    uint32_t remaining = m_buffered - consumed;
    if (remaining == 0) {
        r->delivered += consumed;
        m_buffered = 0;
        m_readPos = compact ? 0 : m_readPos + consumed;
    } else if (consumed != 0 || m_readPos > 4) {
        if (compact && keepInPlace == 0 && r->readCount < r->size) {
            // Move the rest so that it ends on a sector boundary: the next read then starts aligned.
            uint32_t target = NativeRoundUpSector(remaining) - remaining;
            memmove(base + target, base + m_readPos + consumed, remaining);
            m_readPos = target;
        } else {
            m_readPos += consumed;
        }
        r->delivered += consumed;
        m_buffered = remaining;
    }
}

void MSFileSystem::Process() {
    for (;;) {
        Request* r = m_queueHead;
        while (r != nullptr && r->phase == Phase_Finished) {
            r = r->next;
        }
        if (r == nullptr) {
            return;
        }
        uint8_t* base = BufferHalf(r);
        bool cancelled = (r->flags & Flag_Cancelled) != 0;
        Request* following = r->next;
        bool urgentBehind = r == m_queueHead && following != nullptr && following->key < r->key &&
                            following->Priority() == 0 && r->Priority() != 0;

        switch (r->phase) {
        case Phase_Open: {
            if (cancelled) {
                r->phase = Phase_Finish;
                break;
            }
            if (m_suspendCount > 0) {
                return;
            }
            if (r->handle == nullptr) {
                r->handle = r->source != nullptr ? r->source->Open(r->path) : nullptr;
                if (r->handle == nullptr) {
                    ReportFatalError("Can't open file %s\n", r->path);
                    r->flags |= Flag_Cancelled;
                    r->state = FileRequestState_Cancelled;
                    r->phase = Phase_Finish;
                    break;
                }
                r->flags |= Flag_OwnHandle;
            }
            if (r->size == 0) {
                // Up to the end of the file, counted from the start offset.
                uint32_t fileSize = r->source->GetSize(r->handle, r->path);
                r->size = fileSize > r->startOffset ? fileSize - r->startOffset : 0;
            }
            r->state = FileRequestState_Reading;
            r->receiver->OnSize(r, r->size);
            r->phase = Phase_Read;
            r->readCount = r->delivered = 0;
            m_buffered = m_readPos = 0;
            m_filePos = r->startOffset;
            m_lead = r->startOffset % SectorSize;
            break;
        }
        case Phase_Read: {
            if (cancelled) {
                r->phase = Phase_Finish;
                break;
            }
            if (m_suspendCount > 0) {
                return;
            }
            if (urgentBehind) {
                Park(r);
                break;
            }
            if (uint64_t(r->delivered) + r->skip >= r->size) {
                r->phase = Phase_Finish;
                break;
            }
            if (r->skip > SkipThreshold) {
                uint32_t position = m_filePos + r->skip;
                r->skip = position % SectorSize;
                uint32_t moved = position - r->skip - m_filePos;
                m_filePos = position - r->skip;
                r->readCount += moved;
                r->delivered += moved;
                m_lead = 0;
            }
            uint32_t n = 0;
            if (m_buffered + m_readPos < ReadAheadWindow && r->readCount < r->size) {
                n = std::min(ReadAheadWindow - m_buffered - m_readPos, r->size - r->readCount);
            }
            n = std::min({n, r->chunkSize, DefaultChunkSize});
            if (n != 0) {
                n = NativeRoundUpSector(m_lead + n);
                if (m_buffered + n > ReadAheadLimit) {
                    n -= SectorSize;
                }
                n = std::min(n, DefaultChunkSize);
            }
            if (n == 0) {
                r->phase = Phase_Deliver;
                return;
            }
            if (r->source->BeginRead(r->handle, m_filePos - m_lead, n, base + m_buffered + m_readPos,
                                     r->path)) {
                r->phase = Phase_Wait;
                return;
            }
            break;
        }
        case Phase_Wait: {
            uint32_t bytesRead = 0;
            int polled = r->source->PollRead(r->handle, &bytesRead, r->path);
            if (polled == FilePoll_Reading) {
                Deliver(r, false);
                return;
            }
            if (polled == FilePoll_Restart) {
                r->phase = Phase_Read;
                return;
            }
            if (polled == FilePoll_Failed || bytesRead <= m_lead) {
                if (polled != FilePoll_Failed) {
                    // The file ended before the size it announced.
                    ReportFatalError("Disc error while reading file %s\n", r->path);
                }
                r->flags |= Flag_Cancelled;
                r->state = FileRequestState_Cancelled;
                r->phase = Phase_Finish;
                break;
            }
            uint32_t got = bytesRead - m_lead;
            m_buffered += got;
            m_filePos += got;
            r->readCount += got;
            m_readPos += m_lead;
            m_lead = 0;
            if (r->readCount > r->size) {
                m_buffered -= r->readCount - r->size;
                r->readCount = r->size;
            }
            r->phase = Phase_Deliver;
            break;
        }
        case Phase_Deliver: {
            if (cancelled) {
                r->phase = Phase_Finish;
                break;
            }
            Deliver(r, true);
            if (r->readCount < r->size) {
                r->phase = Phase_Read;
            } else if (m_buffered != 0) {
                if (urgentBehind) {
                    Park(r);
                    break;
                }
                return;
            } else {
                r->phase = Phase_Finish;
            }
            break;
        }
        case Phase_Parked: {
            m_buffered = m_saved.buffered;
            m_lead = m_saved.lead;
            m_readPos = m_saved.readPos;
            m_filePos = m_saved.filePos;
            r->phase = m_saved.phase;
            break;
        }
        case Phase_Finish: {
            if ((r->flags & Flag_OwnHandle) != 0 && r->handle != nullptr) {
                r->source->Close(r->handle);
                r->handle = nullptr;
            }
            r->phase = Phase_Finished;
            m_buffered = 0;
            if ((r->flags & Flag_Cancelled) == 0) {
                r->state = FileRequestState_Complete;
                r->receiver->OnComplete(r);
            } else {
                r->state = FileRequestState_Cancelled;
                r->receiver->OnCancelled(r);
            }
            RemoveFromQueue(r);
            r->Release();
            break;
        }
        default:
            return;
        }
    }
}

void MSFileSystem::Suspend() {
    if (++m_suspendCount != 1) {
        return;
    }
    for (File* file = m_openFiles; file != nullptr; file = file->next) {
        if (file->handle != nullptr) {
            file->source->Close(file->handle);
            file->handle = nullptr;
        }
    }
    for (Request* r = m_queueHead; r != nullptr; r = r->next) {
        if (r->phase == Phase_Wait) {
            uint32_t bytesRead = 0;
            while (r->source->PollRead(r->handle, &bytesRead, r->path) == FilePoll_Reading) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            r->phase = Phase_Read;
        }
        if (r->file != nullptr) {
            r->handle = nullptr;
        } else if ((r->flags & Flag_OwnHandle) != 0 && r->handle != nullptr) {
            r->source->Close(r->handle);
            r->handle = nullptr;
        }
    }
    SignalWake();
}

bool MSFileSystem::Resume() {
    if (m_suspendCount > 0) {
        --m_suspendCount;
    }
    if (m_suspendCount >= 1) {
        return true;
    }
    for (File* file = m_openFiles; file != nullptr; file = file->next) {
        if (file->handle == nullptr) {
            file->handle = file->source != nullptr ? file->source->Open(file->path) : nullptr;
            if (file->handle == nullptr) {
                ++m_suspendCount;
                return false;
            }
        }
        for (Request* r = m_queueHead; r != nullptr; r = r->next) {
            if (r->file == file) {
                r->handle = file->handle;
            }
        }
    }
    for (Request* r = m_queueHead; r != nullptr; r = r->next) {
        if (r->file == nullptr && (r->flags & Flag_OwnHandle) != 0 && r->handle == nullptr &&
            r->phase != Phase_Finished) {
            r->handle = r->source->Open(r->path);
            if (r->handle == nullptr) {
                ++m_suspendCount;
                return false;
            }
        }
    }
    SignalWake();
    return true;
}

const uint8_t* MSFileSystem::GetBufferedData(FileRequest* request, uint32_t* outLength) {
    Request* r = static_cast<Request*>(request);
    Request* front = m_queueHead;
    while (front != nullptr && front->phase == Phase_Finished) {
        front = front->next;
    }
    if (r == front && r->phase != Phase_Parked && m_buffered != 0) {
        *outLength = m_buffered;
        return BufferHalf(r) + m_readPos;
    }
    if (r->phase == Phase_Parked && m_saved.buffered != 0) {
        *outLength = m_saved.buffered;
        return BufferHalf(r) + m_saved.readPos;
    }
    *outLength = 0;
    return nullptr;
}

void MSFileSystem::PushMode(uint32_t mode, uint32_t) {
    if (mode == FileSystemMode_Hold) {
        ++m_holdCount;
    } else if (mode == FileSystemMode_Suspend) {
        Suspend();
    }
}

void MSFileSystem::PopMode(uint32_t mode) {
    if (mode == FileSystemMode_Hold) {
        --m_holdCount;
    } else if (mode == FileSystemMode_Suspend) {
        Resume();
    }
}

bool MSFileSystem::IsModeActive(uint32_t mode) {
    if (mode == FileSystemMode_Hold) {
        return m_holdCount > 0;
    }
    if (mode == FileSystemMode_Suspend) {
        return IsSuspended();
    }
    return false;
}

uint64_t MSFileSystem::GetPendingBytes() {
    uint64_t total = 0;
    for (Request* r = m_queueHead; r != nullptr; r = r->next) {
        total += r->size;
    }
    return total;
}

void* MSFileSystem::ResolveNativePath(const char* path, char* out, uint32_t outSize) {
    char resolved[PathSize];
    MSFileSource* source = ResolvePath(path, resolved);
    if (out != nullptr && outSize != 0) {
        size_t length = std::min<size_t>(strlen(resolved), outSize - 1);
        memcpy(out, resolved, length);
        out[length] = '\0';
    }
    return source;
}

char* MSFileSystem::ReadNativeTextFile(const char* path) {
    char resolved[PathSize];
    ResolvePath(path, resolved);
    std::string text;
    std::string systemPath = resolved;
    std::replace(systemPath.begin(), systemPath.end(), '\\', '/');
    std::ifstream stream(systemPath);
    std::string line;
    while (stream && std::getline(stream, line)) {
        text += line;
        text += "\r\n";
    }
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

FileRequest* MSFileSystem::File::RequestRead(FileReceiver* receiver, FilePath, uint32_t offset) {
    return owner->MakeRequest(receiver, path, offset, this);
}

uint32_t MSFileSystem::File::GetSize() {
    if (handle == nullptr) {
        return source != nullptr ? source->GetSizeByPath(path) : 0;
    }
    return source->GetSize(handle, path);
}

MSFileSystem::File::~File() {
    if (handle != nullptr) {
        source->Close(handle);
    }
    if (previous != nullptr) {
        previous->next = next;
    } else if (owner->m_openFiles == this) {
        owner->m_openFiles = next;
    }
    if (next != nullptr) {
        next->previous = previous;
    }
}

} // namespace qel
