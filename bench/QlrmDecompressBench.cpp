// Unpacking a 64 MiB QLRM file of zstd blocks (256 KiB each): through the engine's file-system chain
// (native file system, the mounted "bigfile.000" archive set and the decompressing layer, whose blocks
// run as jobs on the idle-priority workers, one or two of them) against single-threaded raw
// ZSTD_decompress of the same blocks from memory into the same destination. The data set is built once
// per run in a temporary folder (page cache warm for the engine's reads).
#include "engine/core/job/JobWorkers.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/QlrmFormat.h"
#include "engine/files/ResolveDecompressor.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/QlrmWriter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <zstd.h>

namespace {

constexpr size_t QlrmBenchSize = 64u << 20;
constexpr uint32_t QlrmBenchBlock = ashdata::QlrmWriter::DefaultBlockSize;
constexpr const char* QlrmBenchPath = "bench\\unpack.qlrm";

struct QlrmBenchSet {
    std::string folder;
    std::vector<std::string> blocks; // compressed frames, for the raw peer
    uint8_t* destination = nullptr;

    QlrmBenchSet() {
        // Words from a small vocabulary: compresses about as well as text-like game data.
        static const char* const words[] = {"stone ", "ash ",   "grove ", "lantern ", "river ", "path ",
                                            "mist ",  "ember ", "root ",  "hollow ",  "wind ",  "crow "};
        std::string data;
        data.reserve(QlrmBenchSize);
        uint32_t x = 12345;
        while (data.size() < QlrmBenchSize) {
            x = x * 1664525u + 1013904223u;
            data += words[(x >> 16) % 12];
        }
        data.resize(QlrmBenchSize);
        ashdata::QlrmWriter writer;
        std::string error;
        for (size_t at = 0; at < data.size(); at += QlrmBenchBlock) {
            std::string block = data.substr(at, QlrmBenchBlock);
            std::string frame(ZSTD_compressBound(block.size()), '\0');
            frame.resize(ZSTD_compress(frame.data(), frame.size(), block.data(), block.size(), 3));
            blocks.push_back(frame);
            writer.AddRawBlock(qel::QlrmBlock_Zstd, uint32_t(block.size()), frame);
        }
        char pattern[] = "/tmp/ashgrove-qlrmbench-XXXXXX";
        folder = mkdtemp(pattern);
        ashdata::ArchiveBuilder builder;
        builder.SetRootName("data");
        if (!builder.AddFile(QlrmBenchPath, writer.Build(), ~0ull, &error) ||
            !builder.Write(folder + "/bigfile.000", &error)) {
            fprintf(stderr, "cannot build the bench set: %s\n", error.c_str());
            std::abort();
        }
        destination = static_cast<uint8_t*>(std::aligned_alloc(4096, QlrmBenchSize));
        memset(destination, 0, QlrmBenchSize);
    }
    ~QlrmBenchSet() {
        std::free(destination);
        std::filesystem::remove_all(folder);
    }
};

QlrmBenchSet& QlrmBench() {
    static QlrmBenchSet set;
    return set;
}

class QlrmBenchReceiver : public qel::FileReceiver {
public:
    explicit QlrmBenchReceiver(uint8_t* destination) : m_destination(destination) {}
    uint32_t ReceiveData(qel::FileRequest*, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t*) override {
        if (size_t(offset) + length <= QlrmBenchSize) {
            memcpy(m_destination + offset, data, length);
            m_received += length;
        }
        return length;
    }
    size_t Received() const { return m_received; }

private:
    uint8_t* m_destination;
    size_t m_received = 0;
};

void BM_EngineChainZstd(benchmark::State& state) {
    QlrmBenchSet& set = QlrmBench();
    // Workers for this many processors; the idle class gets min(processors, 2) of them.
    qel::CreateJobWorkers(uint32_t(state.range(0)));
    SetUpFileSystems(set.folder.c_str());
    if (!MountMainArchives()) {
        state.SkipWithError("cannot mount the bench set");
        return;
    }
    StackDecompressor();
    qel::FileSystem* top = GetMultiFileSystem();
    for (auto _ : state) {
        QlrmBenchReceiver receiver(set.destination);
        qel::FileRequest* request = top->RequestRead(&receiver, QlrmBenchPath, 0);
        request->Submit(qel::FilePriority_Normal);
        top->Wait(request);
        request->Release();
        if (receiver.Received() != QlrmBenchSize) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(set.destination[QlrmBenchSize - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(QlrmBenchSize));
    ShutdownFileSystems();
    qel::ShutdownJobWorkers();
}
BENCHMARK(BM_EngineChainZstd)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("idle_workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RawZstdSingleThread(benchmark::State& state) {
    QlrmBenchSet& set = QlrmBench();
    for (auto _ : state) {
        size_t at = 0;
        for (const std::string& frame : set.blocks) {
            at += ZSTD_decompress(set.destination + at, QlrmBenchSize - at, frame.data(), frame.size());
        }
        if (at != QlrmBenchSize) {
            state.SkipWithError("short decompression");
            break;
        }
        benchmark::DoNotOptimize(set.destination[QlrmBenchSize - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(QlrmBenchSize));
}
BENCHMARK(BM_RawZstdSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
