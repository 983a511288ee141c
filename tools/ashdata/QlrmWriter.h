// Writes QLRM containers with the engine's own format definitions: blocks are added in stream order,
// each stored, zlib- or zstd-compressed (a block that would not shrink into the 256 KiB window is
// stored instead); Build lays out header, table, padding and blocks. Chain joins containers with "NEXT"
// markers into one range. Also writes spec-mask files.
//
// Refused (false with a message): a block larger than the window, more than 65536 blocks. Not
// thread-safe; one writer per container.
#pragma once

#include "engine/files/QlrmFormat.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ashdata {

enum class QlrmCompression { Stored, Zlib, Zstd };

class QlrmWriter {
public:
    // The unpacked block size the tool writes by default: a sixth of the decompressing layer's output
    // buffer, so that one buffer's batch is six equal jobs (two blocks would not fit one job's window).
    // Six jobs divide evenly over the waiting thread with one or with two workers; window-sized blocks
    // make four, whose last round leaves threads idle.
    static constexpr uint32_t DefaultBlockSize =
        qel::Qlrm::OutputBufferSize / 6 / qel::Qlrm::Alignment * qel::Qlrm::Alignment;
    static_assert(2 * DefaultBlockSize > qel::Qlrm::BlockWindow, "two default blocks must not share a job");

    // One block of unpacked bytes (at most the window).
    bool AddBlock(const std::string& bytes, QlrmCompression compression, std::string* error);
    // The bytes cut into blocks of blockSize (a multiple of 16, at most the window).
    bool AddData(const std::string& bytes, QlrmCompression compression, uint32_t blockSize,
                 std::string* error);
    // A block entry with stored bytes as given (any type, any sizes): for test fixtures.
    void AddRawBlock(uint8_t type, uint32_t unpackedSize, std::string stored);
    void SetTablePadding(uint32_t padding) { m_tablePadding = padding; }

    std::string Build() const;
    size_t GetBlockCount() const { return m_blocks.size(); }

    // Joins containers into one range: each but the last is padded to 16 and followed by a marker
    // "NEXT" whose distance leads to the next container.
    static std::string Chain(const std::vector<std::string>& containers);
    // Parses "stored", "zlib" or "zstd".
    static bool ParseCompression(const char* text, QlrmCompression* out);

private:
    struct Block {
        uint8_t type;
        uint32_t unpackedSize;
        std::string stored;
    };
    std::vector<Block> m_blocks;
    uint32_t m_tablePadding = 0;
};

// A spec-mask file: the header line (the base mask for "game.specmasks.toc"), then one "MASK name" line
// per record, CR LF line ends.
std::string SpecMaskFileText(const std::string& header,
                             const std::vector<std::pair<uint64_t, std::string>>& records);

} // namespace ashdata
