#include "engine/stream/Markup.h"

#include "engine/collide/BBoxTree.h"
#include "engine/core/LogChannel.h"
#include "engine/core/math/Angle.h"
#include "engine/core/math/Euler.h"
#include "engine/core/math/FastArc.h"
#include "engine/core/math/Geometry.h"
#include "engine/core/math/MathConstants.h"
#include "engine/instance/Instance.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/MarkupManager.h"
#include "engine/stream/StreamUnit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using qel::Matrix;
using qel::Vector3;

namespace {

constexpr const char* MarkupTypeNames[] = {
    "None",
    "LedgeGrab",
    "JumpLanding",
    "EnemyDropdown",
    "Pole",
    "VerticalPole",
    "HorizontalPole",
    "Zipline",
    "RailSlide",
    "Ladder",
    "Water",
    "Rope",
    "Crouch Cover",
    "Standing Cover",
    "CamouflageConcealment",
    "Perch",
    "BalanceBeam",
    "Pillar",
    "VehicleJumpTarget",
    "ConstrainedGround",
    "EdgeStop",
    "Unknown",
    "Unknown",
    "Unknown",
    "TreeClimb",
    "TreeScramble",
    "Default PolyLine",
    "InclinedClimb",
    "MarkupType_Max",
};
static_assert(sizeof(MarkupTypeNames) / sizeof(MarkupTypeNames[0]) == MarkupType_Max + 1);

constexpr float ZeroTolerance = 1.0f / 65536.0f;
constexpr uint32_t CoverPointDefinitionSize = 256;

void DefaultMarkupSink(const char* text) {
    qel::DebugPrintf("%s", text);
}

MarkupMessageSink g_markupMessageSink = &DefaultMarkupSink;

Vector3 MapPoint(const Matrix& m, const Vector3& p) {
    Vector3 out = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    out.w = 1.0f;
    return out;
}

Vector3 MapDirection(const Matrix& m, const Vector3& d) {
    Vector3 out = m[0] * d.x + m[1] * d.y + m[2] * d.z;
    out.w = 0.0f;
    return out;
}

Vector3 NormalizeOrZero(const Vector3& v) {
    const float lengthSquared = qel::LengthSquared(v);
    if (!(lengthSquared > qel::SmallestNormal) || !std::isfinite(lengthSquared)) {
        return Vector3{};
    }
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Vector3{v.x * inverse, v.y * inverse, v.z * inverse, 0.0f};
}

const char* OwnerName(const Instance* owner) {
    if (owner == nullptr || owner->GetObjectZone() == nullptr) {
        return "unknown";
    }
    const char* name = owner->GetObjectZone()->GetName();
    return name != nullptr ? name : "unknown";
}

} // namespace

const char* GetMarkupTypeName(uint32_t type) {
    return type <= MarkupType_Max ? MarkupTypeNames[type] : "Unknown";
}

MarkupMessageSink SetMarkupMessageSink(MarkupMessageSink sink) {
    MarkupMessageSink previous = g_markupMessageSink;
    g_markupMessageSink = sink != nullptr ? sink : &DefaultMarkupSink;
    return previous;
}

void MarkupMessage(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_markupMessageSink(text);
}

// Markup: type and usability ----------------------------------------------------------------------------

uint8_t Markup::GetType() const {
    if (m_placement != nullptr) {
        return m_placement->type;
    }
    return m_data != nullptr ? m_data->type : 0;
}

bool Markup::IsEnabled() const {
    if ((m_flags & Flag_Disabled) != 0) {
        return false;
    }
    if (m_owner == nullptr) {
        return true;
    }
    const qel::ObjectComponent* object = Instance::GetObjectComponent(m_owner);
    if (object == nullptr) {
        return true;
    }
    if ((object->GetObjectFlags() & ObjectFlag_MarkupOff) != 0 ||
        (m_owner->m_flags & InstanceFlag_HiddenFromMarkup) != 0) {
        return false;
    }
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    if (IsDynamic() && hooks.isDrawableHidden != nullptr && hooks.isDrawableHidden(m_owner)) {
        return false;
    }
    return true;
}

bool Markup::IsUpright() const {
    if (m_placement != nullptr) {
        return (m_placement->options & MarkupPlacement::Option_Upright) != 0;
    }
    return m_data != nullptr && (m_data->options & MarkupData::Option_Upright) != 0;
}

// Markup: transforms and points -------------------------------------------------------------------------

void Markup::GetOwnerTransform(Matrix& out) const {
    const qel::TransformComponent* pose = m_owner != nullptr ? m_owner->m_transform : nullptr;
    const Matrix* bones = pose != nullptr ? pose->Bones() : nullptr;
    if (bones != nullptr && pose->GetBoneCount() != 0) {
        int32_t bone = m_data != nullptr ? m_data->bone : 0;
        if (bone == MarkupData::Bone_Root || bone < 0 || uint32_t(bone) >= pose->GetBoneCount()) {
            bone = 0;
        }
        out = bones[bone];
        return;
    }
    if (m_placement != nullptr) {
        out = m_placement->transform;
        return;
    }
    out = Matrix::Identity();
}

void Markup::UprightMatrix(Matrix& out) const {
    Matrix owner;
    GetOwnerTransform(owner);
    Vector3 angles;
    qel::MatrixToEulerXYZ(angles, owner);
    angles.x = 0.0f;
    angles.y = 0.0f;
    qel::EulerXYZToMatrix(out, angles);
    out[3] = Vector3{owner[3].x, owner[3].y, owner[3].z, 1.0f};
}

Vector3 Markup::TransformPoint(const Vector3& p) const {
    if (!IsDynamic()) {
        return p;
    }
    Matrix m;
    if (IsUpright()) {
        UprightMatrix(m);
    } else {
        GetOwnerTransform(m);
    }
    return MapPoint(m, p);
}

int32_t Markup::LastReadablePoint() const {
    const int32_t stored = m_data != nullptr ? m_data->GetPointCount() - 1 : -1;
    return m_segmentCount < stored ? m_segmentCount : stored;
}

Vector3 Markup::StoredPoint(int32_t i) const {
    const int32_t last = LastReadablePoint();
    if (last < 0) {
        return m_data != nullptr ? m_data->centre : Vector3{};
    }
    i = i < 0 ? 0 : (i > last ? last : i);
    return m_data->pointBlock[i + 1];
}

Vector3 Markup::GetSegmentPos(int32_t i) const {
    if (i < 0 || i > LastReadablePoint()) {
        const uint8_t type = GetType();
        MarkupMessage(
            "ERROR: GetSegmentPos Requesting markup segment (%d) after last segment (%d) id:%d flag:%x "
            "type:%d instance:%s markup2:%s unit:%s\n",
            i, m_segmentCount - 1, m_data != nullptr ? int32_t(m_data->id) : -1, m_flags, int32_t(type),
            OwnerName(m_owner),
            m_placement != nullptr && m_placement->name != nullptr ? m_placement->name : "unknown",
            m_streamUnit != nullptr ? m_streamUnit->GetName() : "unknown");
    }
    return TransformPoint(StoredPoint(i));
}

bool Markup::GetSegmentEnds(int32_t n, Vector3& first, Vector3& second) const {
    if ((m_flags & Flag_Rope) != 0) {
        const MarkupGameHooks& hooks = GetMarkupGameHooks();
        Vector3 a;
        Vector3 b;
        if (hooks.getRopeEnds == nullptr || m_owner == nullptr || !hooks.getRopeEnds(m_owner, a, b)) {
            return false;
        }
        // The higher end first; on equal heights the rope's own first end.
        const bool swap = b.z > a.z;
        first = swap ? b : a;
        second = swap ? a : b;
        return true;
    }
    if (m_segmentCount <= 0) {
        return false;
    }
    if (n < 0) {
        n = 0;
    }
    if (n >= m_segmentCount) {
        n = m_segmentCount - 1;
    }
    first = GetSegmentPos(n);
    second = GetSegmentPos(n + 1);
    return true;
}

Vector3 Markup::GetSegmentNormal(int32_t n) const {
    Vector3 normal;
    if ((m_flags & Flags_Surface) != 0) {
        const Vector3 p0 = StoredPoint(0);
        const Vector3 p1 = StoredPoint(1);
        const Vector3 p2 = StoredPoint(2);
        normal = NormalizeOrZero(qel::Cross(p2 - p1, p0 - p1));
        if ((m_flags & Flag_JumpLanding) != 0 && normal.z < 0.0f) {
            normal = -normal;
        }
    } else {
        Vector3 d;
        if (n + 1 >= m_segmentCount + 1) {
            d = StoredPoint(n) - StoredPoint(n - 1);
        } else {
            d = StoredPoint(n + 1) - StoredPoint(n);
        }
        normal = Vector3{d.y, -d.x, d.z, 0.0f};
    }
    if (IsDynamic()) {
        Matrix m;
        GetOwnerTransform(m);
        normal = MapDirection(m, normal);
    }
    return normal;
}

Vector3 Markup::GetSegmentDirection(int32_t n, float angle) const {
    int32_t k = n < m_segmentCount - 1 ? n : m_segmentCount - 1;
    k = k < 0 ? 0 : k;
    Vector3 d = StoredPoint(k + 1) - StoredPoint(k);
    if (IsDynamic()) {
        Matrix m;
        if (IsUpright()) {
            UprightMatrix(m);
        } else {
            GetOwnerTransform(m);
        }
        d = MapDirection(m, d);
    }
    if (angle != 0.0f) {
        qel::RotateVectorZ(d, d, angle);
    }
    return NormalizeOrZero(d);
}

bool Markup::GetPointAt(float x, Vector3& out) const {
    const int32_t last = LastReadablePoint();
    if (last < 0 || std::isnan(x) || x < 0.0f || x > float(last)) {
        // Past the last point (or before the first): the nearest end, and a failure.
        out = GetSegmentPos(x < 0.0f ? 0 : (last < 0 ? 0 : last));
        return false;
    }
    const int32_t c = int32_t(x);
    if (c == last) {
        out = GetSegmentPos(last);
        return true;
    }
    const float f = x - float(c);
    const Vector3 a = GetSegmentPos(c);
    const Vector3 b = GetSegmentPos(c + 1);
    out = a * (1.0f - f) + b * f;
    return true;
}

Vector3 Markup::GetClosestPoint(const Vector3& pos, float& x) const {
    float bestDistance = 0.0f;
    Vector3 best = m_segmentCount > 0 ? Vector3{} : GetSegmentPos(0);
    x = 0.0f;
    for (int32_t i = 0; i < m_segmentCount; ++i) {
        Vector3 a;
        Vector3 b;
        if ((m_flags & Flag_Rope) != 0) {
            if (!GetSegmentEnds(i, a, b)) {
                return best;
            }
        } else {
            a = GetSegmentPos(i);
            b = GetSegmentPos(i + 1);
        }
        float t = 0.0f;
        Vector3 point;
        const float distance = qel::ClosestPointOnSegment(t, point, pos, a, b);
        if (i == 0 || distance < bestDistance) {
            bestDistance = distance;
            best = point;
            x = float(i) + t;
        }
    }
    if (m_segmentCount > 0 && !(x < float(m_segmentCount))) {
        x = float(m_segmentCount) - 0.001f;
    }
    return best;
}

Vector3 Markup::GetClosestSurfacePoint(const Vector3& pos) const {
    const Vector3 p0 = GetSegmentPos(0);
    const Vector3 p1 = GetSegmentPos(1);
    const Vector3 p2 = GetSegmentPos(2);
    Vector3 q;
    qel::ProjectPointOnTrianglePlane(q, p0, p1, p2, pos);
    const Vector3 e0 = p0 - p1;
    const Vector3 e2 = p2 - p1;
    const float l0 = qel::LengthSquared(e0);
    const float l2 = qel::LengthSquared(e2);
    float s = l0 > 0.0f ? qel::Dot(q - p1, e0) / l0 : 0.0f;
    float t = l2 > 0.0f ? qel::Dot(q - p1, e2) / l2 : 0.0f;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return p1 + e0 * s + e2 * t;
}

float Markup::GetSlopeAlong(const Vector3& direction) const {
    if (!IsDynamic()) {
        return 0.0f;
    }
    Matrix m;
    GetOwnerTransform(m);
    const Vector3& up = m[2];
    const bool upHorizontal = std::fabs(up.x) >= ZeroTolerance || std::fabs(up.y) >= ZeroTolerance;
    const bool directionHorizontal =
        std::fabs(direction.x) >= ZeroTolerance || std::fabs(direction.y) >= ZeroTolerance;
    if (!upHorizontal || !directionHorizontal) {
        return 0.0f;
    }
    const Vector3 u = NormalizeOrZero(Vector3{up.x, up.y, 0.0f, 0.0f});
    const Vector3 d = NormalizeOrZero(Vector3{direction.x, direction.y, 0.0f, 0.0f});
    return qel::FastACos(up.z) * qel::Dot(u, d);
}

Vector3 Markup::GetCentre() const {
    if (m_data == nullptr) {
        if (m_firstProxy == nullptr) {
            return Vector3{};
        }
        return (m_firstProxy->min + m_firstProxy->max) * 0.5f;
    }
    // The centre of world-space markup is stored in world space; only dynamic markup follows its owner.
    if (!IsDynamic()) {
        return m_data->centre;
    }
    Matrix m;
    GetOwnerTransform(m);
    return MapPoint(m, m_data->centre);
}

// Segment cache -----------------------------------------------------------------------------------------

int32_t MarkupSegmentCache::Update(const Markup* markup, float x, int32_t wanted) {
    int32_t e = int32_t(std::floor(x));
    if (e == markup->m_segmentCount && x == float(e)) {
        e -= 1;
    }
    const uint32_t now = MarkupGameClock();
    int32_t valid = level;
    const bool sameSegment = e == segment;
    const bool unchanged = now - markup->m_changeTime >= now - time;
    const bool stable = (markup->m_state & Markup::State_Volatile) == 0;
    const bool thisFrame = !markup->IsDynamic() || time == now;
    if (!(sameSegment && unchanged && stable && thisFrame)) {
        valid = 0;
    }
    if (valid >= wanted) {
        return valid;
    }
    time = now;
    for (int32_t next = valid + 1; next <= wanted && next <= 3; ++next) {
        if (next == 1) {
            segment = e;
        } else if (next == 2) {
            const Vector3 a = markup->GetSegmentPos(e);
            const Vector3 b = markup->GetSegmentPos(e + 1);
            const Vector3 d = b - a;
            length = qel::Length(Vector3{d.x, d.y, d.z, 0.0f});
            direction = length != 0.0f ? Vector3{d.x / length, d.y / length, d.z / length, 0.0f} : Vector3{};
        } else {
            if (std::fabs(direction.x) < ZeroTolerance && std::fabs(direction.y) < ZeroTolerance) {
                side = Vector3{0.0f, -1.0f, 0.0f, 0.0f};
            } else {
                side = NormalizeOrZero(Vector3{direction.y, -direction.x, 0.0f, 0.0f});
            }
        }
        valid = next;
    }
    level = valid;
    return valid;
}

// Enable, disable, cover points, proxies ------------------------------------------------------------------

void Markup::SetCoverPointsDisabled(bool disabled) {
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    if (hooks.findCoverPoint == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < m_coverCount; ++i) {
        uint8_t* entry = hooks.findCoverPoint(m_coverPoints[i]);
        if (entry == nullptr) {
            continue;
        }
        if (disabled) {
            *entry |= CoverPoint_Disabled;
        } else if ((*entry & CoverPoint_EnableOnMarkup) != 0) {
            *entry &= uint8_t(~CoverPoint_Disabled);
        }
    }
}

void Markup::Disable() {
    if ((m_flags & Flag_Disabled) != 0) {
        return;
    }
    m_flags |= Flag_Disabled;
    if (MarkupManager* manager = MarkupManager::FindOwningManager(this)) {
        manager->ReplicateEnabled(this, false);
    }
    SetCoverPointsDisabled(true);
}

void Markup::Enable() {
    if ((m_flags & Flag_Disabled) == 0) {
        return;
    }
    m_flags &= ~Flag_Disabled;
    if (MarkupManager* manager = MarkupManager::FindOwningManager(this)) {
        manager->ReplicateEnabled(this, true);
    }
    SetCoverPointsDisabled(false);
}

void Markup::ReserveCoverPoints(uint32_t capacity) {
    ReleaseCoverPoints();
    if (capacity > 0xFFFF) {
        capacity = 0xFFFF;
    }
    m_coverPoints = capacity != 0 ? static_cast<uint64_t*>(std::calloc(capacity, sizeof(uint64_t))) : nullptr;
    m_coverCapacity = m_coverPoints != nullptr ? uint16_t(capacity) : 0;
    m_coverCount = 0;
}

void Markup::CreateCoverPoint(Instance* owner, uint64_t id) {
    if (m_coverPoints == nullptr || m_coverCount >= m_coverCapacity) {
        return;
    }
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    void* definition = std::calloc(1, CoverPointDefinitionSize);
    if (definition == nullptr) {
        return;
    }
    if (m_placement != nullptr && m_placement->coverPointTemplate != nullptr) {
        std::memcpy(definition, m_placement->coverPointTemplate, CoverPointDefinitionSize);
    }
    if (hooks.registerCoverPoint != nullptr) {
        hooks.registerCoverPoint(id, definition, owner, 1);
    } else {
        std::free(definition);
    }
    m_coverPoints[m_coverCount++] = id;
}

void Markup::ReleaseCoverPoints() {
    if (m_coverPoints == nullptr) {
        return;
    }
    const MarkupGameHooks& hooks = GetMarkupGameHooks();
    if (hooks.unregisterCoverPoint != nullptr) {
        for (uint16_t i = 0; i < m_coverCount; ++i) {
            hooks.unregisterCoverPoint(m_coverPoints[i]);
        }
    }
    std::free(m_coverPoints);
    m_coverPoints = nullptr;
    // The capacity goes with the array, so that no later CreateCoverPoint writes through a null array.
    m_coverCapacity = 0;
    m_coverCount = 0;
}

void Markup::ReleaseProxies() {
    // The proxies live in the index of the manager that owns the record.
    MarkupManager* manager = MarkupManager::FindOwningManager(this);
    if (MarkupSpatialIndex* index = manager != nullptr ? &manager->GetSpatialIndex() : GetMarkupSpatialIndex()) {
        index->ReleaseChain(m_firstProxy);
    }
    m_firstProxy = nullptr;
}
