#include "engine/instance/ComponentSlots.h"

#include <atomic>

namespace qel {

uint32_t AssignComponentTypeIndex() {
    static std::atomic<uint32_t> s_next{FixedComponentSlotCount};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace qel
