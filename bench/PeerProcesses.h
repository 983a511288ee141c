// The body of main for benchmarks whose peers must run in processes of their own: an allocator that
// replaces malloc once it is loaded, or glibc with tunables that it reads only at process start. The
// program runs its own rows, then each peer as a child process, one after the other, so that no two
// processes measure at the same time. A peer is this program again or a sibling program of the build
// folder; it is told its role through the environment ("ASH_BENCH_PEER_ROLE") and gets the same command
// line, so filters and repetitions apply to every process. A child runs its rows and starts no peers.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchsetup {

struct PeerProcess {
    const char* program;                 // sibling program of this one; null for this program again
    const char* role;                    // what the child reads from PeerRole()
    std::initializer_list<const char*> environment; // extra "NAME=value" entries, replacing same names
};

// The role this process was started with; empty for the program the user started.
inline std::string PeerRole() {
    const char* role = getenv("ASH_BENCH_PEER_ROLE");
    return role != nullptr ? role : "";
}

inline std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return ".";
    }
    path.resize(size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Starts the peer with this process's arguments and waits for it; false when it could not be started or
// did not end with status 0.
inline bool RunPeer(const PeerProcess& peer, char** argv) {
    std::string path;
    if (peer.program == nullptr) {
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        path = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    } else {
        path = ProgramFolder() + "/" + peer.program;
    }
    std::vector<std::string> added;
    added.push_back(std::string("ASH_BENCH_PEER_ROLE=") + peer.role);
    for (const char* entry : peer.environment) {
        added.emplace_back(entry);
    }
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& extra : added) {
            const size_t nameLength = extra.find('=') + 1;
            replaced = replaced || strncmp(*entry, extra.c_str(), nameLength) == 0;
        }
        if (!replaced) {
            environment.push_back(*entry);
        }
    }
    for (std::string& extra : added) {
        environment.push_back(extra.data());
    }
    environment.push_back(nullptr);
    std::vector<char*> arguments;
    arguments.push_back(path.data());
    for (char** argument = argv + 1; *argument != nullptr; ++argument) {
        arguments.push_back(*argument);
    }
    arguments.push_back(nullptr);
    fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments.data(), environment.data()) != 0) {
        fprintf(stderr, "could not start the peer process %s\n", path.c_str());
        return false;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "the peer process %s (%s) failed\n", path.c_str(), peer.role);
        return false;
    }
    return true;
}

// Runs the rows registered in this process, then (unless this process is itself a peer) every peer.
inline int RunWithPeerProcesses(int argc, char** argv, std::initializer_list<PeerProcess> peers) {
    std::vector<char*> original(argv, argv + argc);
    original.push_back(nullptr);
    const std::string role = PeerRole();
    benchmark::AddCustomContext("process", role.empty() ? "main" : role);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!role.empty()) {
        return 0;
    }
    bool allRan = true;
    for (const PeerProcess& peer : peers) {
        allRan = RunPeer(peer, original.data()) && allRan;
    }
    return allRan ? 0 : 1;
}

} // namespace benchsetup
