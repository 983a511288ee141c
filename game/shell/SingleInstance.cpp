#include "game/shell/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string SingleInstanceRuntimeFolder() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// The abstract address (leading NUL) of the socket; its length for bind and connect.
socklen_t SingleInstanceAddress(sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const std::string name = SingleInstance::GetSocketName();
    const size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

constexpr char SingleInstanceRaise[] = "raise";

} // namespace

SingleInstance::~SingleInstance() {
    Release();
}

std::string SingleInstance::GetLockPath() {
    char name[64];
    std::snprintf(name, sizeof(name), "/%s-%u.lock", LockName, static_cast<unsigned>(getuid()));
    std::string path = SingleInstanceRuntimeFolder();
    path.append(name);
    return path;
}

std::string SingleInstance::GetSocketName() {
    // The folder's hash keeps runs with different runtime folders (tests) apart.
    const size_t folder = std::hash<std::string>{}(SingleInstanceRuntimeFolder());
    char name[96];
    std::snprintf(name, sizeof(name), "%s-%u-%zx", WindowClassName, static_cast<unsigned>(getuid()), folder);
    return name;
}

bool SingleInstance::Acquire() {
    if (m_lockFd >= 0) {
        return true;
    }
    const int fd = open(GetLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::FindRunningGameWindow() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address;
    const socklen_t length = SingleInstanceAddress(address);
    bool sent = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        sent = send(fd, SingleInstanceRaise, sizeof(SingleInstanceRaise) - 1, MSG_NOSIGNAL) ==
               static_cast<ssize_t>(sizeof(SingleInstanceRaise) - 1);
    }
    close(fd);
    return sent;
}

bool SingleInstance::Listen() {
    if (m_listenFd >= 0) {
        return true;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address;
    const socklen_t length = SingleInstanceAddress(address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    m_listenFd = fd;
    return true;
}

bool SingleInstance::PollRaiseRequests() {
    bool raise = false;
    while (m_listenFd >= 0) {
        const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            break;
        }
        // The sender writes its few bytes before it closes; a short wait for them is enough.
        timeval timeout{0, 200000};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        char text[16] = {};
        const ssize_t got = recv(client, text, sizeof(text) - 1, 0);
        if (got == static_cast<ssize_t>(sizeof(SingleInstanceRaise) - 1) &&
            std::memcmp(text, SingleInstanceRaise, sizeof(SingleInstanceRaise) - 1) == 0) {
            raise = true;
        }
        close(client);
    }
    return raise;
}

void SingleInstance::Release() {
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
    if (m_lockFd >= 0) {
        close(m_lockFd);
        m_lockFd = -1;
    }
}
