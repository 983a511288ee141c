#include "engine/stream/FrameJobs.h"

#include "engine/core/job/JobChain.h"

namespace qel {

void FinishFrameJobs() {
    WaitGlobalJobChain();
}

} // namespace qel
