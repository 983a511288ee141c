#include "engine/files/ThreadedFileSystem.h"

#include "engine/core/GameShell.h"
#include "engine/core/LogChannel.h"

#include <chrono>
#include <cstring>

namespace qel {

namespace {
std::atomic<ThreadedFileSystem*> s_activeThreadedFileSystem{nullptr};
} // namespace

ThreadedFileSystem* ThreadedFileSystem::GetActive() {
    return s_activeThreadedFileSystem.load();
}

ThreadedFileSystem::ThreadedFileSystem(FileSystem* next) : m_next(next), m_receiver(this) {
    m_staging = new uint8_t[StagingSize];
    m_interruptBuffer = new uint8_t[InterruptBufferSize];
    m_requests = new Request[PoolSize];
    for (uint32_t i = PoolSize; i-- > 0;) {
        m_requests[i].owner = this;
        m_requests[i].SetFileSystem(this);
        m_requests[i].next = m_freeList;
        m_freeList = &m_requests[i];
    }
    s_activeThreadedFileSystem.store(this);
}

ThreadedFileSystem::~ThreadedFileSystem() {
    ThreadedFileSystem* self = this;
    s_activeThreadedFileSystem.compare_exchange_strong(self, nullptr);
    delete[] m_requests;
    delete[] m_interruptBuffer;
    delete[] m_staging;
}

uint64_t ThreadedFileSystem::ProgressMark() {
    std::lock_guard lock(m_progressMutex);
    return m_progressCount;
}

void ThreadedFileSystem::NotifyProgress() {
    {
        std::lock_guard lock(m_progressMutex);
        ++m_progressCount;
    }
    m_progress.notify_all();
}

void ThreadedFileSystem::WaitForProgress(uint64_t mark, uint32_t milliseconds) {
    std::unique_lock lock(m_progressMutex);
    m_progress.wait_for(lock, std::chrono::milliseconds(milliseconds),
                        [&] { return m_progressCount != mark; });
}

ThreadedFileSystem::Request* ThreadedFileSystem::FindPending(FileRequest* inner) {
    for (Request* r = m_pending; r != nullptr; r = r->next) {
        if (r->inner == inner) {
            return r;
        }
    }
    return nullptr;
}

void ThreadedFileSystem::UnlinkPending(Request* request) {
    Request** link = &m_pending;
    while (*link != nullptr && *link != request) {
        link = &(*link)->next;
    }
    if (*link == request) {
        *link = request->next;
        request->next = nullptr;
    }
}

void ThreadedFileSystem::AddActive(Request* request) {
    if (request->inActive) {
        return;
    }
    if (m_activeCount >= ActiveCapacity) {
        ReportFatalError("Too many active file requests (%u)\n", ActiveCapacity);
        return;
    }
    request->inActive = true;
    m_active[m_activeCount++] = request;
}

// ---- requests ----

FileRequest* ThreadedFileSystem::RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) {
    Lock();
    Request* r = nullptr;
    FileRequest* inner = m_next->RequestRead(&m_receiver, path, offset);
    if (inner != nullptr) {
        r = m_freeList;
        if (r == nullptr) {
            ReportFatalError("Too many file requests (%u)\n", PoolSize);
            inner->Release();
            inner->Release();
        } else {
            m_freeList = r->next;
            --m_freeCount;
            r->next = nullptr;
            r->inner = inner;
            r->receiver = receiver;
            r->refCount = 2;
            r->state = FileRequestState_Idle;
            r->priority = FilePriority_Low;
            r->sizeAnnounced = r->innerDone = r->innerCancelled = r->inActive = r->ended = false;
            r->bufData = nullptr;
            r->bufLength = r->totalSize = r->bufOffset = r->skip = 0;
        }
    }
    Unlock();
    return r;
}

void ThreadedFileSystem::Request::AddRef() {
    owner->Lock();
    ++refCount;
    owner->Unlock();
}

void ThreadedFileSystem::Request::Release() {
    ThreadedFileSystem* fs = owner;
    fs->Lock();
    if (refCount > 0) {
        --refCount;
    }
    if (refCount < 1 && inner != nullptr) {
        fs->ReleaseRecord(this);
    }
    fs->Unlock();
}

void ThreadedFileSystem::ReleaseRecord(Request* request) {
    request->inner->Release();
    request->inner = nullptr;
    request->next = m_freeList;
    m_freeList = request;
    request->state = FileRequestState_Idle;
    ++m_freeCount;
}

void ThreadedFileSystem::Request::Submit(uint32_t newPriority) {
    owner->Lock();
    state = FileRequestState_Queued;
    priority = newPriority;
    next = owner->m_pending;
    owner->m_pending = this;
    inner->Submit(newPriority);
    owner->Unlock();
}

void ThreadedFileSystem::Request::Cancel() {
    owner->Lock();
    state = FileRequestState_Cancelled;
    inner->Cancel();
    owner->Unlock();
}

// ---- the receiver of the inner requests (request thread, lock held) ----

uint32_t ThreadedFileSystem::Receiver::ReceiveData(FileRequest* inner, const uint8_t* data, uint32_t length,
                                                   uint32_t offset, uint8_t*) {
    ThreadedFileSystem* fs = m_owner;
    fs->Lock();
    uint32_t answer = 0;
    Request* waited = fs->m_waitedRequest;
    if (fs->m_updateDepth.load() != 0 && waited != nullptr && waited->inner == inner) {
        // The main thread waits inside a delivery for this request: hand it over through the interrupt
        // buffer.
        if (fs->m_interruptSize == 0) {
            uint32_t count = length < InterruptBufferSize ? length : InterruptBufferSize;
            memcpy(fs->m_interruptBuffer, data, count);
            fs->m_interruptSize = count;
            fs->m_interruptOffset = offset;
            answer = count;
        }
        fs->Unlock();
        fs->NotifyProgress();
        return answer;
    }
    Request* r = fs->FindPending(inner);
    if (r == nullptr) {
        fs->Unlock();
        return length; // nobody waits for these bytes
    }
    uint32_t s = r->skip;
    r->skip = 0;
    if (s >= length) {
        fs->Unlock();
        return s;
    }
    uint32_t n = length - s;
    if (r->bufData != nullptr && r->bufData + r->bufLength != fs->m_staging + fs->m_used) {
        fs->Unlock();
        return s; // offered again once the earlier bytes are delivered
    }
    uint32_t freeSpace = StagingSize - fs->m_used;
    if (n > freeSpace) {
        if (fs->m_updateDepth.load() != 0 && waited != nullptr &&
            waited->inner->GetState() != FileRequestState_Complete && r->priority == FilePriority_Urgent) {
            ReportFatalError(
                "unable to complete request before reentrant (interrupt) request. the game would hang!");
        }
        n = freeSpace;
    }
    if (n == 0) {
        fs->Unlock();
        return s;
    }
    uint8_t* copy = fs->m_staging + fs->m_used;
    memcpy(copy, data + s, n);
    fs->m_used += n;
    if (r->bufData != nullptr) {
        r->bufLength += n;
    } else {
        r->bufData = copy;
        r->bufOffset = offset + s;
        r->bufLength = n;
        fs->AddActive(r);
    }
    fs->Unlock();
    fs->NotifyProgress();
    return s + n;
}

void ThreadedFileSystem::Receiver::OnSize(FileRequest* inner, uint32_t size) {
    m_owner->Lock();
    if (Request* r = m_owner->FindPending(inner)) {
        r->totalSize = size;
    }
    m_owner->Unlock();
}

void ThreadedFileSystem::Receiver::OnCancelled(FileRequest* inner) {
    m_owner->Lock();
    if (Request* r = m_owner->FindPending(inner)) {
        m_owner->UnlinkPending(r);
        r->innerDone = true;
        r->innerCancelled = true;
        m_owner->AddActive(r);
    }
    m_owner->Unlock();
    m_owner->NotifyProgress();
}

void ThreadedFileSystem::Receiver::OnComplete(FileRequest* inner) {
    m_owner->Lock();
    if (Request* r = m_owner->FindPending(inner)) {
        m_owner->UnlinkPending(r);
        r->innerDone = true;
        m_owner->AddActive(r);
    }
    m_owner->Unlock();
    m_owner->NotifyProgress();
}

// ---- main thread ----

void ThreadedFileSystem::Update() {
    uint32_t depth = m_updateDepth.fetch_add(1);
    Lock();
    if (m_workEvent != nullptr) {
        m_workEvent->Signal();
    }
    bool holdBack = depth != 0;
    for (uint32_t i = 0; i < m_activeCount; ++i) {
        Request* r = m_active[i];
        if (r == nullptr) {
            continue;
        }
        if (r->state == FileRequestState_Cancelled && r->bufData != nullptr) {
            r->bufData = nullptr;
            r->bufLength = 0;
        }
        if (holdBack && r->priority != FilePriority_Urgent) {
            continue;
        }
        if (r->bufData != nullptr) {
            if (!r->sizeAnnounced) {
                r->sizeAnnounced = true;
                r->state = FileRequestState_Reading;
                r->receiver->OnSize(r, r->totalSize);
            }
            uint8_t keepInPlace = 0;
            uint32_t length = r->bufLength;
            uint32_t k = r->receiver->ReceiveData(r, r->bufData, length, r->bufOffset, &keepInPlace);
            if (k < length) {
                r->bufData += k;
                r->bufOffset += k;
                r->bufLength -= k;
                r->skip = 0;
            } else {
                r->bufData = nullptr;
                r->bufLength = 0;
                r->bufOffset += k;
                r->skip = k - length;
                if (!r->innerDone) {
                    r->inActive = false;
                    m_active[i] = nullptr;
                }
            }
        }
        bool interruptPending = r == m_waitedRequest && m_interruptSize != 0;
        if (r->innerDone && r->bufData == nullptr && !interruptPending) {
            m_active[i] = nullptr;
            r->inActive = false;
            r->ended = true;
            if (r->state == FileRequestState_Cancelled || r->innerCancelled) {
                r->state = FileRequestState_Cancelled;
                r->receiver->OnCancelled(r);
            } else {
                r->state = FileRequestState_Complete;
                r->receiver->OnComplete(r);
            }
            r->Release();
        } else {
            holdBack = true;
        }
    }
    if (depth == 0) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_activeCount; ++i) {
            if (m_active[i] != nullptr) {
                m_active[kept++] = m_active[i];
            }
        }
        for (uint32_t i = kept; i < m_activeCount; ++i) {
            m_active[i] = nullptr;
        }
        m_activeCount = kept;
        m_used = 0;
        for (uint32_t i = 0; i < m_activeCount; ++i) {
            Request* r = m_active[i];
            if (r->bufData != nullptr) {
                memmove(m_staging + m_used, r->bufData, r->bufLength);
                r->bufData = m_staging + m_used;
                m_used += r->bufLength;
            }
        }
    }
    Unlock();
    m_updateDepth.fetch_sub(1);
}

uint32_t ThreadedFileSystem::Wait(FileRequest* request) {
    Request* r = static_cast<Request*>(request);
    // Ends once the receiver was told that the request completed or was cancelled.
    auto ended = [r] { return r->ended; };
    if (r->state == FileRequestState_Idle) {
        return r->state; // never submitted: it would never end
    }
    if (m_updateDepth.load() != 0) {
        // Called by a receiver inside Update: only urgent requests are served meanwhile, so a wait for any
        // other request could never end.
        if (r->priority != FilePriority_Urgent && !ended()) {
            ReportFatalError("File request of priority %u waited for inside a delivery: only urgent requests "
                             "can be, the wait would never end",
                             r->priority);
            return r->state;
        }
        while (!ended()) {
            m_waitedRequest = r;
            PumpGameShellWhileWaiting();
            uint64_t mark = ProgressMark();
            Update();
            uint32_t entered = LeaveAll();
            WaitForProgress(mark, 1);
            Reenter(entered);
            if (m_interruptSize != 0) {
                uint8_t keepInPlace = 0;
                uint32_t k = r->receiver->ReceiveData(r, m_interruptBuffer, m_interruptSize,
                                                      m_interruptOffset, &keepInPlace);
                r->bufOffset += k;
                m_interruptSize = 0;
            }
        }
        m_waitedRequest = nullptr;
        m_interruptSize = 0;
        return r->state;
    }
    r->AddRef();
    while (!ended()) {
        PumpGameShellWhileWaiting();
        uint64_t mark = ProgressMark();
        Update();
        if (!ended()) {
            WaitForProgress(mark, 10);
        }
    }
    uint32_t state = r->state;
    r->Release();
    return state;
}

void ThreadedFileSystem::WaitIdle() {
    while (IsBusy() != 0) {
        PumpGameShellWhileWaiting();
        uint64_t mark = ProgressMark();
        Update();
        if (IsBusy() != 0) {
            WaitForProgress(mark, 10);
        }
    }
}

int ThreadedFileSystem::IsBusy() {
    Lock();
    int busy = m_activeCount != 0 ? 1 : m_next->IsBusy();
    Unlock();
    return busy;
}

int ThreadedFileSystem::HasForegroundWork() {
    Lock();
    int answer = 0;
    for (uint32_t i = 0; i < m_activeCount && answer == 0; ++i) {
        if (m_active[i] != nullptr && !m_active[i]->IsBackground()) {
            answer = 1;
        }
    }
    if (answer == 0) {
        answer = m_next->HasForegroundWork();
    }
    Unlock();
    return answer;
}

const uint8_t* ThreadedFileSystem::GetBufferedData(FileRequest* request, uint32_t* outLength) {
    Request* r = static_cast<Request*>(request);
    *outLength = r->bufData != nullptr ? r->bufLength : 0;
    return r->bufData;
}

// ---- operations forwarded under the lock ----

qel::File* ThreadedFileSystem::OpenFile(const char* path) {
    Lock();
    qel::File* inner = m_next->OpenFile(path);
    File* file = nullptr;
    if (inner != nullptr) {
        file = new File;
        file->owner = this;
        file->inner = inner;
        strncpy(file->path, path, PathSize - 1);
    }
    Unlock();
    return file;
}

bool ThreadedFileSystem::FileExists(FilePath path) {
    Lock();
    bool answer = m_next->FileExists(path);
    Unlock();
    return answer;
}

uint32_t ThreadedFileSystem::GetFileSize(const char* path) {
    Lock();
    uint32_t answer = m_next->GetFileSize(path);
    Unlock();
    return answer;
}

uint64_t ThreadedFileSystem::GetFileTime(const char* path) {
    Lock();
    uint64_t answer = m_next->GetFileTime(path);
    Unlock();
    return answer;
}

FileSystem* ThreadedFileSystem::GetOwningFileSystem(const char* path) {
    Lock();
    FileSystem* answer = m_next->GetOwningFileSystem(path);
    Unlock();
    return answer;
}

uint64_t* ThreadedFileSystem::GetSpecMask(uint64_t* out) {
    Lock();
    uint64_t* answer = m_next->GetSpecMask(out);
    Unlock();
    return answer;
}

bool ThreadedFileSystem::Resume() {
    Lock();
    bool answer = m_next->Resume();
    Unlock();
    return answer;
}

bool ThreadedFileSystem::IsSuspended() {
    Lock();
    bool answer = m_next->IsSuspended();
    Unlock();
    return answer;
}

bool ThreadedFileSystem::IsModeActive(uint32_t mode) {
    Lock();
    bool answer = m_next->IsModeActive(mode);
    Unlock();
    return answer;
}

uint64_t ThreadedFileSystem::GetPendingBytes() {
    Lock();
    uint64_t answer = m_next->GetPendingBytes();
    Unlock();
    return answer;
}

void* ThreadedFileSystem::ResolveNativePath(const char* path, char* out, uint32_t outSize) {
    Lock();
    void* answer = m_next->ResolveNativePath(path, out, outSize);
    Unlock();
    return answer;
}

void ThreadedFileSystem::SetSpecMask(const uint64_t* mask) {
    Lock();
    m_next->SetSpecMask(mask);
    Unlock();
}

void ThreadedFileSystem::NextGeneration() {
    Lock();
    m_next->NextGeneration();
    Unlock();
}

void ThreadedFileSystem::Suspend() {
    Lock();
    m_next->Suspend();
    Unlock();
}

void ThreadedFileSystem::PushMode(uint32_t mode, uint32_t argument) {
    Lock();
    m_next->PushMode(mode, argument);
    Unlock();
}

void ThreadedFileSystem::PopMode(uint32_t mode) {
    Lock();
    m_next->PopMode(mode);
    Unlock();
}

// ---- files ----

FileRequest* ThreadedFileSystem::File::RequestRead(FileReceiver* receiver, FilePath, uint32_t offset) {
    return owner->RequestRead(receiver, path, offset);
}

uint32_t ThreadedFileSystem::File::GetSize() {
    owner->Lock();
    uint32_t size = inner->GetSize();
    owner->Unlock();
    return size;
}

ThreadedFileSystem::File::~File() {
    owner->Lock();
    delete inner;
    owner->Unlock();
}

} // namespace qel
