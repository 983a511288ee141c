// Writes the seed corpus of the flammable fuzzer: design data without configurations and with two burn
// configurations (zone overrides and a burn curve), a transition request and a transfer of three
// transitions, each behind its mode byte.
#include "engine/object/fire/FlammableData.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool FireSeedWrite(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

template <class T> void FirePut(std::string& bytes, size_t at, const T& value) {
    std::memcpy(&bytes[at], &value, sizeof(T));
}

// {mode 0, pointer count, pointers, data}.
std::string FireDesignSeed(bool withConfigs) {
    using qel::BurnConfig;
    using qel::FlammableData;
    const size_t configs = sizeof(FlammableData);
    const size_t overrides = configs + 2 * sizeof(BurnConfig);
    const size_t curve = overrides + 2 * sizeof(qel::BurnZoneOverride);
    const size_t points = curve + sizeof(qel::BurnCurve);
    std::string data(points + 3 * sizeof(qel::BurnCurvePoint), '\0');
    std::vector<std::pair<uint32_t, uint32_t>> pointers;
    FirePut<uint32_t>(data, 0, 0x4800 | 0x3000);
    FirePut<int32_t>(data, offsetof(FlammableData, profileA), 0);
    FirePut<int32_t>(data, offsetof(FlammableData, profileB), 1);
    FirePut<uint32_t>(data, offsetof(FlammableData, burnLookEnabled), 1);
    FirePut<int32_t>(data, offsetof(FlammableData, burnConfigIndex), withConfigs ? 1 : -1);
    if (withConfigs) {
        pointers.push_back({uint32_t(offsetof(FlammableData, burnConfigs)), uint32_t(configs)});
        for (size_t c = 0; c < 2; ++c) {
            const size_t at = configs + c * sizeof(BurnConfig);
            FirePut<float>(data, at + offsetof(BurnConfig, shortestSeconds), 1.0f);
            FirePut<float>(data, at + offsetof(BurnConfig, longestSeconds), 3.0f);
            FirePut<int32_t>(data, at + offsetof(BurnConfig, zoneSet), 1);
            FirePut<uint32_t>(data, at + offsetof(BurnConfig, overrideCount), 2);
            FirePut<int32_t>(data, at + offsetof(BurnConfig, startEffect), 5);
            FirePut<int32_t>(data, at + offsetof(BurnConfig, thirdEffect), 6);
            FirePut<int32_t>(data, at + offsetof(BurnConfig, twoThirdsEffect), 7);
            pointers.push_back({uint32_t(at + offsetof(BurnConfig, overrides)), uint32_t(overrides)});
            pointers.push_back({uint32_t(at + offsetof(BurnConfig, curve)), uint32_t(curve)});
        }
        FirePut<int32_t>(data, overrides + 4, 1);
        data[overrides + 8] = 1;
        FirePut<int32_t>(data, overrides + 24 + 4, 9);
        data[overrides + 24 + 9] = 1;
        FirePut<int32_t>(data, curve, 3);
        pointers.push_back({uint32_t(curve + offsetof(qel::BurnCurve, points)), uint32_t(points)});
        const float xy[6] = {0.0f, 0.0f, 0.5f, 0.4f, 1.0f, 1.0f};
        std::memcpy(&data[points], xy, sizeof(xy));
    }
    std::string bytes(1, '\0');
    const uint32_t count = uint32_t(pointers.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& [field, target] : pointers) {
        bytes.append(reinterpret_cast<const char*>(&field), 4);
        bytes.append(reinterpret_cast<const char*>(&target), 4);
    }
    return bytes + data;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The request {unique ID 77, from 1, to 2} and the transfer {3: 0->1, 1->2, 2->6}, most significant bit
    // first, byte-aligned (a final byte's low three bits give the unused bit count: 0 here).
    const std::string request = std::string("\x01", 1) + std::string("\0\0\0\0\0\0\0\x4d\x01\x02\x00", 11);
    const std::string transfer = std::string("\x02\x03\x00\x01\x01\x02\x02\x06\x00", 9);
    const bool ok = FireSeedWrite(folder + "/plain", FireDesignSeed(false)) &&
                    FireSeedWrite(folder + "/configs", FireDesignSeed(true)) &&
                    FireSeedWrite(folder + "/request", request) && FireSeedWrite(folder + "/transfer", transfer);
    return ok ? 0 : 1;
}
