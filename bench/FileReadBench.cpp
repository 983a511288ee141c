// Reading a 256 MiB archive set: every entry through the threaded file system over the archive and the
// native file system, against plain read() of the same byte ranges from the part files. Both copy into
// page-aligned buffers. The set is built once per run in a temporary folder (page cache warm for both).
#include "engine/files/MSFileSystem.h"
#include "engine/files/MSThreadedFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "tools/ashdata/ArchiveBuilder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t FileReadBenchFiles = 64;
constexpr uint32_t FileReadBenchFileSize = 4u << 20; // 64 x 4 MiB = 256 MiB
constexpr uint32_t FileReadBenchParts = 2;

struct FileReadBenchSet {
    std::string folder;
    std::vector<std::string> paths;
    uint8_t* destination = nullptr; // one page-aligned buffer per file size

    FileReadBenchSet() {
        char pattern[] = "/tmp/ashgrove-filebench-XXXXXX";
        folder = mkdtemp(pattern);
        ashdata::ArchiveBuilder builder;
        builder.SetPartCount(FileReadBenchParts);
        std::string error;
        for (uint32_t i = 0; i < FileReadBenchFiles; ++i) {
            std::string bytes(FileReadBenchFileSize, char(i));
            paths.push_back("bench\\file" + std::to_string(i) + ".bin");
            builder.AddFile(paths.back(), std::move(bytes), ~0ull, &error);
        }
        if (!builder.Write(folder + "/bigfile.000", &error)) {
            fprintf(stderr, "cannot build the bench set: %s\n", error.c_str());
            std::abort();
        }
        destination = static_cast<uint8_t*>(std::aligned_alloc(4096, FileReadBenchFileSize));
    }
    ~FileReadBenchSet() {
        std::free(destination);
        std::filesystem::remove_all(folder);
    }
};

FileReadBenchSet& BenchSet() {
    static FileReadBenchSet set;
    return set;
}

class FileReadBenchReceiver : public qel::FileReceiver {
public:
    explicit FileReadBenchReceiver(uint8_t* destination) : m_destination(destination) {}
    uint32_t ReceiveData(qel::FileRequest*, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t*) override {
        memcpy(m_destination + offset, data, length);
        return length;
    }

private:
    uint8_t* m_destination;
};

void BM_ThreadedFileSystemArchive(benchmark::State& state) {
    FileReadBenchSet& set = BenchSet();
    qel::MSFileSystem native;
    native.AddSource("local", set.folder.c_str());
    native.SelectDefaultSource("local");
    qel::RavorArchiveFileSystem archive(&native);
    if (!archive.Open("bigfile.000")) {
        state.SkipWithError("cannot open the archive set");
        return;
    }
    qel::MSThreadedFileSystem threaded(&archive);
    FileReadBenchReceiver receiver(set.destination);
    std::vector<qel::FileRequest*> requests;
    for (auto _ : state) {
        requests.clear();
        for (const std::string& path : set.paths) {
            qel::FileRequest* request = threaded.RequestRead(&receiver, path.c_str(), 0);
            request->Submit(qel::FilePriority_Normal);
            requests.push_back(request);
        }
        threaded.WaitIdle();
        for (qel::FileRequest* request : requests) {
            request->Release();
        }
        benchmark::DoNotOptimize(set.destination[FileReadBenchFileSize - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileReadBenchFiles * FileReadBenchFileSize);
}
BENCHMARK(BM_ThreadedFileSystemArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead(benchmark::State& state) {
    FileReadBenchSet& set = BenchSet();
    // The same entries, found with the archive's table, read with plain read() from the part files.
    qel::MSFileSystem native;
    native.AddSource("local", set.folder.c_str());
    native.SelectDefaultSource("local");
    qel::RavorArchiveFileSystem archive(&native);
    if (!archive.Open("bigfile.000")) {
        state.SkipWithError("cannot open the archive set");
        return;
    }
    std::vector<const qel::RavorEntry*> entries;
    for (const std::string& path : set.paths) {
        entries.push_back(archive.FindEntry(path.c_str()));
    }
    std::vector<int> parts;
    for (uint32_t i = 0; i < FileReadBenchParts; ++i) {
        std::string name = ashdata::ArchiveBuilder::PartPath(set.folder + "/bigfile.000", i);
        parts.push_back(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    }
    for (auto _ : state) {
        for (const qel::RavorEntry* entry : entries) {
            int fd = parts[qel::RavorLocationPart(entry->location)];
            off_t offset = qel::RavorLocationOffset(entry->location);
            uint32_t done = 0;
            while (done < entry->size) {
                if (lseek(fd, offset + done, SEEK_SET) < 0) {
                    break;
                }
                ssize_t got = read(fd, set.destination + done, entry->size - done);
                if (got <= 0) {
                    break;
                }
                done += uint32_t(got);
            }
        }
        benchmark::DoNotOptimize(set.destination[FileReadBenchFileSize - 1]);
    }
    for (int fd : parts) {
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileReadBenchFiles * FileReadBenchFileSize);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
