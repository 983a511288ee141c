#include "platform/app/YvAppImpl.h"

#include "platform/app/IYvLocalization.h"
#include "platform/app/SystemProbe.h"
#include "platform/app/YvAppImplLocal.h"
#include "platform/app/YvText.h"
#include "platform/crash/IYvCallstack.h"
#include "platform/crash/IYvExceptions.h"
#include "platform/graphics/IYvD3D.h"
#include "platform/graphics/IYvDLSS.h"
#include "platform/graphics/IYvDXGI.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/graphics/IYvADL.h"
#include "platform/graphics/IYvNvidia.h"
#include "platform/graphics/IYvSwapChain.h"
#include "platform/log/IYvLog.h"
#include "platform/os/Folders.h"
#include "platform/os/MessageBox.h"
#include "platform/os/System.h"
#include "platform/settings/IYvSettings.h"
#include "platform/store/IYvEpic.h"
#include "platform/store/IYvSteam.h"
#include "platform/window/IYvGameWindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace yv {

namespace {

// Windows paths of the folders hold at most 260 characters, terminator included.
constexpr size_t AppMaxPath = 260;

// Makes the folder (and its parents) and returns it with a trailing separator, or empty when it is too
// long or cannot be created.
WString MakeAppFolder(const String& path) {
    if (path.size() + 1 >= AppMaxPath || !os::CreateDirectories(std::string(path.c_str()))) {
        return {};
    }
    return Utf8ToWide(path + "/");
}

} // namespace

YvAppImpl::YvAppImpl()
    : m_documentsRoot(Utf8ToWide(os::GetUserDataFolder())),
      m_osDescription(os::DescribeOperatingSystem().c_str()) {
    MakeDefaultDisplaySettings(m_displaySettings);
    m_pendingSettings = m_displaySettings;
    // The Direct3D runtimes: start-up refuses to run without Direct3D 11; Direct3D 12 may be missing.
    m_renderRuntime = LoadRenderRuntime();
    if (!m_renderRuntime.d3d11Loaded) {
        LogTagged("Render", "Failed to load d3d11.dll");
        String caption;
        String message;
        LocalizedText(caption, "Launcher_D3D11NotInstalled_Caption");
        LocalizedText(message, "Launcher_D3D11NotInstalled_Message");
        os::ShowMessageBox(nullptr, message.c_str(), caption.c_str(), os::MessageBoxIcon::Error,
                           os::MessageBoxButtons::Ok);
    } else if (!m_renderRuntime.hasD3D11CreateDevice) {
        LogTagged("SwapChain", "Failed to obtain D3D11CreateDevice address");
    }
    ReadSystemDescription();
}

void YvAppImpl::LocalizedText(String& out, const char* key) const {
    if (IYvLocalization* localization = detail::AppService(&detail::ComponentTable::localization)) {
        localization->GetText(out, key, 0);
        return;
    }
    // Without the service the text is missing, marked as the service marks it.
    out = "?";
    out += key;
}

void YvAppImpl::LogTagged(const char* tag, const char* format, ...) {
    IYvLog* log = detail::AppService(&detail::ComponentTable::log);
    if (log == nullptr) {
        return;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    log->Log(tag, "%s", text);
}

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
    // The Direct3D and input services read nothing from the command line; the crash and store services
    // read their own switches.
    if (IYvExceptions* exceptions = detail::AppService(&detail::ComponentTable::exceptions)) {
        exceptions->ParseCommandLine(text);
    }
    if (IYvSteam* steam = detail::AppService(&detail::ComponentTable::steam)) {
        steam->ParseCommandLine(text);
    }
    if (IYvEpic* epic = detail::AppService(&detail::ComponentTable::epic)) {
        epic->ParseCommandLine(text);
    }
}

bool YvAppImpl::PreInit(const AppConfig& config) {
    ParseCommandLine(config.commandLine.c_str());
    m_config = config;
    m_preEnforce = config.preEnforceCallback;
    m_postEnforce = config.postEnforceCallback;
    m_renderThreadEnforce = config.renderThreadEnforceCallback;
    if (!ReadVersionInfo(config.instance)) {
        return false; // silent: the log is not open yet
    }
    if (IYvExceptions* exceptions = detail::AppService(&detail::ComponentTable::exceptions)) {
        exceptions->Install();
    }
    if (IYvCallstack* callstack = detail::AppService(&detail::ComponentTable::callstack)) {
        callstack->Initialize();
    }
    IYvLog* log = detail::AppService(&detail::ComponentTable::log);
    if (log == nullptr || !log->Initialize()) {
        return false;
    }
    LogTagged("YvApp", "PreInit");
    IYvSettings* settings = detail::AppService(&detail::ComponentTable::settings);
    if (settings == nullptr || !settings->Initialize()) {
        LogTagged("YvApp", "Failed to initialize settings.");
        return false;
    }
    // The start-up's settings writes are gathered into one, written with the first frame.
    settings->BeginWriteGathering();
    // The store services' results are asked for by the start-up.
    if (IYvSteam* steam = detail::AppService(&detail::ComponentTable::steam)) {
        steam->Initialize(m_config.storeAppId);
    }
    if (IYvEpic* epic = detail::AppService(&detail::ComponentTable::epic)) {
        epic->Initialize(m_config.epicOptions);
    }
    IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain);
    if (swapChain == nullptr || !swapChain->Init(2, 0)) {
        LogTagged("YvApp", "Failed to initialize swapchain.");
        return false;
    }
    LogTagged("YvApp", "PreInit successful.");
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
    m_documentsFolder = root.empty() ? WString() : MakeAppFolder(root + "/" + m_productName);
    m_directoryCreationFailed = m_documentsFolder.empty();

    m_appDataFolder.clear();
    if (!m_config.appDataSubFolder.empty() && !root.empty()) {
        String subFolder = WideToUtf8(m_config.appDataSubFolder);
        for (char& c : subFolder) {
            c = c == '\\' ? '/' : c;
        }
        m_appDataFolder = MakeAppFolder(root + "/" + subFolder);
    }
    m_descriptionChanged = true;
    return true;
}

uint32_t YvAppImpl::GetMonitorCount() const {
    const IYvMonitor* monitor = detail::AppService(&detail::ComponentTable::monitor);
    return monitor != nullptr ? monitor->GetCount() : 0;
}

const char* YvAppImpl::GetMonitorName(uint32_t index) const {
    const IYvMonitor* monitor = detail::AppService(&detail::ComponentTable::monitor);
    if (monitor == nullptr || index >= monitor->GetCount()) {
        return nullptr;
    }
    const MonitorDescPtr& desc = monitor->GetMonitor(index);
    return desc ? desc->name.c_str() : nullptr;
}

AspectViewport& YvAppImpl::FitAspectRect(AspectViewport& out, const AspectViewport& viewport) const {
    constexpr float WideAspect = 1.7777778f;
    const float w = static_cast<float>(viewport.width);
    const float s = w / static_cast<float>(viewport.height) / viewport.pixelAspect;
    float h = static_cast<float>(viewport.height) * s;
    float y = static_cast<float>(viewport.y) * s;
    float x = static_cast<float>(viewport.x);
    float width = w;
    const float aspect = w / h;
    out = viewport;
    if (aspect > WideAspect) {
        const float excess = w - h * WideAspect;
        x += excess / 2.0f;
        width = w - excess;
    } else if (aspect < WideAspect) {
        const float kept = w * 0.5625f;
        y += (h - kept) / 2.0f;
        h = kept;
    }
    out.x = static_cast<uint32_t>(std::ceil(x));
    out.width = static_cast<uint32_t>(std::ceil(width));
    out.y = static_cast<uint32_t>(std::ceil(y / s));
    out.height = static_cast<uint32_t>(std::ceil(h / s));
    out.aspect = aspect;
    return out;
}

bool YvAppImpl::IsDirectX12Supported() const {
    const IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    return d3d != nullptr && d3d->IsDirectX12Supported();
}

bool YvAppImpl::IsRayTracingSupported() const {
    const IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    return d3d != nullptr && d3d->IsRayTracingSupported();
}

bool YvAppImpl::IsDLSSActive() const {
    const IYvDLSS* dlss = detail::AppService(&detail::ComponentTable::dlss);
    if (dlss == nullptr || !dlss->IsAvailable()) {
        return false;
    }
    // While a change is being applied, the record being applied already decides.
    return (m_applying.load() ? m_pendingSettings.DLSS : m_displaySettings.DLSS) != 0;
}

int32_t YvAppImpl::ScaleByShadowQuality(float value) const {
    static constexpr float Factors[] = {0.25f, 0.5f, 1.0f, 1.3f};
    const uint32_t quality = m_displaySettings.ShadowQuality;
    const float factor = quality < 4 ? Factors[quality] : 1.0f;
    return static_cast<int32_t>(value * factor + 0.5f);
}

uint32_t YvAppImpl::GetAnisotropy(uint32_t defaultValue) const {
    switch (m_displaySettings.TextureFiltering) {
    case 0:
        return 1;
    case 2:
        return 4;
    case 3:
        return 8;
    case 4:
        return 16;
    default:
        return defaultValue;
    }
}

void YvAppImpl::SetCrashAnnotation(const char* key, const char* value) {
    IYvExceptions* exceptions = detail::AppService(&detail::ComponentTable::exceptions);
    if (exceptions != nullptr && exceptions->SetAnnotation(key, value)) {
        m_descriptionChanged = true;
    }
}

// Forwarders to the swap chain, the game window, the Direct3D service and the vendor services. Each asks
// its service at the time of the call; nothing is cached.

uint32_t YvAppImpl::SwapChainApiKind() const {
    const IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain);
    return swapChain != nullptr ? swapChain->GetApiKind() : 0;
}

SwapChainOutput YvAppImpl::GetSwapChainOutput(uint32_t index) const {
    const IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain);
    return swapChain != nullptr ? swapChain->GetOutput(index) : SwapChainOutput{};
}

void YvAppImpl::PrePresent(uint32_t eye) {
    if (IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain)) {
        swapChain->PrePresent(eye);
    }
}

bool YvAppImpl::HasMultipleOutputs() const {
    const IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain);
    return swapChain != nullptr && swapChain->GetOutputCount() > 1;
}

SwapChainDescription YvAppImpl::GetSwapChainDescription() const {
    const IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain);
    return swapChain != nullptr ? swapChain->GetDescription() : SwapChainDescription{};
}

SwapChainOutput YvAppImpl::GetCurrentOutputDesc() const {
    const IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain);
    return swapChain != nullptr ? swapChain->GetCurrentOutputDesc() : SwapChainOutput{};
}

bool YvAppImpl::IsWindowActive() const {
    const IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow);
    return window != nullptr && window->HasFocus();
}

bool YvAppImpl::IsFocusLost() const {
    if (!IsWindowActive()) {
        return true;
    }
    IYvSteam* steam = detail::AppService(&detail::ComponentTable::steam);
    return steam != nullptr && steam->IsOverlayActive();
}

void* YvAppImpl::GetWindowHandle() const {
    const IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow);
    return window != nullptr ? window->GetHandle() : nullptr;
}

bool YvAppImpl::IsFormatSupported(uint32_t format, uint32_t requiredSupport) const {
    const IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    if (d3d == nullptr) {
        return false;
    }
    if (d3d->GetDevice11() != nullptr) {
        uint32_t support = 0;
        return d3d->CheckFormatSupport(format, support) && (support & requiredSupport) == requiredSupport;
    }
    return d3d->GetDevice12() != nullptr;
}

uint32_t YvAppImpl::GetAmdGpuCount() const {
    const IYvADL* adl = detail::AppService(&detail::ComponentTable::adl);
    return adl != nullptr && adl->IsAvailable() ? adl->GetGpuCount() : 0;
}

void YvAppImpl::SetStereoEye(uint32_t eye) {
    IYvNvidia* nvidia = detail::AppService(&detail::ComponentTable::nvidia);
    if (nvidia != nullptr && nvidia->IsStereoActive()) {
        nvidia->SetStereoEye(eye);
    }
}

bool YvAppImpl::IgnoresStereoNotices() const {
    const IYvNvidia* nvidia = detail::AppService(&detail::ComponentTable::nvidia);
    return nvidia != nullptr && nvidia->IgnoresStereoNotices();
}

void* YvAppImpl::GetProbeDevice() const {
    const IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    return d3d != nullptr ? d3d->GetProbeDevice() : nullptr;
}

} // namespace yv
