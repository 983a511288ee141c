#include "platform/app/SystemProbe.h"

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "testing/RecordingLog.h"
#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace yv {
namespace {

using ash::testing::WriteFile;

// A fake /proc, /sys and /usr/share tree.
class SystemProbeTest : public ::testing::Test {
protected:
    void MakeDir(const std::string& relative) {
        std::string path = m_root.Path();
        size_t start = 0;
        while (start < relative.size()) {
            const size_t slash = relative.find('/', start + 1);
            path = m_root.Path() + relative.substr(0, slash);
            ::mkdir(path.c_str(), 0755);
            start = slash == std::string::npos ? relative.size() : slash;
        }
    }
    void Write(const std::string& relative, const std::string& content) {
        MakeDir(relative.substr(0, relative.rfind('/')));
        ASSERT_TRUE(WriteFile(m_root.Path() + relative, content));
    }
    // A PCI device with its ids; driver empty for none.
    void AddPciDevice(const std::string& address, const char* pciClass, const char* vendor,
                      const char* device, const char* driver) {
        const std::string dir = "/sys/bus/pci/devices/" + address + "/";
        Write(dir + "class", std::string(pciClass) + "\n");
        Write(dir + "vendor", std::string(vendor) + "\n");
        Write(dir + "device", std::string(device) + "\n");
        Write(dir + "subsystem_vendor", "0x1462\n");
        Write(dir + "subsystem_device", "0x3881\n");
        Write(dir + "revision", "0xa1\n");
        if (driver[0] != '\0') {
            MakeDir("/sys/bus/pci/drivers/" + std::string(driver));
            ASSERT_EQ(::symlink(("../../../bus/pci/drivers/" + std::string(driver)).c_str(),
                                (m_root.Path() + dir + "driver").c_str()),
                      0);
        }
    }

    ash::testing::TempDir m_root;
};

TEST_F(SystemProbeTest, ProcessorMemoryAndFallbacks) {
    const SystemProbe probe(m_root.Path().c_str());
    EXPECT_EQ(probe.ReadProcessorName(), "Unknown processor");
    EXPECT_EQ(probe.ReadInstalledMemoryMB(), 0u);
    EXPECT_TRUE(probe.ListDisplayAdapters().empty());

    Write("/proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 5800X 8-Core "
          "Processor  \n\nprocessor\t: 1\nmodel name\t: other\n");
    Write("/proc/meminfo", "MemTotal:       32768000 kB\nMemFree:         1000 kB\n");
    EXPECT_EQ(probe.ReadProcessorName(), "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(probe.ReadInstalledMemoryMB(), 32000u);
}

TEST_F(SystemProbeTest, RegionIsTheLocaleTerritory) {
    const struct {
        const char* all;
        const char* lang;
        const char* region;
    } cases[] = {
        {nullptr, "en_GB.UTF-8", "GB"}, {"de_AT@euro", "en_GB.UTF-8", "AT"}, {nullptr, "C.UTF-8", "Unknown"},
        {nullptr, nullptr, "Unknown"},  {nullptr, "fr_", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang != nullptr ? c.lang : "(none)");
        ash::testing::ScopedEnv all("LC_ALL", c.all);
        ash::testing::ScopedEnv messages("LC_MESSAGES", nullptr);
        ash::testing::ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(SystemProbe::ReadRegion(), c.region);
    }
}

TEST_F(SystemProbeTest, DisplayAdaptersFromPciDevices) {
    AddPciDevice("0000:00:02.0", "0x030000", "0x8086", "0x4680", "i915");
    AddPciDevice("0000:00:1f.3", "0x040300", "0x8086", "0x7ad0", "snd_hda_intel"); // audio: not listed
    AddPciDevice("0000:01:00.0", "0x030200", "0x10de", "0x2484", "nvidia");
    Write("/sys/module/nvidia/version", "535.104.05\n");
    Write("/usr/share/misc/pci.ids", "# ids\n10de  NVIDIA Corporation\n\t2484  GA104 [GeForce RTX 3070]\n"
                                     "\t\t1462 3881  subsystem\n8086  Intel Corporation\n");

    const Vector<DisplayAdapterInfo> adapters = SystemProbe(m_root.Path().c_str()).ListDisplayAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].hardwareId, "PCI\\VEN_8086&DEV_4680&SUBSYS_38811462&REV_A1");
    EXPECT_EQ(adapters[0].description, "Intel Corporation Display adapter 8086:4680");
    EXPECT_EQ(adapters[0].driverVersion, "i915"); // no module version in the fixture
    EXPECT_EQ(adapters[1].vendor, 0x10DEu);
    EXPECT_EQ(adapters[1].hardwareId, "PCI\\VEN_10DE&DEV_2484&SUBSYS_38811462&REV_A1");
    EXPECT_EQ(adapters[1].description, "NVIDIA Corporation GA104 [GeForce RTX 3070]");
    EXPECT_EQ(adapters[1].driverVersion, "535.104.05");
}

class SystemDescriptionTest : public SystemProbeTest {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        detail::g_componentTable = &m_table;
        m_app.SetSystemRoot(m_root.Path().c_str());
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    ash::testing::RecordingLog m_log;
    detail::ComponentTable m_table{};
    YvAppImpl m_app;
};

TEST_F(SystemDescriptionTest, ActiveAdapterAndDriverAreFoundAndListedOnEveryQuery) {
    AddPciDevice("0000:01:00.0", "0x030000", "0x10de", "0x2484", "nvidia");
    AddPciDevice("0000:02:00.0", "0x030000", "0x1002", "0x73bf", "");
    Write("/sys/module/nvidia/version", "535.104.05\n");
    for (int query = 0; query < 2; ++query) {
        m_log.Clear();
        m_app.QueryGPUDriverInfo(nullptr);
        EXPECT_EQ(m_log.Texts("YvApp"),
                  (std::vector<std::string>{
                      "Querying GPU Driver Info...",
                      "Enumerating available display adapters:", "\t\tDisplay adapter 10DE:2484 (active)",
                      "\t\tDisplay adapter 1002:73BF", "Successfully found GPU Driver Info"}));
    }
    EXPECT_STREQ(m_app.GetDriverDescription(), "Display adapter 10DE:2484");
    EXPECT_STREQ(m_app.GetDriverVersion(), "535.104.05");
    String vendorVersion;
    m_app.GetVendorDriverVersion(vendorVersion);
    EXPECT_EQ(vendorVersion, "535.104");
    EXPECT_TRUE(m_app.IsDescriptionChanged());
    EXPECT_EQ(m_app.GetSystemDescription().gpuDriverVersionRaw, "535.104.05");
}

TEST_F(SystemDescriptionTest, AdapterWithoutDriverAndMachineWithoutAdapter) {
    AddPciDevice("0000:02:00.0", "0x030000", "0x1002", "0x73bf", "");
    m_app.QueryGPUDriverInfo(nullptr);
    EXPECT_EQ(m_log.Texts("YvApp").back(), "Failed to get GPU Driver Info");
    EXPECT_STREQ(m_app.GetDriverVersion(), "");
    EXPECT_STREQ(m_app.GetDriverDescription(), "Display adapter 1002:73BF");

    ash::testing::TempDir emptyRoot;
    m_app.SetSystemRoot(emptyRoot.Path().c_str());
    m_app.QueryGPUDriverInfo(nullptr);
    // Software rendering still describes an adapter, so that start-up's driver checks find one.
    EXPECT_STRNE(m_app.GetDriverDescription(), "");
    EXPECT_STRNE(m_app.GetDriverVersion(), "");
    EXPECT_STREQ(m_app.GetCpuName(), "Unknown processor");
    EXPECT_EQ(m_app.GetInstalledMemoryMB(), 0u);
}

} // namespace
} // namespace yv
