#include "testing/Xvfb.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

extern char** environ;

namespace ash::testing {

namespace {

// How long the server gets to end after SIGTERM before it is killed.
constexpr int XvfbStopTimeoutMs = 5000;

// Waits up to timeoutMs for the child to end and reaps it; false when it is still running.
bool WaitForXvfbExit(pid_t pid, int timeoutMs) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd wait = {pidfd, POLLIN, 0};
        while (poll(&wait, 1, timeoutMs) < 0 && errno == EINTR) {
        }
        close(pidfd);
    }
    int status = 0;
    return waitpid(pid, &status, pidfd >= 0 ? WNOHANG : 0) == pid;
}

bool FindXvfb(std::string& path) {
    const char* env = std::getenv("PATH");
    std::string dirs = env != nullptr ? env : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

void AppendBigEndian(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void AppendPngChunk(std::string& out, const char* type, const std::string& data) {
    AppendBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    AppendBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))));
}

} // namespace

XvfbServer::XvfbServer(int width, int height, int depth, int startTimeoutMs) {
    std::string xvfb;
    if (!FindXvfb(xvfb)) {
        m_error = "Xvfb is not installed";
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return;
    }
    // Only the write end goes to the child, without close-on-exec, as the fd Xvfb reports its display on.
    const int childFd = fcntl(pipeFds[1], F_DUPFD, 3);
    close(pipeFds[1]);
    const std::string fdText = std::to_string(childFd);
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> args = {xvfb,   "-displayfd", fdText, "-screen", "0",
                                     screen, "-nolisten",  "tcp",  "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(childFd);
    if (spawned != 0) {
        close(pipeFds[0]);
        m_error = "Xvfb could not be started";
        return;
    }
    m_pid = pid;

    // Xvfb writes the display number and a line end once it accepts connections.
    std::string number;
    pollfd readable = {pipeFds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        const int ready = poll(&readable, 1, startTimeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char buffer[32];
        const ssize_t got = ready > 0 ? read(pipeFds[0], buffer, sizeof(buffer)) : 0;
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) {
        m_error = "Xvfb did not report a display in time";
        Stop();
        return;
    }
    number.erase(number.find('\n'));
    m_display = ":" + number;
    if (const char* previous = std::getenv("DISPLAY")) {
        m_previousDisplay = previous;
    }
    setenv("DISPLAY", m_display.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    if (!m_display.empty()) {
        if (m_previousDisplay) {
            setenv("DISPLAY", m_previousDisplay->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    Stop();
}

void XvfbServer::Stop() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    if (!WaitForXvfbExit(m_pid, XvfbStopTimeoutMs)) {
        kill(m_pid, SIGKILL);
        WaitForXvfbExit(m_pid, XvfbStopTimeoutMs);
    }
    m_pid = -1;
    m_display.clear();
}

std::string TestOutputFolder() {
    const char* env = std::getenv("ASH_TEST_OUTPUT");
    std::string folder = env != nullptr && env[0] != '\0' ? env : "test-output";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return {};
    }
    return folder.back() == '/' ? folder : folder + "/";
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba, size_t pitch) {
    if (width == 0 || height == 0 || rgba == nullptr) {
        return false;
    }
    // Every row starts with filter type 0 (none).
    std::string raw;
    raw.reserve((static_cast<size_t>(width) * 4 + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(rgba + y * pitch), static_cast<size_t>(width) * 4);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                 reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::string header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, filter 0, no interlace
    std::string file("\x89PNG\r\n\x1a\n", 8);
    AppendPngChunk(file, "IHDR", header);
    AppendPngChunk(file, "IDAT", packed);
    AppendPngChunk(file, "IEND", std::string());

    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

} // namespace ash::testing
