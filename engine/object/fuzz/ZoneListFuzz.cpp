// Fuzzes the zone list's reader: the input is the text of "zonelist.ids". It is read or refused without
// crashing or reading outside the text, and a list it accepts answers every name and id it holds, each
// name leading back to an id of that name.
#include "engine/object/ObjectZoneManager.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    qel::ObjectZoneManager* manager = qel::ObjectZoneManager::Get();
    if (!manager->SetZoneListText(reinterpret_cast<const char*>(data), size, "fuzz")) {
        if (manager->GetZoneCount() != 0) {
            abort(); // a refused list leaves no names behind
        }
        return 0;
    }
    const uint32_t count = manager->GetZoneCount();
    if (count > qel::ZoneNameList::MaxZoneId) {
        abort();
    }
    // Ids beyond the count answer "", id 0 null; a listed name finds an id with that very name.
    for (uint32_t id = 1; id <= count + 1 && id <= 4096; ++id) {
        const char* name = manager->GetZoneName(id);
        if (name == nullptr) {
            abort();
        }
        if (name[0] != '\0') {
            const uint32_t found = manager->FindZoneIDByName(name);
            if (found == 0 || found > id || strcmp(manager->GetZoneName(found), name) != 0) {
                abort();
            }
        }
    }
    if (manager->GetZoneName(0) != nullptr) {
        abort();
    }
    manager->ClearZoneNames();
    return 0;
}
