#include "engine/core/job/JobChain.h"

#include "engine/core/LogChannel.h"
#include "engine/core/job/FunctionJob.h"
#include "engine/core/job/JobChainImplWithThreads.h"

#include <mutex>
#include <new>

namespace qel {

namespace {

std::atomic<JobChain*> s_globalJobChain{nullptr};
std::mutex s_globalJobChainCreation;

} // namespace

JobChain::JobChain(const JobChainConfig& config, bool start, int32_t capacity)
    : m_impl(new (std::nothrow) JobChainImplWithThreads(config, capacity)), m_started(0) {
    if (m_impl == nullptr) {
        ReportFatalError("JobChain: out of memory for a chain of %d records", capacity);
        return;
    }
    if (start) {
        m_started = 1;
        m_impl->Start();
    }
}

JobChain::~JobChain() {
    if (m_started != 0) {
        m_impl->Stop();
        m_started = 0;
    }
    delete m_impl;
    m_impl = nullptr;
}

void JobChain::Start() {
    if (m_impl == nullptr) {
        return;
    }
    m_started = 1;
    m_impl->Start();
}

void JobChain::Stop() {
    if (m_impl != nullptr) {
        m_impl->Stop();
    }
    m_started = 0;
}

bool JobChain::AddFunctionJob(void* data, LambdaJobFunction function, uint64_t argument,
                              std::atomic<int32_t>* busyFlag, JobChain* chain) {
    if (busyFlag != nullptr) {
        busyFlag->exchange(1, std::memory_order_acq_rel);
    }
    JobChain* target = chain != nullptr ? chain : GetGlobalJobChain();
    if (target == nullptr) {
        ReportFatalError("AddFunctionJob: no job chain (the global job chain has not been created)");
        if (busyFlag != nullptr) {
            busyFlag->exchange(0, std::memory_order_acq_rel);
        }
        return false;
    }
    JobDesc descriptor;
    internal::BuildLambdaJob(data, function, argument, busyFlag, 0, target, &descriptor);
    if (!target->AddJob(descriptor, false)) {
        if (busyFlag != nullptr) {
            busyFlag->exchange(0, std::memory_order_acq_rel);
        }
        return false;
    }
    return true;
}

void CreateGlobalJobChain() {
    std::lock_guard<std::mutex> creating(s_globalJobChainCreation);
    if (s_globalJobChain.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    // The handle comes from the default allocator (global new); a failed allocation leaves it null.
    JobChain* chain = new (std::nothrow) JobChain(JobChainConfig{}, true, JobChain::GlobalCapacity);
    s_globalJobChain.store(chain, std::memory_order_release);
}

JobChain* GetGlobalJobChain() {
    return s_globalJobChain.load(std::memory_order_acquire);
}

void WaitGlobalJobChain() {
    if (JobChain* chain = GetGlobalJobChain()) {
        chain->Wait();
    }
}

} // namespace qel
