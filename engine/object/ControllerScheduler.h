// ControllerScheduler: spreads the controller components' updates over frames by walking their pool with
// one persistent iterator {pool, block, remaining live mask, bit position}. Least form: the iterator
// record and its reset, which removing a controller component runs so that the walk never resumes inside
// a slot that was just returned. The walk itself arrives with the controller updates. Main thread only.
#pragma once

#include <cstdint>

class ControllerScheduler {
public:
    // The persistent walk position: three words, all zero when no walk is under way.
    struct PoolIterator {
        const void* pool = nullptr;
        const void* block = nullptr;
        uint32_t remainingMask = 0;
        uint32_t bitPosition = 0;
    };

    static PoolIterator& GetIterator();
    // Sets the three words of the iterator to zero.
    static void ResetIterator();
};
