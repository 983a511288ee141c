// TimelineOwner: whoever drives a placed timeline (as a rule the action-graph node that plays timelines) and
// the play properties that the timeline code reads from it. The driver derives from it and passes itself
// with its load and play requests; the timeline keeps the pointer until the timeline stops, so an owner must
// stop the timeline (or outlive it) before it goes away. Main thread only.
#pragma once

#include <cstdint>

namespace qel {

struct TimelineCameraProperties {
    float blendInTime = 0.0f;
    int32_t blendParameter = 0;
    float blendOutTime = 0.0f;
    float blendOutLead = 0.0f; // seconds before the end at which the camera is handed back
    float angles[2] = {};      // degrees
    uint16_t modes[3] = {};
    uint8_t flags[2] = {};
};

struct TimelinePlayProperties {
    bool cinematic = false;         // camera, events, world switch, skip widget, player control
    float endFadeTime = 0.0f;       // fade time handed to the UI when the cinematic ends
    bool worldSwitchDuring = false; // the world-streaming switch while the cinematic plays
    bool releaseWithCamera = false; // actors are released with the camera when the timeline stops
    bool skippable = false;         // skip prompt, menu lock and the cinematic metric
    float skippableAfter = 0.0f;    // timeline seconds before which no skip is taken
    bool altFade = false;           // the skip fade uses ramp entry 4 instead of 10
    bool manualTime = false;        // the clock never advances by itself; the end neither stops nor loops
    bool noInventoryNotify = false;
    bool placeRelative = false;
    bool interactionMode = false;
    TimelineCameraProperties camera;
};

class TimelineOwner {
public:
    virtual ~TimelineOwner() = default;

    TimelinePlayProperties properties;
    // The instance whose world matrix becomes the timeline's origin (0: none).
    uint64_t anchorUniqueId = 0;
    // Copied into the placement when it starts loading: 1 plays once, 0 loops forever, n plays n times.
    int32_t loopCount = 1;
    // The timeline placement whose clock this one follows (0: the reference is unset).
    uint64_t syncReferenceUniqueId = 0;
};

} // namespace qel
