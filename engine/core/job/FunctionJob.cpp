#include "engine/core/job/FunctionJob.h"

#include <alloca.h>

namespace qel::internal {

void BuildLambdaJob(void* data, LambdaJobFunction function, uint64_t argument, std::atomic<int32_t>* busyFlag,
                    uint32_t copyCount, JobChain* chain, JobDesc* descriptor) {
    descriptor->AddParam(reinterpret_cast<uintptr_t>(data));
    descriptor->AddParam(reinterpret_cast<uintptr_t>(function));
    descriptor->AddParam(argument);
    descriptor->AddParam(reinterpret_cast<uintptr_t>(busyFlag));
    descriptor->AddParam(copyCount);
    descriptor->AddParam(reinterpret_cast<uintptr_t>(chain));
    descriptor->function = RunLambdaJob;
}

void RunLambdaJob(JobDesc* descriptor) {
    void* scratch = nullptr;
    if (descriptor->scratchSize != 0) {
        const size_t size = (size_t(descriptor->scratchSize) + 15) & ~size_t(15);
        // alloca aligns to 16 on this platform.
        scratch = alloca(size);
    }
    JobHarness_AnnonymousLambdaJobProc harness(descriptor, scratch);
    harness.Run();
}

void JobHarness_AnnonymousLambdaJobProc::Run() {
    void* data = reinterpret_cast<void*>(uintptr_t(m_descriptor->GetParam(LambdaJobParam_Data)));
    auto function =
        reinterpret_cast<LambdaJobFunction>(uintptr_t(m_descriptor->GetParam(LambdaJobParam_Function)));
    const uint64_t argument = m_descriptor->GetParam(LambdaJobParam_Argument);
    auto* busyFlag =
        reinterpret_cast<std::atomic<int32_t>*>(uintptr_t(m_descriptor->GetParam(LambdaJobParam_BusyFlag)));
    const auto copyCount = uint32_t(m_descriptor->GetParam(LambdaJobParam_CopyCount));
    auto* chain = reinterpret_cast<JobChain*>(uintptr_t(m_descriptor->GetParam(LambdaJobParam_Chain)));

    for (uint32_t i = 0; i < copyCount; ++i) {
        JobDesc copy;
        BuildLambdaJob(data, function, argument, busyFlag, 0, chain, &copy);
        chain->GetImpl()->AddJob(copy, true);
    }
    function(data, argument);
    if (busyFlag != nullptr) {
        busyFlag->exchange(0, std::memory_order_acq_rel);
    }
}

} // namespace qel::internal
