// Fuzzes the markup record reader: the input is one stored markup record. A record the reader accepts must
// describe exactly the points the input holds (each point equal to the bytes at its place); a refused record
// must leave the output untouched. Nothing may read outside the input.
#include "engine/core/PlatformLog.h"
#include "engine/stream/MarkupRecord.h"

#include <cstdlib>
#include <cstring>

namespace {

void QuietLog(const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::SetPlatformLogSink(&QuietLog);
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    MarkupRecord record;
    if (!ReadMarkupRecord(data, uint32_t(size), record)) {
        if (record.pointBlock.GetCount() != 0 || record.data.pointBlock != nullptr) {
            abort();
        }
        return 0;
    }
    const int32_t count = record.data.GetPointCount();
    if (uint64_t(MarkupRecordSize(count)) > size || record.pointBlock.GetCount() != uint32_t(count) + 1) {
        abort();
    }
    for (int32_t i = 0; i < count; ++i) {
        if (std::memcmp(&record.data.pointBlock[i + 1], data + MarkupRecord::HeaderSize + uint32_t(i) * 16,
                        16) != 0) {
            abort();
        }
    }
    return 0;
}
