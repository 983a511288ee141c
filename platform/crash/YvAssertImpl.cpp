#include "platform/crash/YvAssertImpl.h"

#include <cstdio>
#include <new>
#include <unistd.h>

namespace yv {

namespace {

// The file name after the last path separator (either kind).
const char* AssertFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

} // namespace

int YvAssertImpl::Report(const char* file, int line, const char* expression, AssertRecord** slot) {
    AssertRecord unkept; // for a site without a slot, or when no record can be allocated
    AssertRecord* record = &unkept;
    if (slot != nullptr) {
        if (*slot == nullptr) {
            *slot = new (std::nothrow) AssertRecord();
        }
        if (*slot != nullptr) {
            record = *slot;
        }
    }
    ++record->hitCount;

    char fileName[MaxFileName + 1];
    std::snprintf(fileName, sizeof(fileName), "%s", AssertFileName(file != nullptr ? file : ""));
    char message[MessageSize];
    std::snprintf(message, sizeof(message), "\"%s\" (%s:%i)", expression != nullptr ? expression : "",
                  fileName, line);

    int result = 0;
    if (record->ignoreAll) {
        result = 2;
        ++record->ignoreCount;
    } else {
        const int answer = m_failDialog != nullptr ? m_failDialog->ShowAssert(message) : 2;
        if (answer == 1) {
            _exit(-1);
        }
        if (answer == 3) {
            result = 1;
            ++record->ignoreCount;
        } else if (answer == 4) {
            ++record->ignoreCount;
            record->ignoreAll = true;
            result = 2;
        }
    }
    if (m_log != nullptr) {
        m_log->Log("Assert", "%s (hitCount %lld ignoreCount %lld ignoreAll %s)", message,
                   static_cast<long long>(record->hitCount), static_cast<long long>(record->ignoreCount),
                   record->ignoreAll ? "yes" : "no");
    }
    return result;
}

} // namespace yv
