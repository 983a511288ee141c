#include "engine/instance/Component.h"

namespace qel {

void Component::DestroyWithFlags(uint32_t flags) {
    if ((flags & DF_FREE_MEMORY) != 0 && (flags & DF_POOL_MEMORY) == 0) {
        delete this;
    } else {
        this->~Component();
    }
}

} // namespace qel
