// The engine's job workers against a plain mutex + condition-variable pool and TBB, side by side in one
// run: 100k tiny jobs, and a parallel-for over one million elements. The engine's parallel-for uses at
// most six threads (the caller and five assisting jobs); the others use every processor, so compare
// with the processor count printed in the context.
#include "bench/JobWorkersMain.h"
#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/core/job/ParallelFor.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <thread>
#include <vector>

namespace {

constexpr int JobBenchTinyJobs = 100000;
constexpr uint32_t JobBenchElements = 1000000;

// A plain thread pool: one queue of std::function under a mutex, workers woken by a condition variable.
class JobBenchMutexPool {
public:
    explicit JobBenchMutexPool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            m_threads.emplace_back([this] { Work(); });
        }
    }
    ~JobBenchMutexPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    void Submit(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
            ++m_pending;
        }
        m_wake.notify_one();
    }
    void WaitAll() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                if (m_tasks.empty()) {
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_pending == 0) {
                m_idle.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    size_t m_pending = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

JobBenchMutexPool& JobBenchPool() {
    static JobBenchMutexPool pool(std::thread::hardware_concurrency());
    return pool;
}

std::atomic<int64_t> s_jobBenchSink{0};

void JobBenchTinyJob(qel::JobDesc* descriptor) {
    s_jobBenchSink.fetch_add(int64_t(descriptor->GetParam(0)), std::memory_order_relaxed);
}

void BM_EngineTinyJobs(benchmark::State& state) {
    qel::JobChain chain(qel::JobChainConfig{}, true, 1024);
    qel::JobDesc descriptor;
    descriptor.function = JobBenchTinyJob;
    descriptor.AddParam(1);
    for (auto _ : state) {
        for (int i = 0; i < JobBenchTinyJobs; ++i) {
            chain.AddJob(descriptor, false);
        }
        chain.Wait();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * JobBenchTinyJobs);
}

// The same with wake batching, the chain's way for one producer to add many small jobs: workers are
// woken sixteen at a time.
void BM_EngineTinyJobsWakeBatched(benchmark::State& state) {
    qel::JobChain chain(qel::JobChainConfig{}, true, 1024);
    qel::JobDesc descriptor;
    descriptor.function = JobBenchTinyJob;
    descriptor.AddParam(1);
    for (auto _ : state) {
        chain.SetWakeBatching(true, 16);
        for (int i = 0; i < JobBenchTinyJobs; ++i) {
            chain.AddJob(descriptor, false);
        }
        chain.Wait();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * JobBenchTinyJobs);
}

void BM_MutexPoolTinyJobs(benchmark::State& state) {
    JobBenchMutexPool& pool = JobBenchPool();
    for (auto _ : state) {
        for (int i = 0; i < JobBenchTinyJobs; ++i) {
            pool.Submit([] { s_jobBenchSink.fetch_add(1, std::memory_order_relaxed); });
        }
        pool.WaitAll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * JobBenchTinyJobs);
}

void BM_TbbTinyJobs(benchmark::State& state) {
    for (auto _ : state) {
        tbb::task_group group;
        for (int i = 0; i < JobBenchTinyJobs; ++i) {
            group.run([] { s_jobBenchSink.fetch_add(1, std::memory_order_relaxed); });
        }
        group.wait();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * JobBenchTinyJobs);
}

std::vector<float>& JobBenchData() {
    static std::vector<float> data(JobBenchElements, 1.5f);
    return data;
}

void JobBenchElementWork(float* data, uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
        data[i] = std::sqrt(data[i] * data[i] + 1.0f) * 0.5f;
    }
}

void JobBenchChunk(uint32_t begin, uint32_t end, void* context) {
    JobBenchElementWork(static_cast<float*>(context), begin, end);
}

void BM_EngineParallelFor(benchmark::State& state) {
    float* data = JobBenchData().data();
    for (auto _ : state) {
        qel::ParallelFor(0, JobBenchElements, data, JobBenchChunk, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * JobBenchElements);
}

void BM_MutexPoolParallelFor(benchmark::State& state) {
    float* data = JobBenchData().data();
    JobBenchMutexPool& pool = JobBenchPool();
    const uint32_t chunks = std::thread::hardware_concurrency() * 4;
    const uint32_t chunkSize = (JobBenchElements + chunks - 1) / chunks;
    for (auto _ : state) {
        for (uint32_t begin = 0; begin < JobBenchElements; begin += chunkSize) {
            const uint32_t end = std::min(JobBenchElements, begin + chunkSize);
            pool.Submit([data, begin, end] { JobBenchElementWork(data, begin, end); });
        }
        pool.WaitAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * JobBenchElements);
}

void BM_TbbParallelFor(benchmark::State& state) {
    float* data = JobBenchData().data();
    for (auto _ : state) {
        tbb::parallel_for(tbb::blocked_range<uint32_t>(0, JobBenchElements),
                          [data](const tbb::blocked_range<uint32_t>& range) {
                              JobBenchElementWork(data, range.begin(), range.end());
                          });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * JobBenchElements);
}

BENCHMARK(BM_EngineTinyJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineTinyJobsWakeBatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexPoolTinyJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TbbTinyJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineParallelFor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MutexPoolParallelFor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TbbParallelFor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return benchsetup::RunOnJobWorkers(argc, argv);
}
