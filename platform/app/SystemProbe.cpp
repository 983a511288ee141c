#include "platform/app/SystemProbe.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace yv {

namespace {

bool ReadProbeLine(const String& path, std::string& line) {
    std::ifstream file(path.c_str());
    return static_cast<bool>(std::getline(file, line));
}

// A sysfs number such as "0x10de" or "0x030000"; false when the file is missing or not a number.
bool ReadProbeHex(const String& path, uint32_t& value) {
    std::string line;
    if (!ReadProbeLine(path, line)) {
        return false;
    }
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(line.c_str(), &end, 16);
    if (end == line.c_str()) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

std::string TrimProbeText(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

} // namespace

String SystemProbe::ReadProcessorName() const {
    std::ifstream file(Path("/proc/cpuinfo").c_str());
    std::string line;
    while (std::getline(file, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && TrimProbeText(line.substr(0, colon)) == "model name") {
            const std::string name = TrimProbeText(line.substr(colon + 1));
            if (!name.empty()) {
                return String(name.c_str());
            }
        }
    }
    return "Unknown processor";
}

uint32_t SystemProbe::ReadInstalledMemoryMB() const {
    std::ifstream file(Path("/proc/meminfo").c_str());
    std::string line;
    while (std::getline(file, line)) {
        unsigned long long kib = 0;
        if (std::sscanf(line.c_str(), "MemTotal: %llu kB", &kib) == 1) {
            return static_cast<uint32_t>(kib >> 10);
        }
    }
    return 0;
}

String SystemProbe::FormatHardwareId(uint32_t vendor, uint32_t device, uint32_t subsystem,
                                     uint32_t revision) {
    char text[64];
    std::snprintf(text, sizeof(text), "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%08X&REV_%02X", vendor & 0xFFFF,
                  device & 0xFFFF, subsystem, revision & 0xFF);
    return text;
}

String SystemProbe::LookUpPciName(uint32_t vendor, uint32_t device) const {
    // pci.ids: "vvvv  Vendor" lines, each followed by "\tdddd  Device" lines.
    std::ifstream file(Path("/usr/share/misc/pci.ids").c_str());
    std::string line;
    std::string vendorName;
    bool inVendor = false;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] != '\t') {
            if (inVendor) {
                break; // the vendor's devices are over
            }
            unsigned id = 0;
            if (line.size() > 6 && std::sscanf(line.c_str(), "%4x", &id) == 1 && id == vendor) {
                inVendor = true;
                vendorName = TrimProbeText(line.substr(4));
            }
        } else if (inVendor && line.size() > 7 && line[1] != '\t') {
            unsigned id = 0;
            if (std::sscanf(line.c_str() + 1, "%4x", &id) == 1 && id == device) {
                return String((vendorName + " " + TrimProbeText(line.substr(5))).c_str());
            }
        }
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%s%sDisplay adapter %04X:%04X", vendorName.c_str(),
                  vendorName.empty() ? "" : " ", vendor, device);
    return text;
}

Vector<DisplayAdapterInfo> SystemProbe::ListDisplayAdapters() const {
    Vector<DisplayAdapterInfo> adapters;
    const String base = Path("/sys/bus/pci/devices");
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) {
        return adapters;
    }
    Vector<String> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    for (const String& name : names) {
        const String device = base + "/" + name + "/";
        uint32_t pciClass = 0;
        if (!ReadProbeHex(device + "class", pciClass) || (pciClass >> 16) != 0x03) {
            continue;
        }
        DisplayAdapterInfo info;
        uint32_t subsystemVendor = 0;
        uint32_t subsystemDevice = 0;
        ReadProbeHex(device + "vendor", info.vendor);
        ReadProbeHex(device + "device", info.device);
        ReadProbeHex(device + "subsystem_vendor", subsystemVendor);
        ReadProbeHex(device + "subsystem_device", subsystemDevice);
        ReadProbeHex(device + "revision", info.revision);
        info.subsystem = (subsystemDevice << 16) | (subsystemVendor & 0xFFFF);
        info.hardwareId = FormatHardwareId(info.vendor, info.device, info.subsystem, info.revision);
        info.description = LookUpPciName(info.vendor, info.device);

        // The driver's own version when the module reports one, else the kernel's (in-tree drivers).
        char target[512];
        const ssize_t length = ::readlink((device + "driver").c_str(), target, sizeof(target) - 1);
        if (length > 0) {
            target[length] = '\0';
            const char* slash = std::strrchr(target, '/');
            const String driver = slash != nullptr ? slash + 1 : target;
            std::string version;
            if (ReadProbeLine(Path("/sys/module/") + driver + "/version", version) &&
                !TrimProbeText(version).empty()) {
                info.driverVersion = String(TrimProbeText(version).c_str());
            } else if (utsname system; m_root.empty() && ::uname(&system) == 0) {
                info.driverVersion = String(driver + " " + system.release);
            } else {
                info.driverVersion = driver;
            }
        }
        adapters.push_back(std::move(info));
    }
    return adapters;
}

String SystemProbe::ReadRegion() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') {
            continue;
        }
        // language[_TERRITORY][.codeset][@modifier]
        const char* underscore = std::strchr(value, '_');
        if (underscore != nullptr && std::isupper(static_cast<unsigned char>(underscore[1])) &&
            std::isupper(static_cast<unsigned char>(underscore[2])) &&
            !std::isalpha(static_cast<unsigned char>(underscore[3]))) {
            return String(underscore + 1, 2);
        }
        return "Unknown";
    }
    return "Unknown";
}

} // namespace yv
