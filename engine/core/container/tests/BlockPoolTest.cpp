#include "engine/core/container/BlockPool.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

using BlockPoolTestPool = qel::BlockPool<uint64_t>;

std::vector<std::pair<int, uint32_t>> VisitBlockPool(BlockPoolTestPool& pool,
                                                     const std::vector<BlockPoolTestPool::Block*>& blocks) {
    std::vector<std::pair<int, uint32_t>> visits;
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        int blockIndex = -1;
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i] == it.GetBlock()) {
                blockIndex = int(i);
            }
        }
        EXPECT_EQ(it.Get(), it.GetBlock()->Slot(it.GetSlotIndex()));
        visits.emplace_back(blockIndex, it.GetSlotIndex());
    }
    return visits;
}

} // namespace

TEST(BlockPoolTest, IteratorVisitsOccupiedSlotsAndSkipsEmptyBlocks) {
    BlockPoolTestPool pool;
    std::vector<std::unique_ptr<BlockPoolTestPool::Block>> owned;
    std::vector<BlockPoolTestPool::Block*> blocks;
    for (int i = 0; i < 4; ++i) {
        owned.push_back(std::make_unique<BlockPoolTestPool::Block>());
        blocks.push_back(owned.back().get());
    }
    EXPECT_TRUE(pool.Begin().IsEnd()); // no blocks

    for (auto* block : blocks) {
        pool.AppendBlock(block);
    }
    EXPECT_TRUE(pool.Begin().IsEnd()); // blocks, all empty

    blocks[0]->occupancy = 0x80000001u; // slots 0 and 31
    blocks[1]->occupancy = 0;           // skipped
    blocks[2]->occupancy = BlockPoolTestPool::Block::SlotBit(5) | BlockPoolTestPool::Block::SlotBit(6);
    blocks[3]->occupancy = BlockPoolTestPool::Block::SlotBit(30);

    const std::vector<std::pair<int, uint32_t>> expected = {{0, 0}, {0, 31}, {2, 5}, {2, 6}, {3, 30}};
    EXPECT_EQ(VisitBlockPool(pool, blocks), expected);

    // A pool whose first block is empty starts at the first occupied one.
    blocks[0]->occupancy = 0;
    const std::vector<std::pair<int, uint32_t>> later = {{2, 5}, {2, 6}, {3, 30}};
    EXPECT_EQ(VisitBlockPool(pool, blocks), later);
}
