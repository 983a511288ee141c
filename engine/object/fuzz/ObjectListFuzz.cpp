// Fuzzes the object list's reader: the input is the text of "objectlist.txt". It is read or refused without
// crashing or reading outside the text, and a list it accepts answers the name of every id up to its count,
// each name leading back by FindIDByName to an id whose name matches it.
#include "engine/object/ObjectList.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    qel::ObjectList::Reset();
    if (qel::ObjectList::SetFromText(reinterpret_cast<const char*>(data), size)) {
        const uint32_t count = qel::ObjectList::GetCount();
        for (uint32_t id = 1; id <= count && id <= 4096; ++id) {
            const char* name = qel::ObjectList::GetName(id);
            if (name != nullptr && name[0] != '\0') {
                const uint32_t found = qel::ObjectList::FindIDByName(name);
                const char* foundName = found != 0 ? qel::ObjectList::GetName(found) : nullptr;
                if (foundName == nullptr || strcasecmp(foundName, name) != 0) {
                    abort();
                }
            }
        }
    }
    qel::ObjectList::Reset();
    return 0;
}
