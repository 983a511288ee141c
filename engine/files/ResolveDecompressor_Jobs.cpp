// The decompressor's jobs: copies of stored blocks and runs of zlib and zstd blocks unpacked on the job
// workers, and the job that marks a batch done.
#include "engine/files/ResolveDecompressor.h"
#include "engine/files/ResolveDecompressorLocal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <zlib.h>
#include <zstd.h>

namespace qel::decompressjobs {

namespace {

// The output lines of a job were last read by the thread that delivered the previous batch. A decoder
// writing them one by one waits for each line to be handed over (it reads back what it has just
// written), which made a 256 KiB zstd block take two to three times as long on a worker as on the
// delivering thread. One streaming pass of stores first claims the whole range at memory speed.
void ClaimJobOutput(uint8_t* output, uint32_t size) {
    memset(output, 0, size);
}

} // namespace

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

} // namespace qel::decompressjobs
