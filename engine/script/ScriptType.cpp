#include "engine/script/ScriptType.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"

namespace qel {

ScriptType::ScriptType(uint32_t size) {
    m_data =
        static_cast<uint8_t*>(GetDefaultHeapAllocator()->Alloc(size != 0 ? size : 1, AllocCategory_General));
    m_size = m_data != nullptr ? size : 0;
    if (m_data != nullptr) {
        memset(m_data, 0, m_size);
    }
}

ScriptType::~ScriptType() {
    GetDefaultHeapAllocator()->Free(m_data);
}

bool ScriptType::IsNamed(const ScriptType* type, uint16_t nameId) {
    // The parent chain is bounded: a broken image must not loop for ever.
    for (uint32_t depth = 0; type != nullptr && depth < 256; ++depth) {
        if (type->ReadImage<uint16_t>(Image_NameSymbol) == nameId) {
            return true;
        }
        type = type->ReadImage<const ScriptType*>(Image_Parent);
    }
    return false;
}

} // namespace qel
