#include "engine/files/ResolveDecompressor.h"

#include "engine/core/LogChannel.h"
#include "engine/files/ResolveDecompressorLocal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <immintrin.h>
#include <memory>

namespace qel {

namespace {

JobChainConfig DecompressorChainConfig() {
    JobChainConfig config;
    config.lowPriority = 0;
    config.callerHelps = 1;
    config.idlePriority = 1;
    return config;
}

} // namespace

ResolveDecompressor::ResolveDecompressor(FileSystem* next)
    : FileSystemLayer(next), m_chain(DecompressorChainConfig(), true, Qlrm::ChainCapacity) {
    for (uint32_t i = 0; i < Qlrm::ReceiverPoolSize; ++i) {
        m_receivers[i].layer = this;
        m_receivers[i].nextFree = i + 1 < Qlrm::ReceiverPoolSize ? &m_receivers[i + 1] : nullptr;
    }
    m_freeList = &m_receivers[0];
    // Each layer has its own output buffer: two layers never write into one block.
    m_output = new uint8_t[Qlrm::OutputBufferSize];
    memset(m_output, Qlrm::OutputFill, Qlrm::OutputBufferSize);
    Reset(0);
}

ResolveDecompressor::~ResolveDecompressor() {
    if (m_jobsPending) {
        m_chain.Wait();
    }
    delete[] m_output;
    if (m_event != nullptr) {
        m_event->Destroy();
    }
}

void ResolveDecompressor::Reset(uint32_t rangeSize) {
    m_state = State_Header;
    m_afterSkip = State_Header;
    m_currentReceiver = nullptr;
    m_currentRequest = nullptr;
    m_blockCount = m_nextBlock = m_tableBytesRead = 0;
    m_consumed = m_deliveredOffset = m_headerSize = 0;
    m_skipRemaining = m_containerStart = 0;
    m_outputEnd = m_outputRead = 0;
    m_rangeSize = rangeSize;
    m_jobsThisBatch = 1;
    m_consumedToReport = 0;
    m_halted = false;
}

bool ResolveDecompressor::JobsDone() const {
    return m_jobsDone.load(std::memory_order_acquire) != 0;
}

void ResolveDecompressor::FinishJobs() {
    if (m_jobsPending) {
        m_chain.Wait();
        m_jobsPending = false;
    }
}

uint32_t ResolveDecompressor::GetFreeReceiverCount() const {
    uint32_t count = 0;
    for (const Receiver* r = m_freeList; r != nullptr; r = r->nextFree) {
        ++count;
    }
    return count;
}

void ResolveDecompressor::FreeReceiver(Receiver* receiver) {
    receiver->target = nullptr;
    receiver->request = nullptr;
    receiver->nextFree = m_freeList;
    m_freeList = receiver;
}

FileRequest* ResolveDecompressor::RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) {
    Receiver* pooled = m_freeList;
    if (pooled == nullptr) {
        ReportFatalError("ResolveDecompressor: all %u receivers are in use", Qlrm::ReceiverPoolSize);
        return nullptr;
    }
    m_freeList = pooled->nextFree;
    pooled->target = receiver;
    pooled->request = nullptr;
    pooled->size = pooled->remaining = pooled->accepted = 0;
    pooled->layer = this;
    pooled->nextFree = nullptr;
    pooled->passThrough = 1;
    pooled->lowerDone = pooled->finished = pooled->sizeForwarded = 0;
    FileRequest* request = m_next->RequestRead(pooled, path, offset);
    if (request == nullptr) {
        FreeReceiver(pooled); // no request was made: the receiver is not used
    }
    return request;
}

void ResolveDecompressor::SetEventManager(FileEventManager* manager) {
    if (m_event == nullptr && manager != nullptr) {
        m_event = manager->CreateEvent();
    }
    m_next->SetEventManager(manager);
}

int ResolveDecompressor::IsBusy() {
    return m_currentRequest != nullptr ? 1 : m_next->IsBusy();
}

int ResolveDecompressor::HasForegroundWork() {
    if (m_currentRequest != nullptr && !m_currentRequest->IsBackground()) {
        return 1;
    }
    return m_next->HasForegroundWork();
}

void ResolveDecompressor::WaitIdle() {
    while (IsBusy() != 0) {
        WaitForBatch();
        Update();
    }
}

uint32_t ResolveDecompressor::Wait(FileRequest* request) {
    for (;;) {
        uint32_t state = request->GetState();
        bool ended = state == FileRequestState_Complete || state == FileRequestState_Cancelled;
        if (ended && m_currentRequest != request) {
            return state;
        }
        WaitForBatch();
        Update();
    }
}

void ResolveDecompressor::WaitForBatch() {
    if (!m_jobsPending) {
        return;
    }
    while (!JobsDone() && m_chain.HelpOne()) {
    }
    // Every job is taken: the last ones usually end within a job's time, and sleeping on the chain
    // costs a wake-up (tens of microseconds, more on a busy machine) after the batch has ended. Keep the
    // file system below going meanwhile and look again (the batch's completion job too may be left for
    // this thread), then sleep once the watch has run out.
    const auto watchEnd =
        std::chrono::steady_clock::now() + std::chrono::microseconds(BatchWatchMicroseconds);
    for (uint32_t round = 0; !JobsDone(); ++round) {
        if (round % 64 == 0) {
            if (std::chrono::steady_clock::now() > watchEnd) {
                m_chain.Wait();
                return;
            }
            if (m_chain.HelpOne()) {
                continue;
            }
            m_next->Update();
        }
        _mm_pause();
    }
}

void ResolveDecompressor::Update() {
    if (m_currentRequest != nullptr && m_currentRequest->GetState() == FileRequestState_Cancelled) {
        if (m_currentReceiver != nullptr && m_currentReceiver->lowerDone != 0) {
            Receiver* receiver = m_currentReceiver;
            FileRequest* request = m_currentRequest;
            FinishJobs();
            Reset(0);
            receiver->target->OnCancelled(request);
            FreeReceiver(receiver);
        }
        m_halted = true;
        if (m_jobsPending) {
            if (!JobsDone()) {
                return;
            }
            FinishJobs();
        }
        m_outputEnd = m_outputRead = 0;
        m_next->Update();
        return;
    }
    if (m_jobsPending) {
        if (!JobsDone()) {
            m_next->Update();
            return;
        }
        FinishJobs();
    }
    DeliverOutput();
    if (m_currentReceiver != nullptr && m_currentReceiver->lowerDone != 0) {
        if (m_outputRead < m_outputEnd) {
            return;
        }
        Receiver* receiver = m_currentReceiver;
        FileRequest* request = m_currentRequest;
        Reset(0);
        receiver->target->OnComplete(request);
        receiver->finished = 1;
        FreeReceiver(receiver);
    }
    m_next->Update();
    if (!m_halted && m_currentRequest != nullptr) {
        // The batch's workers are woken once, after its last job: waking one per job cost a system call
        // each (about 6 us where it was measured, four or six times a batch), most of them for a worker the
        // wake-up before had already started.
        m_chain.SetWakeBatching(true, Qlrm::MaxJobsPerBatch + 1);
        ParseContainer();
        m_chain.SetWakeBatching(false, 0);
        if (m_jobsPending) {
            m_chain.Kick();
            JobDesc done;
            done.function = decompressjobs::JobHarness_JobBatchDone;
            done.AddParam(reinterpret_cast<uint64_t>(&m_jobsDone));
            done.AddParam(m_event != nullptr ? reinterpret_cast<uint64_t>(m_event) : ~0ull);
            m_chain.AddJob(done, false);
        }
    }
}

uint32_t ResolveDecompressor::RangeLeft() const {
    return m_consumed < m_rangeSize ? m_rangeSize - m_consumed : 0;
}

uint32_t ResolveDecompressor::AlignConsumed() {
    uint32_t inContainer = m_consumed - m_containerStart;
    uint32_t pad = uint32_t(QlrmAlignUp(inContainer)) - inContainer;
    m_consumed += pad;
    return pad;
}

void ResolveDecompressor::DeliverOutput() {
    Receiver* receiver = m_currentReceiver;
    if (receiver == nullptr) {
        return;
    }
    if (m_outputRead < m_outputEnd) {
        uint32_t length = m_outputEnd - m_outputRead;
        uint8_t keepInPlace = 0;
        uint32_t n = receiver->target->ReceiveData(m_currentRequest, m_output + m_outputRead, length,
                                                   m_deliveredOffset, &keepInPlace);
        if (n == 0) {
            return;
        }
        m_deliveredOffset += n;
        if (n > length) {
            // The receiver skips ahead: drop unpacked bytes, and pass whole blocks without reading them.
            uint32_t skip = n - length;
            uint32_t extra = 0;
            for (;;) {
                extra += AlignConsumed();
                if (m_nextBlock >= m_blockCount) {
                    m_outputRead = 0; // a skip past the container's last block ends there
                    break;
                }
                const QlrmBlockEntry& block = m_table[m_nextBlock];
                bool last = m_nextBlock + 1 == m_blockCount;
                uint32_t blockOut =
                    block.UnpackedSize() +
                    (last ? 0 : uint32_t(QlrmAlignUp(block.UnpackedSize())) - block.UnpackedSize());
                if (skip < blockOut) {
                    m_outputRead = skip;
                    break;
                }
                if (block.storedSize > RangeLeft()) {
                    m_outputRead = 0; // the block lies past the range: the skip ends here
                    break;
                }
                ++m_nextBlock;
                skip -= blockOut;
                m_consumed += block.storedSize;
                extra += block.storedSize;
                if (skip == 0) {
                    m_outputRead = 0;
                    if (m_nextBlock < m_blockCount) {
                        extra += AlignConsumed();
                    }
                    break;
                }
            }
            receiver->accepted += m_consumedToReport + extra;
            m_consumedToReport = 0;
            m_outputEnd = 0;
        } else {
            uint32_t left = length - n;
            receiver->accepted += m_consumedToReport;
            m_consumedToReport = 0;
            uint32_t offset = (Qlrm::Alignment - left % Qlrm::Alignment) % Qlrm::Alignment;
            memmove(m_output + offset, m_output + m_outputRead + n, left);
            m_outputRead = offset;
            m_outputEnd = offset + left;
        }
        m_jobsThisBatch = 1;
    } else {
        // A batch that produced nothing (blocks of no output) must not hold back the next one.
        m_jobsThisBatch = 1;
        if (m_consumedToReport != 0) {
            receiver->accepted += m_consumedToReport;
            m_consumedToReport = 0;
        }
    }
}

void ResolveDecompressor::Fail() {
    m_halted = true;
    if (m_currentRequest != nullptr) {
        m_currentRequest->Cancel();
    }
}

void ResolveDecompressor::AddJob(const uint8_t* input, uint32_t inputSize, uint8_t* output,
                                 uint32_t outputSize, JobFunction function) {
    if (!m_jobsPending) {
        m_jobsDone.store(0, std::memory_order_relaxed);
        m_jobsPending = true;
    }
    ++m_jobsThisBatch;
    JobDesc job;
    job.function = function;
    job.AddInput(input, inputSize);
    job.output = output;
    job.outputSize = outputSize;
    m_chain.AddJob(job, false);
}

uint32_t ResolveDecompressor::Receiver::ReceiveData(FileRequest* req, const uint8_t* data, uint32_t length,
                                                    uint32_t offset, uint8_t* keepInPlace) {
    ResolveDecompressor& l = *layer;
    if (l.m_jobsPending) {
        if (!l.JobsDone()) {
            *keepInPlace = 1;
            return 0;
        }
        l.FinishJobs();
    }
    if (l.m_outputRead < l.m_outputEnd && l.m_currentReceiver != this) {
        return 0;
    }
    if (size < Qlrm::HeaderSize) {
        if (sizeForwarded == 0) {
            target->OnSize(req, size);
            sizeForwarded = 1;
        }
    } else {
        if (passThrough != 0 && offset == 0 && sizeForwarded == 0) {
            if (length < Qlrm::HeaderSize) {
                return 0;
            }
            if (QlrmReadU32(data) == Qlrm::Magic) {
                if (l.m_currentReceiver != nullptr && l.m_currentReceiver->finished == 0) {
                    return 0; // one container range at a time
                }
                passThrough = 0;
                l.FinishJobs();
                l.Reset(size);
                l.m_currentReceiver = this;
                l.m_currentRequest = req;
            }
            target->OnSize(req, size);
            sizeForwarded = 1;
        }
        if (sizeForwarded == 0) {
            return 0;
        }
    }
    if (passThrough != 0) {
        return target->ReceiveData(req, data, length, offset, keepInPlace);
    }
    uint32_t answer = accepted;
    remaining = length > accepted ? length - accepted : 0;
    accepted = 0;
    if (remaining >= Qlrm::BlockWindow + Qlrm::Alignment) {
        // What stays holds any next block: the file system below need not move it to the front of its
        // buffer (it does once the rest runs short, and then reads on).
        *keepInPlace = 1;
    }
    return answer;
}

void ResolveDecompressor::Receiver::OnSize(FileRequest* req, uint32_t total) {
    request = req;
    size = total;
}

void ResolveDecompressor::Receiver::OnCancelled(FileRequest* req) {
    ResolveDecompressor& l = *layer;
    if (passThrough == 0 && l.m_currentReceiver == this) {
        l.FinishJobs(); // running jobs still write into the output buffer
        l.Reset(0);
    }
    target->OnCancelled(req);
    l.FreeReceiver(this);
}

void ResolveDecompressor::Receiver::OnComplete(FileRequest* req) {
    if (passThrough != 0) {
        if (sizeForwarded == 0) {
            target->OnSize(req, size); // an empty range is never offered data
        }
        target->OnComplete(req);
        layer->FreeReceiver(this);
        return;
    }
    lowerDone = 1;
}

} // namespace qel
