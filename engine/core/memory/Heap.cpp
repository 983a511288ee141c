#include "engine/core/memory/Heap.h"

#include <climits>
#include <cstring>

namespace qel {

namespace {

constexpr uint64_t HeapPrevInUse = 1;
constexpr uint64_t HeapSizeMask = ~uint64_t(3);
constexpr ptrdiff_t HeapMinChunk = static_cast<ptrdiff_t>(Heap::MinChunkSize);
// Chunk sizes below this are served from the exact-size small bins.
constexpr size_t HeapSmallRequestLimit = 504;
// Chunk sizes below this are filed at the front of their (unsorted) small bin.
constexpr size_t HeapSmallBinLimit = 512;

} // namespace

// Chunk helpers. A chunk is addressed by its first boundary word; the user pointer is 16 bytes further.
#define HEAP_AT(chunk, offset) reinterpret_cast<Chunk*>(reinterpret_cast<char*>(chunk) + (offset))
#define HEAP_SIZE(chunk) static_cast<size_t>((chunk)->size & HeapSizeMask)
#define HEAP_MEM(chunk) (reinterpret_cast<char*>(chunk) + 16)
#define HEAP_CHUNK(mem) reinterpret_cast<Chunk*>(const_cast<char*>(reinterpret_cast<const char*>(mem)) - 16)
#define HEAP_INUSE(chunk) ((HEAP_AT(chunk, HEAP_SIZE(chunk))->size & HeapPrevInUse) != 0)
#define HEAP_SET_INUSE_AT(chunk, offset) (HEAP_AT(chunk, offset)->size |= HeapPrevInUse)
#define HEAP_SET_HEAD_SIZE(chunk, s) ((chunk)->size = ((chunk)->size & HeapPrevInUse) | (s))
#define HEAP_SET_FOOT(chunk, s) (HEAP_AT(chunk, s)->prevSize = (s))

Heap::Heap(size_t headerOffset, size_t alignment)
    : m_top(&m_initialTop), m_alignment(alignment < 16 ? 16 : alignment), m_headerOffset(headerOffset),
      m_regionBase(GrowFailed()) {
    for (int index = 0; index < BinCount; ++index) {
        Chunk* bin = BinAt(index);
        bin->fd = bin;
        bin->bk = bin;
    }
}

Heap::Chunk* Heap::BinAt(int index) const {
    // The pair {fd, bk} of a bin head sits where a chunk's words 2 and 3 would be.
    return reinterpret_cast<Chunk*>(reinterpret_cast<char*>(const_cast<Chunk**>(&m_bins[2 * index])) - 16);
}

void Heap::Start() {
    void* sentinel = Allocate(8);
    m_firstChunk = sentinel != nullptr ? HEAP_CHUNK(sentinel) : nullptr;
}

size_t Heap::RequestToChunkSize(size_t size) const {
    if (size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    size_t chunkSize = (size + 7 + m_alignment) & ~(m_alignment - 1);
    if (chunkSize < MinChunkSize) {
        chunkSize = MinChunkSize;
    }
    return chunkSize > static_cast<size_t>(INT32_MAX) ? 0 : chunkSize;
}

size_t Heap::ChunkSizeOf(const void* pointer) {
    return HEAP_SIZE(HEAP_CHUNK(pointer));
}

bool Heap::IsChunkInUse(const void* pointer) {
    return HEAP_INUSE(HEAP_CHUNK(pointer));
}

size_t Heap::GetTopSize() const {
    return HEAP_SIZE(m_top);
}

int Heap::BinIndex(size_t chunkSize) {
    const size_t shifted = chunkSize >> 9;
    if (shifted == 0) {
        return static_cast<int>(chunkSize >> 3);
    }
    if (shifted <= 4) {
        return static_cast<int>(56 + (chunkSize >> 6));
    }
    if (shifted <= 20) {
        return static_cast<int>(91 + shifted);
    }
    if (shifted <= 84) {
        return static_cast<int>(110 + (chunkSize >> 12));
    }
    if (shifted <= 340) {
        return static_cast<int>(119 + (chunkSize >> 15));
    }
    if (shifted <= 1364) {
        return static_cast<int>(124 + (chunkSize >> 18));
    }
    return 126;
}

inline void Heap::Unlink(Chunk* chunk) {
    Chunk* back = chunk->bk;
    Chunk* forward = chunk->fd;
    if (HEAP_SIZE(chunk) >= HeapSmallBinLimit && forward != LastRemainderBin()) {
        auto* sized = static_cast<SizedChunk*>(chunk);
        if (sized->fdSize != nullptr) {
            // The chunk starts its size run: the next chunk takes over when it continues the run.
            if (!IsBinHead(forward) && HEAP_SIZE(forward) == HEAP_SIZE(chunk)) {
                auto* successor = static_cast<SizedChunk*>(forward);
                if (sized->fdSize == sized) {
                    successor->fdSize = successor->bkSize = successor;
                } else {
                    successor->fdSize = sized->fdSize;
                    successor->bkSize = sized->bkSize;
                    successor->fdSize->bkSize = successor;
                    successor->bkSize->fdSize = successor;
                }
            } else if (sized->fdSize != sized) {
                sized->fdSize->bkSize = sized->bkSize;
                sized->bkSize->fdSize = sized->fdSize;
            }
        }
    }
    forward->bk = back;
    back->fd = forward;
}

void Heap::FrontLink(Chunk* chunk, size_t size) {
    if (size < HeapSmallBinLimit) {
        const int index = static_cast<int>(size >> 3);
        MarkBinBlock(index);
        Chunk* bin = BinAt(index);
        Chunk* forward = bin->fd;
        chunk->fd = forward;
        chunk->bk = bin;
        forward->bk = chunk;
        bin->fd = chunk;
        return;
    }
    // Large bins are kept sorted by decreasing size from the front; a new chunk goes in front of the
    // first chunk that is not larger. That chunk starts a size run, so the run list finds it.
    const int index = BinIndex(size);
    Chunk* bin = BinAt(index);
    auto* sized = static_cast<SizedChunk*>(chunk);
    Chunk* forward = bin;
    Chunk* back = bin->bk;
    if (bin->fd == bin) {
        MarkBinBlock(index);
        sized->fdSize = sized->bkSize = sized;
    } else {
        auto* first = static_cast<SizedChunk*>(bin->fd);
        SizedChunk* last = first->bkSize;
        if (size < HEAP_SIZE(last)) {
            // Smaller than everything in the bin: a new run at the back.
            sized->fdSize = first;
            sized->bkSize = last;
            last->fdSize = sized;
            first->bkSize = sized;
        } else {
            SizedChunk* run = first;
            while (size < HEAP_SIZE(run)) {
                run = run->fdSize;
            }
            forward = run;
            back = run->bk;
            if (HEAP_SIZE(run) == size) {
                // The chunk takes over the start of the run.
                if (run->fdSize == run) {
                    sized->fdSize = sized->bkSize = sized;
                } else {
                    sized->fdSize = run->fdSize;
                    sized->bkSize = run->bkSize;
                    sized->fdSize->bkSize = sized;
                    sized->bkSize->fdSize = sized;
                }
                run->fdSize = run->bkSize = nullptr;
            } else {
                // A new run in front of this one.
                sized->fdSize = run;
                sized->bkSize = run->bkSize;
                run->bkSize->fdSize = sized;
                run->bkSize = sized;
            }
        }
    }
    chunk->bk = back;
    chunk->fd = forward;
    forward->bk = chunk;
    back->fd = chunk;
}

void* Heap::Allocate(size_t size) {
    const size_t chunkSize = RequestToChunkSize(size);
    return chunkSize == 0 ? nullptr : AllocateChunk(chunkSize);
}

void* Heap::AllocateChunk(size_t nb) {
    Chunk* lastRemainder = LastRemainderBin();
    int index;

    if (nb < HeapSmallRequestLimit) {
        // Exact-size bin, or the next one (whose chunks are too small to split).
        index = static_cast<int>(nb >> 3);
        Chunk* bin = BinAt(index);
        Chunk* victim = bin->bk;
        if (victim == bin) {
            bin = BinAt(index + 1);
            victim = bin->bk;
        }
        if (victim != bin) {
            Unlink(victim);
            HEAP_SET_INUSE_AT(victim, HEAP_SIZE(victim));
            return HEAP_MEM(victim);
        }
        index += 2;
    } else {
        index = BinIndex(nb);
        Chunk* bin = BinAt(index);
        for (Chunk* victim = bin->bk; victim != bin; victim = victim->bk) {
            const size_t victimSize = HEAP_SIZE(victim);
            const ptrdiff_t remainderSize = static_cast<ptrdiff_t>(victimSize - nb);
            if (remainderSize >= HeapMinChunk) {
                --index; // too big: leave it to the remainder and bitmap steps
                break;
            }
            if (remainderSize >= 0) {
                Unlink(victim);
                HEAP_SET_INUSE_AT(victim, victimSize);
                return HEAP_MEM(victim);
            }
        }
        ++index;
    }

    // The last remainder.
    if (Chunk* victim = lastRemainder->fd; victim != lastRemainder) {
        const size_t victimSize = HEAP_SIZE(victim);
        const ptrdiff_t remainderSize = static_cast<ptrdiff_t>(victimSize - nb);
        if (remainderSize >= HeapMinChunk) {
            Chunk* remainder = HEAP_AT(victim, nb);
            victim->size = nb | HeapPrevInUse;
            lastRemainder->fd = lastRemainder->bk = remainder;
            remainder->fd = remainder->bk = lastRemainder;
            remainder->size = static_cast<uint64_t>(remainderSize) | HeapPrevInUse;
            HEAP_SET_FOOT(remainder, static_cast<size_t>(remainderSize));
            return HEAP_MEM(victim);
        }
        lastRemainder->fd = lastRemainder->bk = lastRemainder;
        if (remainderSize >= 0) {
            HEAP_SET_INUSE_AT(victim, victimSize);
            return HEAP_MEM(victim);
        }
        FrontLink(victim, victimSize);
    }

    // The bitmap of non-empty bin groups.
    uint32_t block = 1u << (index / 4);
    if (block <= m_binBlocks) {
        if ((block & m_binBlocks) == 0) {
            index = (index & ~3) + 4;
            block <<= 1;
            while ((block & m_binBlocks) == 0) {
                index += 4;
                block <<= 1;
            }
        }
        for (;;) {
            int startIndex = index;
            do {
                Chunk* bin = BinAt(index);
                for (Chunk* victim = bin->bk; victim != bin; victim = victim->bk) {
                    const size_t victimSize = HEAP_SIZE(victim);
                    const ptrdiff_t remainderSize = static_cast<ptrdiff_t>(victimSize - nb);
                    if (remainderSize >= HeapMinChunk) {
                        Chunk* remainder = HEAP_AT(victim, nb);
                        Unlink(victim);
                        victim->size = nb | HeapPrevInUse;
                        lastRemainder->fd = lastRemainder->bk = remainder;
                        remainder->fd = remainder->bk = lastRemainder;
                        remainder->size = static_cast<uint64_t>(remainderSize) | HeapPrevInUse;
                        HEAP_SET_FOOT(remainder, static_cast<size_t>(remainderSize));
                        return HEAP_MEM(victim);
                    }
                    if (remainderSize >= 0) {
                        HEAP_SET_INUSE_AT(victim, victimSize);
                        Unlink(victim);
                        return HEAP_MEM(victim);
                    }
                }
            } while ((++index & 3) != 0);

            // Clear the group's bit when every bin of it is empty.
            for (;;) {
                if ((startIndex & 3) == 0) {
                    m_binBlocks &= ~block;
                    break;
                }
                --startIndex;
                Chunk* bin = BinAt(startIndex);
                if (bin->fd != bin) {
                    break;
                }
            }

            block <<= 1;
            if (block != 0 && block <= m_binBlocks) {
                while ((block & m_binBlocks) == 0) {
                    index += 4;
                    block <<= 1;
                }
            } else {
                break;
            }
        }
    }

    // Split the top, extending it first when it is too small.
    ptrdiff_t remainderSize = static_cast<ptrdiff_t>(HEAP_SIZE(m_top)) - static_cast<ptrdiff_t>(nb);
    if (remainderSize < HeapMinChunk) {
        ExtendTop(nb);
        remainderSize = static_cast<ptrdiff_t>(HEAP_SIZE(m_top)) - static_cast<ptrdiff_t>(nb);
        if (remainderSize < HeapMinChunk) {
            return nullptr;
        }
    }
    Chunk* victim = m_top;
    victim->size = nb | HeapPrevInUse;
    m_top = HEAP_AT(victim, nb);
    m_top->size = static_cast<uint64_t>(remainderSize) | HeapPrevInUse;
    return HEAP_MEM(victim);
}

void Heap::ExtendTop(size_t nb) {
    Chunk* oldTop = m_top;
    size_t oldTopSize = HEAP_SIZE(oldTop);
    char* oldEnd = reinterpret_cast<char*>(oldTop) + oldTopSize;
    const bool firstGrowth = oldTop == &m_initialTop;

    size_t request = nb + MinChunkSize;
    if (m_regionBase != GrowFailed()) {
        request = (request + m_pageSize - 1) & ~(m_pageSize - 1);
    }
    if (request > static_cast<size_t>(INT32_MAX)) {
        return;
    }
    char* start = Grow(static_cast<int32_t>(request));
    if (start == GrowFailed() || (start < oldEnd && !firstGrowth)) {
        return;
    }
    m_amountObtained += static_cast<uint32_t>(request);

    if (start == oldEnd && !firstGrowth) {
        // The new memory continues the top.
        m_top->size = (request + oldTopSize) | HeapPrevInUse;
    } else {
        if (m_regionBase == GrowFailed()) {
            m_regionBase = start;
        } else {
            m_amountObtained += static_cast<uint32_t>(start - oldEnd); // the gap counts as obtained
        }
        // Align the start so that user pointers are aligned, and end the region on a page boundary.
        size_t correction = 0;
        const size_t misalign =
            (reinterpret_cast<uintptr_t>(start) + 16 + m_headerOffset) & (m_alignment - 1);
        if (misalign != 0) {
            correction = m_alignment - misalign;
            start += correction;
        }
        const uintptr_t end = reinterpret_cast<uintptr_t>(start) + request;
        correction += ((end + m_pageSize - 1) & ~(m_pageSize - 1)) - end;
        char* correctionStart = Grow(static_cast<int32_t>(correction));
        if (correctionStart == GrowFailed()) {
            return;
        }
        m_amountObtained += static_cast<uint32_t>(correction);
        m_top = reinterpret_cast<Chunk*>(start);
        m_top->size = static_cast<size_t>(correctionStart - start + correction) | HeapPrevInUse;

        if (!firstGrowth && oldTopSize >= MinChunkSize) {
            // The source did not continue the region: fence the old top off and free what is left of it.
            oldTopSize = (oldTopSize - 24) & ~(m_alignment - 1);
            HEAP_SET_HEAD_SIZE(oldTop, oldTopSize);
            Chunk* fence = HEAP_AT(oldTop, oldTopSize);
            fence->size = 8 | HeapPrevInUse;
            Chunk* span = HEAP_AT(oldTop, oldTopSize + 8);
            span->size = static_cast<size_t>(reinterpret_cast<char*>(m_top) - reinterpret_cast<char*>(span)) |
                         HeapPrevInUse;
            if (oldTopSize >= MinChunkSize) {
                ReleaseChunk(oldTop);
            }
        }
    }
    if (m_amountObtained > m_largestObtained) {
        m_largestObtained = m_amountObtained;
    }
}

void Heap::Release(void* pointer) {
    if (pointer != nullptr) {
        ReleaseChunk(HEAP_CHUNK(pointer));
    }
}

void Heap::ReleaseChunk(Chunk* chunk) {
    const uint64_t head = chunk->size;
    size_t size = head & HeapSizeMask;
    Chunk* next = HEAP_AT(chunk, size);
    const size_t nextSize = HEAP_SIZE(next);

    if (next == m_top) {
        // Merge into the top (and with a free previous chunk).
        size += nextSize;
        if ((head & HeapPrevInUse) == 0) {
            const size_t prevSize = chunk->prevSize;
            chunk = HEAP_AT(chunk, -static_cast<ptrdiff_t>(prevSize));
            size += prevSize;
            Unlink(chunk);
        }
        chunk->size = size | HeapPrevInUse;
        m_top = chunk;
        if (static_cast<uint32_t>(size) >= TrimThreshold || size > UINT32_MAX) {
            Trim(0);
        }
        return;
    }

    next->size = nextSize; // clear its previous-in-use bit
    bool isLastRemainder = false;
    Chunk* lastRemainder = LastRemainderBin();

    if ((head & HeapPrevInUse) == 0) {
        const size_t prevSize = chunk->prevSize;
        chunk = HEAP_AT(chunk, -static_cast<ptrdiff_t>(prevSize));
        size += prevSize;
        if (chunk->fd == lastRemainder) {
            isLastRemainder = true; // keep the merged chunk as the last remainder
        } else {
            Unlink(chunk);
        }
    }

    if (!HEAP_INUSE(next)) {
        size += nextSize;
        if (!isLastRemainder && next->fd == lastRemainder) {
            isLastRemainder = true;
            lastRemainder->fd = lastRemainder->bk = chunk;
            chunk->fd = chunk->bk = lastRemainder;
        } else {
            Unlink(next);
        }
    }

    chunk->size = size | HeapPrevInUse;
    HEAP_SET_FOOT(chunk, size);
    if (!isLastRemainder) {
        FrontLink(chunk, size);
    }
}

bool Heap::Trim(size_t pad) {
    if (m_trimmingEnabled == 0) {
        return false;
    }
    const size_t topSize = HEAP_SIZE(m_top);
    if (topSize < pad + MinChunkSize) {
        return false;
    }
    size_t extra = ((topSize - pad - MinChunkSize + m_pageSize - 1) / m_pageSize - 1) * m_pageSize;
    const size_t largestStep = static_cast<size_t>(INT32_MAX) & ~(m_pageSize - 1);
    if (extra > largestStep) {
        extra = largestStep;
    }
    if (extra < m_pageSize) {
        return false;
    }
    char* end = Grow(0);
    if (end != reinterpret_cast<char*>(m_top) + topSize) {
        return false;
    }
    if (Grow(-static_cast<int32_t>(extra)) == GrowFailed()) {
        // Resynchronise with wherever the source's end now is.
        end = Grow(0);
        const size_t remaining = static_cast<size_t>(end - reinterpret_cast<char*>(m_top));
        if (end != GrowFailed() && end >= reinterpret_cast<char*>(m_top) && remaining >= MinChunkSize) {
            m_amountObtained = static_cast<uint32_t>(end - m_regionBase);
            m_top->size = remaining | HeapPrevInUse;
        }
        return false;
    }
    m_top->size = (topSize - extra) | HeapPrevInUse;
    m_amountObtained -= static_cast<uint32_t>(extra);
    return true;
}

void* Heap::Resize(void* pointer, size_t size) {
    if (pointer == nullptr) {
        return Allocate(size);
    }
    const size_t nb = RequestToChunkSize(size);
    if (nb == 0) {
        return nullptr;
    }
    Chunk* oldChunk = HEAP_CHUNK(pointer);
    const size_t oldSize = HEAP_SIZE(oldChunk);
    Chunk* newChunk = oldChunk;
    size_t newSize = oldSize;

    if (oldSize < nb) {
        // Grow in place into the top or a free following chunk.
        Chunk* next = HEAP_AT(oldChunk, oldSize);
        size_t nextSize = 0;
        if (next == m_top || !HEAP_INUSE(next)) {
            nextSize = HEAP_SIZE(next);
            if (next == m_top) {
                if (nextSize + newSize >= nb + MinChunkSize) {
                    newSize += nextSize;
                    m_top = HEAP_AT(oldChunk, nb);
                    m_top->size = (newSize - nb) | HeapPrevInUse;
                    HEAP_SET_HEAD_SIZE(oldChunk, nb);
                    return pointer;
                }
            } else if (nextSize + newSize >= nb) {
                Unlink(next);
                newSize += nextSize;
                goto split;
            }
        } else {
            next = nullptr;
        }

        // Grow backwards into a free previous chunk, with the following chunk or the top when needed.
        if ((oldChunk->size & HeapPrevInUse) == 0) {
            Chunk* prev = HEAP_AT(oldChunk, -static_cast<ptrdiff_t>(oldChunk->prevSize));
            const size_t prevSize = HEAP_SIZE(prev);
            if (next != nullptr) {
                if (next == m_top) {
                    if (nextSize + prevSize + newSize >= nb + MinChunkSize) {
                        Unlink(prev);
                        newChunk = prev;
                        newSize += prevSize + nextSize;
                        std::memmove(HEAP_MEM(newChunk), pointer, oldSize - 8);
                        m_top = HEAP_AT(newChunk, nb);
                        m_top->size = (newSize - nb) | HeapPrevInUse;
                        HEAP_SET_HEAD_SIZE(newChunk, nb);
                        return HEAP_MEM(newChunk);
                    }
                } else if (nextSize + prevSize + newSize >= nb) {
                    Unlink(next);
                    Unlink(prev);
                    newChunk = prev;
                    newSize += nextSize + prevSize;
                    std::memmove(HEAP_MEM(newChunk), pointer, oldSize - 8);
                    goto split;
                }
            }
            if (prevSize + newSize >= nb) {
                Unlink(prev);
                newChunk = prev;
                newSize += prevSize;
                std::memmove(HEAP_MEM(newChunk), pointer, oldSize - 8);
                goto split;
            }
        }

        // Move to a new chunk.
        void* moved = AllocateChunk(nb);
        if (moved == nullptr) {
            return nullptr;
        }
        Chunk* movedChunk = HEAP_CHUNK(moved);
        if (movedChunk == HEAP_AT(oldChunk, oldSize)) {
            // The new chunk follows the old one: join them in place.
            newSize += HEAP_SIZE(movedChunk);
            newChunk = oldChunk;
            goto split;
        }
        std::memcpy(moved, pointer, oldSize - 8);
        ReleaseChunk(oldChunk);
        return moved;
    }

split:
    if (newSize - nb >= MinChunkSize) {
        Chunk* remainder = HEAP_AT(newChunk, nb);
        HEAP_SET_HEAD_SIZE(newChunk, nb);
        remainder->size = (newSize - nb) | HeapPrevInUse;
        HEAP_SET_INUSE_AT(remainder, newSize - nb);
        ReleaseChunk(remainder);
    } else {
        HEAP_SET_HEAD_SIZE(newChunk, newSize);
        HEAP_SET_INUSE_AT(newChunk, newSize);
    }
    return HEAP_MEM(newChunk);
}

void* Heap::AllocateAligned(size_t alignment, size_t size) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    if (alignment <= m_alignment) {
        return Allocate(size);
    }
    if (alignment < MinChunkSize) {
        alignment = MinChunkSize;
    }
    const size_t nb = RequestToChunkSize(size);
    if (nb == 0) {
        return nullptr;
    }
    const size_t paddedSize = RequestToChunkSize(nb + alignment + MinChunkSize);
    if (paddedSize == 0) {
        return nullptr;
    }
    char* mem = static_cast<char*>(AllocateChunk(paddedSize));
    if (mem == nullptr) {
        return nullptr;
    }
    Chunk* chunk = HEAP_CHUNK(mem);
    const uintptr_t user = reinterpret_cast<uintptr_t>(mem) + m_headerOffset;
    if (user % alignment != 0) {
        // Move forward to the next aligned place at least a minimum chunk in, and free the leading part.
        const uintptr_t alignedUser = (user + alignment - 1) & ~(alignment - 1);
        Chunk* moved = reinterpret_cast<Chunk*>(alignedUser - m_headerOffset - 16);
        if (reinterpret_cast<char*>(moved) - reinterpret_cast<char*>(chunk) < HeapMinChunk) {
            moved = HEAP_AT(moved, alignment);
        }
        const size_t leadSize =
            static_cast<size_t>(reinterpret_cast<char*>(moved) - reinterpret_cast<char*>(chunk));
        const size_t movedSize = HEAP_SIZE(chunk) - leadSize;
        moved->size = movedSize | HeapPrevInUse;
        HEAP_SET_INUSE_AT(moved, movedSize);
        HEAP_SET_HEAD_SIZE(chunk, leadSize);
        ReleaseChunk(chunk);
        chunk = moved;
    }
    // Free a trailing part that is large enough to be a chunk.
    const size_t chunkSize = HEAP_SIZE(chunk);
    if (chunkSize - nb >= MinChunkSize) {
        Chunk* remainder = HEAP_AT(chunk, nb);
        remainder->size = (chunkSize - nb) | HeapPrevInUse;
        HEAP_SET_HEAD_SIZE(chunk, nb);
        ReleaseChunk(remainder);
    }
    return HEAP_MEM(chunk);
}

bool Heap::IsFenceOrTop(const Chunk* chunk) const {
    return chunk == m_top || HEAP_SIZE(chunk) == 0;
}

void* Heap::NextInUse(const void* previous) const {
    if (m_firstChunk == nullptr) {
        return nullptr;
    }
    const Chunk* chunk = previous != nullptr ? HEAP_CHUNK(previous) : m_firstChunk;
    if (IsFenceOrTop(chunk)) {
        return nullptr;
    }
    chunk = HEAP_AT(const_cast<Chunk*>(chunk), HEAP_SIZE(chunk));
    while (!IsFenceOrTop(chunk) &&
           reinterpret_cast<const char*>(chunk) < reinterpret_cast<const char*>(m_top)) {
        Chunk* current = const_cast<Chunk*>(chunk);
        if (HEAP_INUSE(current)) {
            return HEAP_MEM(current);
        }
        chunk = HEAP_AT(current, HEAP_SIZE(current));
    }
    return nullptr;
}

bool Heap::IsReachableChunk(const void* pointer) const {
    if (m_firstChunk == nullptr) {
        return false;
    }
    const Chunk* target = HEAP_CHUNK(pointer);
    Chunk* chunk = m_firstChunk;
    while (!IsFenceOrTop(chunk) && reinterpret_cast<char*>(chunk) <= reinterpret_cast<const char*>(target)) {
        if (chunk == target) {
            return true;
        }
        chunk = HEAP_AT(chunk, HEAP_SIZE(chunk));
    }
    return false;
}

size_t Heap::CountBinChunks(int index) const {
    size_t count = 0;
    Chunk* bin = BinAt(index);
    for (Chunk* chunk = bin->fd; chunk != bin; chunk = chunk->fd) {
        ++count;
    }
    return count;
}

#undef HEAP_AT
#undef HEAP_SIZE
#undef HEAP_MEM
#undef HEAP_CHUNK
#undef HEAP_INUSE
#undef HEAP_SET_INUSE_AT
#undef HEAP_SET_HEAD_SIZE
#undef HEAP_SET_FOOT

} // namespace qel
