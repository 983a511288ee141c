// A one-request HTTP server on 127.0.0.1 for upload tests: it listens on a free port, accepts one
// connection on its own thread, reads one request (headers and Content-Length body), answers
// "200 OK" and stops. WaitForRequest waits on the thread's own signal with a bounded timeout.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace yv {

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::chrono::milliseconds acceptTimeout) : m_acceptTimeout(acceptTimeout) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

    ~LoopbackHttpServer() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    int Port() const { return m_port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The request (head and body), or empty when none came in time.
    std::string WaitForRequest(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait_for(lock, timeout, [this] { return m_finished; });
        return m_request;
    }

private:
    void Serve() {
        std::string request;
        pollfd listening = {m_listener, POLLIN, 0};
        if (::poll(&listening, 1, static_cast<int>(m_acceptTimeout.count())) == 1) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                request = ReadRequest(connection);
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)!::write(connection, answer, sizeof(answer) - 1);
                ::close(connection);
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = request;
        m_finished = true;
        m_done.notify_all();
    }

    static std::string ReadRequest(int connection) {
        std::string data;
        size_t expected = std::string::npos;
        char buffer[65536];
        while (true) {
            pollfd readable = {connection, POLLIN, 0};
            if (::poll(&readable, 1, 10000) != 1) {
                break;
            }
            const ssize_t got = ::read(connection, buffer, sizeof(buffer));
            if (got <= 0) {
                break;
            }
            data.append(buffer, static_cast<size_t>(got));
            const size_t headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos && expected == std::string::npos) {
                const size_t field = data.find("Content-Length: ");
                if (field == std::string::npos || field > headEnd) {
                    break;
                }
                expected = headEnd + 4 + std::stoul(data.substr(field + 16));
                if (data.find("Expect: 100-continue") < headEnd) {
                    const char goOn[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    (void)!::write(connection, goOn, sizeof(goOn) - 1);
                }
            }
            if (expected != std::string::npos && data.size() >= expected) {
                break;
            }
        }
        return data;
    }

    std::chrono::milliseconds m_acceptTimeout;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::string m_request;
};

} // namespace yv
