#include "platform/os/MiniDumpFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

namespace yv::os {

namespace {

constexpr uint32_t MiniDumpContextSize = 1232;
constexpr uint32_t MiniDumpContextAmd64 = 0x100000;
constexpr uint32_t MiniDumpContextControlInteger = 0x3;
constexpr uint32_t MiniDumpModuleSize = 108;
constexpr uint32_t MiniDumpThreadSize = 48;
constexpr uint32_t MiniDumpExceptionStreamSize = 168;
constexpr uint32_t MiniDumpSystemInfoSize = 56;
constexpr uint32_t MiniDumpStreamCount = 5;
constexpr uint64_t MiniDumpMaxStack = 64 * 1024;
constexpr size_t MiniDumpMaxModules = 512;
constexpr size_t MiniDumpMapsSize = 512 * 1024;
constexpr size_t MiniDumpMaxPath = 256;

struct MiniDumpModule {
    uint64_t base;
    uint64_t end;
    char path[MiniDumpMaxPath];
    uint32_t pathLength;
};

// Static so that nothing is allocated in a signal handler.
char s_miniDumpMaps[MiniDumpMapsSize];
MiniDumpModule s_miniDumpModules[MiniDumpMaxModules];

// A little-endian record built in place, then written.
class MiniDumpRecord {
public:
    explicit MiniDumpRecord(uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {
        std::memset(bytes, 0, size);
    }
    void Put16(size_t at, uint16_t value) { std::memcpy(m_bytes + at, &value, 2); }
    void Put32(size_t at, uint32_t value) { std::memcpy(m_bytes + at, &value, 4); }
    void Put64(size_t at, uint64_t value) { std::memcpy(m_bytes + at, &value, 8); }
    const uint8_t* Data() const { return m_bytes; }
    size_t Size() const { return m_size; }

private:
    uint8_t* m_bytes;
    size_t m_size;
};

class MiniDumpStream {
public:
    explicit MiniDumpStream(int fd) : m_fd(fd) {}
    bool Write(const void* data, size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t written = ::write(m_fd, bytes, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes += written;
            size -= static_cast<size_t>(written);
            m_offset += static_cast<uint32_t>(written);
        }
        return true;
    }
    bool Write(const MiniDumpRecord& record) { return Write(record.Data(), record.Size()); }
    // Memory that may not be readable: the kernel reports a fault as an error instead of a signal. The
    // system call is made directly, so that memory checkers do not inspect the raw stack bytes.
    bool WriteMemory(const void* data, size_t size, size_t& written) {
        written = 0;
        const ssize_t result = ::syscall(SYS_write, m_fd, data, size);
        if (result > 0) {
            written = static_cast<size_t>(result);
            m_offset += static_cast<uint32_t>(result);
        }
        return result >= 0;
    }
    bool Pad(uint32_t alignment) {
        static const uint8_t zeros[8] = {};
        const uint32_t padding = (alignment - m_offset % alignment) % alignment;
        return padding == 0 || Write(zeros, padding);
    }
    uint32_t Offset() const { return m_offset; }

private:
    int m_fd;
    uint32_t m_offset = 0;
};

uint64_t ParseMiniDumpHex(const char*& p) {
    uint64_t value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
        } else {
            return value;
        }
    }
}

// The file-backed mappings of /proc/self/maps, one module per path (first mapping to last).
size_t ReadMiniDumpModules(uint64_t stackPointer, uint64_t& stackEnd) {
    stackEnd = 0;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t length = 0;
    while (length + 1 < MiniDumpMapsSize) {
        const ssize_t got = ::read(fd, s_miniDumpMaps + length, MiniDumpMapsSize - 1 - length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        length += static_cast<size_t>(got);
    }
    ::close(fd);
    s_miniDumpMaps[length] = '\0';

    size_t count = 0;
    const char* line = s_miniDumpMaps;
    while (*line != '\0') {
        const char* p = line;
        const uint64_t start = ParseMiniDumpHex(p);
        if (*p == '-') {
            ++p;
        }
        const uint64_t end = ParseMiniDumpHex(p);
        if (stackPointer >= start && stackPointer < end) {
            stackEnd = end;
        }
        // The path is the text from the first '/' to the end of the line.
        const char* lineEnd = std::strchr(line, '\n');
        if (lineEnd == nullptr) {
            lineEnd = line + std::strlen(line);
        }
        const char* path =
            static_cast<const char*>(std::memchr(line, '/', static_cast<size_t>(lineEnd - line)));
        if (path != nullptr) {
            const size_t pathLength = static_cast<size_t>(lineEnd - path);
            MiniDumpModule* module = nullptr;
            for (size_t i = 0; i < count; ++i) {
                if (s_miniDumpModules[i].pathLength == pathLength &&
                    std::memcmp(s_miniDumpModules[i].path, path, pathLength) == 0) {
                    module = &s_miniDumpModules[i];
                }
            }
            if (module != nullptr) {
                module->end = end > module->end ? end : module->end;
            } else if (count < MiniDumpMaxModules && pathLength < MiniDumpMaxPath) {
                module = &s_miniDumpModules[count++];
                module->base = start;
                module->end = end;
                std::memcpy(module->path, path, pathLength);
                module->path[pathLength] = '\0';
                module->pathLength = static_cast<uint32_t>(pathLength);
            }
        }
        line = *lineEnd == '\n' ? lineEnd + 1 : lineEnd;
    }
    return count;
}

// The x86-64 processor context record from a signal context.
void FillMiniDumpContext(MiniDumpRecord& context, const ucontext_t& uc) {
    const greg_t* r = uc.uc_mcontext.gregs;
    context.Put32(48, MiniDumpContextAmd64 | MiniDumpContextControlInteger);
    context.Put16(56, static_cast<uint16_t>(r[REG_CSGSFS] & 0xFFFF));
    context.Put32(68, static_cast<uint32_t>(r[REG_EFL]));
    const struct {
        size_t offset;
        int reg;
    } registers[] = {{120, REG_RAX}, {128, REG_RCX}, {136, REG_RDX}, {144, REG_RBX}, {152, REG_RSP},
                     {160, REG_RBP}, {168, REG_RSI}, {176, REG_RDI}, {184, REG_R8},  {192, REG_R9},
                     {200, REG_R10}, {208, REG_R11}, {216, REG_R12}, {224, REG_R13}, {232, REG_R14},
                     {240, REG_R15}, {248, REG_RIP}};
    for (const auto& reg : registers) {
        context.Put64(reg.offset, static_cast<uint64_t>(r[reg.reg]));
    }
}

} // namespace

bool WriteMiniDump(int fd, const MiniDumpContent& content) {
    ucontext_t own;
    const ucontext_t* uc = static_cast<const ucontext_t*>(content.context);
    if (uc == nullptr) {
        getcontext(&own);
        uc = &own;
    }
    const uint64_t stackPointer = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    uint64_t stackEnd = 0;
    const size_t moduleCount = ReadMiniDumpModules(stackPointer, stackEnd);
    uint64_t stackSize = stackEnd > stackPointer ? stackEnd - stackPointer : 0;
    stackSize = stackSize > MiniDumpMaxStack ? MiniDumpMaxStack : stackSize;
    const bool hasComment = content.comment != nullptr && content.commentSize > 0;
    const uint32_t streamCount = MiniDumpStreamCount - (hasComment ? 0 : 1);

    // Layout: header, directory, system info and its empty version string, exception, context, thread
    // list, stack bytes, module list with names, comment.
    const uint32_t directoryRva = 32;
    const uint32_t systemInfoRva = directoryRva + streamCount * 12;
    const uint32_t versionStringRva = systemInfoRva + MiniDumpSystemInfoSize;
    const uint32_t exceptionRva = (versionStringRva + 6 + 3) & ~3u;
    const uint32_t contextRva = exceptionRva + MiniDumpExceptionStreamSize;
    const uint32_t threadListRva = contextRva + MiniDumpContextSize;
    const uint32_t stackRva = threadListRva + 4 + MiniDumpThreadSize;

    MiniDumpStream out(fd);
    uint8_t bytes[MiniDumpContextSize];

    MiniDumpRecord header(bytes, 32);
    header.Put32(0, MiniDumpSignature);
    header.Put32(4, MiniDumpVersion);
    header.Put32(8, streamCount);
    header.Put32(12, directoryRva);
    header.Put32(20, static_cast<uint32_t>(time(nullptr)));
    if (!out.Write(header)) {
        return false;
    }
    // The directory's sizes and places of the streams after the stack are known only once the stack is
    // written, so the directory is written last, in place.
    uint8_t directory[MiniDumpStreamCount * 12] = {};
    if (!out.Write(directory, streamCount * 12)) {
        return false;
    }

    MiniDumpRecord system(bytes, MiniDumpSystemInfoSize);
    system.Put16(0, 9);       // x86-64
    system.Put32(24, 0x8201); // the platform id minidump readers take for Linux
    system.Put32(28, versionStringRva);
    if (!out.Write(system)) {
        return false;
    }
    const uint8_t emptyString[8] = {};
    if (!out.Write(emptyString, 6) || !out.Pad(4)) {
        return false;
    }

    MiniDumpRecord exception(bytes, MiniDumpExceptionStreamSize);
    exception.Put32(0, content.threadId);
    exception.Put32(8, content.exceptionCode);
    exception.Put64(24, content.exceptionAddress);
    exception.Put32(160, MiniDumpContextSize);
    exception.Put32(164, contextRva);
    if (!out.Write(exception)) {
        return false;
    }

    MiniDumpRecord context(bytes, MiniDumpContextSize);
    FillMiniDumpContext(context, *uc);
    if (!out.Write(context)) {
        return false;
    }

    MiniDumpRecord threads(bytes, 4 + MiniDumpThreadSize);
    threads.Put32(0, 1);
    threads.Put32(4, content.threadId);
    threads.Put64(4 + 24, stackPointer);
    threads.Put32(4 + 32, 0); // stack size, patched below when the bytes are written
    threads.Put32(4 + 36, stackRva);
    threads.Put32(4 + 40, MiniDumpContextSize);
    threads.Put32(4 + 44, contextRva);
    size_t stackWritten = 0;
    if (!out.Write(threads) ||
        !out.WriteMemory(reinterpret_cast<const void*>(stackPointer), stackSize, stackWritten) ||
        !out.Pad(4)) {
        return false;
    }

    const uint32_t moduleListRva = out.Offset();
    const uint32_t moduleListSize = 4 + static_cast<uint32_t>(moduleCount) * MiniDumpModuleSize;
    uint32_t nameRva = moduleListRva + moduleListSize;
    MiniDumpRecord count(bytes, 4);
    count.Put32(0, static_cast<uint32_t>(moduleCount));
    if (!out.Write(count)) {
        return false;
    }
    for (size_t i = 0; i < moduleCount; ++i) {
        const MiniDumpModule& m = s_miniDumpModules[i];
        MiniDumpRecord module(bytes, MiniDumpModuleSize);
        module.Put64(0, m.base);
        module.Put32(8, static_cast<uint32_t>(m.end - m.base));
        module.Put32(20, nameRva);
        if (!out.Write(module)) {
            return false;
        }
        nameRva += (4 + m.pathLength * 2 + 2 + 3) & ~3u;
    }
    for (size_t i = 0; i < moduleCount; ++i) {
        const MiniDumpModule& m = s_miniDumpModules[i];
        // Length in bytes without the terminator, then UTF-16 (the paths here are taken byte by byte).
        MiniDumpRecord name(bytes, 4 + m.pathLength * 2 + 2);
        name.Put32(0, m.pathLength * 2);
        for (uint32_t c = 0; c < m.pathLength; ++c) {
            name.Put16(4 + c * 2, static_cast<uint8_t>(m.path[c]));
        }
        if (!out.Write(name) || !out.Pad(4)) {
            return false;
        }
    }
    const uint32_t commentRva = out.Offset();
    if (hasComment && !out.Write(content.comment, content.commentSize)) {
        return false;
    }

    // Patch the thread's stack size and write the directory.
    MiniDumpRecord stackSizeField(bytes, 4);
    stackSizeField.Put32(0, static_cast<uint32_t>(stackWritten));
    if (::pwrite(fd, stackSizeField.Data(), 4, threadListRva + 4 + 32) != 4) {
        return false;
    }
    MiniDumpRecord entries(directory, streamCount * 12);
    const uint32_t streams[][3] = {
        {MiniDumpSystemInfoStream, MiniDumpSystemInfoSize, systemInfoRva},
        {MiniDumpExceptionStream, MiniDumpExceptionStreamSize, exceptionRva},
        {MiniDumpThreadListStream, 4 + MiniDumpThreadSize, threadListRva},
        {MiniDumpModuleListStream, moduleListSize, moduleListRva},
        {MiniDumpCommentStreamA, static_cast<uint32_t>(content.commentSize), commentRva},
    };
    for (uint32_t i = 0; i < streamCount; ++i) {
        entries.Put32(i * 12, streams[i][0]);
        entries.Put32(i * 12 + 4, streams[i][1]);
        entries.Put32(i * 12 + 8, streams[i][2]);
    }
    return ::pwrite(fd, directory, streamCount * 12, directoryRva) == static_cast<ssize_t>(streamCount * 12);
}

} // namespace yv::os
