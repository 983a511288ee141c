// Fuzzes the relocate-world message's reader: the input is a received payload. An accepted payload must be
// at least 96 bits long, give three finite components and read exactly 96 bits; a refused one must leave
// the output untouched. Whatever was read must write back to the same 12 bytes. Nothing may read outside
// the input.
#include "engine/core/net/NetBitStream.h"
#include "engine/stream/StreamRelocation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    qel::NetBitStream stream(data, uint32_t(size * 8));
    qel::Vector3 out{-7.0f, -7.0f, -7.0f, -7.0f};
    if (!qel::ReadRelocateWorld(stream, &out)) {
        if (out.x != -7.0f || out.y != -7.0f || out.z != -7.0f || out.w != -7.0f) {
            abort();
        }
        return 0;
    }
    if (size < 12 || stream.GetReadOffset() != 96 || !std::isfinite(out.x) || !std::isfinite(out.y) ||
        !std::isfinite(out.z) || out.w != 0.0f) {
        abort();
    }
    qel::NetBitStream written;
    qel::WriteRelocateWorld(written, out);
    if (written.GetBitCount() != 96 || std::memcmp(written.GetData().data(), data, 12) != 0) {
        abort();
    }
    return 0;
}
