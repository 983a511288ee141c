#include "platform/crash/YvExceptionsImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/crash/IYvMiniDump.h"
#include "platform/log/IYvLog.h"
#include "platform/os/Folders.h"
#include "platform/os/System.h"
#include "platform/settings/DisplaySettings.h"
#include "platform/settings/IYvSettings.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace yv {

namespace {

struct ExceptionNameEntry {
    uint32_t code;
    const char* name;
};

constexpr ExceptionNameEntry ExceptionNames[] = {
    {0xC0000005, "Access violation"},
    {0x80000002, "Data misalignment"},
    {0x80000003, "A breakpoint was encountered"},
    {0x80000004, "Single step"},
    {0xC000008C, "Array bounds exceeded"},
    {0xC000008D, "Floating point denormal"},
    {0xC000008E, "Floating point division by zero"},
    {0xC000008F, "Floating point inexact result"},
    {0xC0000090, "Floating point invalid operation"},
    {0xC0000091, "Floating point overflow"},
    {0xC0000092, "Floating point stack overflow or underflow"},
    {0xC0000093, "Floating point underflow"},
    {0xC0000094, "Integer divide by zero"},
    {0xC0000095, "Integer overflow"},
    {0xC0000096, "Privileged instruction"},
    {0xC0000006, "Page error"},
    {0xC000001D, "Illegal instruction"},
    {0xC0000025, "Non continuable"},
    {0xC00000FD, "Stack overflow"},
    {0xC0000026, "Invalid disposition"},
    {0x80000001, "Guard page"},
    {0xC0000008, "Invalid handle"},
};

// The component that handles crashes; set by Install.
std::atomic<YvExceptionsImpl*> s_installedExceptions{nullptr};

void ForwardCrashToExceptions(const os::CrashException& exception) {
    if (YvExceptionsImpl* exceptions = s_installedExceptions.load()) {
        exceptions->HandleUnhandledException(exception);
    }
}

// The runtime aborts after it; the abort is then reported as a crash.
void IgnoreTermination() {}

String SettingOrEmpty(const char* name) {
    String value;
    IYvSettings* settings = GetSettings();
    if (settings == nullptr || !settings->GetString(name, SettingsGroupGeneral, value)) {
        value.clear();
    }
    return value;
}

[[noreturn]] void EndWithSignal(int signal) {
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
}

} // namespace

YvExceptionsImpl::~YvExceptionsImpl() {
    YvExceptionsImpl* self = this;
    s_installedExceptions.compare_exchange_strong(self, nullptr);
}

const char* YvExceptionsImpl::FindExceptionName(uint32_t code) {
    for (const ExceptionNameEntry& entry : ExceptionNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return nullptr;
}

String YvExceptionsImpl::HandlerPath() {
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) {
        return {};
    }
    exe[length] = '\0';
    String path(exe);
    const size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + CrashReportClient::HandlerName;
}

void YvExceptionsImpl::StartReporting() {
    if (m_client != nullptr) {
        return; // already running: one handler per process
    }
    const String handler = HandlerPath();
    if (handler.empty() || ::access(handler.c_str(), X_OK) != 0) {
        return;
    }
    const IYvApp* app = GetApp();
    const String appData = app != nullptr ? WideToUtf8(app->GetAppDataFolder()) : String();
    String database;
    if (!appData.empty()) {
        database = appData + "crashpad/";
        if (!os::CreateDirectories(std::string(database.c_str(), database.size() - 1))) {
            database.clear();
        }
    }
    if (database.empty()) {
        return;
    }
    IYvLog* log = GetLog();
    const String attachment = log != nullptr ? WideToUtf8(log->GetFilePath()) : String();
    auto client = std::make_unique<CrashReportClient>();
    if (!client->Start(handler.c_str(), database.c_str(), SettingOrEmpty("CrashReportEndpoint").c_str(),
                       SettingOrEmpty("CrashReportToken").c_str(), attachment.c_str())) {
        return; // crash reporting stays off
    }
    m_client = std::move(client);
    // A new client starts with an empty dictionary: every annotation is set again.
    m_current.clear();
    RefreshAnnotations();
}

void YvExceptionsImpl::Install() {
    StartReporting();
    s_installedExceptions = this;
    os::InstallCrashHandler(&ForwardCrashToExceptions);
    std::set_terminate(&IgnoreTermination);
}

void YvExceptionsImpl::GetExceptionName(String& out, const ExceptionPointers& exception) {
    // Codes outside the table have no system message here (no message table exists for them).
    const char* name = FindExceptionName(exception.code);
    out = name != nullptr ? name : "Unknown exception";
}

int YvExceptionsImpl::HandleUnhandledException(const ExceptionPointers& exception) {
    if (m_handling.load()) {
        return 1;
    }
    IYvLog* log = GetLog();
    String name;
    GetExceptionName(name, exception);
    if (log != nullptr) {
        log->LogMemoryStatistics("Crash");
        log->Log("Crash", "Unhandled exception at address 0x%016llx (code: 0x%08x): \"%s\"",
                 static_cast<unsigned long long>(exception.address), exception.code, name.c_str());
    }
    m_handling = true;
    const char* recent = log != nullptr ? log->GetRecentText() : "";
    const size_t recentSize = std::strlen(recent) + 1; // the comment keeps its terminating zero
    if (m_client != nullptr) {
        m_client->WriteReport(exception, os::GetCurrentThreadId(), recent, recentSize);
        EndWithSignal(exception.signal != 0 ? exception.signal : SIGABRT);
    }
    if (IYvMiniDump* miniDump = GetMiniDump()) {
        miniDump->Write(&exception, os::GetLocalTime(), recent, recentSize, false);
    }
    _exit(0);
}

bool YvExceptionsImpl::SetAnnotation(const char* key, const char* value) {
    if (key == nullptr || key[0] == '\0') {
        return false;
    }
    if (value == nullptr) {
        value = "";
    }
    const auto found = m_extra.find(std::string_view(key));
    if (found != m_extra.end() && found->second == value) {
        return false;
    }
    m_extra[String(key)] = value;
    return true;
}

void YvExceptionsImpl::RefreshAnnotations() {
    AnnotationMap next = m_extra;
    const IYvApp* app = GetApp();
    next["Platform"] = "PC";
    if (app != nullptr) {
        const SystemDescription& system = app->GetSystemDescription();
        next["GameName"] = app->GetProductName();
        next["Package"] = app->GetVersionText();
        next["WindowsVersion"] = app->GetOsDescription();
        next["CPUDescription"] = system.processorName;
        next["UserGeoID"] = system.userRegion;
        if (app->IsRendererStarted()) {
            char number[16];
            next["GPUDriverVersionRaw"] = system.gpuDriverVersionRaw;
            next["GPUDriverVersion"] = system.gpuDriverVersion;
            next["GPUDriverDescription"] = system.gpuDriverDescription;
            std::snprintf(number, sizeof(number), "%u", system.videoMemoryMB);
            next["VideoMemoryInMBs"] = number;
            std::snprintf(number, sizeof(number), "%u", system.systemMemoryMB);
            next["SystemMemoryInMBs"] = number;
            // One key per line of the display settings' text form.
            String text;
            ExportDisplaySettingsText(app->GetDisplaySettings(), text);
            String key = "DisplaySettings_";
            String value;
            bool inValue = false;
            for (const char c : text) {
                if (c == '\r') {
                    continue;
                }
                if (c == '\n') {
                    next[key] = value;
                    key = "DisplaySettings_";
                    value.clear();
                    inValue = false;
                } else if (c == '=' && !inValue) {
                    inValue = true;
                } else {
                    (inValue ? value : key) += c;
                }
            }
        }
    }

    // Added and changed keys are set in the crash reporter's dictionary, removed keys are taken out.
    for (const auto& [key, value] : next) {
        const auto current = m_current.find(key);
        if (current == m_current.end() || current->second != value) {
            if (m_client != nullptr) {
                m_client->SetAnnotation(key.c_str(), value.c_str());
            }
        }
    }
    for (const auto& [key, value] : m_current) {
        if (next.find(key) == next.end()) {
            if (m_client != nullptr) {
                m_client->RemoveAnnotation(key.c_str());
            }
        }
    }
    m_current = std::move(next);
}

} // namespace yv
