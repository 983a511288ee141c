// MarkupProbe: what lies ahead of a character attached to a markup. Starting at the attachment point the
// probe walks a signed distance along the attached markup, segment by segment, casts each walked stretch
// through the markup spatial index with a filter that recognises transfer candidates, and answers up to 10
// results sorted by distance: the end of the markup, a corner where it turns, or another markup to transfer
// to.
//
// Result kinds: 1 end of the attached markup (or a corner that turns back beyond the corner angle); 2 and 3 a
// corner turning to one side or the other; 4 and 5 a candidate crossed at an angle, from one side or the
// other; 6 a candidate running alongside. Distances are signed along the walk.
//
// The caller fills the record and calls Run on the main thread. A walk never loops forever: a closed markup
// whose segments have no length ends after a bounded number of steps. Results past 10 are dropped.
#pragma once

#include "engine/collide/BBoxTree.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;
class Markup;
struct MarkupProxy;

// A character attached to a markup, as the traversal code keeps it.
struct MarkupAttachment {
    Instance* character = nullptr;
    Markup* markup = nullptr;
    float t = 0.0f; // parameter along the markup
    qel::Vector3 position;
    qel::Vector3 vector;
    uint32_t flags = 0; // the markup's flags at attachment

    static void Init(MarkupAttachment& record, Instance* character, Markup* markup, float t,
                     const qel::Vector3& position, const qel::Vector3& vector);
};

struct MarkupProbeResult {
    Markup* markup = nullptr;
    float segment = 0.0f;
    qel::Vector3 position;
    qel::Vector3 side;
    uint32_t flags = 0;
    int32_t kind = 0;
    float distance = 0.0f;
};

struct MarkupProbe {
    static constexpr uint32_t MaxResults = 10;
    // Flag bits for which corners and crossings are classified at all.
    static constexpr uint32_t Flags_Cornering = 0x4B01D020;
    // Flag bits a transfer candidate must carry.
    static constexpr uint32_t Flags_Transfer = 0x4B015000;
    static constexpr float NearDistance = 20.0f;
    static constexpr float FarEndDistance = 96.0f;
    static constexpr float SortTolerance = 3.0f;

    const MarkupAttachment* attachment = nullptr;
    float distance = 0.0f;
    uint32_t flagMask = 0;
    uint32_t typeSet[3] = {0, 0, 0}; // bit n of word n / 32 accepts markup type n
    qel::Vector3 direction;          // (1, 0, 0) walking forward, (-1, 0, 0) backward
    uint16_t resultCount = 0;
    MarkupProbeResult results[MaxResults];

    // The candidate a proxy offers: its markup, segment and segment ends.
    struct Candidate {
        Markup* markup = nullptr;
        int32_t segment = 0;
        qel::Vector3 a;
        qel::Vector3 b;
    };
    struct Exclusion {
        const Markup* markup = nullptr;
        int32_t segment = -1; // -1: every segment
    };

    static uint32_t Run(MarkupProbe& probe);
    // The spatial index's filter: tests one proxy and records a result; true when one was recorded.
    static bool OnCandidate(float& fraction, qel::Vector3& normal, qel::BBoxTreeRayQuery& query,
                            const qel::Vector3& segment, void* proxy, void* probe);
    // 0 straight on, 1 turning back, 2 or 3 turning to one side or the other (a and b horizontal unit
    // vectors).
    static int32_t ClassifyTurn(const MarkupProbe& probe, const qel::Vector3& a, const qel::Vector3& b);
    static bool TestCandidate(Candidate& out, const Instance* character, const MarkupProxy* proxy,
                              const Exclusion& exclusions);
};
