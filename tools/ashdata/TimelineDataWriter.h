// Writes timeline data with the engine's own layout (engine/instance/timeline/TimelineData.h): the timeline
// data record with its tracks, node descriptions, rows, keys, curve channels and names, and the effect-key
// record with its keys, key data, actor settings and camera track. Each writer gives the bytes as a section
// payload (local pointers as relocation records) and as loaded data (pointers resolved in memory, the form
// the timeline code reads), so tests can build timelines without a level. Not thread-safe.
#pragma once

#include "tools/ashdata/SectionPayloadBuilder.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ashdata {

// Bytes whose pointer fields have been resolved in memory; 16-byte aligned, kept alive by the object.
class LoadedTimelineBytes {
public:
    explicit LoadedTimelineBytes(const SectionPayloadBuilder& payload,
                                 const std::vector<std::pair<uint32_t, uint32_t>>& pointers);
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_storage.get()); }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(m_storage.get()); }
    size_t Size() const { return m_size; }

private:
    std::unique_ptr<uint64_t[]> m_storage;
    size_t m_size = 0;
};

struct TimelineChannelSpec {
    std::string name;
    int16_t interpolation = 0;
    float parameters[4] = {};
};

struct TimelineKeySpec {
    float time = 0.0f;
    uint8_t value[32] = {}; // by the row's value type (string rows: set text instead)
    std::string text;       // the string of a string row's key
    bool seekForward = false;
    bool seekBackward = false;
    uint32_t order = 0;
    bool continuous = false;
    std::vector<TimelineChannelSpec> channels;

    template <typename T> TimelineKeySpec& Value(const T& v, uint32_t offset = 0) {
        static_assert(sizeof(T) <= sizeof(value));
        std::memcpy(value + offset, &v, sizeof(T));
        return *this;
    }
};

struct TimelineRowSpec {
    std::string name;
    int16_t interpolation = 0;
    int16_t pin = 0;
    int16_t valueType = 0;
    bool exposed = false;
    std::string exposedName;
    std::vector<TimelineKeySpec> keys;
};

struct TimelineTrackSpec {
    std::string name;
    int16_t type = 0; // 0 action, 1 output
    bool enabled = true;
    int16_t nodeKind = 0;
    std::vector<TimelineRowSpec> rows;
};

struct TimelineSpec {
    float duration = 0.0f;
    uint32_t effectKeyRirId = 0;
    std::vector<TimelineTrackSpec> tracks;
};

// An effect key: kind, flags (disabled 0x08), frame and its data: an input (kinds 0 and 1), an animation
// (kind 4, data type 35) or an output (kind 4, data type 38); any other kind gets 16 zero bytes of data.
struct EffectKeySpec {
    enum Data { Input, Animation, Output, Other };
    uint16_t kind = 0;
    bool disabled = false;
    int16_t frame = 0;
    Data data = Other;
    std::string name;           // the input, actor or output name
    uint16_t animationId = 0;   // animation keys
    uint8_t settings[104] = {}; // animation keys: the actor settings
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint16_t outputKind = 1; // output keys: 1 bool, 2 integer, 3 float, 4 vector, 5 string
    uint8_t outputValue[16] = {};
};

struct CameraKeySpec {
    bool cut = false;
    float euler[3] = {};
    float position[3] = {};
    float fov = 1.0f;
};

struct EffectKeyRecordSpec {
    uint16_t substituteObject = 0;
    bool camera = false;
    std::vector<EffectKeySpec> keys;
    std::vector<CameraKeySpec> cameraKeys;
};

// The written bytes: the record begins at offset 0.
struct WrittenTimelineRecord {
    SectionPayloadBuilder payload;
    std::vector<std::pair<uint32_t, uint32_t>> pointers; // (field offset, target offset)
    LoadedTimelineBytes Load() const { return LoadedTimelineBytes(payload, pointers); }
};

WrittenTimelineRecord WriteTimelineData(const TimelineSpec& spec);
WrittenTimelineRecord WriteEffectKeyRecord(const EffectKeyRecordSpec& spec);

} // namespace ashdata
