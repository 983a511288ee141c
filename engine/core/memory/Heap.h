// The binned boundary-tag heap behind every game heap allocator. One heap manages a contiguous region that
// it extends and gives back through the source's Grow; the source (OSHeap: reserved address space,
// MemBlockHeap: a caller's block) is the derived class.
//
// Chunks carry 8-byte boundary words: word 0 the previous chunk's size (valid while that chunk is free),
// word 1 this chunk's size with bit 0 = previous chunk in use; user pointers are the chunk address + 16.
// Free chunks live in 127 bins (bin 1 is the last remainder); the top chunk ends the region. A free chunk
// filed in a large bin also links, in words 4 and 5, the first chunks of each run of equal sizes in its
// bin (null in the other chunks of a run), so filing finds its sorted place without walking the bin.
//
// Not thread-safe: the owning allocator serialises every call. Failures answer null; nothing is reported
// here. A derived source calls Start() at the end of its constructor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class Heap {
public:
    static constexpr size_t PageSize = 4096;
    static constexpr size_t MinChunkSize = 32;
    static constexpr uint32_t TrimThreshold = 131072;
    static constexpr int BinCount = 128;

    Heap(size_t headerOffset, size_t alignment);
    virtual ~Heap() = default;

    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Size of the whole region the source can supply.
    virtual size_t GetRegionSize() = 0;
    // Extends (delta > 0, returns the old end), reports (0, returns the end) or gives back (delta < 0) the
    // region; GrowFailed() on failure.
    virtual char* Grow(int32_t delta) = 0;

    static char* GrowFailed() { return reinterpret_cast<char*>(~uintptr_t(0)); }

    void* Allocate(size_t size);
    void Release(void* pointer);
    // A null pointer allocates. Null on failure, the block then stays as it was.
    void* Resize(void* pointer, size_t size);
    // A power-of-two alignment; one not above the heap's own allocates normally.
    void* AllocateAligned(size_t alignment, size_t size);
    // Gives whole pages at the top back to the source, keeping pad bytes; true when something was returned.
    bool Trim(size_t pad);

    // Chunk size for a request of size bytes, or 0 when the request cannot be served.
    size_t RequestToChunkSize(size_t size) const;
    // Chunk size of the chunk behind a user pointer (in use or not).
    static size_t ChunkSizeOf(const void* pointer);
    // True when the chunk behind the user pointer is in use.
    static bool IsChunkInUse(const void* pointer);
    // The user pointer of the next chunk in use after the given one (null starts, null ends), in address
    // order from the chunk after the start sentinel up to the top.
    void* NextInUse(const void* previous) const;
    // True when the pointer is the user pointer of a chunk that a walk from the first chunk reaches.
    bool IsReachableChunk(const void* pointer) const;

    // Bin index of a chunk size.
    static int BinIndex(size_t chunkSize);

    size_t GetAlignment() const { return m_alignment; }
    size_t GetHeaderOffset() const { return m_headerOffset; }
    char* GetRegionBase() const { return m_regionBase; }
    char* GetTop() const { return reinterpret_cast<char*>(m_top); }
    size_t GetTopSize() const;
    uint32_t GetAmountObtained() const { return m_amountObtained; }
    uint32_t GetLargestObtained() const { return m_largestObtained; }
    uint32_t GetBinBlocks() const { return m_binBlocks; }
    void SetTrimmingEnabled(bool enabled) { m_trimmingEnabled = enabled ? 1 : 0; }
    // Number of free chunks filed in bin index, and the free chunks (bins and top) in total.
    size_t CountBinChunks(int index) const;

protected:
    // Allocates the start sentinel (the first Grow) and remembers its chunk.
    void Start();

private:
    struct Chunk {
        uint64_t prevSize;
        uint64_t size;
        Chunk* fd;
        Chunk* bk;
    };
    // A free chunk in a large bin: the list of the first chunks of each size run in the bin, circular,
    // largest first; both links are null in a chunk that does not start its run.
    struct SizedChunk : Chunk {
        SizedChunk* fdSize;
        SizedChunk* bkSize;
    };

    Chunk* BinAt(int index) const;
    Chunk* LastRemainderBin() const { return BinAt(1); }
    void FrontLink(Chunk* chunk, size_t size);
    // Takes a free chunk out of its bin (bin 1 included), keeping the size-run links of large bins.
    void Unlink(Chunk* chunk);
    bool IsBinHead(const Chunk* chunk) const {
        const char* at = reinterpret_cast<const char*>(chunk) + 16;
        return at >= reinterpret_cast<const char*>(m_bins) &&
               at < reinterpret_cast<const char*>(m_bins + 2 * BinCount);
    }
    void ExtendTop(size_t chunkSize);
    void* AllocateChunk(size_t chunkSize);
    void ReleaseChunk(Chunk* chunk);
    void MarkBinBlock(int index) { m_binBlocks |= 1u << (index / 4); }
    bool IsFenceOrTop(const Chunk* chunk) const;

    uint32_t m_binBlocks = 0;
    Chunk* m_top;
    // Bin heads: fd/bk pairs that stand for the list heads of bins 0..127 (bin 0 unused).
    Chunk* m_bins[2 * BinCount];
    size_t m_pageSize = PageSize;
    size_t m_alignment;
    size_t m_headerOffset;
    char* m_regionBase;
    uint32_t m_largestObtained = 0;
    uint32_t m_amountObtained = 0;
    Chunk* m_firstChunk = nullptr;
    uint8_t m_trimmingEnabled = 1;
    // The top before the first growth: a pseudo-chunk of size 0.
    Chunk m_initialTop{};
};

} // namespace qel
