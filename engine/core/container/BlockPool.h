// A pool of 32-slot blocks of T, and the iterator that visits its occupied slots.
//
// Each block holds 32 slots, an occupancy mask (slot i is occupied when bit 31 - i is set) and the link
// to the next block. The pool's owner creates and fills the blocks and publishes them in the chain under
// the pool's spin lock; the pool owns neither blocks nor elements. The iterator takes the spin lock only
// while it follows the block links; occupancy masks are read without it, so an iteration sees each
// block's mask as it is when it reaches that block.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

// The spin lock of a block pool: 0 free, 1 held.
class BlockPoolLock {
public:
    // Spins (with the processor's pause hint) while the lock reads held, then swaps free for held.
    void Lock();
    // Releases by an atomic decrement.
    void Unlock();

private:
    std::atomic<uint32_t> m_state{0};
};

template <typename T> class BlockPool {
public:
    static constexpr uint32_t SlotsPerBlock = 32;

    struct Block {
        alignas(T) unsigned char slots[SlotsPerBlock][sizeof(T)];
        std::atomic<uint32_t> occupancy{0};
        Block* next = nullptr;

        T* Slot(uint32_t index) { return reinterpret_cast<T*>(slots[index]); }
        static constexpr uint32_t SlotBit(uint32_t index) { return 0x80000000u >> index; }
    };

    // A block whose occupancy mask is not 0, with the mask as it was read.
    struct Found {
        Block* block;
        uint32_t mask;
    };

    class Iterator {
    public:
        Iterator() = default;

        // Moves to the next occupied slot: first within the current block, then (under the pool's
        // lock) on to the next block whose mask is not 0. With none left, the iterator becomes the end.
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
            Enter(m_pool->FindOccupied(m_block->next));
        }

        bool IsEnd() const { return m_block == nullptr; }
        T* Get() const { return m_block->Slot(m_index); }
        Block* GetBlock() const { return m_block; }
        uint32_t GetSlotIndex() const { return m_index; }

    private:
        friend class BlockPool;

        // Names the first occupied slot of the found block, or becomes the end when there is none.
        void Enter(const Found& found) {
            if (found.block == nullptr) {
                *this = Iterator();
                return;
            }
            m_block = found.block;
            m_mask = found.mask;
            m_index = 0;
            while ((m_mask & 0x80000000u) == 0) {
                m_mask <<= 1;
                ++m_index;
            }
        }

        BlockPool* m_pool = nullptr;
        Block* m_block = nullptr;
        uint32_t m_mask = 0; // the block's mask shifted left by the slots already passed
        uint32_t m_index = 0;
    };

    // An iterator at the first occupied slot of the first block whose mask is not 0, or the end.
    Iterator Begin() {
        Iterator it;
        it.m_pool = this;
        it.Enter(FindOccupied(m_first));
        return it;
    }

    // Puts a block at the end of the chain under the lock. The pool does not take ownership.
    void AppendBlock(Block* block) {
        block->next = nullptr;
        m_lock.Lock();
        Block** link = &m_first;
        while (*link != nullptr) {
            link = &(*link)->next;
        }
        *link = block;
        m_lock.Unlock();
    }

    Block* GetFirstBlock() const { return m_first; }

private:
    // Follows the links from `block` (itself included) to the first block whose mask is not 0, under
    // the spin lock.
    Found FindOccupied(Block* block) {
        Found found{nullptr, 0};
        m_lock.Lock();
        for (; block != nullptr; block = block->next) {
            const uint32_t mask = block->occupancy.load(std::memory_order_relaxed);
            if (mask != 0) {
                found = {block, mask};
                break;
            }
        }
        m_lock.Unlock();
        return found;
    }

    BlockPoolLock m_lock;
    Block* m_first = nullptr;
};

} // namespace qel
