// Function jobs: one function (data, argument) run as a job, optionally marking a busy flag while it
// runs, and optionally starting copies of itself first (parallel-for uses that to fan out).
//
// A function job's descriptor carries six parameters: data, function, argument, busy flag (or null),
// copy count, chain handle. Its job function is RunLambdaJob, which runs the job through the harness
// below. Callers normally use JobChain::AddFunctionJob (JobChain.h). The chain handle named in the
// parameters must outlive the job and its copies.
#pragma once

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobDesc.h"

#include <atomic>
#include <cstdint>

namespace qel::internal {

enum LambdaJobParam : uint32_t {
    LambdaJobParam_Data = 0,
    LambdaJobParam_Function = 1,
    LambdaJobParam_Argument = 2,
    LambdaJobParam_BusyFlag = 3,
    LambdaJobParam_CopyCount = 4,
    LambdaJobParam_Chain = 5,
};

// Appends the six parameters to the descriptor and sets its job function to RunLambdaJob.
void BuildLambdaJob(void* data, LambdaJobFunction function, uint64_t argument, std::atomic<int32_t>* busyFlag,
                    uint32_t copyCount, JobChain* chain, JobDesc* descriptor);
// The job function of function jobs: runs the harness with stack scratch of the descriptor's scratch size
// (rounded up to 16 bytes) when it is not 0.
void RunLambdaJob(JobDesc* descriptor);

class JobHarness_AnnonymousLambdaJobProc {
public:
    JobHarness_AnnonymousLambdaJobProc(JobDesc* descriptor, void* scratch)
        : m_descriptor(descriptor), m_scratch(scratch) {}
    virtual ~JobHarness_AnnonymousLambdaJobProc() = default;

    // Starts the copies (immediate, straight to a ring), calls the function, clears the busy flag.
    virtual void Run();

    void* GetScratch() const { return m_scratch; }

private:
    JobDesc* m_descriptor;
    void* m_scratch;
};

} // namespace qel::internal
