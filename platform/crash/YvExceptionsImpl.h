// The one implementation of yv::IYvExceptions.
//
// Crash reporting runs when the handler executable ("ashgrove-crash-handler") sits beside the program and
// the application-data folder can hold the report database ("crashpad/"); the service's endpoint and
// token are the settings "CrashReportEndpoint" (scheme, host and port, such as "https://host:6098") and
// "CrashReportToken" of group 0. There is no built-in address: without an endpoint, reports are kept
// until one is set. Without crash reporting, a crash writes a local minidump to the documents folder.
#pragma once

#include "platform/crash/CrashReportClient.h"
#include "platform/crash/IYvExceptions.h"

#include <atomic>
#include <map>
#include <memory>

namespace yv {

class YvExceptionsImpl : public IYvExceptions {
public:
    using AnnotationMap =
        std::map<String, String, std::less<>, Allocator::YvStlAllocator<std::pair<const String, String>>>;

    YvExceptionsImpl() = default;
    ~YvExceptionsImpl() override;

    void Install() override;
    void ParseCommandLine(const char*) override {}
    void GetExceptionName(String& out, const ExceptionPointers& exception) override;
    int HandleUnhandledException(const ExceptionPointers& exception) override;
    bool SetAnnotation(const char* key, const char* value) override;
    void RefreshAnnotations() override;

    bool IsReportingActive() const { return m_client != nullptr; }
    const AnnotationMap& GetCurrentAnnotations() const { return m_current; }
    const CrashReportClient* GetClient() const { return m_client.get(); }

    // The name of an exception code from the table, or null.
    static const char* FindExceptionName(uint32_t code);
    // The handler's path beside the running program.
    static String HandlerPath();

private:
    void StartReporting();

    std::atomic<bool> m_handling{false};
    AnnotationMap m_current;
    AnnotationMap m_extra;
    std::unique_ptr<CrashReportClient> m_client;
};

} // namespace yv
