// Fuzzes the settings store's file reader: any file is read (its unreadable lines skipped and reported),
// never a crash; a file that drew a report is kept byte for byte beside it before the store rewrites it,
// and one that drew none is not; and whatever the store writes back must read again without a complaint.

#include "platform/os/Registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool g_registryFuzzComplained = false;

void RegistryFuzzSink(const char*, const char*) {
    g_registryFuzzComplained = true;
}

// One fixed time, so that the kept copy has one known name.
std::time_t RegistryFuzzClock() {
    return 86400;
}

// Inside the working folder (the build folder under CTest), reused by every run.
const std::string& RegistryFuzzFolder() {
    static const std::string folder = [] {
        ::mkdir("registry-fuzz-store", 0700);
        return std::string("registry-fuzz-store");
    }();
    return folder;
}

std::string RegistryFuzzKeptCopyPath(const std::string& path) {
    const std::time_t when = RegistryFuzzClock();
    std::tm local{};
    char stamp[32] = "";
    ::localtime_r(&when, &local);
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H.%M.%S", &local);
    return path + ".bad-" + stamp;
}

// The whole file; false when it cannot be opened.
bool RegistryFuzzRead(const std::string& path, std::string& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    out.clear();
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        out.append(buffer, count);
    }
    std::fclose(file);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    yv::os::Registry::SetLogSink(&RegistryFuzzSink);
    yv::os::Registry::SetClockForTesting(&RegistryFuzzClock);
    const std::string path = RegistryFuzzFolder() + "/registry.reg";
    const std::string keptPath = RegistryFuzzKeptCopyPath(path);
    ::unlink(keptPath.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    bool damaged = false;
    bool written = false;
    {
        g_registryFuzzComplained = false;
        yv::os::Registry store(path);
        store.OpenKey("Software\\Korrin Halden\\Ashgrove");
        damaged = g_registryFuzzComplained;
        // A change makes the store write its whole tree back (unless the file held that value already),
        // once for both changes.
        store.BeginDeferredWrites();
        if (store.CreateKey("Fuzz\\Written") != yv::os::RegSuccess) {
            std::abort();
        }
        const uint32_t value = static_cast<uint32_t>(size);
        if (store.SetValue("Fuzz\\Written", "Size", yv::os::RegDword, &value, 4) != yv::os::RegSuccess ||
            store.EndDeferredWrites() != yv::os::RegSuccess) {
            std::abort();
        }
        written = store.FileWriteCount() > 0;
        std::string kept;
        const bool keptExists = RegistryFuzzRead(keptPath, kept);
        if (keptExists != (damaged && written) ||
            (keptExists && kept != std::string(reinterpret_cast<const char*>(data), size))) {
            std::abort(); // a damaged file was not kept as it was, or a good one was kept
        }
        ::unlink(keptPath.c_str());
    }
    g_registryFuzzComplained = false;
    yv::os::Registry reread(path);
    uint32_t value = 0;
    uint32_t valueSize = 4;
    if (reread.QueryValue("Fuzz\\Written", "Size", nullptr, &value, &valueSize) != yv::os::RegSuccess ||
        value != static_cast<uint32_t>(size) || (g_registryFuzzComplained && (written || !damaged))) {
        std::abort(); // the store's own output did not read back, or a good file read differently
    }
    return 0;
}
