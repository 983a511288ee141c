#include "engine/instance/timeline/TimelineData.h"

#include "engine/object/InstanceRef.h"

#include <cstdio>

namespace qel {

namespace {

// The bounds every followed pointer must stay inside.
class Bounds {
public:
    Bounds(const uint8_t* begin, size_t size, std::string* error)
        : m_begin(begin), m_size(size), m_error(error) {}

    // [p, p + bytes) inside the data; also true for bytes 0 at any p inside or at the end.
    bool Holds(const uint8_t* p, uint64_t bytes) const {
        const auto address = reinterpret_cast<uintptr_t>(p);
        const auto first = reinterpret_cast<uintptr_t>(m_begin);
        if (p == nullptr || address < first) {
            return false;
        }
        const uint64_t offset = address - first;
        return offset <= m_size && bytes <= m_size - offset;
    }
    // An array of count records of recordSize bytes (count 0: any pointer, even null).
    bool HoldsArray(const uint8_t* p, uint64_t count, uint32_t recordSize) const {
        return count == 0 || Holds(p, count * recordSize);
    }
    // Null, or a zero-terminated string that ends inside the data.
    bool HoldsString(const uint8_t* p) const {
        if (p == nullptr) {
            return true;
        }
        if (!Holds(p, 0)) {
            return false;
        }
        const size_t left = m_size - size_t(p - m_begin);
        return std::memchr(p, 0, left) != nullptr;
    }
    bool Fail(const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) const {
        if (m_error != nullptr) {
            char text[160];
            std::snprintf(text, sizeof(text), format, a, b, c);
            *m_error = text;
        }
        return false;
    }

private:
    const uint8_t* m_begin;
    size_t m_size;
    std::string* m_error;
};

const uint8_t* Pointer(const uint8_t* record, uint32_t offset) {
    return ReadTimelineField<const uint8_t*>(record, offset);
}

// A placement reference's list of further IDs ends with a 0 ID inside the data.
bool HoldsReferenceIds(const Bounds& bounds, const uint8_t* value) {
    const uint8_t* ids = Pointer(value, PlacementRef_MoreIDs);
    if (ids == nullptr) {
        return true;
    }
    for (;; ids += 8) {
        if (!bounds.Holds(ids, 8)) {
            return false;
        }
        if (ReadTimelineField<uint64_t>(ids, 0) == 0) {
            return true;
        }
    }
}

bool CheckKeys(const Bounds& bounds, const uint8_t* row, uint32_t track, uint32_t rowIndex) {
    const uint32_t keyCount = ReadTimelineField<uint32_t>(row, TimelineRow_KeyCount);
    const uint8_t* keys = Pointer(row, TimelineRow_Keys);
    if (!bounds.HoldsArray(keys, keyCount, TimelineKey_Size)) {
        return bounds.Fail("Timeline data: the keys of track %u row %u run past the data", track, rowIndex);
    }
    const int16_t type = ReadTimelineField<int16_t>(row, TimelineRow_ValueType);
    for (uint32_t k = 0; k < keyCount; ++k) {
        const uint8_t* key = keys + uint64_t(k) * TimelineKey_Size;
        const uint8_t* value = key + TimelineKey_Value;
        if (type == TimelineValue_String && !bounds.HoldsString(Pointer(value, 0))) {
            return bounds.Fail("Timeline data: the string of key %u of track %u row %u runs past the data", k,
                               track, rowIndex);
        }
        if (type == TimelineValue_InstanceRef && !HoldsReferenceIds(bounds, value)) {
            return bounds.Fail(
                "Timeline data: the instance reference of key %u of track %u row %u runs past the data", k,
                track, rowIndex);
        }
        const uint32_t channelCount = ReadTimelineField<uint32_t>(key, TimelineKey_ChannelCount);
        const uint8_t* channels = Pointer(key, TimelineKey_Channels);
        if (!bounds.HoldsArray(channels, channelCount, TimelineChannel_Size)) {
            return bounds.Fail(
                "Timeline data: the curve channels of key %u of track %u row %u run past the data", k, track,
                rowIndex);
        }
        for (uint32_t c = 0; c < channelCount; ++c) {
            if (!bounds.HoldsString(
                    Pointer(channels + uint64_t(c) * TimelineChannel_Size, TimelineChannel_Name))) {
                return bounds.Fail(
                    "Timeline data: a curve channel name of track %u row %u key %u runs past the data", track,
                    rowIndex, k);
            }
        }
    }
    return true;
}

} // namespace

bool CheckTimelineData(const uint8_t* data, const uint8_t* begin, size_t size, std::string* error) {
    const Bounds bounds(begin, size, error);
    if (!bounds.Holds(data, TimelineData_Size)) {
        return bounds.Fail("Timeline data: the record runs past its data");
    }
    const uint32_t trackCount = ReadTimelineField<uint32_t>(data, TimelineData_TrackCount);
    const uint8_t* tracks = Pointer(data, TimelineData_Tracks);
    if (!bounds.HoldsArray(tracks, trackCount, TimelineTrack_Size)) {
        return bounds.Fail("Timeline data: %u tracks run past the data", trackCount);
    }
    for (uint32_t t = 0; t < trackCount; ++t) {
        const uint8_t* track = tracks + uint64_t(t) * TimelineTrack_Size;
        if (!bounds.HoldsString(Pointer(track, TimelineTrack_Name))) {
            return bounds.Fail("Timeline data: the name of track %u runs past the data", t);
        }
        const int16_t type = ReadTimelineField<int16_t>(track, TimelineTrack_Type);
        if (type != TimelineTrackType_Action && type != TimelineTrackType_Output) {
            continue; // never read
        }
        if (type == TimelineTrackType_Action &&
            !bounds.Holds(Pointer(track, TimelineTrack_Node), TimelineNode_Size)) {
            return bounds.Fail("Timeline data: the node description of track %u runs past the data", t);
        }
        const uint32_t rowCount = ReadTimelineField<uint32_t>(track, TimelineTrack_RowCount);
        const uint8_t* rows = Pointer(track, TimelineTrack_Rows);
        if (!bounds.HoldsArray(rows, rowCount, TimelineRow_Size)) {
            return bounds.Fail("Timeline data: %u rows of track %u run past the data", rowCount, t);
        }
        for (uint32_t r = 0; r < rowCount; ++r) {
            const uint8_t* row = rows + uint64_t(r) * TimelineRow_Size;
            if (!bounds.HoldsString(Pointer(row, TimelineRow_Name)) ||
                !bounds.HoldsString(Pointer(row, TimelineRow_ExposedName))) {
                return bounds.Fail("Timeline data: a name of track %u row %u runs past the data", t, r);
            }
            if (!CheckKeys(bounds, row, t, r)) {
                return false;
            }
        }
    }
    return true;
}

bool CheckTimelinePlacementRecord(const uint8_t* record, const uint8_t* begin, size_t size, std::string* error) {
    const Bounds bounds(begin, size, error);
    if (!bounds.Holds(record, TimelinePlacementRecord_Size)) {
        return bounds.Fail("Timeline placement: the record runs past its data");
    }
    const uint32_t slotCount = ReadTimelineField<uint32_t>(record, TimelinePlacementRecord_ActorSlotCount);
    const uint8_t* slots = Pointer(record, TimelinePlacementRecord_ActorSlots);
    if (!bounds.HoldsArray(slots, slotCount, TimelineActorSlot_Size)) {
        return bounds.Fail("Timeline placement: %u actor slots run past the data", slotCount);
    }
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (!bounds.HoldsString(Pointer(slots + uint64_t(i) * TimelineActorSlot_Size, TimelineActorSlot_Name))) {
            return bounds.Fail("Timeline placement: the name of actor slot %u runs past the data", i);
        }
    }
    const uint8_t* data = Pointer(record, TimelinePlacementRecord_Data);
    return data == nullptr || CheckTimelineData(data, begin, size, error);
}

bool CheckEffectKeyRecord(const uint8_t* record, const uint8_t* begin, size_t size, std::string* error) {
    const Bounds bounds(begin, size, error);
    if (!bounds.Holds(record, EffectKeyRecord_Size)) {
        return bounds.Fail("Effect keys: the record runs past its data");
    }
    const uint8_t* key = Pointer(record, EffectKeyRecord_Keys);
    for (uint32_t index = 0;; ++index, key += EffectKey_Size) {
        if (!bounds.Holds(key, 2)) {
            return bounds.Fail("Effect keys: the key array has no end mark (0xFFFF) inside its data");
        }
        const uint16_t flags = ReadTimelineField<uint16_t>(key, EffectKey_Flags);
        if (flags == EffectKeyFlags_End) {
            break;
        }
        if (!bounds.Holds(key, EffectKey_Size)) {
            return bounds.Fail("Effect keys: key %u runs past the data", index);
        }
        const uint8_t* keyData = Pointer(key, EffectKey_Data);
        const uint16_t kind = flags & EffectKeyFlags_KindMask;
        if (kind != 0 && kind != 1 && kind != 4) {
            continue; // other kinds belong to the instance's effect-key handler
        }
        if (!bounds.Holds(keyData, 2)) {
            return bounds.Fail("Effect keys: the data of key %u run past the data", index);
        }
        const uint16_t dataType = ReadTimelineField<uint16_t>(keyData, 0);
        uint32_t needed = 0;
        uint32_t nameAt = 0;
        if (kind == 0 && keyData[0] == 0) {
            needed = EffectKeyData_Kind0Name + 8;
            nameAt = EffectKeyData_Kind0Name;
        } else if (kind == 1 && dataType == EffectKeyDataType_Input) {
            needed = EffectKeyData_Kind1Name + 8;
            nameAt = EffectKeyData_Kind1Name;
        } else if (kind == 4 && dataType == EffectKeyDataType_Animation) {
            needed = EffectKeyData_AnimationSize;
            nameAt = EffectKeyData_ActorName;
        } else if (kind == 4 && dataType == EffectKeyDataType_Output) {
            needed = EffectKeyData_OutputSize;
            nameAt = EffectKeyData_OutputName;
        } else {
            continue;
        }
        if (!bounds.Holds(keyData, needed) || !bounds.HoldsString(Pointer(keyData, nameAt))) {
            return bounds.Fail("Effect keys: the data of key %u run past the data", index);
        }
        if (dataType == EffectKeyDataType_Animation && kind == 4) {
            if (!bounds.Holds(Pointer(keyData, EffectKeyData_AnimationRef), TimelineAnimationRef_Size) ||
                !bounds.Holds(Pointer(keyData, EffectKeyData_ActorSettings), TimelineActorSettings_Size)) {
                return bounds.Fail("Effect keys: the animation or actor settings of key %u run past the data",
                                   index);
            }
        }
        if (dataType == EffectKeyDataType_Output && kind == 4 &&
            ReadTimelineField<uint16_t>(keyData, EffectKeyData_OutputKind) == 5 &&
            !bounds.HoldsString(Pointer(keyData, EffectKeyData_OutputValue))) {
            return bounds.Fail("Effect keys: the string value of key %u runs past the data", index);
        }
    }
    if (ReadTimelineField<uint32_t>(record, EffectKeyRecord_CameraFlag) == 1) {
        const uint8_t* track = Pointer(record, EffectKeyRecord_CameraTrack);
        if (!bounds.Holds(track, CameraTrack_Size)) {
            return bounds.Fail("Effect keys: the camera track runs past the data");
        }
        const uint32_t keyCount = ReadTimelineField<uint32_t>(track, CameraTrack_KeyCount);
        if (!bounds.HoldsArray(Pointer(track, CameraTrack_Keys), keyCount, CameraKey_Size)) {
            return bounds.Fail("Effect keys: %u camera keys run past the data", keyCount);
        }
    }
    return true;
}

} // namespace qel
