// Fuzzes the checks of timeline data, timeline placement records and effect-key records, and the track code
// over what they accept. The first byte chooses: odd, the rest is an effect-key record; even with bit 1 set,
// a timeline placement record (a zone "timeline" record's descriptor); otherwise timeline data. The bytes
// are laid out
// like a section before its local pointers are resolved: every 8-byte aligned word whose value is an offset
// inside the bytes (1 to size - 1) becomes the address of that offset. Data the check accepts are played
// through every track, forward, backward and as seeks, so any read the check lets through unguarded shows.
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineStateMachine.h"
#include "engine/instance/timeline/TimelineTrack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct CollectingHost : qel::ITimelineTrackHost {
    void QueueEvent(qel::IAGTimelineTrackEvent* event) override {
        event->Fire();
        delete event;
    }
    const Instance* GetTimelineOwnerInstance() const override { return nullptr; }
    qel::TimelineStateMachine* GetTimelineMachine() override { return &machine; }
    qel::TimelineStateMachine machine;
};

void PlayTracks(const uint8_t* data) {
    CollectingHost host;
    const float duration = qel::ReadTimelineField<float>(data, qel::TimelineData_Duration);
    const uint32_t count = qel::ReadTimelineField<uint32_t>(data, qel::TimelineData_TrackCount);
    const uint8_t* tracks = qel::ReadTimelineField<const uint8_t*>(data, qel::TimelineData_Tracks);
    for (uint32_t t = 0; t < count && t < 64; ++t) {
        const uint8_t* record = tracks + uint64_t(t) * qel::TimelineTrack_Size;
        const int16_t type = qel::ReadTimelineField<int16_t>(record, qel::TimelineTrack_Type);
        std::unique_ptr<qel::TimelineTrack> track;
        if (type == qel::TimelineTrackType_Action) {
            track = std::make_unique<qel::TimelineActionTrack>(record, &host);
        } else if (type == qel::TimelineTrackType_Output) {
            track = std::make_unique<qel::TimelineActionGraphOutputTrack>(record, &host);
        } else {
            continue;
        }
        const float end = duration == duration ? duration : 1.0f;
        track->FireRange(0.0f, end + 1.0f, false);
        track->FireRange(end + 1.0f, -1.0f, true);
        track->FireRange(-1.0f, end * 0.5f, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) {
        return 0;
    }
    const bool effectKeys = (input[0] & 1) != 0;
    const size_t length = size - 1;
    std::vector<uint64_t> storage(length / 8 + 2, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
    std::memcpy(bytes, input + 1, length);
    for (size_t at = 0; at + 8 <= length; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        if (word != 0 && word < length) {
            const uint8_t* address = bytes + word;
            std::memcpy(bytes + at, &address, 8);
        }
    }
    if (effectKeys) {
        qel::CheckEffectKeyRecord(bytes, bytes, length, nullptr);
    } else if ((input[0] & 2) != 0) {
        if (qel::CheckTimelinePlacementRecord(bytes, bytes, length, nullptr)) {
            const uint32_t slots = qel::ReadTimelineField<uint32_t>(bytes, qel::TimelinePlacementRecord_ActorSlotCount);
            const uint8_t* slot = qel::ReadTimelineField<const uint8_t*>(bytes, qel::TimelinePlacementRecord_ActorSlots);
            for (uint32_t i = 0; i < slots; ++i, slot += qel::TimelineActorSlot_Size) {
                const char* name = qel::ReadTimelineField<const char*>(slot, qel::TimelineActorSlot_Name);
                volatile size_t nameLength = name != nullptr ? std::strlen(name) : 0;
                (void)nameLength;
            }
            if (const uint8_t* data = qel::ReadTimelineField<const uint8_t*>(bytes, qel::TimelinePlacementRecord_Data)) {
                PlayTracks(data);
            }
        }
    } else if (qel::CheckTimelineData(bytes, bytes, length, nullptr)) {
        PlayTracks(bytes);
    }
    return 0;
}
