#include "engine/core/hash/HashRefString.h"

#include "engine/core/string/RefString.h"

namespace qel {

uint64_t HashRefString(const RefString& text) {
    uint64_t h = 0;
    for (const char* p = text.CStr(); *p != 0; ++p) {
        const auto c = uint64_t(int64_t(static_cast<signed char>(*p)));
        h ^= (h << 5) + (h >> 2) + c;
    }
    return h;
}

} // namespace qel
