// Unpacking a 64 MiB QLRM file of zstd blocks: through the engine's file-system chain (native file
// system, the mounted "bigfile.000" archive set and the decompressing layer, whose blocks run as jobs on
// the idle-priority workers, one or two of them) against single-threaded raw ZSTD_decompress of the
// same blocks from memory into the same destination. Two block sizes: the tool's default (six jobs to a
// 1 MiB batch) and the layer's 256 KiB window (four). Each data set is built once per run in a
// temporary folder (page cache warm for the engine's reads).
#include "engine/core/job/JobWorkers.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/QlrmFormat.h"
#include "engine/files/ResolveDecompressor.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/QlrmWriter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <zstd.h>

namespace {

constexpr size_t QlrmBenchSize = 64u << 20;
constexpr const char* QlrmBenchPath = "bench\\unpack.qlrm";

struct QlrmBenchSet {
    std::string folder;
    std::vector<std::string> blocks; // compressed frames, for the raw peer

    explicit QlrmBenchSet(uint32_t blockSize) {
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
        for (size_t at = 0; at < data.size(); at += blockSize) {
            std::string block = data.substr(at, blockSize);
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
    }
    ~QlrmBenchSet() { std::filesystem::remove_all(folder); }
};

QlrmBenchSet& QlrmBench(uint32_t blockSize) {
    static std::map<uint32_t, std::unique_ptr<QlrmBenchSet>> sets;
    std::unique_ptr<QlrmBenchSet>& set = sets[blockSize];
    if (!set) {
        set = std::make_unique<QlrmBenchSet>(blockSize);
    }
    return *set;
}

// One destination for every row, written once before the first so that no row pays its page faults.
uint8_t* QlrmBenchDestination() {
    struct Destination {
        uint8_t* bytes = static_cast<uint8_t*>(std::aligned_alloc(4096, QlrmBenchSize));
        Destination() { memset(bytes, 0, QlrmBenchSize); }
        ~Destination() { std::free(bytes); }
    };
    static Destination destination;
    return destination.bytes;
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

// The engine's chain for one bench set, with workers for the given number of processors (the idle class
// gets min(processors, 2) of them).
class QlrmEngineChain {
public:
    QlrmEngineChain(const QlrmBenchSet& set, uint32_t processors) {
        qel::CreateJobWorkers(processors);
        SetUpFileSystems(set.folder.c_str());
        m_mounted = MountMainArchives();
        if (m_mounted) {
            StackDecompressor();
        }
    }
    ~QlrmEngineChain() {
        ShutdownFileSystems();
        qel::ShutdownJobWorkers();
    }
    bool IsMounted() const { return m_mounted; }

    // One whole read of the file into destination; false on a short read.
    bool Unpack(uint8_t* destination) {
        qel::FileSystem* top = GetMultiFileSystem();
        QlrmBenchReceiver receiver(destination);
        qel::FileRequest* request = top->RequestRead(&receiver, QlrmBenchPath, 0);
        request->Submit(qel::FilePriority_Normal);
        top->Wait(request);
        request->Release();
        return receiver.Received() == QlrmBenchSize;
    }

private:
    bool m_mounted = false;
};

// The raw peer: every frame in turn; false when the frames do not fill the destination.
bool QlrmRawUnpack(const QlrmBenchSet& set, uint8_t* destination) {
    size_t at = 0;
    for (const std::string& frame : set.blocks) {
        at += ZSTD_decompress(destination + at, QlrmBenchSize - at, frame.data(), frame.size());
    }
    return at == QlrmBenchSize;
}

// The rows that read through the chain: range(0) processors for the workers, range(1) the block size.
// Each iteration runs step(set, chain, destination), which answers false on a short read.
template <typename Step> void RunChainRow(benchmark::State& state, Step step) {
    QlrmBenchSet& set = QlrmBench(uint32_t(state.range(1)));
    uint8_t* destination = QlrmBenchDestination();
    QlrmEngineChain chain(set, uint32_t(state.range(0)));
    if (!chain.IsMounted()) {
        state.SkipWithError("cannot mount the bench set");
        return;
    }
    for (auto _ : state) {
        if (!step(set, chain, destination)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(destination[QlrmBenchSize - 1]);
    }
}

void BM_EngineChainZstd(benchmark::State& state) {
    RunChainRow(state, [](const QlrmBenchSet&, QlrmEngineChain& chain, uint8_t* destination) {
        return chain.Unpack(destination);
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(QlrmBenchSize));
}
BENCHMARK(BM_EngineChainZstd)
    ->ArgsProduct({{1, 2}, {ashdata::QlrmWriter::DefaultBlockSize, qel::Qlrm::BlockWindow}})
    ->ArgNames({"idle_workers", "block"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RawZstdSingleThread(benchmark::State& state) {
    QlrmBenchSet& set = QlrmBench(uint32_t(state.range(0)));
    uint8_t* destination = QlrmBenchDestination();
    for (auto _ : state) {
        if (!QlrmRawUnpack(set, destination)) {
            state.SkipWithError("short decompression");
            break;
        }
        benchmark::DoNotOptimize(destination[QlrmBenchSize - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(QlrmBenchSize));
}
BENCHMARK(BM_RawZstdSingleThread)
    ->Arg(ashdata::QlrmWriter::DefaultBlockSize)
    ->Arg(qel::Qlrm::BlockWindow)
    ->ArgName("block")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Both in every iteration, one right after the other: the machine's drift (raw zstd alone moves by half
// between hours on a shared VM) falls on both alike. "speedup" is the raw time over the chain's time.
void BM_ChainAgainstRaw(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Clock::duration chainTime{};
    Clock::duration rawTime{};
    RunChainRow(state, [&](const QlrmBenchSet& set, QlrmEngineChain& chain, uint8_t* destination) {
        Clock::time_point start = Clock::now();
        bool chainRead = chain.Unpack(destination);
        Clock::time_point middle = Clock::now();
        bool rawRead = QlrmRawUnpack(set, destination);
        chainTime += middle - start;
        rawTime += Clock::now() - middle;
        return chainRead && rawRead;
    });
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double chainMs = std::chrono::duration<double, std::milli>(chainTime).count() / iterations;
    const double rawMs = std::chrono::duration<double, std::milli>(rawTime).count() / iterations;
    state.counters["chain_ms"] = chainMs;
    state.counters["raw_ms"] = rawMs;
    state.counters["speedup"] = chainMs > 0 ? rawMs / chainMs : 0;
}
BENCHMARK(BM_ChainAgainstRaw)
    ->ArgsProduct({{1, 2}, {ashdata::QlrmWriter::DefaultBlockSize, qel::Qlrm::BlockWindow}})
    ->ArgNames({"idle_workers", "block"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
