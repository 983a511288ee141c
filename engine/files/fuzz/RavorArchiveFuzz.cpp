// Fuzzes the ravor archive reader: the input is part 0 of a set (header, entry table and data), also
// served as parts 1 and 2. Open must answer without crashing or reading out of bounds, and every entry
// it accepts is read through the archive as a caller would.
#include "engine/files/MSFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "engine/files/tests/FileTestSupport.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>

namespace {

class RavorFuzzReceiver : public qel::FileReceiver {
public:
    uint32_t ReceiveData(qel::FileRequest*, const uint8_t* data, uint32_t length, uint32_t,
                         uint8_t*) override {
        for (uint32_t i = 0; i < length; ++i) {
            m_sum += data[i];
        }
        return length;
    }

private:
    uint32_t m_sum = 0;
};

struct RavorFuzzWorld {
    qel::MSFileSystem native;
    qel::filetest::MemorySource* source = new qel::filetest::MemorySource;
    RavorFuzzWorld() {
        ash::testing::SilenceFatalPath();
        native.AddSource("mem", "", source);
        native.SelectDefaultSource("mem");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RavorFuzzWorld* world = new RavorFuzzWorld;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    world->source->files["f.000.ravor"] = bytes;
    world->source->files["f.001.ravor"] = bytes;
    world->source->files["f.002.ravor"] = bytes;
    world->source->handles.clear();
    world->source->reads.clear();

    qel::RavorArchiveFileSystem archive(&world->native);
    if (archive.Open("f.000")) {
        uint64_t mask = ~0ull;
        archive.SetSpecMask(&mask);
        uint32_t count = archive.GetEntryCount() < 64 ? archive.GetEntryCount() : 64;
        for (uint32_t i = 0; i < count; ++i) {
            qel::RavorEntry entry = archive.GetEntries()[i];
            RavorFuzzReceiver receiver;
            qel::FileRequest* request = archive.RequestEntryRead(&receiver, "f", &entry, 0);
            if (request != nullptr) {
                request->Submit(qel::FilePriority_Normal);
                world->native.Wait(request);
                request->Release();
            }
        }
        archive.FindEntry("data\\local\\locals.bin");
        archive.FileExists("a");
    }
    world->native.WaitIdle();
    return 0;
}
