#include "engine/files/ResolveDecompressor.h"

#include "engine/core/LogChannel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <zlib.h>
#include <zstd.h>

namespace qel {

namespace {

JobChainConfig DecompressorChainConfig() {
    JobChainConfig config;
    config.lowPriority = 0;
    config.callerHelps = 1;
    config.idlePriority = 1;
    return config;
}

// The output lines of a job were last read by the thread that delivered the previous batch. A decoder
// writing them one by one waits for each line to be handed over (it reads back what it has just
// written), which made a 256 KiB zstd block take two to three times as long on a worker as on the
// delivering thread. One streaming pass of stores first claims the whole range at memory speed.
void ClaimJobOutput(uint8_t* output, uint32_t size) {
    memset(output, 0, size);
}

// Input 0: the stored bytes; output: where the unpacked bytes go.
void JobHarness_JobCopy(JobDesc* descriptor) {
    const JobBuffer& input = descriptor->GetInput(0);
    const uint8_t* from = static_cast<const uint8_t*>(input.pointer);
    uint8_t* to = static_cast<uint8_t*>(descriptor->output);
    uint32_t left = std::min(input.size, descriptor->outputSize);
    while (left != 0) {
        uint32_t piece = std::min(left, Qlrm::CopyPieceSize);
        memcpy(to, from, piece);
        to += piece;
        from += piece;
        left -= piece;
    }
}

void JobHarness_JobZlibDecompress(JobDesc* descriptor) {
    const JobBuffer& input = descriptor->GetInput(0);
    const uint8_t* inStart = static_cast<const uint8_t*>(input.pointer);
    uint8_t* outStart = static_cast<uint8_t*>(descriptor->output);
    ClaimJobOutput(outStart, descriptor->outputSize);
    uint32_t inPos = 0;
    uint32_t inLeft = input.size;
    uint32_t outPos = 0;
    uint32_t outLeft = descriptor->outputSize;
    while (inLeft != 0) {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) {
            return;
        }
        stream.next_in = const_cast<Bytef*>(inStart + inPos);
        stream.avail_in = inLeft;
        stream.next_out = outStart + outPos;
        stream.avail_out = outLeft;
        inflate(&stream, Z_SYNC_FLUSH);
        uint32_t usedIn = inLeft - stream.avail_in;
        uint32_t produced = outLeft - stream.avail_out;
        inflateEnd(&stream);
        inPos += usedIn;
        inLeft -= usedIn;
        outPos += produced;
        outLeft -= produced;
        if (usedIn == 0) {
            return; // broken data that makes no progress ends the job
        }
        if (inLeft != 0) {
            uint32_t inStep = uint32_t(QlrmAlignUp(inPos)) - inPos;
            uint32_t outStep = uint32_t(QlrmAlignUp(outPos)) - outPos;
            if (inLeft < inStep || outLeft < outStep) {
                return;
            }
            inPos += inStep;
            inLeft -= inStep;
            outPos += outStep;
            outLeft -= outStep;
        }
    }
}

void JobHarness_JobZstdDecompress(JobDesc* descriptor) {
    const JobBuffer& input = descriptor->GetInput(0);
    const uint8_t* inStart = static_cast<const uint8_t*>(input.pointer);
    uint8_t* outStart = static_cast<uint8_t*>(descriptor->output);
    ClaimJobOutput(outStart, descriptor->outputSize);
    size_t inPos = 0;
    size_t inSize = input.size;
    size_t outPos = 0;
    size_t outSize = descriptor->outputSize;
    // One context per thread, reset for each job: making a context per job costs a fresh large
    // allocation (and its page faults) every time.
    thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> threadContext(ZSTD_createDCtx(),
                                                                                  ZSTD_freeDCtx);
    ZSTD_DCtx* context = threadContext.get();
    if (context == nullptr) {
        return;
    }
    ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
    while (inPos < inSize) {
        ZSTD_inBuffer in{inStart + inPos, inSize - inPos, 0};
        ZSTD_outBuffer out{outStart + outPos, outSize - outPos, 0};
        // One frame: call until it has ended or no progress is made (broken data).
        for (;;) {
            size_t before = in.pos + out.pos;
            size_t result = ZSTD_decompressStream(context, &out, &in);
            if (result == 0 || ZSTD_isError(result) || in.pos + out.pos == before) {
                if (ZSTD_isError(result)) {
                    ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
                }
                break;
            }
        }
        size_t used = QlrmAlignUp(in.pos);
        if (in.pos == 0 || inPos + used >= inSize) {
            break;
        }
        inPos += used;
        outPos = QlrmAlignUp(outPos + out.pos);
        if (outPos > outSize) {
            break;
        }
        ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
    }
}

// Parameter 0: the address of jobsDone; parameter 1: the event to signal, or all ones for none.
void JobHarness_JobBatchDone(JobDesc* descriptor) {
    auto* done = reinterpret_cast<std::atomic<uint32_t>*>(descriptor->GetParam(0));
    uint64_t event = descriptor->GetParam(1);
    done->store(~0u, std::memory_order_release);
    if (event != ~0ull) {
        reinterpret_cast<FileEvent*>(event)->Signal();
    }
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
            done.function = JobHarness_JobBatchDone;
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

bool ResolveDecompressor::SubmitBlocks(const uint8_t* data, uint32_t available, uint32_t* used) {
    *used = 0;
    if (m_jobsThisBatch > Qlrm::MaxJobsPerBatch) {
        return false;
    }
    uint32_t inputWindow = std::min(available, Qlrm::BlockWindow);
    uint32_t outputStart = std::min(m_outputEnd, Qlrm::OutputBufferSize);
    uint32_t outputWindow = std::min(Qlrm::OutputBufferSize - outputStart, Qlrm::BlockWindow);
    auto storedPad = [this](uint32_t index) {
        const QlrmBlockEntry& block = m_table[index];
        return index + 1 == m_blockCount ? 0u : uint32_t(QlrmAlignUp(block.storedSize)) - block.storedSize;
    };
    auto outPad = [this](uint32_t index) {
        const QlrmBlockEntry& block = m_table[index];
        return index + 1 == m_blockCount ? 0u
                                         : uint32_t(QlrmAlignUp(block.UnpackedSize())) - block.UnpackedSize();
    };

    const QlrmBlockEntry& first = m_table[m_nextBlock];
    uint64_t firstIn = uint64_t(first.storedSize) + storedPad(m_nextBlock);
    uint64_t firstOut = uint64_t(first.UnpackedSize()) + outPad(m_nextBlock);
    if (firstIn > uint64_t(RangeLeft())) {
        ReportFatalError(
            "QLRM block %u of %u runs past the end of the requested range (%u stored bytes, %u left)",
            m_nextBlock, m_blockCount, first.storedSize, RangeLeft());
        Fail();
        return false;
    }
    if (firstIn > Qlrm::BlockWindow || firstOut > Qlrm::BlockWindow) {
        ReportFatalError("QLRM block %u of %u is larger than the %u-byte decompression window (%u stored, %u "
                         "unpacked bytes)",
                         m_nextBlock, m_blockCount, Qlrm::BlockWindow, first.storedSize,
                         first.UnpackedSize());
        Fail();
        return false;
    }
    if (firstIn > inputWindow || firstOut > outputWindow) {
        return false; // more bytes must arrive, or the output must be delivered first
    }

    uint8_t type = first.Type();
    uint32_t in = 0;
    uint32_t out = 0;
    while (m_nextBlock < m_blockCount && m_table[m_nextBlock].Type() == type) {
        uint32_t blockIn = m_table[m_nextBlock].storedSize + storedPad(m_nextBlock);
        uint32_t blockOut = m_table[m_nextBlock].UnpackedSize() + outPad(m_nextBlock);
        if (uint64_t(in) + blockIn > inputWindow || uint64_t(out) + blockOut > outputWindow) {
            break;
        }
        in += blockIn;
        out += blockOut;
        ++m_nextBlock;
    }
    *used = in;
    uint8_t* destination = m_output + outputStart;
    // Jobs may write the run's output rounded up to 16 bytes, never past the buffer.
    uint32_t outputRoom = std::min(uint32_t(QlrmAlignUp(out)), Qlrm::OutputBufferSize - outputStart);
    uint32_t inputSize = std::min(uint32_t(QlrmAlignUp(in)), available);
    switch (type) {
    case QlrmBlock_Stored:
    case QlrmBlock_StoredAlt:
        if (in < Qlrm::CopyJobThreshold) {
            memcpy(destination, data, std::min(in, outputRoom));
        } else {
            AddJob(data, in, destination, outputRoom, JobHarness_JobCopy);
        }
        break;
    case QlrmBlock_Zlib:
        AddJob(data, inputSize, destination, outputRoom, JobHarness_JobZlibDecompress);
        break;
    case QlrmBlock_Zstd:
        AddJob(data, inputSize, destination, outputRoom, JobHarness_JobZstdDecompress);
        break;
    default:
        return true; // consumed, no output
    }
    m_outputEnd = outputStart + out;
    return true;
}

void ResolveDecompressor::ParseContainer() {
    Receiver* receiver = m_currentReceiver;
    if (receiver == nullptr || receiver->accepted != 0 || m_outputRead < m_outputEnd) {
        return;
    }
    uint32_t buffered = 0;
    const uint8_t* data = m_next->GetBufferedData(m_currentRequest, &buffered);
    if (data == nullptr) {
        return;
    }
    uint32_t available = std::min(receiver->remaining, buffered);
    uint32_t pos = 0;
    auto use = [&](uint32_t n) {
        pos += n;
        m_consumed += n;
        m_consumedToReport += n;
    };
    bool stop = false;
    while (!stop && !m_halted && (pos < available || (m_state == State_Skip && m_skipRemaining == 0))) {
        uint32_t left = available - pos;
        switch (m_state) {
        case State_Header: {
            if (RangeLeft() < Qlrm::HeaderSize) {
                ReportFatalError("QLRM file request too small");
                Fail();
                break;
            }
            if (left < Qlrm::HeaderSize) {
                stop = true;
                break;
            }
            QlrmHeader header = DecodeQlrmHeader(data + pos);
            if (header.magic != Qlrm::Magic) {
                ReportFatalError("QLRM file corrupt, expected QLRM header");
                Fail();
                break;
            }
            if (header.blockCount > Qlrm::MaxBlocks) {
                ReportFatalError("Number of blocks in QLRM (%d) exceeds maximum (%d)", int(header.blockCount),
                                 int(Qlrm::MaxBlocks));
                Fail();
                break;
            }
            uint64_t headerSize = uint64_t(Qlrm::BlockEntrySize) * header.blockCount + Qlrm::HeaderSize;
            uint64_t padding = QlrmWidenedPadding(header.blockCount, header.tablePadding);
            if (uint64_t(RangeLeft()) < headerSize + padding) {
                ReportFatalError("QLRM file request too small");
                Fail();
                break;
            }
            m_containerStart = m_consumed;
            m_blockCount = header.blockCount;
            m_nextBlock = 0;
            m_tableBytesRead = 0;
            m_headerSize = uint32_t(headerSize);
            m_skipRemaining = uint32_t(padding);
            m_state = State_Table;
            use(Qlrm::HeaderSize);
            break;
        }
        case State_Table: {
            uint32_t tableBytes = m_blockCount * Qlrm::BlockEntrySize;
            uint32_t n = std::min(left, tableBytes - m_tableBytesRead);
            uint8_t* table = reinterpret_cast<uint8_t*>(m_table);
            for (uint32_t i = 0; i < n; ++i) {
                // Entries are decoded bytewise below once complete; copy raw bytes first.
                table[m_tableBytesRead + i] = data[pos + i];
            }
            m_tableBytesRead += n;
            use(n);
            if (m_tableBytesRead == tableBytes) {
                for (uint32_t i = 0; i < m_blockCount; ++i) {
                    m_table[i] = DecodeQlrmBlockEntry(table + i * Qlrm::BlockEntrySize);
                }
                m_tableBytesRead = 0;
                m_afterSkip = State_Blocks;
                m_state = State_Skip;
            }
            break;
        }
        case State_Skip: {
            uint32_t n = std::min(left, m_skipRemaining);
            m_skipRemaining -= n;
            use(n);
            if (m_skipRemaining == 0) {
                m_state = m_afterSkip;
            }
            break;
        }
        case State_Blocks: {
            if (m_nextBlock < m_blockCount) {
                uint32_t used = 0;
                if (!SubmitBlocks(data + pos, left, &used)) {
                    stop = true;
                    break;
                }
                use(used);
            }
            if (m_nextBlock == m_blockCount) {
                if (m_consumed >= m_rangeSize) {
                    stop = true; // the range ends with this container
                    break;
                }
                uint32_t inContainer = m_consumed - m_containerStart;
                uint32_t pad = uint32_t(QlrmAlignUp(inContainer)) - inContainer;
                if (uint64_t(RangeLeft()) < uint64_t(pad) + Qlrm::ChainMarkerSize) {
                    ReportFatalError("%s", ResolveDecompressor::DataErrorText);
                    Fail();
                    break;
                }
                m_outputEnd = std::min(uint32_t(QlrmAlignUp(m_outputEnd)), Qlrm::OutputBufferSize);
                m_skipRemaining = pad;
                m_afterSkip = State_ChainMarker;
                m_state = State_Skip;
            }
            break;
        }
        case State_ChainMarker: {
            if (left < Qlrm::ChainMarkerSize) {
                stop = true;
                break;
            }
            m_nextBlock = 0;
            if (QlrmReadU32(data + pos) != Qlrm::NextMagic) {
                ReportFatalError("%s", ResolveDecompressor::DataErrorText);
                Fail();
                break;
            }
            uint32_t distance = QlrmReadU32(data + pos + 4);
            if (uint64_t(distance) > uint64_t(RangeLeft())) {
                ReportFatalError(
                    "QLRM chain marker points %u bytes ahead, past the end of the requested range", distance);
                Fail();
                break;
            }
            m_blockCount = 0;
            m_skipRemaining = distance;
            m_afterSkip = State_Header;
            m_state = State_Skip;
            break;
        }
        default:
            stop = true;
            break;
        }
    }
    receiver->remaining = 0;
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
