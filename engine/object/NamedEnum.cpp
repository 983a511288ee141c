#include "engine/object/NamedEnum.h"

#include <cstring>

namespace qel {

const char* NamedEnum::GetName(const NamedEnum& enumeration, uint64_t value, uint32_t skip) {
    if (enumeration.values == nullptr || enumeration.values->IsEmpty()) {
        return nullptr;
    }
    const ValueMap::Iterator found = enumeration.values->Find(value);
    if (found.IsEnd() || found->value == nullptr) {
        return nullptr;
    }
    const char* text = found->value;
    const size_t length = std::strlen(text);
    return text + (skip < length ? skip : length);
}

bool NamedEnum::FindValue(const NamedEnum& enumeration, const char* text, uint64_t* out) {
    if (enumeration.values == nullptr || text == nullptr) {
        return false;
    }
    for (const auto& node : *enumeration.values) {
        if (node.value != nullptr && std::strcmp(node.value, text) == 0) {
            if (out != nullptr) {
                *out = node.GetKey();
            }
            return true;
        }
    }
    return false;
}

} // namespace qel
