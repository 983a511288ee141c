// The decompressing layer: a pass-through file-system layer that looks at the first bytes of every
// requested range. Ranges that begin with "QLRM" are decoded (stored, zlib and zstd blocks, chained
// containers) and their receiver is handed the unpacked stream; every other range passes through byte
// for byte. Blocks are unpacked by jobs on the idle-priority job workers, reading the stored bytes in
// place from the buffer of the file system below (which is told to keep them still meanwhile).
//
// Threads: the layer has no lock of its own. Its operations and its receivers run on the threaded file
// system's request thread or under that file system's lock (or, without one, on one thread). Jobs touch
// only their input and their part of the output buffer; the layer touches the output buffer again only
// after the batch's completion job has run. The job workers must be running while ranges are decoded.
// One container range is decoded at a time; a second one waits until the first has finished.
//
// Failures: a broken container is reported through the fatal path ("QLRM file corrupt, expected QLRM
// header", "Number of blocks in QLRM (%d) exceeds maximum (%d)", "QLRM file request too small", the
// data-error report for a bad chain marker, and messages for blocks too large for the windows or running
// past the range); the range is then cancelled and its receiver gets OnCancelled. Corrupt zlib or zstd
// data is not detected, but decoding never writes outside the output buffer or reads outside the range.
#pragma once

#include "engine/core/job/JobChain.h"
#include "engine/files/FileSystemLayer.h"
#include "engine/files/QlrmFormat.h"

#include <atomic>
#include <cstdint>

namespace qel {

class ResolveDecompressor : public FileSystemLayer {
public:
    class Receiver : public FileReceiver {
    public:
        uint32_t ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length, uint32_t offset,
                             uint8_t* keepInPlace) override;
        void OnSize(FileRequest* request, uint32_t size) override;
        void OnCancelled(FileRequest* request) override;
        void OnComplete(FileRequest* request) override;

        FileReceiver* target = nullptr;
        FileRequest* request = nullptr;
        uint32_t size = 0;
        uint32_t remaining = 0; // bytes of the last offered piece the layer has not used yet
        uint32_t accepted = 0;  // bytes used and not yet answered to the file system below
        uint8_t passThrough = 1;
        uint8_t lowerDone = 0;
        uint8_t finished = 0;
        uint8_t sizeForwarded = 0;
        ResolveDecompressor* layer = nullptr;
        Receiver* nextFree = nullptr;
    };

    enum ContainerState : uint32_t {
        State_Header = 0,
        State_Table = 1,
        State_Skip = 2,
        State_Blocks = 3,
        State_ChainMarker = 4,
    };

    // How long a waiting thread that has run out of jobs to run watches for its batch's end before it
    // sleeps on the chain.
    static constexpr uint32_t BatchWatchMicroseconds = 200;

    // The text of the data-error report (a chain marker that is not "NEXT").
    static constexpr const char* DataErrorText =
        "The game data could not be read. Please verify the installation of the game.";

    explicit ResolveDecompressor(FileSystem* next);
    ~ResolveDecompressor() override;
    ResolveDecompressor(const ResolveDecompressor&) = delete;
    ResolveDecompressor& operator=(const ResolveDecompressor&) = delete;

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
    void SetEventManager(FileEventManager* manager) override;
    int IsBusy() override;
    int HasForegroundWork() override;
    void Update() override;
    void WaitIdle() override;
    // Runs Update until the request has ended and, for a container range, every unpacked byte has been
    // delivered; helps the job workers while a batch runs.
    uint32_t Wait(FileRequest* request) override;

    uint32_t GetFreeReceiverCount() const;
    bool IsDecoding() const { return m_currentReceiver != nullptr; }

private:
    friend class Receiver;

    void Reset(uint32_t rangeSize);
    bool JobsDone() const;
    void FinishJobs();
    // For Wait and WaitIdle: runs the pending batch's jobs on this thread too, then watches for its end
    // (running the file system below) for up to BatchWatchMicroseconds before it sleeps on the chain.
    void WaitForBatch();
    void FreeReceiver(Receiver* receiver);
    void DeliverOutput();
    void ParseContainer();
    // One step of the container parse in the current state: the bytes it consumed and whether the parse
    // must wait for more bytes (or for the output to be delivered). A step that finds the container broken
    // fails the range and consumes nothing.
    struct ParseStep {
        uint32_t used = 0;
        bool stop = false;
    };
    ParseStep ParseHeader(const uint8_t* data, uint32_t left);
    ParseStep ParseTable(const uint8_t* data, uint32_t left);
    ParseStep ParseSkip(uint32_t left);
    ParseStep ParseBlocks(const uint8_t* data, uint32_t left);
    ParseStep ParseChainMarker(const uint8_t* data, uint32_t left);
    // Counts bytes of the range as consumed (and to be reported to the receiver).
    void Consume(uint32_t bytes);
    // Hands blocks from nextBlock on to jobs (or copies them); false when nothing could be submitted.
    bool SubmitBlocks(const uint8_t* data, uint32_t available, uint32_t* used);
    // Pads consumed to a multiple of 16 from the container's start; answers the bytes added.
    uint32_t AlignConsumed();
    // Bytes of the range after the consumed ones.
    uint32_t RangeLeft() const;
    // Reports a broken container and cancels its range.
    void Fail();
    void AddJob(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t outputSize,
                JobFunction function);

    uint32_t m_state = State_Header;
    uint32_t m_afterSkip = State_Header;
    Receiver* m_currentReceiver = nullptr;
    FileRequest* m_currentRequest = nullptr;
    Receiver m_receivers[Qlrm::ReceiverPoolSize];
    Receiver* m_freeList = nullptr;
    QlrmBlockEntry m_table[Qlrm::MaxBlocks];
    uint32_t m_blockCount = 0;
    uint32_t m_nextBlock = 0;
    uint32_t m_tableBytesRead = 0;
    uint32_t m_consumed = 0;
    uint32_t m_rangeSize = 0;
    uint32_t m_headerSize = 0;
    uint32_t m_skipRemaining = 0;
    uint32_t m_containerStart = 0;
    uint32_t m_deliveredOffset = 0;
    uint32_t m_jobsThisBatch = 1;
    uint32_t m_consumedToReport = 0;
    JobChain m_chain;
    bool m_jobsPending = false;
    std::atomic<uint32_t> m_jobsDone{0};
    uint8_t* m_output = nullptr;
    uint32_t m_outputEnd = 0;
    uint32_t m_outputRead = 0;
    bool m_halted = false;
    FileEvent* m_event = nullptr;
};

} // namespace qel
