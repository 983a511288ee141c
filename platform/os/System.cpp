#include "platform/os/System.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace yv::os {

namespace {

// Reads "<key>: <number> kB" style lines; returns the number in bytes or -1.
int64_t ReadKiloBytes(const char* file, const char* key) {
    std::ifstream in(file);
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':') {
            long long kiloBytes = 0;
            if (std::sscanf(line.c_str() + keyLength + 1, "%lld", &kiloBytes) == 1) {
                return static_cast<int64_t>(kiloBytes) * 1024;
            }
        }
    }
    return -1;
}

} // namespace

uint32_t GetCurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

bool IsDebuggerPresent() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::atoi(line.c_str() + 10) != 0;
        }
    }
    return false;
}

bool QueryMemoryStatus(MemoryStatus& status) {
    const int64_t total = ReadKiloBytes("/proc/meminfo", "MemTotal");
    const int64_t available = ReadKiloBytes("/proc/meminfo", "MemAvailable");
    const int64_t mapped = ReadKiloBytes("/proc/self/status", "VmSize");
    if (total < 0 || available < 0 || mapped < 0) {
        return false;
    }
    constexpr uint64_t UserAddressSpace = uint64_t(1) << 47;
    status.totalPhysical = static_cast<uint64_t>(total);
    status.availablePhysical = static_cast<uint64_t>(available);
    status.totalVirtual = UserAddressSpace;
    status.availableVirtual = UserAddressSpace - static_cast<uint64_t>(mapped);
    return true;
}

LocalTime GetLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

std::string DescribeOperatingSystem() {
    std::string text = "Linux";
    utsname name{};
    if (uname(&name) == 0) {
        text = std::string(name.sysname) + " " + name.release;
    }
    std::ifstream release("/etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string pretty = line.substr(12);
            if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"') {
                pretty = pretty.substr(1, pretty.size() - 2);
            }
            text += " (" + pretty + ")";
            break;
        }
    }
    return text;
}

} // namespace yv::os
