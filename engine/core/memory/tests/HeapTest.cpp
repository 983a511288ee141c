#include "engine/core/memory/Heap.h"

#include "engine/core/memory/MemBlockHeap.h"
#include "engine/core/memory/OSHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

using qel::Heap;
using qel::MemBlockHeap;
using qel::OSHeap;

// A heap over its own 8 MB (or given) block.
struct BlockHeapFixture {
    explicit BlockHeapFixture(size_t size = 8u << 20)
        : block(new (std::align_val_t(4096)) char[size]), heap(block, size, 0, 16) {}
    ~BlockHeapFixture() { operator delete[](block, std::align_val_t(4096)); }
    char* block;
    MemBlockHeap heap;
};

size_t ChunkOf(const void* pointer) {
    return Heap::ChunkSizeOf(pointer);
}

TEST(HeapTest, RequestSizesRoundToChunkSizes) {
    BlockHeapFixture fixture;
    struct Case {
        size_t request;
        size_t chunk;
    };
    for (const Case& c : {Case{0, 32}, Case{9, 32}, Case{24, 32}, Case{25, 48}, Case{40, 48}, Case{41, 64},
                          Case{1000, 1008}}) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(fixture.heap.RequestToChunkSize(c.request), c.chunk);
        void* block = fixture.heap.Allocate(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(ChunkOf(block), c.chunk);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    }
    // Requests that do not fit in 31 bits fail instead of wrapping.
    EXPECT_EQ(fixture.heap.Allocate(size_t(1) << 31), nullptr);
    EXPECT_EQ(fixture.heap.Allocate((size_t(1) << 32) + 16), nullptr);
    EXPECT_EQ(fixture.heap.Allocate(SIZE_MAX), nullptr);
}

TEST(HeapTest, BinIndexFollowsTheSizeClasses) {
    struct Case {
        size_t size;
        int index;
    };
    for (const Case& c : {Case{32, 4}, Case{496, 62}, Case{512, 64}, Case{2559, 95}, Case{2560, 96},
                          Case{10751, 111}, Case{10752, 112}, Case{43008, 120}, Case{174080, 124},
                          Case{698368, 126}, Case{size_t(1) << 30, 126}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Heap::BinIndex(c.size), c.index);
    }
}

TEST(HeapTest, FreedNeighboursMergeInAnyOrder) {
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        BlockHeapFixture fixture;
        void* run[3];
        for (void*& block : run) {
            block = fixture.heap.Allocate(100); // 112-byte chunks
        }
        void* guard = fixture.heap.Allocate(100); // keeps the run away from the top
        for (int index : order) {
            fixture.heap.Release(run[index]);
        }
        // One free chunk of 336 bytes: an exact request for it gets the start of the run.
        void* merged = fixture.heap.Allocate(336 - 8);
        EXPECT_EQ(merged, run[0]);
        EXPECT_EQ(ChunkOf(merged), 336u);
        fixture.heap.Release(merged);
        fixture.heap.Release(guard);
    }
}

// A large bin stays sorted by decreasing size, a freed chunk going in front of the chunks of its own size;
// exact requests are served from the back, so equal chunks come back oldest first.
TEST(HeapTest, LargeBinKeepsSizeOrderAndServesFromTheBack) {
    BlockHeapFixture fixture;
    // Chunk sizes 3072 to 3583 share one bin; each chunk is followed by a guard so nothing merges, until
    // the last guard goes.
    const size_t chunkSizes[] = {3104, 3104, 3088, 3520, 3104, 3200, 3104, 3104};
    constexpr size_t Late = 6;
    constexpr size_t Last = 7;
    void* chunks[std::size(chunkSizes)];
    void* guards[std::size(chunkSizes)];
    for (size_t i = 0; i < std::size(chunkSizes); ++i) {
        chunks[i] = fixture.heap.Allocate(chunkSizes[i] - 8);
        ASSERT_EQ(ChunkOf(chunks[i]), chunkSizes[i]);
        guards[i] = fixture.heap.Allocate(40);
    }
    const int bin = Heap::BinIndex(3104);
    ASSERT_EQ(Heap::BinIndex(3088), bin);
    ASSERT_EQ(Heap::BinIndex(3520), bin);
    for (size_t i = 0; i < std::size(chunkSizes); ++i) {
        if (i != Late) {
            fixture.heap.Release(chunks[i]);
        }
    }
    EXPECT_EQ(fixture.heap.CountBinChunks(bin), std::size(chunkSizes) - 1);

    // The last guard goes: the newest 3104 chunk, first of its size in the bin, merges into the top and the
    // next one of that size takes its place. A chunk of that size freed afterwards goes in front of them.
    fixture.heap.Release(guards[Last]);
    EXPECT_EQ(fixture.heap.CountBinChunks(bin), std::size(chunkSizes) - 2);
    fixture.heap.Release(chunks[Late]);

    struct Case {
        size_t chunkSize;
        size_t expected;
    };
    for (const Case& c : {Case{3104, 0}, Case{3088, 2}, Case{3104, 1}, Case{3520, 3}, Case{3104, 4},
                          Case{3200, 5}, Case{3104, Late}}) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(fixture.heap.Allocate(c.chunkSize - 8), chunks[c.expected]);
    }
    EXPECT_EQ(fixture.heap.CountBinChunks(bin), 0u);
}

TEST(HeapTest, ReleaseNextToTopMergesIntoTopAndTrimsWholePages) {
    OSHeap heap(0, 16);
    const size_t topBefore = heap.GetTopSize();
    void* small = heap.Allocate(1000);
    EXPECT_EQ(heap.GetTopSize(), topBefore - 1008);
    heap.Release(small);
    EXPECT_EQ(heap.GetTopSize(), topBefore); // merged back into the top, too small to trim

    void* large = heap.Allocate(1u << 20);
    ASSERT_NE(large, nullptr);
    std::memset(large, 0xAB, 1u << 20); // the pages are committed and writable
    const uint32_t obtained = heap.GetAmountObtained();
    heap.Release(large);
    // The top passed the trim threshold: whole pages went back, at most a page and a minimum chunk remain.
    EXPECT_LE(heap.GetTopSize(), Heap::PageSize + Heap::MinChunkSize);
    EXPECT_LT(heap.GetAmountObtained(), obtained);
    EXPECT_EQ(heap.GetTop() + heap.GetTopSize(), heap.GetCommittedEnd());
    // Trimmed pages come back on demand.
    void* again = heap.Allocate(1u << 20);
    ASSERT_NE(again, nullptr);
    std::memset(again, 0xCD, 1u << 20);
    heap.Release(again);
}

TEST(HeapTest, AlignedRequestFreesTheLeadingGap) {
    BlockHeapFixture fixture;
    void* first = fixture.heap.Allocate(8);
    void* aligned = fixture.heap.AllocateAligned(4096, 64);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
    EXPECT_EQ(ChunkOf(aligned), 80u); // the trailing part went back too
    // The gap before the aligned block is free again: a small request lands in it.
    void* reuse = fixture.heap.Allocate(64);
    EXPECT_GT(reuse, first);
    EXPECT_LT(reuse, aligned);
    // Alignments up to the heap's own are plain allocations; others must be powers of two.
    EXPECT_NE(fixture.heap.AllocateAligned(8, 10), nullptr);
    EXPECT_EQ(fixture.heap.AllocateAligned(24, 10), nullptr);
    EXPECT_EQ(fixture.heap.AllocateAligned(0, 10), nullptr);
}

TEST(HeapTest, ResizeGrowsInPlaceIntoTopAndKeepsContentsWhenMoving) {
    BlockHeapFixture fixture;
    auto* last = static_cast<unsigned char*>(fixture.heap.Allocate(100));
    for (int i = 0; i < 100; ++i) {
        last[i] = static_cast<unsigned char>(i);
    }
    // The last allocation before the top grows where it is.
    EXPECT_EQ(fixture.heap.Resize(last, 5000), last);
    EXPECT_EQ(last[99], 99);

    // A block hemmed in by a live neighbour moves, keeping its contents.
    auto* hemmed = static_cast<unsigned char*>(fixture.heap.Allocate(64));
    void* neighbour = fixture.heap.Allocate(64);
    for (int i = 0; i < 64; ++i) {
        hemmed[i] = static_cast<unsigned char>(200 - i);
    }
    auto* moved = static_cast<unsigned char*>(fixture.heap.Resize(hemmed, 3000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, hemmed);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(moved[i], 200 - i);
    }
    // Shrinking stays in place.
    EXPECT_EQ(fixture.heap.Resize(moved, 10), moved);
    EXPECT_EQ(ChunkOf(moved), 32u);
    // Growing backwards into a freed previous chunk moves the contents down.
    fixture.heap.Release(neighbour);
    auto* before = static_cast<unsigned char*>(fixture.heap.Allocate(100));
    auto* after = static_cast<unsigned char*>(fixture.heap.Allocate(100));
    void* guard = fixture.heap.Allocate(100);
    std::memset(after, 0x5A, 100);
    fixture.heap.Release(before);
    auto* grown = static_cast<unsigned char*>(fixture.heap.Resize(after, 150));
    EXPECT_EQ(grown, before);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(grown[i], 0x5A);
    }
    fixture.heap.Release(guard);
}

TEST(HeapTest, BlockHeapFailsOnceTheBlockIsUsedUp) {
    BlockHeapFixture fixture(1u << 20);
    std::vector<void*> blocks;
    for (;;) {
        void* block = fixture.heap.Allocate(4000);
        if (block == nullptr) {
            break;
        }
        blocks.push_back(block);
        ASSERT_LT(blocks.size(), 1000u);
    }
    EXPECT_GT(blocks.size(), 200u);
    EXPECT_EQ(fixture.heap.Allocate(1u << 20), nullptr);
    // Everything freed: one large request fits again.
    for (void* block : blocks) {
        fixture.heap.Release(block);
    }
    EXPECT_NE(fixture.heap.Allocate(900000), nullptr);
}

// Random allocations, releases, resizes and aligned requests checked against a shadow copy of every
// block's contents; at the end the walk of chunks in use must match the live set exactly.
void RunHeapChurn(Heap& heap, uint32_t seed, int steps) {
    struct Live {
        unsigned char* pointer;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    std::mt19937 random(seed);
    auto check = [](const Live& block) {
        for (size_t i = 0; i < block.size; ++i) {
            if (block.pointer[i] != block.fill) {
                return false;
            }
        }
        return true;
    };
    for (int step = 0; step < steps; ++step) {
        const uint32_t action = random() % 10;
        if (action < 4 || live.empty()) {
            const size_t size = random() % 3 == 0 ? random() % 70000 : random() % 600;
            const bool aligned = random() % 8 == 0;
            const size_t alignment = size_t(32) << (random() % 8);
            auto* pointer = static_cast<unsigned char*>(aligned ? heap.AllocateAligned(alignment, size)
                                                                : heap.Allocate(size));
            ASSERT_NE(pointer, nullptr) << "step " << step;
            if (aligned) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(pointer) % alignment, 0u);
            }
            const auto fill = static_cast<unsigned char>(random());
            std::memset(pointer, fill, size);
            live.push_back({pointer, size, fill});
        } else if (action < 8) {
            const size_t index = random() % live.size();
            ASSERT_TRUE(check(live[index])) << "step " << step;
            heap.Release(live[index].pointer);
            live[index] = live.back();
            live.pop_back();
        } else {
            Live& block = live[random() % live.size()];
            const size_t size = random() % 2 == 0 ? random() % 600 : random() % 40000;
            auto* pointer = static_cast<unsigned char*>(heap.Resize(block.pointer, size));
            ASSERT_NE(pointer, nullptr);
            block.pointer = pointer;
            block.size = std::min(block.size, size);
            ASSERT_TRUE(check(block)) << "step " << step;
            std::memset(pointer, block.fill, size);
            block.size = size;
        }
    }
    std::vector<void*> walked;
    for (void* at = heap.NextInUse(nullptr); at != nullptr; at = heap.NextInUse(at)) {
        walked.push_back(at);
    }
    std::vector<void*> expected;
    for (const Live& block : live) {
        ASSERT_TRUE(check(block));
        ASSERT_TRUE(heap.IsReachableChunk(block.pointer));
        expected.push_back(block.pointer);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walked, expected);
    for (const Live& block : live) {
        heap.Release(block.pointer);
    }
    EXPECT_EQ(heap.NextInUse(nullptr), nullptr);
}

TEST(HeapTest, RandomChurnKeepsEveryBlockIntact) {
    {
        BlockHeapFixture fixture(64u << 20);
        RunHeapChurn(fixture.heap, 1234, 30000);
    }
    OSHeap heap(0, 16);
    RunHeapChurn(heap, 99, 30000);
    // Everything released: the top has been trimmed back to at most a page and a minimum chunk.
    EXPECT_LE(heap.GetTopSize(), Heap::PageSize + Heap::MinChunkSize);
}

TEST(HeapTest, FailedReservationEndsTheProcess) {
    // Limit the address space to what the process has now plus 1 GB: 3 GB can no longer be reserved.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            FILE* status = fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (status == nullptr || fscanf(status, "%lu", &pages) != 1) {
                _exit(3);
            }
            fclose(status);
            limit.rlim_cur = pages * 4096ul + (1ul << 30);
            setrlimit(RLIMIT_AS, &limit);
            OSHeap heap(0, 16);
            _exit(0);
        },
        ::testing::ExitedWithCode(255), "Unable to reserve 3072MB of address space.");
}

} // namespace
