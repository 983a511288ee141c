// BlockPool<T>: the pool of one component type (also named ComponentPool<T>). Objects live in blocks of 32
// slots; a slot is the object, then its owner's 64-bit instance handle (0 while free), then the slot's
// number 0 to 31, padded to whole 64-byte lines, so a pointer finds its block by one subtraction. Slot i
// of a block is bit (31 - i) of the block's used mask (allocated) and live mask (holds a constructed object
// that walks may visit). Blocks come from the default heap allocator, 64-byte aligned.
//
// Lists: every block with a used slot is on the block list (newest first); blocks with both free and used
// slots are also on the partial list, so Allocate never searches; up to 2 empty blocks wait on the spare
// list, further empty blocks go back to the heap. The pool never frees a block in use; its destructor
// releases the spare blocks only.
//
// Threads: Allocate and Free may run on any thread at once. The free-list lock guards the partial and spare
// lists and the used masks; the block-list lock guards the block list. When both are needed the free-list
// lock is taken first. The live count and high-water mark are atomics that change only under the free-list
// lock (one atomic store each, no second locked instruction) and read from any thread without it. The owner
// of an object sets its live bit after constructing it and clears it before destroying it; a walk (Iterator)
// holds the block-list lock only while it moves from block to block and visits each block's live slots as
// its mask was when the walk reached it, so a walk must not run while objects of the type are destroyed.
//
// Failure: Allocate answers null only when the heap cannot give a block (the heap has reported it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace qel {

// A spin lock word: 0 free, 1 held.
class BlockPoolLock {
public:
    // Spins (with the processor's pause hint) while the lock reads held, then swaps free for held.
    void Lock();
    // Releases the lock (a releasing store of 0).
    void Unlock();

private:
    std::atomic<uint32_t> m_state{0};
};

// A block of `blockBytes` bytes, 64-byte aligned, from the default heap allocator (null when it has none),
// and its release.
void* BlockPoolAllocBlock(size_t blockBytes);
void BlockPoolFreeBlock(void* block);

template <typename T> class BlockPool {
public:
    static constexpr uint32_t SlotsPerBlock = 32;
    static constexpr uint32_t MaxSpareBlocks = 2;
    static constexpr uint32_t AllUsed = 0xFFFFFFFFu;

    struct alignas(64) Slot {
        alignas(T) unsigned char object[sizeof(T)];
        uint64_t ownerHandle;
        uint8_t slotNumber; // written once when the block is made
    };
    static_assert(alignof(T) <= 64, "pooled objects are aligned to at most a cache line");
    static_assert(sizeof(Slot) % 64 == 0, "slots are whole 64-byte lines");

    struct Block {
        Slot slots[SlotsPerBlock];
        uint32_t usedMask;              // under the free-list lock
        std::atomic<uint32_t> liveMask; // set and cleared by the objects' owners, read by walks
        Block* prevAll;                 // block list
        Block* nextAll;
        Block* prevFree; // partial or spare list
        Block* nextFree;

        T* Object(uint32_t index) { return reinterpret_cast<T*>(slots[index].object); }
        static constexpr uint32_t SlotBit(uint32_t index) { return 0x80000000u >> index; }
    };

    // A block whose live mask is not 0, with the mask as it was read.
    struct Found {
        Block* block;
        uint32_t mask;
    };

    // Visits the live slots, block by block, newest block first and slot 0 upward within a block.
    class Iterator {
    public:
        Iterator() = default;

        // Moves to the next live slot: first within the current block's mask snapshot, then (under the
        // block-list lock) on to the next block whose live mask is not 0. With none left it becomes the end.
        void Next() {
            if (m_block == nullptr) {
                return;
            }
            do {
                m_mask <<= 1;
                ++m_index;
            } while (m_mask != 0 && (m_mask & 0x80000000u) == 0);
            if (m_mask != 0) {
                return;
            }
            Enter(m_pool->FindLive(m_block, true));
        }

        bool IsEnd() const { return m_block == nullptr; }
        T* Get() const { return m_block->Object(m_index); }
        Block* GetBlock() const { return m_block; }
        uint32_t GetSlotIndex() const { return m_index; }

    private:
        friend class BlockPool;

        void Enter(const Found& found) {
            if (found.block == nullptr) {
                *this = Iterator();
                return;
            }
            m_block = found.block;
            m_mask = found.mask;
            m_index = uint32_t(__builtin_clz(m_mask));
            m_mask <<= m_index;
        }

        BlockPool* m_pool = nullptr;
        Block* m_block = nullptr;
        uint32_t m_mask = 0; // the block's live mask shifted left by the slots already passed
        uint32_t m_index = 0;
    };

    BlockPool() = default;
    ~BlockPool() { ReleaseSpareBlocks(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The first live slot of the newest block whose live mask is not 0, or the end.
    Iterator Begin() {
        Iterator it;
        it.m_pool = this;
        it.Enter(FindLive(m_allBlocks, false));
        return it;
    }

    // Storage for one object: the lowest free slot of the partial list's first block, else slot 0 of a spare
    // or new block. The caller constructs the object, stores the owner handle and then sets the live bit.
    T* Allocate() {
        m_freeListLock.Lock();
        Block* block = m_partial;
        uint32_t index = 0;
        if (block != nullptr) {
            index = uint32_t(__builtin_clz(~block->usedMask)); // leading ones: the lowest free slot
            block->usedMask |= Block::SlotBit(index);
            if (block->usedMask == AllUsed) {
                UnlinkFree(m_partial, block);
                --m_partialCount;
            }
        } else {
            block = m_spare;
            if (block != nullptr) {
                UnlinkFree(m_spare, block);
                --m_spareCount;
            } else {
                block = static_cast<Block*>(BlockPoolAllocBlock(sizeof(Block)));
                if (block == nullptr) {
                    m_freeListLock.Unlock();
                    return nullptr;
                }
                InitBlock(block);
            }
            block->usedMask = Block::SlotBit(0);
            PushFree(m_partial, block);
            ++m_partialCount;
            m_blockListLock.Lock();
            block->prevAll = nullptr;
            block->nextAll = m_allBlocks;
            if (m_allBlocks != nullptr) {
                m_allBlocks->prevAll = block;
            }
            m_allBlocks = block;
            ++m_blockCount;
            m_blockListLock.Unlock();
        }
        // The counts change only under the free-list lock, so a plain atomic store publishes them to readers
        // on other threads without a second locked instruction.
        const uint32_t live = m_liveCount.load(std::memory_order_relaxed) + 1;
        m_liveCount.store(live, std::memory_order_relaxed);
        if (live > m_highWater.load(std::memory_order_relaxed)) {
            m_highWater.store(live, std::memory_order_relaxed);
        }
        m_freeListLock.Unlock();
        return block->Object(index);
    }

    // Returns the slot of an object that is already destroyed and no longer live.
    void Free(T* object) {
        Slot* slot = SlotOf(object);
        Block* block = BlockOf(object);
        slot->ownerHandle = 0;
        m_freeListLock.Lock();
        const uint32_t before = block->usedMask;
        block->usedMask = before & ~Block::SlotBit(slot->slotNumber);
        if (block->usedMask == 0) {
            UnlinkBlock(block);
            if (before != AllUsed) {
                UnlinkFree(m_partial, block);
                --m_partialCount;
            }
            if (m_spareCount >= MaxSpareBlocks) {
                BlockPoolFreeBlock(block);
            } else {
                PushFree(m_spare, block);
                ++m_spareCount;
            }
        } else if (before == AllUsed) {
            PushFree(m_partial, block);
            ++m_partialCount;
        }
        m_liveCount.store(m_liveCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        m_freeListLock.Unlock();
    }

    // Takes a block off the block list under the block-list lock.
    void UnlinkBlock(Block* block) {
        m_blockListLock.Lock();
        if (block->prevAll != nullptr) {
            block->prevAll->nextAll = block->nextAll;
        } else {
            m_allBlocks = block->nextAll;
        }
        if (block->nextAll != nullptr) {
            block->nextAll->prevAll = block->prevAll;
        }
        block->prevAll = block->nextAll = nullptr;
        --m_blockCount;
        m_blockListLock.Unlock();
    }

    // Writes the 32 slot numbers, zeroes the owner handles and the trailer.
    static void InitBlock(Block* block) {
        for (uint32_t i = 0; i < SlotsPerBlock; ++i) {
            block->slots[i].ownerHandle = 0;
            block->slots[i].slotNumber = uint8_t(i);
        }
        block->usedMask = 0;
        new (&block->liveMask) std::atomic<uint32_t>(0);
        block->prevAll = block->nextAll = block->prevFree = block->nextFree = nullptr;
    }

    // Gives every spare block back to the heap.
    void ReleaseSpareBlocks() {
        m_freeListLock.Lock();
        while (Block* block = m_spare) {
            UnlinkFree(m_spare, block);
            BlockPoolFreeBlock(block);
        }
        m_spareCount = 0;
        m_freeListLock.Unlock();
    }

    // Live bits, set by the object's owner once the object is constructed and attached, cleared before it
    // is destroyed.
    static void SetLive(T* object) {
        BlockOf(object)->liveMask.fetch_or(Block::SlotBit(SlotOf(object)->slotNumber),
                                           std::memory_order_release);
    }
    static void ClearLive(T* object) {
        BlockOf(object)->liveMask.fetch_and(~Block::SlotBit(SlotOf(object)->slotNumber),
                                            std::memory_order_release);
    }
    static uint64_t GetOwnerHandle(const T* object) { return SlotOf(object)->ownerHandle; }
    static void SetOwnerHandle(T* object, uint64_t handle) { SlotOf(object)->ownerHandle = handle; }
    static uint32_t GetSlotNumber(const T* object) { return SlotOf(object)->slotNumber; }
    static Block* BlockOf(const T* object) {
        const Slot* slot = SlotOf(object);
        return reinterpret_cast<Block*>(const_cast<Slot*>(slot - slot->slotNumber));
    }

    // Instance-side operations, defined in engine/instance/ComponentPool.h (they need the instance table):
    // the component for an instance handle, stored in the instance's slot for T (null for serial 0); the
    // instance's component destroyed, starting from the instance's table slot or from the component.
    T* Create(uint64_t handle);
    void Destroy(uint32_t instanceSlot);
    void DestroyComponent(T* component);

    uint32_t GetBlockCount() const { return m_blockCount; }
    uint32_t GetPartialCount() const { return m_partialCount; }
    uint32_t GetSpareCount() const { return m_spareCount; }
    uint32_t GetLiveCount() const { return m_liveCount.load(std::memory_order_relaxed); }
    uint32_t GetHighWater() const { return m_highWater.load(std::memory_order_relaxed); }
    Block* GetFirstBlock() const { return m_allBlocks; }
    Block* GetFirstPartialBlock() const { return m_partial; }
    Block* GetFirstSpareBlock() const { return m_spare; }

private:
    static Slot* SlotOf(const T* object) { return reinterpret_cast<Slot*>(const_cast<T*>(object)); }

    static void PushFree(Block*& head, Block* block) {
        block->prevFree = nullptr;
        block->nextFree = head;
        if (head != nullptr) {
            head->prevFree = block;
        }
        head = block;
    }
    static void UnlinkFree(Block*& head, Block* block) {
        if (block->prevFree != nullptr) {
            block->prevFree->nextFree = block->nextFree;
        } else {
            head = block->nextFree;
        }
        if (block->nextFree != nullptr) {
            block->nextFree->prevFree = block->prevFree;
        }
        block->prevFree = block->nextFree = nullptr;
    }

    // From `block` (itself excluded when `after`) along the block list to the first block whose live mask
    // is not 0, under the block-list lock.
    Found FindLive(Block* block, bool after) {
        Found found{nullptr, 0};
        m_blockListLock.Lock();
        if (after && block != nullptr) {
            block = block->nextAll;
        }
        for (; block != nullptr; block = block->nextAll) {
            const uint32_t mask = block->liveMask.load(std::memory_order_acquire);
            if (mask != 0) {
                found = {block, mask};
                break;
            }
        }
        m_blockListLock.Unlock();
        return found;
    }

    Block* m_allBlocks = nullptr;
    Block* m_partial = nullptr;
    Block* m_spare = nullptr;
    uint32_t m_blockCount = 0;
    uint32_t m_partialCount = 0;
    uint32_t m_spareCount = 0;
    BlockPoolLock m_freeListLock;  // partial and spare lists, used masks
    BlockPoolLock m_blockListLock; // block list
    std::atomic<uint32_t> m_highWater{0};
    std::atomic<uint32_t> m_liveCount{0};
};

// The name the component code uses for the same pool.
template <typename T> using ComponentPool = BlockPool<T>;

} // namespace qel
