// What the decompressor's files share: the jobs that unpack QLRM blocks on the job workers and signal the
// end of a batch.
#pragma once

#include "engine/core/job/JobDesc.h"

namespace qel::decompressjobs {

// Input 0: the stored bytes; output: where the unpacked bytes go.
void JobHarness_JobCopy(JobDesc* descriptor);
// Input 0: a run of zlib blocks; output: their unpacked bytes, one block after the other.
void JobHarness_JobZlibDecompress(JobDesc* descriptor);
// Input 0: a run of zstd blocks; output: their unpacked bytes, one block after the other.
void JobHarness_JobZstdDecompress(JobDesc* descriptor);
// Parameter 0: the address of the batch's done counter; parameter 1: the event to signal, or all ones.
void JobHarness_JobBatchDone(JobDesc* descriptor);

} // namespace qel::decompressjobs
