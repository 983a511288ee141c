#include "engine/object/DynamicHairData.h"

namespace qel {

namespace {

bool HairTableInside(const uint8_t* table, uint64_t bytes, const uint8_t* begin, size_t size) {
    if (bytes == 0) {
        return true;
    }
    if (table == nullptr || begin == nullptr || table < begin || (reinterpret_cast<uintptr_t>(table) & 7u) != 0) {
        return false;
    }
    const uint64_t offset = uint64_t(table - begin);
    return offset <= size && bytes <= size - offset;
}

} // namespace

bool CheckDynamicHairData(const uint8_t* data, const uint8_t* sectionBegin, size_t sectionSize, std::string* error) {
    const char* what = nullptr;
    if (!HairTableInside(data, DynamicHairData::Size, sectionBegin, sectionSize)) {
        what = "the record is too short or leaves its section";
    } else if (!HairTableInside(DynamicHairData::Read<const uint8_t*>(data, DynamicHairData::Styles),
                                uint64_t(DynamicHairData::GetStyleCount(data)) * DynamicHairData::StyleSize,
                                sectionBegin, sectionSize)) {
        what = "its style count runs past its section";
    } else if (!HairTableInside(DynamicHairData::Read<const uint8_t*>(data, DynamicHairData::Variants),
                                uint64_t(DynamicHairData::GetVariantCount(data)) * DynamicHairData::VariantSize,
                                sectionBegin, sectionSize)) {
        what = "its variant count runs past its section";
    }
    if (what != nullptr && error != nullptr) {
        *error = what;
    }
    return what == nullptr;
}

} // namespace qel
