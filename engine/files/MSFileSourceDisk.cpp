#include "engine/files/MSFileSourceDisk.h"

#include "engine/core/LogChannel.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

int DiskHandleToFd(NativeFileHandle handle) {
    return int(reinterpret_cast<intptr_t>(handle) - 1);
}
NativeFileHandle DiskFdToHandle(int fd) {
    return reinterpret_cast<NativeFileHandle>(intptr_t(fd) + 1);
}

std::string DiskSystemPath(const char* path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

// Seconds between 1601-01-01 and 1970-01-01: file times count 100 ns units from 1601.
constexpr uint64_t DiskEpochDifference = 11644473600ull;

} // namespace

MSFileSourceDisk::~MSFileSourceDisk() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread != nullptr) {
        WaitForThread(m_thread, -1);
        CloseThreadHandle(m_thread);
    }
    if (m_completion != nullptr) {
        m_completion->Destroy();
    }
}

NativeFileHandle MSFileSourceDisk::Open(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    int fd = open(DiskSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // Only regular files are files here: a folder of the same name is not.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    return DiskFdToHandle(fd);
}

void MSFileSourceDisk::Close(NativeFileHandle handle) {
    if (handle != nullptr) {
        close(DiskHandleToFd(handle));
    }
}

bool MSFileSourceDisk::BeginRead(NativeFileHandle handle, uint32_t offset, uint32_t size,
                                 uint8_t* destination, const char*) {
    if (m_thread == nullptr) {
        uint32_t id = 0;
        m_thread = StartThread(&id, &MSFileSourceDisk::ReaderThreadBody, this, ThreadPriority_Highest, -1,
                               "MSFileSource Read Helper", 0);
        if (m_thread == nullptr) {
            return false;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_fd = DiskHandleToFd(handle);
        m_destination = destination;
        m_offset = offset;
        m_size = size;
        m_bytesRead = 0;
        m_status.store(StatusPending, std::memory_order_release);
        m_hasWork = true;
    }
    m_wake.notify_one();
    return true;
}

uint32_t MSFileSourceDisk::ReaderThreadBody(void* self) {
    MSFileSourceDisk* source = static_cast<MSFileSourceDisk*>(self);
    for (;;) {
        std::unique_lock lock(source->m_mutex);
        source->m_wake.wait(lock, [source] { return source->m_hasWork || source->m_quit; });
        if (source->m_quit) {
            return 0;
        }
        source->m_hasWork = false;
        int fd = source->m_fd;
        uint8_t* destination = source->m_destination;
        uint64_t offset = source->m_offset;
        uint32_t size = source->m_size;
        lock.unlock();

        uint32_t done = 0;
        int status = 0;
        while (done < size) {
            ssize_t got = pread(fd, destination + done, size - done, off_t(offset + done));
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                status = errno != 0 ? errno : EIO;
                break;
            }
            if (got == 0) {
                break; // end of file
            }
            done += uint32_t(got);
        }

        lock.lock();
        source->m_bytesRead = done;
        source->m_status.store(status, std::memory_order_release);
        FileEvent* completion = source->m_completion;
        lock.unlock();
        if (completion != nullptr) {
            completion->Signal();
        }
    }
}

int MSFileSourceDisk::PollRead(NativeFileHandle, uint32_t* bytesRead, const char* path) {
    int status = m_status.load(std::memory_order_acquire);
    if (status == StatusPending) {
        return FilePoll_Reading;
    }
    if (status != 0) {
        ReportFatalError("Disc error while reading file %s\n", path);
        return FilePoll_Failed;
    }
    std::lock_guard lock(m_mutex);
    *bytesRead = m_bytesRead;
    return FilePoll_Done;
}

uint32_t MSFileSourceDisk::GetSize(NativeFileHandle handle, const char* path) {
    struct stat info;
    if (handle == nullptr || fstat(DiskHandleToFd(handle), &info) != 0) {
        ReportFatalError("Disc error while reading file attributes of %s\n", path);
        return 0;
    }
    return uint32_t(uint64_t(info.st_size));
}

uint64_t MSFileSourceDisk::GetFileTimeByPath(const char* path) {
    struct stat info;
    if (stat(DiskSystemPath(path).c_str(), &info) != 0) {
        return 0;
    }
    return (uint64_t(info.st_mtim.tv_sec) + DiskEpochDifference) * 10000000ull +
           uint64_t(info.st_mtim.tv_nsec) / 100u;
}

void MSFileSourceDisk::SetEventManager(FileEventManager* manager) {
    if (m_completion == nullptr && manager != nullptr) {
        std::lock_guard lock(m_mutex);
        m_completion = manager->CreateEvent();
    }
}

} // namespace qel
