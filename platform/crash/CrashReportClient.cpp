#include "platform/crash/CrashReportClient.h"

#include "platform/os/Folders.h"
#include "platform/os/MiniDumpFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace yv {

namespace {

bool WriteCrashBytes(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writing to a handler that has gone away must not end the process with SIGPIPE: the signal is blocked
// for the write and a pending one is taken away again. Safe in a signal handler.
bool WriteToCrashHandler(int fd, const void* data, size_t size) {
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const bool ok = WriteCrashBytes(fd, data, size);
    if (!ok) {
        const timespec noWait = {0, 0};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

void CopyAnnotationText(char* target, const char* value) {
    std::snprintf(target, CrashReportClient::AnnotationSize, "%s", value != nullptr ? value : "");
}

} // namespace

CrashReportClient::CrashReportClient() : m_annotations(new Annotation[AnnotationCount]()) {}

CrashReportClient::~CrashReportClient() {
    if (m_toHandler >= 0) {
        ::close(m_toHandler); // the handler finishes its queue and ends
    }
    delete[] m_annotations;
}

bool CrashReportClient::Start(const std::string& handlerPath, const std::string& databasePath,
                              const std::string& endpoint, const std::string& token,
                              const std::string& attachmentPath) {
    if (IsRunning() || !os::CreateDirectories(databasePath + "pending") ||
        !os::CreateDirectories(databasePath + "completed")) {
        return false;
    }
    int toHandler[2];
    int fromHandler[2];
    if (::pipe2(toHandler, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(fromHandler, O_CLOEXEC) != 0) {
        ::close(toHandler[0]);
        ::close(toHandler[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHandler[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromHandler[1], 1);
    const std::string database = databasePath;
    const char* argv[] = {
        handlerPath.c_str(), "--database",           database.c_str(),  "--url", endpoint.c_str(),
        "--attachment",      attachmentPath.c_str(), "--no-rate-limit", nullptr};
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, handlerPath.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toHandler[0]);
    ::close(fromHandler[1]);
    bool ready = false;
    if (spawned == 0) {
        // The token goes through the pipe; then the handler says it is ready (or ends).
        const std::string hello = "token " + token + "\n";
        char answer[8] = {};
        size_t got = 0;
        if (WriteToCrashHandler(toHandler[1], hello.data(), hello.size())) {
            while (got < 6) {
                const ssize_t n = ::read(fromHandler[0], answer + got, 6 - got);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                got += static_cast<size_t>(n);
            }
        }
        ready = got == 6 && std::memcmp(answer, "ready\n", 6) == 0;
    }
    ::close(fromHandler[0]);
    if (!ready) {
        ::close(toHandler[1]);
        if (spawned == 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        return false;
    }
    m_toHandler = toHandler[1];
    m_handler = pid;
    m_databasePath = databasePath;
    return true;
}

void CrashReportClient::SetAnnotation(const char* key, const char* value) {
    if (key == nullptr || key[0] == '\0') {
        return;
    }
    Annotation* free = nullptr;
    for (size_t i = 0; i < AnnotationCount; ++i) {
        Annotation& entry = m_annotations[i];
        if (entry.key[0] != '\0' && std::strncmp(entry.key, key, AnnotationSize - 1) == 0) {
            CopyAnnotationText(entry.value, value);
            return;
        }
        if (entry.key[0] == '\0' && free == nullptr) {
            free = &entry;
        }
    }
    if (free != nullptr) {
        CopyAnnotationText(free->key, key);
        CopyAnnotationText(free->value, value);
    }
}

void CrashReportClient::RemoveAnnotation(const char* key) {
    if (key == nullptr) {
        return;
    }
    for (size_t i = 0; i < AnnotationCount; ++i) {
        Annotation& entry = m_annotations[i];
        if (entry.key[0] != '\0' && std::strncmp(entry.key, key, AnnotationSize - 1) == 0) {
            std::memset(&entry, 0, sizeof(entry));
        }
    }
}

bool CrashReportClient::WriteReport(const os::CrashException& exception, uint32_t threadId,
                                    const char* comment, size_t commentSize) {
    if (!IsRunning()) {
        return false;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "%lld-%d", static_cast<long long>(time(nullptr)),
                  static_cast<int>(getpid()));
    char folder[4096];
    std::snprintf(folder, sizeof(folder), "%spending/%s.new", m_databasePath.c_str(), name);
    if (::mkdir(folder, 0700) != 0) {
        return false;
    }
    char path[4200];
    std::snprintf(path, sizeof(path), "%s/minidump.mdmp", folder);
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const os::MiniDumpContent content = {exception.code, exception.address, exception.context,
                                         threadId,       comment,           commentSize};
    bool ok = os::WriteMiniDump(fd, content);
    ok = ::close(fd) == 0 && ok;

    std::snprintf(path, sizeof(path), "%s/annotations", folder);
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    for (size_t i = 0; i < AnnotationCount && ok; ++i) {
        const Annotation& entry = m_annotations[i];
        if (entry.key[0] != '\0') {
            ok = WriteCrashBytes(fd, entry.key, std::strlen(entry.key) + 1) &&
                 WriteCrashBytes(fd, entry.value, std::strlen(entry.value) + 1);
        }
    }
    ok = ::close(fd) == 0 && ok;

    // Complete reports only: the folder gets its final name once everything is written.
    char finalFolder[4096];
    std::snprintf(finalFolder, sizeof(finalFolder), "%spending/%s", m_databasePath.c_str(), name);
    if (!ok || ::rename(folder, finalFolder) != 0) {
        return false;
    }
    char line[80];
    const int length = std::snprintf(line, sizeof(line), "%s\n", name);
    return WriteToCrashHandler(m_toHandler, line, static_cast<size_t>(length));
}

} // namespace yv
