// Parallel loops over an index range, split into chunks that the calling thread and assisting function
// jobs claim one at a time (each chunk runs exactly once, on whichever thread claims it).
//
// ParallelFor runs [first, last) with the caller taking part and returns when every chunk has finished;
// its assisting jobs go to the global job chain (without it the caller runs every chunk itself).
// ParallelForOnChain schedules [0, count) on assisting jobs of the given chain only and returns at once;
// the caller waits on that chain.
//
// Task records come from the transient heap set with SetParallelForHeap (the game points it at its
// "GameTransientHeap"; the owner rewinds that heap only after waiting for the chains that use it). With
// no heap set, each record comes from the default heap and is freed by the last thread done with it.
// When the heap is exhausted (reported by the heap) the caller runs every chunk itself.
#pragma once

#include <cstdint>

namespace qel {

class JobChain;
class TransientHeapAllocator;

// The chunk function: runs the indices [begin, end).
using ParallelForFunction = void (*)(uint32_t begin, uint32_t end, void* context);

void ParallelFor(uint32_t first, uint32_t last, void* context, ParallelForFunction function,
                 uint32_t minimumChunkSize);
// False when the job could not be added to the chain (nothing was scheduled).
bool ParallelForOnChain(uint32_t count, void* context, ParallelForFunction function, JobChain* chain,
                        uint32_t minimumChunkSize);

// The heap task records come from (null: the default heap). Set while no parallel loop runs.
void SetParallelForHeap(TransientHeapAllocator* heap);
TransientHeapAllocator* GetParallelForHeap();

// The split ParallelFor uses for count indices with the given assist limit (5 on other threads, 4 on a
// job worker) and minimum chunk size.
struct ParallelForSplit {
    uint32_t chunkSize;
    uint32_t chunkCount;
    uint32_t assistingJobs;
};
ParallelForSplit ComputeParallelForSplit(uint32_t count, uint32_t assistLimit, uint32_t minimumChunkSize);
// The split ParallelForOnChain uses (assistingJobs is the number of jobs on the chain).
ParallelForSplit ComputeParallelForOnChainSplit(uint32_t count, uint32_t minimumChunkSize);

} // namespace qel
