#include "tools/ashdata/TimelineDataWriter.h"

#include "engine/instance/timeline/TimelineData.h"

#include <cstring>

namespace ashdata {

namespace {

// A growing blob of 8-byte aligned records with the pointer fields to resolve.
class Blob {
public:
    uint32_t Reserve(uint32_t bytes) {
        const auto at = uint32_t((m_bytes.size() + 7) & ~size_t(7));
        m_bytes.resize(at + bytes, '\0');
        return at;
    }
    uint32_t String(const std::string& text) {
        const uint32_t at = Reserve(uint32_t(text.size() + 1));
        std::memcpy(&m_bytes[at], text.c_str(), text.size() + 1);
        return at;
    }
    template <typename T> void Put(uint32_t offset, const T& value) {
        std::memcpy(&m_bytes[offset], &value, sizeof(T));
    }
    void PutBytes(uint32_t offset, const void* bytes, size_t size) {
        std::memcpy(&m_bytes[offset], bytes, size);
    }
    void Pointer(uint32_t field, uint32_t target) { m_pointers.emplace_back(field, target); }

    WrittenTimelineRecord Finish() {
        WrittenTimelineRecord written{SectionPayloadBuilder(m_bytes), m_pointers};
        for (const auto& [field, target] : m_pointers) {
            written.payload.AddLocalPointer(field, target);
        }
        return written;
    }

private:
    std::string m_bytes;
    std::vector<std::pair<uint32_t, uint32_t>> m_pointers;
};

void WriteKeys(Blob& blob, uint32_t rowAt, const TimelineRowSpec& row) {
    if (row.keys.empty()) {
        return;
    }
    const uint32_t keysAt = blob.Reserve(uint32_t(row.keys.size()) * qel::TimelineKey_Size);
    blob.Pointer(rowAt + qel::TimelineRow_Keys, keysAt);
    for (size_t k = 0; k < row.keys.size(); ++k) {
        const TimelineKeySpec& key = row.keys[k];
        const uint32_t at = keysAt + uint32_t(k) * qel::TimelineKey_Size;
        blob.Put(at + qel::TimelineKey_Time, key.time);
        blob.PutBytes(at + qel::TimelineKey_Value, key.value, sizeof(key.value));
        blob.Put(at + qel::TimelineKey_SeekForward, uint8_t(key.seekForward));
        blob.Put(at + qel::TimelineKey_SeekBackward, uint8_t(key.seekBackward));
        blob.Put(at + qel::TimelineKey_Order, key.order);
        blob.Put(at + qel::TimelineKey_Continuous, uint8_t(key.continuous));
        blob.Put(at + qel::TimelineKey_ChannelCount, uint32_t(key.channels.size()));
        if (row.valueType == qel::TimelineValue_String) {
            blob.Put(at + qel::TimelineKey_Value, uint64_t(0));
            blob.Pointer(at + qel::TimelineKey_Value, blob.String(key.text));
        }
        if (key.channels.empty()) {
            continue;
        }
        const uint32_t channelsAt = blob.Reserve(uint32_t(key.channels.size()) * qel::TimelineChannel_Size);
        blob.Pointer(at + qel::TimelineKey_Channels, channelsAt);
        for (size_t c = 0; c < key.channels.size(); ++c) {
            const TimelineChannelSpec& channel = key.channels[c];
            const uint32_t channelAt = channelsAt + uint32_t(c) * qel::TimelineChannel_Size;
            blob.Put(channelAt + qel::TimelineChannel_Interpolation, channel.interpolation);
            blob.PutBytes(channelAt + qel::TimelineChannel_Parameters, channel.parameters,
                          sizeof(channel.parameters));
            blob.Pointer(channelAt + qel::TimelineChannel_Name, blob.String(channel.name));
        }
    }
}

} // namespace

LoadedTimelineBytes::LoadedTimelineBytes(const SectionPayloadBuilder& payload,
                                         const std::vector<std::pair<uint32_t, uint32_t>>& pointers)
    : m_storage(new uint64_t[payload.Data().size() / 8 + 2]()), m_size(payload.Data().size()) {
    uint8_t* base = Data();
    std::memcpy(base, payload.Data().data(), m_size);
    for (const auto& [field, target] : pointers) {
        const uint8_t* address = base + target;
        std::memcpy(base + field, &address, sizeof(address));
    }
}

WrittenTimelineRecord WriteTimelineData(const TimelineSpec& spec) {
    Blob blob;
    const uint32_t dataAt = blob.Reserve(qel::TimelineData_Size);
    blob.Put(dataAt + qel::TimelineData_Duration, spec.duration);
    blob.Put(dataAt + qel::TimelineData_TrackCount, uint32_t(spec.tracks.size()));
    blob.Put(dataAt + qel::TimelineData_EffectKeyRirId, spec.effectKeyRirId);
    if (spec.tracks.empty()) {
        return blob.Finish();
    }
    const uint32_t tracksAt = blob.Reserve(uint32_t(spec.tracks.size()) * qel::TimelineTrack_Size);
    blob.Pointer(dataAt + qel::TimelineData_Tracks, tracksAt);
    for (size_t t = 0; t < spec.tracks.size(); ++t) {
        const TimelineTrackSpec& track = spec.tracks[t];
        const uint32_t trackAt = tracksAt + uint32_t(t) * qel::TimelineTrack_Size;
        blob.Put(trackAt + qel::TimelineTrack_Type, track.type);
        blob.Put(trackAt + qel::TimelineTrack_Enabled, uint8_t(track.enabled));
        blob.Put(trackAt + qel::TimelineTrack_RowCount, uint32_t(track.rows.size()));
        blob.Pointer(trackAt + qel::TimelineTrack_Name, blob.String(track.name));
        const uint32_t nodeAt = blob.Reserve(qel::TimelineNode_Size);
        blob.Put(nodeAt + qel::TimelineNode_Kind, track.nodeKind);
        blob.Pointer(trackAt + qel::TimelineTrack_Node, nodeAt);
        if (track.rows.empty()) {
            continue;
        }
        const uint32_t rowsAt = blob.Reserve(uint32_t(track.rows.size()) * qel::TimelineRow_Size);
        blob.Pointer(trackAt + qel::TimelineTrack_Rows, rowsAt);
        for (size_t r = 0; r < track.rows.size(); ++r) {
            const TimelineRowSpec& row = track.rows[r];
            const uint32_t rowAt = rowsAt + uint32_t(r) * qel::TimelineRow_Size;
            blob.Put(rowAt + qel::TimelineRow_Interpolation, row.interpolation);
            blob.Put(rowAt + qel::TimelineRow_KeyCount, uint32_t(row.keys.size()));
            blob.Put(rowAt + qel::TimelineRow_Pin, row.pin);
            blob.Put(rowAt + qel::TimelineRow_ValueType, row.valueType);
            blob.Put(rowAt + qel::TimelineRow_Exposed, uint8_t(row.exposed));
            blob.Pointer(rowAt + qel::TimelineRow_Name, blob.String(row.name));
            blob.Pointer(rowAt + qel::TimelineRow_ExposedName, blob.String(row.exposedName));
            WriteKeys(blob, rowAt, row);
        }
    }
    return blob.Finish();
}

WrittenTimelineRecord WriteEffectKeyRecord(const EffectKeyRecordSpec& spec) {
    Blob blob;
    const uint32_t recordAt = blob.Reserve(qel::EffectKeyRecord_Size);
    blob.Put(recordAt + qel::EffectKeyRecord_SubstituteObject, spec.substituteObject);
    blob.Put(recordAt + qel::EffectKeyRecord_CameraFlag, uint32_t(spec.camera ? 1 : 0));
    const uint32_t keysAt = blob.Reserve(uint32_t(spec.keys.size() + 1) * qel::EffectKey_Size);
    blob.Pointer(recordAt + qel::EffectKeyRecord_Keys, keysAt);
    for (size_t k = 0; k < spec.keys.size(); ++k) {
        const EffectKeySpec& key = spec.keys[k];
        const uint32_t at = keysAt + uint32_t(k) * qel::EffectKey_Size;
        blob.Put(at + qel::EffectKey_Flags, uint16_t((key.kind & qel::EffectKeyFlags_KindMask) |
                                                     (key.disabled ? qel::EffectKeyFlags_Disabled : 0)));
        blob.Put(at + qel::EffectKey_Frame, key.frame);
        uint32_t dataAt = 0;
        switch (key.data) {
        case EffectKeySpec::Input:
            if (key.kind == 1) {
                dataAt = blob.Reserve(qel::EffectKeyData_Kind1Name + 8);
                blob.Put(dataAt, qel::EffectKeyDataType_Input);
                blob.Pointer(dataAt + qel::EffectKeyData_Kind1Name, blob.String(key.name));
            } else {
                dataAt = blob.Reserve(qel::EffectKeyData_Kind0Name + 8); // first byte 0
                blob.Pointer(dataAt + qel::EffectKeyData_Kind0Name, blob.String(key.name));
            }
            break;
        case EffectKeySpec::Animation: {
            dataAt = blob.Reserve(qel::EffectKeyData_AnimationSize);
            blob.Put(dataAt, qel::EffectKeyDataType_Animation);
            blob.PutBytes(dataAt + qel::EffectKeyData_Matrix, key.matrix, sizeof(key.matrix));
            blob.Pointer(dataAt + qel::EffectKeyData_ActorName, blob.String(key.name));
            const uint32_t refAt = blob.Reserve(qel::TimelineAnimationRef_Size);
            blob.Put(refAt, key.animationId);
            blob.Put(refAt + 2, uint16_t(0xFFFF));
            blob.Pointer(dataAt + qel::EffectKeyData_AnimationRef, refAt);
            const uint32_t settingsAt = blob.Reserve(qel::TimelineActorSettings_Size);
            blob.PutBytes(settingsAt, key.settings, sizeof(key.settings));
            blob.Pointer(dataAt + qel::EffectKeyData_ActorSettings, settingsAt);
            break;
        }
        case EffectKeySpec::Output:
            dataAt = blob.Reserve(qel::EffectKeyData_OutputSize);
            blob.Put(dataAt, qel::EffectKeyDataType_Output);
            blob.Put(dataAt + qel::EffectKeyData_OutputKind, key.outputKind);
            blob.PutBytes(dataAt + qel::EffectKeyData_OutputValue, key.outputValue, sizeof(key.outputValue));
            blob.Pointer(dataAt + qel::EffectKeyData_OutputName, blob.String(key.name));
            break;
        case EffectKeySpec::Other:
            dataAt = blob.Reserve(16);
            break;
        }
        blob.Pointer(at + qel::EffectKey_Data, dataAt);
    }
    blob.Put(keysAt + uint32_t(spec.keys.size()) * qel::EffectKey_Size + qel::EffectKey_Flags,
             qel::EffectKeyFlags_End);
    if (spec.camera) {
        const uint32_t trackAt = blob.Reserve(qel::CameraTrack_Size);
        blob.Pointer(recordAt + qel::EffectKeyRecord_CameraTrack, trackAt);
        blob.Put(trackAt + qel::CameraTrack_KeyCount, uint32_t(spec.cameraKeys.size()));
        if (!spec.cameraKeys.empty()) {
            const uint32_t cameraKeysAt =
                blob.Reserve(uint32_t(spec.cameraKeys.size()) * qel::CameraKey_Size);
            blob.Pointer(trackAt + qel::CameraTrack_Keys, cameraKeysAt);
            for (size_t k = 0; k < spec.cameraKeys.size(); ++k) {
                const CameraKeySpec& key = spec.cameraKeys[k];
                const uint32_t at = cameraKeysAt + uint32_t(k) * qel::CameraKey_Size;
                blob.Put(at + qel::CameraKey_Flags, uint8_t(key.cut ? 1 : 0));
                blob.PutBytes(at + qel::CameraKey_Euler, key.euler, sizeof(key.euler));
                blob.PutBytes(at + qel::CameraKey_Position, key.position, sizeof(key.position));
                blob.Put(at + qel::CameraKey_Fov, key.fov);
            }
        }
    }
    return blob.Finish();
}

} // namespace ashdata
