// Fuzzes the loading of compiled script types: the input is a script section's stored bytes as the script
// assembler writes them (relocation table, then the image). The fuzzer relocates the image the way the
// resolve system does (pointers inside the image; section 1 names the type itself, section 2 a registered
// helper type, any other section nothing), then registers the type with the script manager, links it and
// releases it. Broken images must be refused through the fatal path: nothing may read outside an image,
// crash or leak.
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptType.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t FuzzRecordSize[5] = {8, 16, 4, 8, 4};

qel::ScriptType* FuzzHelperType() {
    static qel::ScriptType* helper = [] {
        qel::ScriptType* type = qel::ScriptManager::CreateType(sizeof(qel::ScriptImageHeader));
        type->AddRef();
        type->GetData()[0] = 4;
        type->SetId(2);
        qel::ScriptManager::Get().RegisterType(type);
        qel::ScriptManager::Get().LinkQueuedTypes();
        return type;
    }();
    return helper;
}

void FuzzWritePointer(uint8_t* at, const void* pointer) {
    const uint64_t value = uint64_t(uintptr_t(pointer));
    memcpy(at, &value, sizeof(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    qel::ScriptType* helper = FuzzHelperType();
    if (size < 20 || size > (1u << 20)) {
        return 0;
    }
    uint32_t counts[5];
    memcpy(counts, data, sizeof(counts));
    uint64_t tableSize = sizeof(counts);
    for (uint32_t kind = 0; kind < 5; ++kind) {
        tableSize += uint64_t(counts[kind]) * FuzzRecordSize[kind];
    }
    if (tableSize > size) {
        return 0;
    }
    const uint32_t imageSize = uint32_t(size - tableSize);
    qel::ScriptType* type = qel::ScriptManager::CreateType(imageSize);
    type->AddRef();
    type->SetId(1);
    uint8_t* image = type->GetData();
    memcpy(image, data + tableSize, imageSize);
    const uint8_t* record = data + sizeof(counts);
    for (uint32_t kind = 0; kind < 5; ++kind) {
        for (uint32_t i = 0; i < counts[kind]; ++i, record += FuzzRecordSize[kind]) {
            uint32_t words[4];
            memcpy(words, record, FuzzRecordSize[kind]);
            if (kind == 0 && uint64_t(words[0]) + 8 <= imageSize && words[1] <= imageSize) {
                FuzzWritePointer(image + words[0], image + words[1]);
            } else if (kind == 1 && uint64_t(words[0]) + 8 <= imageSize) {
                const bool toHelper = words[2] == 2 && words[3] <= helper->GetSize();
                FuzzWritePointer(image + words[0], toHelper ? helper->GetData() + words[3] : nullptr);
            } else if (kind == 4) {
                const uint64_t offset = uint64_t(words[0] & 0x1FFFFFFu) * 4;
                if (offset + 8 <= imageSize) {
                    uint32_t id;
                    memcpy(&id, image + offset, 4);
                    id &= 0x7FFFFFFFu;
                    FuzzWritePointer(image + offset, id == 1 ? static_cast<void*>(type)
                                                     : id == 2 ? static_cast<void*>(helper)
                                                               : nullptr);
                }
            }
        }
    }
    qel::ScriptManager::Get().RegisterType(type);
    qel::ScriptManager::Get().LinkQueuedTypes();
    type->Release();
    return 0;
}
