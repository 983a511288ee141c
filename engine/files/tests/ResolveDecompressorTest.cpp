#include "engine/files/ResolveDecompressor.h"

#include "engine/core/job/JobWorkers.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/MSThreadedFileSystem.h"
#include "engine/files/tests/FileTestSupport.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/QlrmWriter.h"

#include <gtest/gtest.h>
#include <memory>

namespace qel {
namespace {

using ashdata::QlrmCompression;
using ashdata::QlrmWriter;
using filetest::CollectingReceiver;
using filetest::PatternBytes;

// Text-like bytes that compress well.
std::string CompressibleBytes(size_t size, uint32_t seed) {
    std::string bytes = PatternBytes(size, seed);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = char('a' + (uint8_t(bytes[i]) % 4));
    }
    return bytes;
}

std::string Container(const std::vector<std::pair<QlrmCompression, std::string>>& blocks) {
    QlrmWriter writer;
    std::string error;
    for (const auto& [kind, bytes] : blocks) {
        EXPECT_TRUE(writer.AddBlock(bytes, kind, &error)) << error;
    }
    return writer.Build();
}

// The job workers, a native file system over files in memory and the layer over it.
struct DecompressorFixture {
    DecompressorFixture() {
        CreateJobWorkers(2);
        native.AddSource("mem", "", source);
        native.SelectDefaultSource("mem");
        layer = std::make_unique<ResolveDecompressor>(&native);
    }
    ~DecompressorFixture() {
        layer.reset();
        ShutdownJobWorkers();
    }

    // Reads the whole file through the layer; the state it ended in goes to *state.
    std::string Read(const char* path, CollectingReceiver& receiver, uint32_t chunkSize = 0,
                     uint32_t* state = nullptr) {
        FileRequest* request = layer->RequestRead(&receiver, path, 0);
        if (request == nullptr) {
            return "<no request>";
        }
        if (chunkSize != 0) {
            request->SetChunkSize(chunkSize);
        }
        request->Submit(FilePriority_Normal);
        uint32_t end = layer->Wait(request);
        request->Release();
        if (state != nullptr) {
            *state = end;
        }
        return receiver.bytes;
    }
    std::string Read(const char* path) {
        CollectingReceiver receiver;
        return Read(path, receiver);
    }

    filetest::MemorySource* source = new filetest::MemorySource;
    MSFileSystem native;
    std::unique_ptr<ResolveDecompressor> layer;
};

TEST(ResolveDecompressorTest, BlocksOfEveryKindRoundTrip) {
    struct Case {
        const char* name;
        QlrmCompression kind;
        std::vector<size_t> sizes; // unpacked size of each block
        uint32_t chunkSize;        // 0: the native default; small values make small pieces
    };
    const Case cases[] = {
        {"stored", QlrmCompression::Stored, {65536, 65536, 1000}, 0},
        {"zlib", QlrmCompression::Zlib, {65536, 262144, 4000}, 0},
        {"zstd", QlrmCompression::Zstd, {262144, 262144, 262144, 262144, 262144, 17}, 0},
        // Stored runs just under and at the size where they become a copy job.
        {"stored 2047", QlrmCompression::Stored, {2047}, 0},
        {"stored 2048", QlrmCompression::Stored, {2048}, 0},
        // 300 small blocks: the table itself crosses the 2 KiB pieces.
        {"zstd small pieces", QlrmCompression::Zstd, std::vector<size_t>(300, 4096), 1},
        {"zlib small pieces", QlrmCompression::Zlib, {65536, 65536, 65536, 33}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecompressorFixture f;
        std::string expected;
        std::vector<std::pair<QlrmCompression, std::string>> blocks;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            blocks.push_back({c.kind, CompressibleBytes(c.sizes[i], uint32_t(i + 1))});
            expected += blocks.back().second;
        }
        std::string container = Container(blocks);
        if (c.kind != QlrmCompression::Stored) {
            EXPECT_LT(container.size(), expected.size());
        }
        f.source->files["c.bin"] = container;
        f.source->pendingPolls = c.chunkSize != 0 ? 2 : 0;
        CollectingReceiver receiver;
        uint32_t state = 0;
        EXPECT_EQ(f.Read("c.bin", receiver, c.chunkSize, &state), expected);
        EXPECT_EQ(state, FileRequestState_Complete);
        EXPECT_EQ(receiver.completed, 1);
        EXPECT_EQ(receiver.announced, container.size()); // the stored size of the range
        EXPECT_FALSE(f.layer->IsDecoding());
        EXPECT_EQ(f.layer->GetFreeReceiverCount(), Qlrm::ReceiverPoolSize);
    }
}

TEST(ResolveDecompressorTest, MixedKindsPadBlocksAndChainedContainersToSixteen) {
    DecompressorFixture f;
    std::string a = CompressibleBytes(1001, 1);
    std::string b = CompressibleBytes(70000, 2);
    std::string c = CompressibleBytes(333, 3);
    std::string d = CompressibleBytes(5000, 4);
    QlrmWriter first;
    std::string error;
    ASSERT_TRUE(first.AddBlock(a, QlrmCompression::Zstd, &error));
    ASSERT_TRUE(first.AddBlock(b, QlrmCompression::Stored, &error));
    first.AddRawBlock(7, 64, std::string(64, 'x')); // an unknown type: consumed, adds nothing
    ASSERT_TRUE(first.AddBlock(c, QlrmCompression::Zlib, &error));
    first.SetTablePadding(5); // widened so that the first block starts on 16
    QlrmWriter second;
    ASSERT_TRUE(second.AddBlock(d, QlrmCompression::Zstd, &error));
    QlrmWriter empty;
    f.source->files["chain.bin"] = QlrmWriter::Chain({first.Build(), empty.Build(), second.Build()});

    std::string got = f.Read("chain.bin");
    // a (padded to 1008), b (70000, already on 16), c (333, last of its container, then the container's
    // output padded to 16: 336), nothing from the empty container, then d.
    ASSERT_EQ(got.size(), 1008u + 70000u + 336u + 5000u);
    EXPECT_EQ(got.substr(0, 1001), a);
    EXPECT_EQ(got.substr(1008, 70000), b);
    EXPECT_EQ(got.substr(71008, 333), c);
    EXPECT_EQ(got.substr(71344), d);
}

TEST(ResolveDecompressorTest, OtherRangesPassThroughByteForByte) {
    DecompressorFixture f;
    f.source->files["plain.bin"] = PatternBytes(100000, 5);
    f.source->files["tiny.bin"] = "QLRM0123"; // below 16 bytes: never a container
    f.source->files["empty.bin"] = "";
    EXPECT_EQ(f.Read("plain.bin"), f.source->files["plain.bin"]);
    EXPECT_EQ(f.Read("tiny.bin"), "QLRM0123");
    CollectingReceiver receiver;
    uint32_t state = 0;
    EXPECT_EQ(f.Read("empty.bin", receiver, 0, &state), "");
    EXPECT_EQ(state, FileRequestState_Complete);
    EXPECT_EQ(receiver.sizeCalls, 1);
    EXPECT_EQ(receiver.completed, 1);
    EXPECT_EQ(f.layer->GetFreeReceiverCount(), Qlrm::ReceiverPoolSize);
}

TEST(ResolveDecompressorTest, ReceiverThatConsumesLessGetsTheRestAtTheRightOffsets) {
    DecompressorFixture f;
    std::string data = CompressibleBytes(600000, 9);
    QlrmWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddData(data, QlrmCompression::Zstd, 65536, &error));
    f.source->files["c.bin"] = writer.Build();
    CollectingReceiver receiver;
    receiver.consumeAtMost = 10000;
    EXPECT_EQ(f.Read("c.bin", receiver), data);
    for (size_t i = 1; i < receiver.pieces.size(); ++i) {
        EXPECT_EQ(receiver.pieces[i].offset,
                  receiver.pieces[i - 1].offset + std::min(10000u, receiver.pieces[i - 1].length));
    }
}

TEST(ResolveDecompressorTest, ReceiverThatSkipsAheadSeesTheStreamFromTheSkippedOffset) {
    // 200 blocks of 16 KiB in one container: the first delivery holds at most 1 MiB, so the skip drops
    // bytes of the blocks unpacked next, or passes whole blocks without unpacking them.
    for (uint32_t skip : {100u, 16384u * 3, 16384u * 30 + 500}) {
        SCOPED_TRACE(skip);
        DecompressorFixture f;
        std::string data = CompressibleBytes(16384 * 200, 3);
        QlrmWriter writer;
        std::string error;
        ASSERT_TRUE(writer.AddData(data, QlrmCompression::Zlib, 16384, &error));
        f.source->files["c.bin"] = writer.Build();
        CollectingReceiver receiver;
        receiver.skipAfterFirst = skip;
        std::string got = f.Read("c.bin", receiver);
        ASSERT_GE(receiver.pieces.size(), 2u);
        uint32_t firstLength = receiver.pieces[0].length;
        EXPECT_EQ(receiver.pieces[1].offset, firstLength + skip);
        ASSERT_EQ(got.size(), data.size());
        EXPECT_EQ(got.substr(0, firstLength), data.substr(0, firstLength));
        EXPECT_EQ(got.substr(firstLength + skip), data.substr(firstLength + skip));
        EXPECT_EQ(receiver.completed, 1);
    }
}

TEST(ResolveDecompressorTest, SecondContainerRangeWaitsForTheFirst) {
    DecompressorFixture f;
    std::string one = CompressibleBytes(300000, 1);
    std::string two = CompressibleBytes(200000, 2);
    f.source->files["one.bin"] = Container(
        {{QlrmCompression::Zstd, one.substr(0, 262144)}, {QlrmCompression::Zstd, one.substr(262144)}});
    f.source->files["two.bin"] = Container({{QlrmCompression::Zlib, two}});
    CollectingReceiver first;
    CollectingReceiver second;
    FileRequest* a = f.layer->RequestRead(&first, "one.bin", 0);
    FileRequest* b = f.layer->RequestRead(&second, "two.bin", 0);
    a->Submit(FilePriority_Normal);
    b->Submit(FilePriority_Normal);
    f.layer->Wait(b);
    f.layer->Wait(a);
    EXPECT_EQ(first.bytes, one);
    EXPECT_EQ(second.bytes, two);
    a->Release();
    b->Release();
}

TEST(ResolveDecompressorTest, BrokenContainersAreReportedAndTheRangeIsCancelled) {
    QlrmWriter ok;
    std::string error;
    ASSERT_TRUE(ok.AddBlock(CompressibleBytes(5000, 1), QlrmCompression::Zstd, &error));
    std::string good = ok.Build();

    std::string tooManyBlocks = good;
    QlrmWriteU32(Qlrm::MaxBlocks + 1, reinterpret_cast<uint8_t*>(tooManyBlocks.data()) + 8);
    std::string tableCut = good.substr(0, 16);
    QlrmWriteU32(100, reinterpret_cast<uint8_t*>(tableCut.data()) + 8);
    std::string badNextMagic = QlrmWriter::Chain({good, good});
    badNextMagic.replace(QlrmAlignUp(good.size()), 4, "NEXX");
    std::string chainedNotQlrm = QlrmWriter::Chain({good, std::string(32, 'z')});
    std::string cutMarker = good + std::string(QlrmAlignUp(good.size()) - good.size(), '\0') + "NEX";
    QlrmWriter huge;
    huge.AddRawBlock(QlrmBlock_Stored, 0x40010, std::string(0x40010, 's'));
    QlrmWriter pastEnd;
    pastEnd.AddRawBlock(QlrmBlock_Zstd, 100, std::string(50, 'q'));
    std::string pastEndBytes = pastEnd.Build();
    QlrmWriteU32(5000, reinterpret_cast<uint8_t*>(pastEndBytes.data()) + 20); // stored size beyond the range

    // The range ends inside the padding behind a block that is not the last one.
    QlrmWriter twoBlocks;
    twoBlocks.AddRawBlock(QlrmBlock_Zstd, 100, std::string(59, 'q'));
    twoBlocks.AddRawBlock(QlrmBlock_Zstd, 100, std::string(59, 'q'));
    std::string paddingCut = twoBlocks.Build().substr(0, 16 + 16 + 61);

    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"too many blocks", tooManyBlocks, "Number of blocks in QLRM (65537) exceeds maximum (65536)"},
        {"table cut short", tableCut, "QLRM file request too small"},
        {"bad chain marker", badNextMagic, ResolveDecompressor::DataErrorText},
        {"chained container without magic", chainedNotQlrm, "QLRM file corrupt, expected QLRM header"},
        {"marker cut short", cutMarker, ResolveDecompressor::DataErrorText},
        {"block larger than the windows", huge.Build(), "larger than the 262144-byte decompression window"},
        {"block past the range", pastEndBytes, "runs past the end of the requested range"},
        {"padding past the range", paddingCut, "runs past the end of the requested range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ash::testing::FatalErrorRecorder recorder;
        DecompressorFixture f;
        f.source->files["bad.bin"] = c.bytes;
        CollectingReceiver receiver;
        uint32_t state = 0;
        f.Read("bad.bin", receiver, 0, &state);
        EXPECT_EQ(state, FileRequestState_Cancelled);
        EXPECT_EQ(receiver.cancelled, 1);
        EXPECT_EQ(receiver.completed, 0);
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_NE(recorder.Dialogs()[0].message.find(c.message), std::string::npos)
            << recorder.Dialogs()[0].message;
        // The layer is ready for the next range.
        f.source->files["good.bin"] = good;
        EXPECT_EQ(f.Read("good.bin").substr(0, 5000), CompressibleBytes(5000, 1));
        EXPECT_EQ(f.layer->GetFreeReceiverCount(), Qlrm::ReceiverPoolSize);
    }
}

TEST(ResolveDecompressorTest, CorruptCompressedDataNeverWritesPastTheOutput) {
    // Garbage inside zlib and zstd blocks: the output holds whatever the library made, of the sizes the
    // table announces, and the read completes.
    for (uint8_t type : {uint8_t(QlrmBlock_Zlib), uint8_t(QlrmBlock_Zstd)}) {
        DecompressorFixture f;
        QlrmWriter writer;
        writer.AddRawBlock(type, 4096, PatternBytes(3000, type));
        writer.AddRawBlock(type, 100, "\x78\x9c" + PatternBytes(60, 7));
        f.source->files["junk.bin"] = writer.Build();
        CollectingReceiver receiver;
        uint32_t state = 0;
        std::string got = f.Read("junk.bin", receiver, 0, &state);
        EXPECT_EQ(state, FileRequestState_Complete);
        EXPECT_EQ(got.size(), 4096u + 100u);
    }
}

TEST(ResolveDecompressorTest, ServesTheThreadedFileSystemAboveIt) {
    DecompressorFixture f;
    std::string data = CompressibleBytes(3 * 1024 * 1024 + 5, 11);
    QlrmWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddData(data, QlrmCompression::Zstd, QlrmWriter::DefaultBlockSize, &error));
    f.source->files["big.bin"] = writer.Build();
    f.source->files["plain.bin"] = "not a container, long enough to be looked at";
    // Small stored blocks are copied at once, without jobs whose completion would wake the thread.
    QlrmWriter small;
    std::string smallData;
    for (uint32_t i = 0; i < 10; ++i) {
        smallData += CompressibleBytes(160, i);
        ASSERT_TRUE(small.AddBlock(CompressibleBytes(160, i), QlrmCompression::Stored, &error));
    }
    f.source->files["small.bin"] = small.Build();
    MSThreadedFileSystem threaded(f.layer.get());
    for (const char* path : {"big.bin", "plain.bin", "small.bin"}) {
        CollectingReceiver receiver;
        FileRequest* request = threaded.RequestRead(&receiver, path, 0);
        ASSERT_NE(request, nullptr);
        request->Submit(FilePriority_Normal);
        EXPECT_EQ(threaded.Wait(request), FileRequestState_Complete);
        request->Release();
        std::string name = path;
        EXPECT_EQ(receiver.bytes, name == "big.bin"     ? data
                                  : name == "small.bin" ? smallData
                                                        : f.source->files[path]);
    }
}

} // namespace
} // namespace qel
