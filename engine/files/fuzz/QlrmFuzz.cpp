// Fuzzes the QLRM decoder: the input (its first four bytes forced to "QLRM") is one file read through the
// decompressing layer over the native file system, once whole and once in 2 KiB pieces with a receiver
// that takes only part of each piece. Every read must end (complete or cancelled) without crashing or
// touching memory outside the buffers.
#include "engine/core/job/JobWorkers.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/ResolveDecompressor.h"
#include "engine/files/tests/FileTestSupport.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class QlrmFuzzReceiver : public qel::FileReceiver {
public:
    explicit QlrmFuzzReceiver(uint32_t takeAtMost) : m_takeAtMost(takeAtMost) {}
    uint32_t ReceiveData(qel::FileRequest*, const uint8_t* data, uint32_t length, uint32_t,
                         uint8_t*) override {
        uint32_t take = m_takeAtMost != 0 && length > m_takeAtMost ? m_takeAtMost : length;
        for (uint32_t i = 0; i < take; ++i) {
            m_sum += data[i];
        }
        return take;
    }

private:
    uint32_t m_takeAtMost;
    uint32_t m_sum = 0;
};

struct QlrmFuzzWorld {
    qel::MSFileSystem native;
    qel::filetest::MemorySource* source = new qel::filetest::MemorySource;
    std::unique_ptr<qel::ResolveDecompressor> layer;
    QlrmFuzzWorld() {
        ash::testing::SilenceFatalPath();
        qel::CreateJobWorkers(2);
        // The workers are joined before the statics they wait on are destroyed at exit.
        std::atexit([] { qel::ShutdownJobWorkers(); });
        native.AddSource("mem", "", source);
        native.SelectDefaultSource("mem");
        layer = std::make_unique<qel::ResolveDecompressor>(&native);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QlrmFuzzWorld* world = new QlrmFuzzWorld;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 4) {
        bytes.replace(0, 4, "QLRM");
    }
    world->source->files["f.qlrm"] = bytes;
    world->source->handles.clear();
    world->source->reads.clear();
    for (uint32_t pass = 0; pass < 2; ++pass) {
        QlrmFuzzReceiver receiver(pass == 0 ? 0 : 1000);
        qel::FileRequest* request = world->layer->RequestRead(&receiver, "f.qlrm", 0);
        if (request == nullptr) {
            continue;
        }
        if (pass == 1) {
            request->SetChunkSize(1);
        }
        request->Submit(qel::FilePriority_Normal);
        world->layer->Wait(request);
        request->Release();
    }
    world->layer->WaitIdle();
    return 0;
}
