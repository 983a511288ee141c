// Writes the seed corpus of the markup replication fuzzer into the folder given: a full enabled-state list of
// 130 entries (two chunks), a change log of each operation, a zip-line list of two entries and the parameters
// of both requests, each behind its mode byte.
#include "engine/core/net/NetBitStream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteSeed(const std::string& folder, const char* name, uint8_t mode, const qel::NetBitStream& stream) {
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const std::vector<uint8_t>& bytes = stream.GetData();
    const bool written = std::fwrite(&mode, 1, 1, file) == 1 &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void WriteEntry(qel::NetBitStream& stream, uint64_t id, uint8_t enabled) {
    for (int i = 0; i < 8; ++i) {
        stream.WriteBits((id >> (8 * i)) & 0xFF, 8);
    }
    stream.WriteBits(enabled, 8);
    stream.WriteBits(0, 56);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    qel::NetBitStream full;
    full.WriteBit(true);
    full.WriteBit(true);
    full.WriteRanged(127, 0, 127);
    for (uint32_t i = 0; i < 127; ++i) {
        WriteEntry(full, 1 + i % 8, uint8_t(i & 1));
    }
    full.WriteRanged(3, 0, 127);
    for (uint32_t i = 0; i < 3; ++i) {
        WriteEntry(full, 1 + i, 0);
    }
    ok = ok && WriteSeed(folder, "full-list", 0, full) && WriteSeed(folder, "full-list-applied", 1, full);

    qel::NetBitStream log;
    log.WriteBit(true);
    log.WriteBit(false);
    log.WriteBit(true);
    log.WriteBits(3, 32);
    const uint32_t ops[3][2] = {{3, 0}, {2, 0}, {4, 0}};
    for (const auto& op : ops) {
        log.WriteRanged(op[0], 0, 5);
        log.WriteBit(true);
        log.WriteBits(op[1], 8);
        WriteEntry(log, 2, 1);
    }
    ok = ok && WriteSeed(folder, "change-log", 0, log) && WriteSeed(folder, "change-log-applied", 1, log);

    qel::NetBitStream zip;
    zip.WriteRanged(2, 0, 6);
    for (uint32_t i = 0; i < 2; ++i) {
        for (int b = 0; b < 48; ++b) {
            zip.WriteBits(b < 8 ? 0x10 + i : 0, 8);
        }
    }
    ok = ok && WriteSeed(folder, "zip-lines", 2, zip);

    qel::NetBitStream add;
    for (int i = 0; i < 8; ++i) {
        add.WriteBits(0x41200000u, 32); // 10.0f
    }
    add.WriteBits(0, 64);
    ok = ok && WriteSeed(folder, "add-zip-line", 3, add);

    qel::NetBitStream enable;
    enable.WriteBits(3, 64);
    enable.WriteBit(false);
    ok = ok && WriteSeed(folder, "set-enabled", 4, enable);
    return ok ? 0 : 1;
}
