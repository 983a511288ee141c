#include "engine/core/job/ParallelFor.h"

#include "engine/core/job/FunctionJob.h"
#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/TransientHeapAllocator.h"

#include <atomic>
#include <new>

namespace qel {

namespace {

struct ParallelForTask {
    uint32_t chunkCount;
    uint32_t chunkSize;
    uint32_t first;
    uint32_t last;
    ParallelForFunction function;
    void* context;
    std::atomic<int32_t>* doneCount; // null for ParallelForOnChain
    std::atomic<int32_t> nextChunk;
    // Threads still to finish with a record from the default heap (the last one frees it).
    std::atomic<int32_t> users;
    bool fromDefaultHeap;
};

std::atomic<TransientHeapAllocator*> s_parallelForHeap{nullptr};

ParallelForTask* AllocParallelForTask() {
    TransientHeapAllocator* heap = s_parallelForHeap.load(std::memory_order_acquire);
    void* block;
    if (heap != nullptr) {
        block = heap->Alloc(sizeof(ParallelForTask));
    } else {
        block = GetDefaultAllocator()->Alloc(sizeof(ParallelForTask), AllocCategory_General);
    }
    if (block == nullptr) {
        return nullptr;
    }
    auto* task = new (block) ParallelForTask;
    task->fromDefaultHeap = heap == nullptr;
    return task;
}

void ReleaseParallelForTask(ParallelForTask* task) {
    if (task->fromDefaultHeap && task->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        task->~ParallelForTask();
        GetDefaultAllocator()->Free(task);
    }
}

void RunParallelForChunks(ParallelForTask* task) {
    const uint32_t chunkCount = task->chunkCount;
    const uint32_t chunkSize = task->chunkSize;
    for (uint32_t i = uint32_t(task->nextChunk.fetch_add(1, std::memory_order_acq_rel)); i < chunkCount;
         i = uint32_t(task->nextChunk.fetch_add(1, std::memory_order_acq_rel))) {
        const uint32_t begin = task->first + i * chunkSize;
        const uint32_t end = task->last - begin > chunkSize ? begin + chunkSize : task->last;
        task->function(begin, end, task->context);
        if (task->doneCount != nullptr) {
            task->doneCount->fetch_add(1, std::memory_order_acq_rel);
        }
    }
}

// The function of assisting jobs: data is the task record, the argument its next-chunk counter.
void ParallelForChunkRunner(void* data, uint64_t) {
    auto* task = static_cast<ParallelForTask*>(data);
    RunParallelForChunks(task);
    ReleaseParallelForTask(task);
}

void RunParallelForInline(uint32_t first, uint32_t last, uint32_t chunkSize, void* context,
                          ParallelForFunction function) {
    for (uint32_t begin = first;;) {
        const uint32_t end = last - begin > chunkSize ? begin + chunkSize : last;
        function(begin, end, context);
        if (end == last) {
            return;
        }
        begin = end;
    }
}

} // namespace

ParallelForSplit ComputeParallelForSplit(uint32_t count, uint32_t assistLimit, uint32_t minimumChunkSize) {
    const uint32_t share = count / (assistLimit + 1);
    const uint32_t per = (share > 1 ? share : 1) / 8;
    uint32_t chunkSize = per > minimumChunkSize ? per : minimumChunkSize;
    chunkSize = chunkSize > 1 ? chunkSize : 1;
    chunkSize = chunkSize < count ? chunkSize : count;
    ParallelForSplit split{};
    split.chunkSize = chunkSize;
    split.chunkCount = chunkSize == 0 ? 1 : (count + chunkSize - 1) / chunkSize;
    split.chunkCount = split.chunkCount > 0 ? split.chunkCount : 1;
    split.assistingJobs = assistLimit < split.chunkCount - 1 ? assistLimit : split.chunkCount - 1;
    return split;
}

ParallelForSplit ComputeParallelForOnChainSplit(uint32_t count, uint32_t minimumChunkSize) {
    const uint32_t minimum = minimumChunkSize > 0 ? minimumChunkSize : 1;
    ParallelForSplit split{};
    split.chunkSize = minimum > count / 40 ? minimum : count / 40;
    split.chunkCount = (count + split.chunkSize - 1) / split.chunkSize;
    split.chunkCount = split.chunkCount > 0 ? split.chunkCount : 1;
    split.assistingJobs = split.chunkCount < 5 ? split.chunkCount : 5;
    return split;
}

void ParallelFor(uint32_t first, uint32_t last, void* context, ParallelForFunction function,
                 uint32_t minimumChunkSize) {
    if (first == last) {
        return;
    }
    const uint32_t assistLimit = GetJobWorkerNumber() != 0 ? 4 : 5;
    const uint32_t count = last - first;
    ParallelForSplit split = ComputeParallelForSplit(count, assistLimit, minimumChunkSize);
    JobChain* chain = GetGlobalJobChain();
    if (chain == nullptr) {
        split.assistingJobs = 0;
    }
    if (split.assistingJobs == 0) {
        // Nobody to share with: no task record is needed.
        RunParallelForInline(first, last, split.chunkSize, context, function);
        return;
    }

    ParallelForTask* task = AllocParallelForTask();
    if (task == nullptr) {
        RunParallelForInline(first, last, split.chunkSize, context, function);
        return;
    }
    std::atomic<int32_t> doneCount{0};
    task->chunkCount = split.chunkCount;
    task->chunkSize = split.chunkSize;
    task->first = first;
    task->last = last;
    task->function = function;
    task->context = context;
    task->doneCount = &doneCount;
    task->nextChunk.store(0, std::memory_order_relaxed);
    task->users.store(int32_t(split.assistingJobs) + 1, std::memory_order_relaxed);

    const auto chunkCount = int32_t(split.chunkCount);
    JobDesc descriptor;
    internal::BuildLambdaJob(task, ParallelForChunkRunner, reinterpret_cast<uintptr_t>(&task->nextChunk),
                             nullptr, split.assistingJobs - 1, chain, &descriptor);
    if (!chain->AddJob(descriptor, false)) {
        task->users.store(1, std::memory_order_relaxed); // no assisting job will ever see the record
    }
    RunParallelForChunks(task);
    ReleaseParallelForTask(task);
    while (doneCount.load(std::memory_order_acquire) != chunkCount) {
    }
}

bool ParallelForOnChain(uint32_t count, void* context, ParallelForFunction function, JobChain* chain,
                        uint32_t minimumChunkSize) {
    if (chain == nullptr) {
        return false;
    }
    const ParallelForSplit split = ComputeParallelForOnChainSplit(count, minimumChunkSize);
    ParallelForTask* task = AllocParallelForTask();
    if (task == nullptr) {
        RunParallelForInline(0, count, split.chunkSize, context, function);
        return true;
    }
    task->chunkCount = split.chunkCount;
    task->chunkSize = split.chunkSize;
    task->first = 0;
    task->last = count;
    task->function = function;
    task->context = context;
    task->doneCount = nullptr;
    task->nextChunk.store(0, std::memory_order_relaxed);
    task->users.store(int32_t(split.assistingJobs), std::memory_order_relaxed);

    JobDesc descriptor;
    internal::BuildLambdaJob(task, ParallelForChunkRunner, reinterpret_cast<uintptr_t>(&task->nextChunk),
                             nullptr, split.assistingJobs - 1, chain, &descriptor);
    if (!chain->AddJob(descriptor, false)) {
        task->users.store(1, std::memory_order_relaxed);
        ReleaseParallelForTask(task);
        return false;
    }
    return true;
}

void SetParallelForHeap(TransientHeapAllocator* heap) {
    s_parallelForHeap.store(heap, std::memory_order_release);
}

TransientHeapAllocator* GetParallelForHeap() {
    return s_parallelForHeap.load(std::memory_order_acquire);
}

} // namespace qel
