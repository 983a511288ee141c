#include "tools/ashdata/QlrmWriter.h"

#include "engine/files/QlrmFormat.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <zlib.h>
#include <zstd.h>

namespace ashdata {

namespace {

bool QlrmCompressZlib(const std::string& bytes, std::string* out) {
    uLongf size = compressBound(uLong(bytes.size()));
    out->resize(size);
    if (compress2(reinterpret_cast<Bytef*>(out->data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  uLong(bytes.size()), Z_BEST_SPEED) != Z_OK) {
        return false;
    }
    out->resize(size);
    return true;
}

bool QlrmCompressZstd(const std::string& bytes, std::string* out) {
    out->resize(ZSTD_compressBound(bytes.size()));
    size_t size = ZSTD_compress(out->data(), out->size(), bytes.data(), bytes.size(), 3);
    if (ZSTD_isError(size)) {
        return false;
    }
    out->resize(size);
    return true;
}

} // namespace

bool QlrmWriter::AddBlock(const std::string& bytes, QlrmCompression compression, std::string* error) {
    if (bytes.size() > qel::Qlrm::BlockWindow) {
        *error = "a block holds at most " + std::to_string(qel::Qlrm::BlockWindow) + " bytes";
        return false;
    }
    if (m_blocks.size() >= qel::Qlrm::MaxBlocks) {
        *error = "a container holds at most " + std::to_string(qel::Qlrm::MaxBlocks) + " blocks";
        return false;
    }
    Block block{qel::QlrmBlock_Stored, uint32_t(bytes.size()), bytes};
    std::string packed;
    if (compression == QlrmCompression::Zlib && QlrmCompressZlib(bytes, &packed) &&
        qel::QlrmAlignUp(packed.size()) <= qel::Qlrm::BlockWindow) {
        block.type = qel::QlrmBlock_Zlib;
        block.stored = std::move(packed);
    } else if (compression == QlrmCompression::Zstd && QlrmCompressZstd(bytes, &packed) &&
               qel::QlrmAlignUp(packed.size()) <= qel::Qlrm::BlockWindow) {
        block.type = qel::QlrmBlock_Zstd;
        block.stored = std::move(packed);
    }
    m_blocks.push_back(std::move(block));
    return true;
}

bool QlrmWriter::AddData(const std::string& bytes, QlrmCompression compression, uint32_t blockSize,
                         std::string* error) {
    if (blockSize == 0 || blockSize % qel::Qlrm::Alignment != 0 || blockSize > qel::Qlrm::BlockWindow) {
        *error =
            "the block size must be a multiple of 16 from 16 to " + std::to_string(qel::Qlrm::BlockWindow);
        return false;
    }
    for (size_t at = 0; at < bytes.size(); at += blockSize) {
        if (!AddBlock(bytes.substr(at, blockSize), compression, error)) {
            return false;
        }
    }
    return true;
}

void QlrmWriter::AddRawBlock(uint8_t type, uint32_t unpackedSize, std::string stored) {
    m_blocks.push_back(Block{type, unpackedSize, std::move(stored)});
}

std::string QlrmWriter::Build() const {
    uint32_t count = uint32_t(m_blocks.size());
    std::string out(qel::Qlrm::HeaderSize + size_t(count) * qel::Qlrm::BlockEntrySize, '\0');
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out.data());
    qel::EncodeQlrmHeader(qel::QlrmHeader{qel::Qlrm::Magic, 0, count, m_tablePadding}, bytes);
    for (uint32_t i = 0; i < count; ++i) {
        const Block& block = m_blocks[i];
        qel::EncodeQlrmBlockEntry(
            qel::QlrmBlockEntry::Make(block.type, block.unpackedSize, uint32_t(block.stored.size())),
            bytes + qel::Qlrm::HeaderSize + i * qel::Qlrm::BlockEntrySize);
    }
    out.append(size_t(qel::QlrmWidenedPadding(count, m_tablePadding)), '\0');
    for (uint32_t i = 0; i < count; ++i) {
        out += m_blocks[i].stored;
        if (i + 1 < count) {
            out.append(size_t(qel::QlrmAlignUp(out.size()) - out.size()), '\0');
        }
    }
    return out;
}

std::string QlrmWriter::Chain(const std::vector<std::string>& containers) {
    std::string out;
    for (size_t i = 0; i < containers.size(); ++i) {
        size_t start = out.size();
        out += containers[i];
        if (i + 1 == containers.size()) {
            break;
        }
        out.append(size_t(qel::QlrmAlignUp(out.size() - start) - (out.size() - start)), '\0');
        // The marker, then zeros up to the next multiple of 16: the distance counts the marker.
        uint8_t marker[qel::Qlrm::ChainMarkerSize];
        qel::QlrmWriteU32(qel::Qlrm::NextMagic, marker);
        qel::QlrmWriteU32(16, marker + 4);
        out.append(reinterpret_cast<const char*>(marker), sizeof(marker));
        out.append(16 - sizeof(marker), '\0');
    }
    return out;
}

bool QlrmWriter::ParseCompression(const char* text, QlrmCompression* out) {
    if (strcmp(text, "stored") == 0) {
        *out = QlrmCompression::Stored;
    } else if (strcmp(text, "zlib") == 0) {
        *out = QlrmCompression::Zlib;
    } else if (strcmp(text, "zstd") == 0) {
        *out = QlrmCompression::Zstd;
    } else {
        return false;
    }
    return true;
}

std::string SpecMaskFileText(const std::string& header,
                             const std::vector<std::pair<uint64_t, std::string>>& records) {
    std::string text = header + "\r\n";
    for (const auto& [mask, name] : records) {
        char line[32];
        snprintf(line, sizeof(line), "%016" PRIX64 " ", mask);
        text += line + name + "\r\n";
    }
    return text;
}

} // namespace ashdata
