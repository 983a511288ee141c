// Fuzzes the settings store's file reader: any file is either read or reported as corrupt, never a
// crash; and whatever the store writes back after reading it must read again without a complaint.

#include "platform/os/Registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

bool g_registryFuzzComplained = false;

void RegistryFuzzSink(const char*, const char*) {
    g_registryFuzzComplained = true;
}

// Inside the working folder (the build folder under CTest), reused by every run.
const std::string& RegistryFuzzFolder() {
    static const std::string folder = [] {
        ::mkdir("registry-fuzz-store", 0700);
        return std::string("registry-fuzz-store");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    yv::os::Registry::SetLogSink(&RegistryFuzzSink);
    const std::string path = RegistryFuzzFolder() + "/registry.reg";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    {
        yv::os::Registry store(path);
        store.OpenKey("Software\\Korrin Halden\\Ashgrove");
        // A change makes the store write its whole tree back.
        if (store.CreateKey("Fuzz\\Written") != yv::os::RegSuccess) {
            std::abort();
        }
        const uint32_t value = static_cast<uint32_t>(size);
        if (store.SetValue("Fuzz\\Written", "Size", yv::os::RegDword, &value, 4) != yv::os::RegSuccess) {
            std::abort();
        }
    }
    g_registryFuzzComplained = false;
    yv::os::Registry reread(path);
    uint32_t value = 0;
    uint32_t valueSize = 4;
    if (reread.QueryValue("Fuzz\\Written", "Size", nullptr, &value, &valueSize) != yv::os::RegSuccess ||
        value != static_cast<uint32_t>(size) || g_registryFuzzComplained) {
        std::abort(); // the store's own output did not read back
    }
    return 0;
}
