#include "platform/app/YvAppImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/log/IYvLog.h"
#include "platform/os/Folders.h"
#include "platform/os/System.h"

#include <cstdio>
#include <cstring>

namespace yv {

namespace {

// Windows paths of the folders hold at most 260 characters, terminator included.
constexpr size_t MaxPath = 260;

// Makes the folder (and its parents) and returns it with a trailing separator, or empty when it is too
// long or cannot be created.
WString MakeFolder(const String& path) {
    if (path.size() + 1 >= MaxPath || !os::CreateDirectories(std::string(path.c_str()))) {
        return {};
    }
    return Utf8ToWide(path + "/");
}

} // namespace

YvAppImpl::YvAppImpl()
    : m_documentsRoot(Utf8ToWide(os::GetUserDataFolder())),
      m_osDescription(os::DescribeOperatingSystem().c_str()) {}

void YvAppImpl::ParseCommandLine(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    if (std::strstr(text, "-porvik") != nullptr) {
        m_porvikMode = true;
    }
    if (std::strstr(text, "-benchmark") != nullptr) {
        m_benchmarkMode = true;
    }
    if (std::strstr(text, "-nolauncher") != nullptr) {
        m_launcherEnabled = false;
    }
    if (std::strstr(text, "-nodriverwarning") != nullptr) {
        m_driverWarningEnabled = false;
    }
}

bool YvAppImpl::PreInit(const AppConfig& config) {
    ParseCommandLine(config.commandLine.c_str());
    m_config = config;
    if (!ReadVersionInfo(config.instance)) {
        return false; // silent: the log is not open yet
    }
    if (!GetLog()->Initialize()) {
        return false;
    }
    GetLog()->Log("YvApp", "PreInit");
    GetLog()->Log("YvApp", "PreInit successful.");
    m_shutdownNeeded = true;
    return true;
}

uint32_t YvAppImpl::ComputeVersionNumber(const VersionInfo& version) {
    const uint64_t number = version.major * 10000000000ull + version.minor * 100000000ull +
                            version.build * 10000ull + version.revision * 100ull + 64ull;
    return static_cast<uint32_t>(number);
}

String YvAppImpl::FormatVersionText(const VersionInfo& version) {
    char text[256];
    std::snprintf(text, sizeof(text), "v%i.%i build %i.%i_%i", version.major, version.minor, version.build,
                  version.revision, 64);
    return text;
}

bool YvAppImpl::ReadVersionInfo(ModuleHandle instance) {
    if (instance == nullptr || instance->version == nullptr || instance->version->productName == nullptr) {
        return false;
    }
    const VersionInfo& version = *instance->version;
    m_productName = version.productName;
    m_versionNumber = ComputeVersionNumber(version);
    m_versionText = FormatVersionText(version);

    const String root = WideToUtf8(m_documentsRoot);
    m_documentsFolder = root.empty() ? WString() : MakeFolder(root + "/" + m_productName);
    m_directoryCreationFailed = m_documentsFolder.empty();

    m_appDataFolder.clear();
    if (!m_config.appDataSubFolder.empty() && !root.empty()) {
        String subFolder = WideToUtf8(m_config.appDataSubFolder);
        for (char& c : subFolder) {
            c = c == '\\' ? '/' : c;
        }
        m_appDataFolder = MakeFolder(root + "/" + subFolder);
    }
    return true;
}

} // namespace yv
