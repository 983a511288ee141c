#include "engine/stream/MarkupProbe.h"

#include "engine/core/math/Geometry.h"
#include "engine/stream/Markup.h"
#include "engine/stream/MarkupManager.h"
#include "engine/stream/MarkupSpatialIndex.h"

#include <cmath>

using qel::Vector3;

namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float HorizontalMinimum = 0.001f;
// A walk takes at most this many segment steps (a closed markup of zero length would otherwise never end).
constexpr int32_t MaxWalkSteps = 4096;

float HorizontalLength(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The horizontal part of v divided by its horizontal length (zero when it has none).
Vector3 HorizontalDirection(const Vector3& v) {
    const float length = HorizontalLength(v);
    return length > 0.0f ? Vector3{v.x / length, v.y / length, 0.0f, 0.0f} : Vector3{};
}

float Distance(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float Cross2(const Vector3& a, const Vector3& b) {
    return a.x * b.y - a.y * b.x;
}

MarkupProbeResult* AddResult(MarkupProbe& probe) {
    if (probe.resultCount >= MarkupProbe::MaxResults) {
        return nullptr;
    }
    MarkupProbeResult* result = &probe.results[probe.resultCount++];
    *result = MarkupProbeResult{};
    return result;
}

// The next segment in the walking direction, or -1: none for ladders and tree scrambles; at the markup's end
// a closed markup wraps around, an open one has none.
int32_t NextSegment(const Markup* markup, int32_t segment, int32_t step) {
    if ((markup->m_flags & (Markup::Flag_Ladder | Markup::Flag_TreeScramble)) != 0) {
        return -1;
    }
    const int32_t next = segment + step;
    if (next >= 0 && next < markup->m_segmentCount) {
        return next;
    }
    if ((markup->m_flags & Markup::Flag_Closed) == 0) {
        return -1;
    }
    return next < 0 ? markup->m_segmentCount - 1 : 0;
}

// The segment's ends with `ahead` the one in the walking direction.
bool OrderedEnds(const Markup* markup, int32_t segment, bool forward, Vector3& behind, Vector3& ahead) {
    Vector3 first;
    Vector3 second;
    if (!markup->GetSegmentEnds(segment, first, second)) {
        return false;
    }
    behind = forward ? first : second;
    ahead = forward ? second : first;
    return true;
}

// d shortened to the length limit when longer.
Vector3 Shortened(const Vector3& d, float limit) {
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return length > limit && length > 0.0f ? d * (limit / length) : d;
}

void CastStretch(MarkupProbe& probe, const Vector3& from, const Vector3& stretch, float travelled) {
    MarkupSpatialIndex* index = GetMarkupSpatialIndex();
    if (index == nullptr) {
        return;
    }
    const uint16_t before = probe.resultCount;
    qel::BBoxTreeRayQuery query;
    query.start = from;
    query.end = from + stretch;
    query.maxFraction = 1.0f;
    query.filter = &MarkupProbe::OnCandidate;
    query.filterValue = &probe;
    index->RayCast(query);
    for (uint16_t i = before; i < probe.resultCount; ++i) {
        probe.results[i].distance += travelled;
    }
}

// Nearer first; results within the sort tolerance of each other: higher kind first.
bool ComesBefore(const MarkupProbeResult& a, const MarkupProbeResult& b) {
    const float da = std::fabs(a.distance);
    const float db = std::fabs(b.distance);
    if (std::fabs(da - db) < MarkupProbe::SortTolerance) {
        return a.kind > b.kind;
    }
    return da < db;
}

} // namespace

void MarkupAttachment::Init(MarkupAttachment& record, Instance* character, Markup* markup, float t,
                            const Vector3& position, const Vector3& vector) {
    record.character = character;
    record.markup = markup;
    record.t = t;
    record.position = position;
    record.vector = vector;
    record.flags = markup != nullptr ? markup->m_flags : 0;
}

int32_t MarkupProbe::ClassifyTurn(const MarkupProbe& probe, const Vector3& a, const Vector3& b) {
    const bool cornering = (probe.flagMask & Flags_Cornering) != 0;
    const float cross = b.y * a.x - a.y * b.x;
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    int16_t angle = 0;
    const Instance* character = probe.attachment != nullptr ? probe.attachment->character : nullptr;
    if (hooks.getCornerAngle != nullptr && character != nullptr && hooks.getCornerAngle(character, angle)) {
        if (!cornering) {
            return 0;
        }
        const float d = std::cos((90.0f - float(angle)) * DegreesToRadians);
        const float e = probe.direction.x * (a.x * b.x + a.y * b.y);
        if (e < -d) {
            return 1;
        }
        if (e < d) {
            return 2 + (cross > 0.0f ? 1 : 0);
        }
        return 0;
    }
    if (!cornering) {
        return 0;
    }
    return std::fabs(cross) > 0.5f ? 2 + (cross > 0.5f ? 1 : 0) : 0;
}

bool MarkupProbe::TestCandidate(Candidate& out, const Instance* character, const MarkupProxy* proxy,
                                const Exclusion& exclusions) {
    (void)character;
    const MarkupManager* manager = GetMarkupManager();
    if (manager == nullptr || proxy == nullptr) {
        return false;
    }
    const uint32_t segment = proxy->GetSegment();
    Markup* markup = manager->GetMarkupByIndex(int32_t(proxy->GetPoolIndex()));
    if (markup == nullptr || segment == MarkupSpatialIndex::Segment_Whole || markup->m_data == nullptr ||
        !markup->IsEnabled()) {
        return false;
    }
    if (markup == exclusions.markup && (exclusions.segment < 0 || exclusions.segment == int32_t(segment))) {
        return false;
    }
    if (markup->m_segmentCount <= 0) {
        return false;
    }
    if (!markup->GetSegmentEnds(int32_t(segment), out.a, out.b)) {
        return false;
    }
    out.markup = markup;
    out.segment = int32_t(segment);
    return true;
}

bool MarkupProbe::OnCandidate(float& fraction, Vector3& normal, qel::BBoxTreeRayQuery& query,
                              const Vector3& v, void* proxyPointer, void* probePointer) {
    (void)fraction;
    (void)normal;
    MarkupProbe& probe = *static_cast<MarkupProbe*>(probePointer);
    const MarkupProxy* proxy = static_cast<const MarkupProxy*>(proxyPointer);
    const Instance* character = probe.attachment != nullptr ? probe.attachment->character : nullptr;
    Exclusion exclusions;
    exclusions.markup = probe.attachment != nullptr ? probe.attachment->markup : nullptr;
    Candidate candidate;
    if (!TestCandidate(candidate, character, proxy, exclusions)) {
        return false;
    }
    const Markup* markup = candidate.markup;
    const uint8_t type = markup->GetType();
    const bool typeAccepted = type < 96 && (probe.typeSet[type / 32] & (1u << (type % 32))) != 0;
    if ((markup->m_flags & probe.flagMask) == 0 && !typeAccepted) {
        return false;
    }
    const MarkupManager* manager = GetMarkupManager();
    if (!manager->AcceptsSegment(markup, candidate.segment) || (markup->m_flags & Flags_Transfer) == 0) {
        return false;
    }
    const float sign = probe.direction.x;
    const bool forward = sign > 0.0f;
    const Vector3 p = query.start;
    const Vector3 q = p + v;
    const Vector3 c = candidate.b - candidate.a;
    const Vector3 side = HorizontalDirection(Vector3{c.y, -c.x, 0.0f, 0.0f});
    const Vector3 n = forward ? candidate.a : candidate.b;
    const Vector3 f = forward ? candidate.b : candidate.a;

    const bool nearInWindow =
        n.z >= std::fmin(p.z, q.z) - NearDistance && n.z <= std::fmax(p.z, q.z) + NearDistance;
    const bool endInWindow =
        q.z >= std::fmin(n.z, f.z) - NearDistance && q.z <= std::fmax(n.z, f.z) + NearDistance;
    if (!nearInWindow && !endInWindow) {
        return false;
    }
    if (HorizontalLength(v) < HorizontalMinimum || HorizontalLength(c) < HorizontalMinimum) {
        return false;
    }
    const int32_t kind = ClassifyTurn(probe, HorizontalDirection(v), HorizontalDirection(c));
    float distance = 0.0f;
    Vector3 position;
    int32_t recordedKind = 0;
    if (kind == 1) {
        return false;
    }
    if (kind == 0) {
        if (Distance(q, n) >= NearDistance) {
            return false;
        }
        recordedKind = 6;
        distance = Distance(v, Vector3{}) * sign;
        position = q;
    } else {
        const float across = v.x * side.x + v.y * side.y;
        if ((kind == 2 && across > 0.0f) || (kind == 3 && across < 0.0f)) {
            return false;
        }
        recordedKind = kind == 2 ? 4 : 5;
        Vector3 g;
        qel::ProjectPointOnLineUnclamped(g, p, q, n);
        if (qel::Dot(g - p, v) > 0.0f && Distance(g, n) < NearDistance) {
            distance = Distance(g, p) * sign;
            position = g;
        } else {
            // Where the candidate's line meets the cast's line, seen from above.
            const Vector3 nf = f - n;
            const float denominator = Cross2(nf, v);
            if (denominator == 0.0f) {
                return false;
            }
            const float s = Cross2(p - n, v) / denominator;
            if (!(s >= 0.0f && s <= 1.0f)) {
                return false;
            }
            const Vector3 u = n + nf * s;
            if (!(qel::Dot(u - p, v) > 0.0f) || Distance(u, q) >= NearDistance ||
                Distance(u, f) < FarEndDistance) {
                return false;
            }
            distance = Distance(v, Vector3{}) * sign;
            position = q;
        }
    }
    MarkupProbeResult* result = AddResult(probe);
    if (result == nullptr) {
        return false;
    }
    result->markup = candidate.markup;
    result->segment = float(candidate.segment);
    result->position = position;
    result->side = side;
    result->flags = markup->m_flags;
    result->kind = recordedKind;
    result->distance = distance;
    return true;
}

uint32_t MarkupProbe::Run(MarkupProbe& probe) {
    probe.resultCount = 0;
    const MarkupAttachment* attachment = probe.attachment;
    if (attachment == nullptr || probe.flagMask == 0 || probe.distance == 0.0f ||
        attachment->markup == nullptr || attachment->markup->m_segmentCount <= 0) {
        return 0;
    }
    Markup* markup = attachment->markup;
    const float sign = probe.distance > 0.0f ? 1.0f : -1.0f;
    const bool forward = sign > 0.0f;
    probe.direction = Vector3{sign, 0.0f, 0.0f, 0.0f};
    if (!(attachment->t >= 0.0f)) {
        return 0;
    }
    int32_t e = int32_t(attachment->t);
    if (e >= markup->m_segmentCount) {
        return 0;
    }
    Vector3 a;
    Vector3 b;
    if (!OrderedEnds(markup, e, forward, a, b)) {
        return 0;
    }
    Vector3 g = b - a;
    float length = Distance(g, Vector3{});
    Vector3 m = attachment->position;
    float travelled = 0.0f;
    float o = attachment->t - float(e);
    float remaining = probe.distance;
    const float limit = std::fabs(probe.distance);

    for (int32_t step = 0; step < MaxWalkSteps; ++step) {
        const float u = forward ? (1.0f - o) * length : -o * length;
        const float toEnd = std::fabs(u);
        if (std::fabs(remaining) <= toEnd) {
            // The walk ends inside this segment: the stretch from the current point toward the segment's end,
            // as long as what remains to walk.
            const Vector3 stretch = toEnd > 0.0f ? (b - m) * (std::fabs(remaining) / toEnd) : Vector3{};
            CastStretch(probe, m, Shortened(stretch, limit), travelled);
            break;
        }
        const int32_t next = NextSegment(markup, e, forward ? 1 : -1);
        if (next < 0) {
            CastStretch(probe, m, Shortened(b - m, limit), travelled);
            if (MarkupProbeResult* result = AddResult(probe)) {
                result->kind = 1;
                result->distance = u + travelled;
                result->markup = markup;
                result->segment = float(e);
                result->flags = markup->m_flags;
                result->position = b;
            }
            break;
        }
        Vector3 nextBehind;
        Vector3 nextAhead;
        if (!OrderedEnds(markup, next, forward, nextBehind, nextAhead)) {
            break;
        }
        const Vector3 w = nextAhead - nextBehind;
        const Vector3 wDirection = HorizontalDirection(w);
        const int32_t turn = ClassifyTurn(probe, HorizontalDirection(g), wDirection * sign);
        CastStretch(probe, m, Shortened(b - m, limit), travelled);
        if (turn != 0) {
            if (MarkupProbeResult* result = AddResult(probe)) {
                result->kind = turn;
                result->distance = u + travelled;
                result->markup = markup;
                result->segment = float(next);
                result->flags = markup->m_flags;
                result->position = b;
                result->side = Vector3{-wDirection.y, wDirection.x, 0.0f, 0.0f};
            }
            break;
        }
        b = nextAhead;
        m = nextBehind;
        g = w;
        length = Distance(w, Vector3{});
        e = next;
        remaining -= u;
        travelled += u;
        o = forward ? 0.0f : 1.0f;
    }

    // Insertion sort: the ordering's tolerance makes it unfit for the standard sorts.
    for (uint16_t i = 1; i < probe.resultCount; ++i) {
        const MarkupProbeResult item = probe.results[i];
        uint16_t j = i;
        while (j > 0 && ComesBefore(item, probe.results[j - 1])) {
            probe.results[j] = probe.results[j - 1];
            --j;
        }
        probe.results[j] = item;
    }
    return probe.resultCount;
}
