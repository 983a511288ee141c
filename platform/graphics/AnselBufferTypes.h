// The table that turns a caller's buffer kind into the buffer type the photo-capture SDK expects
// (kinds 2 and 3 are swapped). One process-wide instance, built by static initialisation and destroyed at
// process exit; it allocates through the global heap because it outlives the component table. Read and
// extended only under the photo-capture service's lock.
#pragma once

#include <cstdint>
#include <map>

namespace yv {

extern std::map<int32_t, uint32_t> AnselBufferTypes;

// Lookup-or-insert: a kind not in the table is added with 0, and 0 is returned.
uint32_t LookupAnselBufferType(int32_t bufferKind);

} // namespace yv
