// Writes the dynamic hair fuzzer's seeds into the folder given: the stored bytes of zone sections made
// with the zone section builder, each with "dynamichair" type data (marked and unmarked styles and
// variants; a hair object; empty tables).
#include "engine/object/DynamicHairData.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace Hair = qel::DynamicHairData;

bool WriteSeed(const std::string& folder, const char* name, uint32_t zoneId, const std::vector<uint8_t>& styles,
               const std::vector<uint8_t>& variants) {
    ashdata::ZoneSectionBuilder zone(3, "object");
    zone.SetName("hair_owner");
    const uint32_t stylesAt = Hair::Size;
    const uint32_t variantsAt = stylesAt + uint32_t(styles.size()) * Hair::StyleSize;
    std::string bytes(variantsAt + variants.size() * Hair::VariantSize, '\0');
    const uint16_t styleCount = uint16_t(styles.size());
    const uint16_t variantCount = uint16_t(variants.size());
    const int16_t points[2] = {3, -1};
    memcpy(bytes.data() + Hair::ZoneId, &zoneId, 4);
    memcpy(bytes.data() + Hair::OwnerPoint, points, 4);
    memcpy(bytes.data() + Hair::StyleCount, &styleCount, 2);
    memcpy(bytes.data() + Hair::VariantCount, &variantCount, 2);
    for (size_t i = 0; i < styles.size(); ++i) {
        bytes[stylesAt + i * Hair::StyleSize + Hair::StyleStartMark] = char(styles[i]);
    }
    for (size_t i = 0; i < variants.size(); ++i) {
        bytes[variantsAt + i * Hair::VariantSize + Hair::VariantStartMark] = char(variants[i]);
    }
    zone.AddTypeData("dynamichair", bytes);
    if (!styles.empty()) {
        zone.AddTypeDataPointer(Hair::Styles, stylesAt);
    }
    if (!variants.empty()) {
        zone.AddTypeDataPointer(Hair::Variants, variantsAt);
    }
    std::ofstream out(folder + "/" + name, std::ios::binary);
    const std::string stored = zone.Build().StoredBytes();
    out.write(stored.data(), std::streamsize(stored.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = WriteSeed(folder, "marked", 9, {0, 1, 0, 1}, {0, 0, 1, 1}) &&
                         WriteSeed(folder, "plain", 9, {0}, {0, 0}) && WriteSeed(folder, "empty", 0, {}, {});
    return written ? 0 : 1;
}
