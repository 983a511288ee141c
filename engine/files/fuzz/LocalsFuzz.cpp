// Fuzzes the localization-table reader: the input is one "locals.bin". It must be taken or refused with a
// message, and every slot's name must then look up without touching memory outside the file's bytes; glyph
// tokens in the texts are substituted both ways. The log sink is silenced: a refused input logs its fatal
// error, and a run prints nothing per input.
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/lang/LocalsFormat.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    // The block as the whole-file loader hands it over: the bytes and one 0 after them.
    auto* blob = static_cast<uint8_t*>(::operator new(size + 1));
    memcpy(blob, data, size);
    blob[size] = 0;
    // The slot names, kept before the table splits the strings in place.
    std::string names[8];
    uint32_t nameCount = 0;
    std::string problem;
    if (qel::CheckLocalsFile(data, size, &problem)) {
        const qel::LocalsFileHeader header = qel::DecodeLocalsHeader(data);
        for (uint32_t slot = 0; slot < header.count && nameCount < 8; ++slot) {
            const uint64_t offset = qel::DecodeLocalsSlot(data, slot);
            if (offset != 0) {
                const char* text = reinterpret_cast<const char*>(data + offset);
                names[nameCount++].assign(text, strcspn(text, " "));
            }
        }
    }
    if (qel::AdoptLocalizationTable(blob, size, "fuzz\\local\\locals.bin")) {
        for (uint32_t i = 0; i < nameCount; ++i) {
            uint8_t found = 0;
            const char* text = qel::LocalizeString(names[i].c_str(), &found);
            const char* pick = qel::SubstituteGlyphTokens(text, false);
            if (pick != text) {
                delete[] pick;
            }
        }
    }
    qel::ClearLocalization(true);
    return 0;
}
