// The placement ID of a unit's level instance.
#include "engine/object/InstanceRef.h"
#include "engine/stream/StreamUnit.h"

namespace qel {

uint64_t StreamUnit::GetPlacementID(uint32_t unitId) {
    // Seed 0: the hash starts from the 64-bit FNV offset basis.
    return HashUniqueID32(0, unitId);
}

} // namespace qel
