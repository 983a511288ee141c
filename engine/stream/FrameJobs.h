// The end of a frame's jobs: waits until the global job chain has run every job the frame submitted, so
// that no job outlives the frame. Main thread only, once per frame. The sound manager's job chain and the
// per-frame transient heap join this wait when they exist.
#pragma once

namespace qel {

void FinishFrameJobs();

} // namespace qel
