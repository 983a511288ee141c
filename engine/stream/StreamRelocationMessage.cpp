// The relocate-world message's payload: the offset as three 32-bit floats, most significant bit first.
#include "engine/core/net/NetBitStream.h"
#include "engine/stream/StreamRelocation.h"

#include <cmath>
#include <cstring>

namespace qel {

void WriteRelocateWorld(NetBitStream& parameters, const Vector3& offset) {
    for (const float value : {offset.x, offset.y, offset.z}) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        parameters.WriteBits(bits, 32);
    }
}

bool ReadRelocateWorld(NetBitStream& parameters, Vector3* out) {
    float values[3] = {};
    for (float& value : values) {
        uint64_t bits = 0;
        if (!parameters.ReadBits(bits, 32)) {
            return false;
        }
        const uint32_t word = uint32_t(bits);
        std::memcpy(&value, &word, sizeof(value));
        if (!std::isfinite(value)) {
            return false;
        }
    }
    *out = Vector3{values[0], values[1], values[2], 0.0f};
    return true;
}

} // namespace qel
