#include "platform/graphics/AnselBufferTypes.h"

namespace yv {

std::map<int32_t, uint32_t> AnselBufferTypes = {{0, 0}, {1, 1}, {2, 3}, {3, 2}};

uint32_t LookupAnselBufferType(int32_t bufferKind) {
    return AnselBufferTypes[bufferKind];
}

} // namespace yv
