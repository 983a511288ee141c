#include "platform/crash/YvMiniDumpImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/log/IYvLog.h"
#include "platform/os/MiniDumpFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace yv {

String YvMiniDumpImpl::FormatFileName(const char* productName, const char* versionText,
                                      const os::LocalTime& time) {
    char name[MaxFileName + 1];
    std::snprintf(name, sizeof(name), "%s-%s %04i-%02i-%02i-%02i-%02i-%02i", productName, versionText,
                  time.year, time.month, time.day, time.hour, time.minute, time.second);
    return name;
}

bool YvMiniDumpImpl::Write(const ExceptionPointers* exception, const os::LocalTime& time, const char* comment,
                           size_t commentSize, bool askPath) {
    if (m_written.load()) {
        return false;
    }
    const IYvApp* app = GetApp();
    const String name = FormatFileName(app != nullptr ? app->GetProductName() : "",
                                       app != nullptr ? app->GetVersionText() : "", time);
    if (askPath) {
        return false; // no save dialog here: answered as cancelled
    }
    const String path = (app != nullptr ? WideToUtf8(app->GetDocumentsFolder()) : String()) + name + ".mdmp";
    m_written = true;

    IYvLog* log = GetLog();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (log != nullptr) {
            log->Log("Crash", "Could not open minidump file \"%s\" for writing (error: 0x%x)", path.c_str(),
                     error);
        }
        return false;
    }
    os::MiniDumpContent content = {};
    content.exceptionCode = exception != nullptr ? exception->code : 0;
    content.exceptionAddress = exception != nullptr ? exception->address : 0;
    content.context = exception != nullptr ? exception->context : nullptr;
    content.threadId = os::GetCurrentThreadId();
    content.comment = comment;
    content.commentSize = comment != nullptr ? commentSize : 0;
    bool written = os::WriteMiniDump(fd, content);
    written = ::close(fd) == 0 && written;
    if (log != nullptr) {
        log->Log("Crash", written ? "Created minidump at \"%s\"." : "Failed to create minidump at \"%s\".",
                 path.c_str());
    }
    return true;
}

} // namespace yv
