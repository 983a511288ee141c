// qel::AnimationManager: the animation frame as the world update starts it. Without pose jobs of its own
// yet, its frame is the instance transform side that brackets them: root queueing is deferred and
// animation jobs count as active (so that roots queued meanwhile go to the deferred ring under the shared
// lock), then the root list is processed into the transform rebuild jobs, and the frame waits for them.
// Main thread, once per world update.
#pragma once

namespace qel {

class AnimationManager {
public:
    static void StartFrame();
};

} // namespace qel
