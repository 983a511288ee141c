// Reads what the system description needs from Linux: the processor name (/proc/cpuinfo), the installed
// memory (/proc/meminfo), the region (the territory of the locale variables) and the display adapters
// (PCI devices of class 0x03xxxx under /sys/bus/pci/devices, named from pci.ids when present, their
// driver's version from /sys/module). The roots are parameters so tests read a fixture tree.
// Stateless; every reader falls back to its default instead of failing.
#pragma once

#include "platform/app/YvAllocator.h"

#include <cstdint>

namespace yv {

struct DisplayAdapterInfo {
    uint32_t vendor = 0;
    uint32_t device = 0;
    uint32_t subsystem = 0; // subsystem device in the high 16 bits, subsystem vendor in the low ones
    uint32_t revision = 0;
    String hardwareId; // "PCI\VEN_%04X&DEV_%04X&SUBSYS_%08X&REV_%02X"
    String description;
    String driverVersion; // empty when the driver's version cannot be found
};

class SystemProbe {
public:
    // root: prefix of /proc, /sys and /usr/share ("" for the running system).
    explicit SystemProbe(const char* root = "") : m_root(root) {}

    // "model name" of the first processor; "Unknown processor" when it cannot be read.
    String ReadProcessorName() const;
    // MemTotal in MiB; 0 when it cannot be read.
    uint32_t ReadInstalledMemoryMB() const;
    // The display adapters in PCI address order.
    Vector<DisplayAdapterInfo> ListDisplayAdapters() const;

    // The two-letter territory of LC_ALL, LC_MESSAGES or LANG (the first that is set), such as "GB" for
    // "en_GB.UTF-8"; "Unknown" otherwise.
    static String ReadRegion();
    static String FormatHardwareId(uint32_t vendor, uint32_t device, uint32_t subsystem, uint32_t revision);

private:
    String Path(const char* path) const { return m_root + path; }
    String LookUpPciName(uint32_t vendor, uint32_t device) const;

    String m_root;
};

} // namespace yv
