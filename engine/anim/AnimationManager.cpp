#include "engine/anim/AnimationManager.h"

#include "engine/instance/Instance.h"

namespace qel {

void AnimationManager::StartFrame() {
    Instance::SetAnimationJobsActive(true);
    Instance::DeferRootQueueing();
    Instance::ProcessRootList();
    Instance::FinishTransformJobs();
    Instance::SetAnimationJobsActive(false);
}

} // namespace qel
