#include "engine/core/container/BlockPool.h"

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/core/job/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

struct BlockPoolTestItem {
    uint64_t value[3];
};
using BlockPoolTestPool = qel::BlockPool<BlockPoolTestItem>;
using Block = BlockPoolTestPool::Block;

std::vector<std::pair<Block*, uint32_t>> VisitBlockPool(BlockPoolTestPool& pool) {
    std::vector<std::pair<Block*, uint32_t>> visits;
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        EXPECT_EQ(it.Get(), it.GetBlock()->Object(it.GetSlotIndex()));
        visits.emplace_back(it.GetBlock(), it.GetSlotIndex());
    }
    return visits;
}

// Allocates n objects and marks them live.
std::vector<BlockPoolTestItem*> AllocateLive(BlockPoolTestPool& pool, uint32_t n) {
    std::vector<BlockPoolTestItem*> items;
    for (uint32_t i = 0; i < n; ++i) {
        items.push_back(pool.Allocate());
        BlockPoolTestPool::SetLive(items.back());
    }
    return items;
}

void FreeLive(BlockPoolTestPool& pool, BlockPoolTestItem* item) {
    BlockPoolTestPool::ClearLive(item);
    pool.Free(item);
}

} // namespace

TEST(BlockPoolTest, SlotsAreWholeCacheLinesAndFindTheirBlock) {
    BlockPoolTestPool pool;
    auto items = AllocateLive(pool, 3);
    Block* block = BlockPoolTestPool::BlockOf(items[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(sizeof(BlockPoolTestPool::Slot), 64u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i], block->Object(i)); // lowest free slot first
        EXPECT_EQ(BlockPoolTestPool::BlockOf(items[i]), block);
        EXPECT_EQ(BlockPoolTestPool::GetSlotNumber(items[i]), i);
    }
    EXPECT_EQ(block->usedMask, 0xE0000000u);
    EXPECT_EQ(block->liveMask.load(), 0xE0000000u);
    BlockPoolTestPool::SetOwnerHandle(items[1], 0xD000000100000007ull);
    EXPECT_EQ(BlockPoolTestPool::GetOwnerHandle(items[1]), 0xD000000100000007ull);
    FreeLive(pool, items[1]);
    EXPECT_EQ(BlockPoolTestPool::GetOwnerHandle(items[1]), 0u); // 0 while free
    FreeLive(pool, items[0]);
    FreeLive(pool, items[2]);
}

TEST(BlockPoolTest, FullBlocksLeaveThePartialListAndComeBackAtItsHead) {
    BlockPoolTestPool pool;
    auto items = AllocateLive(pool, 33);
    Block* first = BlockPoolTestPool::BlockOf(items[0]);
    Block* second = BlockPoolTestPool::BlockOf(items[32]);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetPartialCount(), 1u); // the full first block left it
    EXPECT_EQ(pool.GetFirstPartialBlock(), second);
    EXPECT_EQ(pool.GetFirstBlock(), second); // newest first
    EXPECT_EQ(pool.GetLiveCount(), 33u);

    // One freed slot of the full block: the block is back at the partial head and gives exactly that slot.
    FreeLive(pool, items[17]);
    EXPECT_EQ(pool.GetPartialCount(), 2u);
    EXPECT_EQ(pool.GetFirstPartialBlock(), first);
    BlockPoolTestItem* again = pool.Allocate();
    EXPECT_EQ(again, items[17]);
    EXPECT_EQ(pool.GetPartialCount(), 1u);
    EXPECT_EQ(pool.GetHighWater(), 33u);
    BlockPoolTestPool::SetLive(again);
    for (auto* item : items) {
        FreeLive(pool, item);
    }
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    EXPECT_EQ(pool.GetHighWater(), 33u);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetSpareCount(), 2u);
}

TEST(BlockPoolTest, AtMostTwoEmptyBlocksAreKeptAndSparesAreReusedFromSlotZero) {
    BlockPoolTestPool pool;
    auto items = AllocateLive(pool, 96); // three full blocks
    ASSERT_EQ(pool.GetBlockCount(), 3u);
    std::vector<Block*> blocks = {BlockPoolTestPool::BlockOf(items[0]), BlockPoolTestPool::BlockOf(items[32]),
                                  BlockPoolTestPool::BlockOf(items[64])};
    // Empty the blocks one after the other: two wait as spares, the third goes back to the heap.
    const uint32_t spares[] = {1, 2, 2};
    for (uint32_t b = 0; b < 3; ++b) {
        for (uint32_t i = 0; i < 32; ++i) {
            FreeLive(pool, items[b * 32 + i]);
        }
        EXPECT_EQ(pool.GetBlockCount(), 2 - b);
        EXPECT_EQ(pool.GetPartialCount(), 0u);
        EXPECT_EQ(pool.GetSpareCount(), spares[b]) << b;
    }
    EXPECT_EQ(pool.GetFirstSpareBlock(), blocks[1]); // the last kept spare is first
    BlockPoolTestItem* reused = pool.Allocate();
    EXPECT_EQ(reused, blocks[1]->Object(0));
    EXPECT_EQ(pool.GetSpareCount(), 1u);
    EXPECT_EQ(pool.GetPartialCount(), 1u);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    pool.Free(reused);
    pool.ReleaseSpareBlocks();
    EXPECT_EQ(pool.GetSpareCount(), 0u);
    EXPECT_EQ(pool.GetFirstSpareBlock(), nullptr);
}

TEST(BlockPoolTest, WalksVisitLiveSlotsOnlyNewestBlockFirst) {
    BlockPoolTestPool pool;
    EXPECT_TRUE(pool.Begin().IsEnd());
    auto items = AllocateLive(pool, 70); // blocks A (0-31), B (32-63), C (64-69)
    Block* a = BlockPoolTestPool::BlockOf(items[0]);
    Block* b = BlockPoolTestPool::BlockOf(items[32]);
    Block* c = BlockPoolTestPool::BlockOf(items[64]);
    // Leave A with slots 0 and 31 live, B with none live (slot 5 only allocated), C with slot 3.
    for (uint32_t i = 1; i < 31; ++i) {
        FreeLive(pool, items[i]);
    }
    for (uint32_t i = 32; i < 64; ++i) {
        BlockPoolTestPool::ClearLive(items[i]);
        if (i != 37) {
            pool.Free(items[i]);
        }
    }
    for (uint32_t i = 64; i < 70; ++i) {
        if (i != 67) {
            FreeLive(pool, items[i]);
        }
    }
    // An allocated slot that is not yet live is not visited either.
    BlockPoolTestItem* pending = pool.Allocate();
    EXPECT_EQ(pending, b->Object(0)); // B came back to the partial head last
    const std::vector<std::pair<Block*, uint32_t>> expected = {{c, 3}, {a, 0}, {a, 31}};
    EXPECT_EQ(VisitBlockPool(pool), expected);
    EXPECT_EQ(pool.GetBlockCount(), 3u); // B still holds its allocated slot
}

namespace {

struct BlockPoolChurn {
    BlockPoolTestPool* pool;
    std::atomic<uint32_t> bad{0};
};

// Each chunk keeps a working set of 40 objects (more than a block), allocating and freeing in turns and
// checking that nobody else wrote into its objects.
void BlockPoolChurnChunk(uint32_t begin, uint32_t end, void* context) {
    auto* churn = static_cast<BlockPoolChurn*>(context);
    for (uint32_t chunk = begin; chunk < end; ++chunk) {
        BlockPoolTestItem* held[40] = {};
        for (uint32_t round = 0; round < 400; ++round) {
            const uint32_t k = (round * 7 + chunk) % 40;
            if (held[k] != nullptr) {
                if (held[k]->value[0] != chunk || held[k]->value[1] != k) {
                    churn->bad.fetch_add(1);
                }
                FreeLive(*churn->pool, held[k]);
            }
            held[k] = churn->pool->Allocate();
            held[k]->value[0] = chunk;
            held[k]->value[1] = k;
            BlockPoolTestPool::SetLive(held[k]);
        }
        for (auto* item : held) {
            FreeLive(*churn->pool, item);
        }
    }
}

} // namespace

TEST(BlockPoolTest, JobWorkersAllocateAndFreeAtOnce) {
    qel::CreateJobWorkers(4);
    qel::CreateGlobalJobChain();
    BlockPoolTestPool pool;
    BlockPoolChurn churn{&pool};
    qel::ParallelFor(0, 16, &churn, BlockPoolChurnChunk, 1);
    qel::WaitGlobalJobChain();
    qel::StopJobWorkers();
    EXPECT_EQ(churn.bad.load(), 0u);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetPartialCount(), 0u);
    EXPECT_LE(pool.GetSpareCount(), 2u);
    EXPECT_GE(pool.GetHighWater(), 40u);
}
