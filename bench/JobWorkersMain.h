// The body of main for the benchmarks that run on the engine's job workers: the workers (one per logical
// processor) and the global job chain live for the whole run, and the processor count is printed in the
// context so that rows using every processor can be compared.
#pragma once

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"

#include <benchmark/benchmark.h>
#include <string>

namespace benchsetup {

inline int RunOnJobWorkers(int argc, char** argv) {
    qel::CreateJobWorkers(qel::GetLogicalProcessorCount());
    qel::CreateGlobalJobChain();
    benchmark::AddCustomContext("logical_processors", std::to_string(qel::GetLogicalProcessorCount()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qel::WaitGlobalJobChain();
    qel::StopJobWorkers();
    return 0;
}

} // namespace benchsetup
