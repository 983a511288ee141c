// Writes the seeds of the light fuzzers into a folder: for "savedlight" saved light records (empty, one
// group and one channel entry, a count past the record), for "lightgroups" a table of two groups after the
// level header, one whose count runs past the record and none.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

template <typename T> void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

std::vector<uint8_t> SavedRecord(uint32_t unit, uint32_t count, uint32_t entries) {
    std::vector<uint8_t> bytes(24 + 16 * size_t(entries), 0);
    Put<uint32_t>(bytes, 16, unit);
    Put<uint32_t>(bytes, 20, count);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = 24 + 16 * size_t(i);
        Put<uint32_t>(bytes, at, 1 + (i & 1));
        Put<uint16_t>(bytes, at + 4, uint16_t(i));
        Put<float>(bytes, at + 8, 0.5f);
        Put<float>(bytes, at + 12, 0.25f);
    }
    return bytes;
}

// The light-group fuzzer's input: the table's offset from the level header (which is 0x440 bytes), the
// count, then the bytes after the header.
std::vector<uint8_t> LevelRecord(uint32_t groups, uint32_t count) {
    std::vector<uint8_t> bytes(12 + 56 * size_t(groups), 0);
    Put<uint64_t>(bytes, 0, groups > 0 ? 0x440 : 0);
    Put<uint32_t>(bytes, 8, count);
    for (uint32_t i = 0; i < groups; ++i) {
        const size_t at = 12 + 56 * size_t(i);
        bytes[at + 8] = 1;
        bytes[at + 9] = uint8_t(i & 1);
        Put<float>(bytes, at + 12, 1.0f);
        Put<float>(bytes, at + 16, 1.0f);
        Put<int32_t>(bytes, at + 20, int32_t(i % 3));
        bytes[at + 24] = 2;
        bytes[at + 25] = 1;
        bytes[at + 26] = 2;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: LightSeedWriter savedlight|lightgroups <folder>\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::string folder = argv[2];
    bool ok = true;
    if (kind == "savedlight") {
        ok = WriteSeed(folder + "/empty", SavedRecord(7, 0, 0)) &&
             WriteSeed(folder + "/two", SavedRecord(7, 2, 2)) &&
             WriteSeed(folder + "/past", SavedRecord(7, 5, 2));
    } else if (kind == "lightgroups") {
        ok = WriteSeed(folder + "/two", LevelRecord(2, 2)) &&
             WriteSeed(folder + "/past", LevelRecord(2, 3)) && WriteSeed(folder + "/none", LevelRecord(0, 0));
    } else {
        return 2;
    }
    return ok ? 0 : 1;
}
