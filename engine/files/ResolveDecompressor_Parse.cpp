// The decompressor's QLRM container parser: a header, its block table and padding, the blocks handed to
// jobs in runs, and the chain marker that leads to the next container of the range. Each state of the
// parse has its own step; a step consumes what it can of the delivered bytes and says whether the parse
// must wait for more.
#include "engine/core/LogChannel.h"
#include "engine/files/ResolveDecompressor.h"
#include "engine/files/ResolveDecompressorLocal.h"

#include <algorithm>
#include <cstring>

namespace qel {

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
            AddJob(data, in, destination, outputRoom, decompressjobs::JobHarness_JobCopy);
        }
        break;
    case QlrmBlock_Zlib:
        AddJob(data, inputSize, destination, outputRoom, decompressjobs::JobHarness_JobZlibDecompress);
        break;
    case QlrmBlock_Zstd:
        AddJob(data, inputSize, destination, outputRoom, decompressjobs::JobHarness_JobZstdDecompress);
        break;
    default:
        return true; // consumed, no output
    }
    m_outputEnd = outputStart + out;
    return true;
}

void ResolveDecompressor::Consume(uint32_t bytes) {
    m_consumed += bytes;
    m_consumedToReport += bytes;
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
    const uint32_t available = std::min(receiver->remaining, buffered);
    uint32_t pos = 0;
    bool stop = false;
    // A skip that has nothing left to skip still runs once more, to move on to the state after it.
    while (!stop && !m_halted && (pos < available || (m_state == State_Skip && m_skipRemaining == 0))) {
        const uint32_t left = available - pos;
        ParseStep step;
        switch (m_state) {
        case State_Header:
            step = ParseHeader(data + pos, left);
            break;
        case State_Table:
            step = ParseTable(data + pos, left);
            break;
        case State_Skip:
            step = ParseSkip(left);
            break;
        case State_Blocks:
            step = ParseBlocks(data + pos, left);
            break;
        case State_ChainMarker:
            step = ParseChainMarker(data + pos, left);
            break;
        default:
            step.stop = true;
            break;
        }
        pos += step.used;
        stop = step.stop;
    }
    receiver->remaining = 0;
}

ResolveDecompressor::ParseStep ResolveDecompressor::ParseHeader(const uint8_t* data, uint32_t left) {
    if (RangeLeft() < Qlrm::HeaderSize) {
        ReportFatalError("QLRM file request too small");
        Fail();
        return {};
    }
    if (left < Qlrm::HeaderSize) {
        return {0, true};
    }
    const QlrmHeader header = DecodeQlrmHeader(data);
    if (header.magic != Qlrm::Magic) {
        ReportFatalError("QLRM file corrupt, expected QLRM header");
        Fail();
        return {};
    }
    if (header.blockCount > Qlrm::MaxBlocks) {
        ReportFatalError("Number of blocks in QLRM (%d) exceeds maximum (%d)", int(header.blockCount),
                         int(Qlrm::MaxBlocks));
        Fail();
        return {};
    }
    const uint64_t headerSize = uint64_t(Qlrm::BlockEntrySize) * header.blockCount + Qlrm::HeaderSize;
    const uint64_t padding = QlrmWidenedPadding(header.blockCount, header.tablePadding);
    if (uint64_t(RangeLeft()) < headerSize + padding) {
        ReportFatalError("QLRM file request too small");
        Fail();
        return {};
    }
    m_containerStart = m_consumed;
    m_blockCount = header.blockCount;
    m_nextBlock = 0;
    m_tableBytesRead = 0;
    m_headerSize = uint32_t(headerSize);
    m_skipRemaining = uint32_t(padding);
    m_state = State_Table;
    Consume(Qlrm::HeaderSize);
    return {Qlrm::HeaderSize, false};
}

ResolveDecompressor::ParseStep ResolveDecompressor::ParseTable(const uint8_t* data, uint32_t left) {
    const uint32_t tableBytes = m_blockCount * Qlrm::BlockEntrySize;
    const uint32_t n = std::min(left, tableBytes - m_tableBytesRead);
    // The raw entries are gathered first (they may arrive in pieces) and decoded once complete.
    uint8_t* table = reinterpret_cast<uint8_t*>(m_table);
    memcpy(table + m_tableBytesRead, data, n);
    m_tableBytesRead += n;
    Consume(n);
    if (m_tableBytesRead == tableBytes) {
        for (uint32_t i = 0; i < m_blockCount; ++i) {
            m_table[i] = DecodeQlrmBlockEntry(table + i * Qlrm::BlockEntrySize);
        }
        m_tableBytesRead = 0;
        m_afterSkip = State_Blocks;
        m_state = State_Skip;
    }
    return {n, false};
}

ResolveDecompressor::ParseStep ResolveDecompressor::ParseSkip(uint32_t left) {
    const uint32_t n = std::min(left, m_skipRemaining);
    m_skipRemaining -= n;
    Consume(n);
    if (m_skipRemaining == 0) {
        m_state = m_afterSkip;
    }
    return {n, false};
}

ResolveDecompressor::ParseStep ResolveDecompressor::ParseBlocks(const uint8_t* data, uint32_t left) {
    uint32_t used = 0;
    if (m_nextBlock < m_blockCount) {
        if (!SubmitBlocks(data, left, &used)) {
            return {0, true};
        }
        Consume(used);
    }
    if (m_nextBlock == m_blockCount) {
        if (m_consumed >= m_rangeSize) {
            return {used, true}; // the range ends with this container
        }
        // The next container starts at the next 16-byte boundary, behind its chain marker.
        const uint32_t inContainer = m_consumed - m_containerStart;
        const uint32_t pad = uint32_t(QlrmAlignUp(inContainer)) - inContainer;
        if (uint64_t(RangeLeft()) < uint64_t(pad) + Qlrm::ChainMarkerSize) {
            ReportFatalError("%s", ResolveDecompressor::DataErrorText);
            Fail();
            return {used, false};
        }
        m_outputEnd = std::min(uint32_t(QlrmAlignUp(m_outputEnd)), Qlrm::OutputBufferSize);
        m_skipRemaining = pad;
        m_afterSkip = State_ChainMarker;
        m_state = State_Skip;
    }
    return {used, false};
}

ResolveDecompressor::ParseStep ResolveDecompressor::ParseChainMarker(const uint8_t* data, uint32_t left) {
    if (left < Qlrm::ChainMarkerSize) {
        return {0, true};
    }
    m_nextBlock = 0;
    if (QlrmReadU32(data) != Qlrm::NextMagic) {
        ReportFatalError("%s", ResolveDecompressor::DataErrorText);
        Fail();
        return {};
    }
    const uint32_t distance = QlrmReadU32(data + 4);
    if (uint64_t(distance) > uint64_t(RangeLeft())) {
        ReportFatalError("QLRM chain marker points %u bytes ahead, past the end of the requested range",
                         distance);
        Fail();
        return {};
    }
    m_blockCount = 0;
    m_skipRemaining = distance;
    m_afterSkip = State_Header;
    m_state = State_Skip;
    return {};
}

} // namespace qel
