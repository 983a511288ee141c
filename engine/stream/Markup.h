// Markup: one piece of traversal or cover markup (a ledge, pole, rope, zip line, ladder, water box, cover
// edge
// ...). A record of the markup manager's fixed pool: a polyline of points (or, for box-shaped markup, an axis
// box) described by its MarkupData, a type and flag bits, an optional owner instance whose bone or placement
// the points of dynamic markup follow, and a chain of proxies in the markup spatial index.
//
// The geometry queries here map the stored points into world space on every request (nothing world-space is
// kept); callers that ask the same questions every frame keep a MarkupSegmentCache. Point i (0 .. segment
// count) is element i + 1 of the point block, whose element 0 holds the point count. Point reads never pass
// the point block: an index outside the markup logs the out-of-range message and answers the nearest end.
//
// Main thread (and jobs of the world update that only read markup). Records are owned by MarkupManager; a
// Markup is never made or freed on its own.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>
#include <cstring>

class Instance;
class Markup;
class MarkupManager;
struct MarkupProxy;
namespace qel {
class StreamUnit;
}

// Markup types (MarkupData::type or the placement's type byte).
enum MarkupType : uint8_t {
    MarkupType_None = 0,
    MarkupType_LedgeGrab = 1,
    MarkupType_JumpLanding = 2,
    MarkupType_EnemyDropdown = 3,
    MarkupType_Pole = 4,
    MarkupType_VerticalPole = 5,
    MarkupType_HorizontalPole = 6,
    MarkupType_Zipline = 7,
    MarkupType_RailSlide = 8,
    MarkupType_Ladder = 9,
    MarkupType_Water = 10,
    MarkupType_Rope = 11,
    MarkupType_CrouchCover = 12,
    MarkupType_StandingCover = 13,
    MarkupType_CamouflageConcealment = 14,
    MarkupType_Perch = 15,
    MarkupType_BalanceBeam = 16,
    MarkupType_Pillar = 17,
    MarkupType_VehicleJumpTarget = 18,
    MarkupType_ConstrainedGround = 19,
    MarkupType_EdgeStop = 20,
    MarkupType_TreeClimb = 24,
    MarkupType_TreeScramble = 25,
    MarkupType_DefaultPolyLine = 26,
    MarkupType_InclinedClimb = 27,
    MarkupType_Max = 28,
};

// The name of a markup type: "None", "LedgeGrab" ... "InclinedClimb", "MarkupType_Max"; "Unknown" for the
// unnamed types 21 to 23 and for every number past 28.
const char* GetMarkupTypeName(uint32_t type);

// The geometry and identity of a markup (level data, or built by the run-time creators).
struct MarkupData {
    static constexpr uint32_t Option_Upright = 0x8; // follow only the owner's position and heading
    static constexpr uint32_t Option_StartDisabled = 0x40000;
    static constexpr uint32_t InitialFlag_NeverReplicated = 0x80000000u;
    static constexpr int16_t Bone_Root = 255; // means bone 0

    uint32_t creationFlags = 0;
    uint16_t reserved = 0;
    int16_t id = -1;
    int16_t bone = 0;
    uint8_t kind = 0; // 0 typed markup; 1 special markup whose type comes from the placement
    uint8_t type = 0;
    uint32_t initialFlags = 0;
    uint32_t options = 0;
    qel::Vector3 centre;
    qel::Vector3 minOffset;
    qel::Vector3 maxOffset;
    // Element 0: the point count (a 32-bit integer in the first lane); then one element per point.
    qel::Vector3* pointBlock = nullptr;
    const void* cableDescription = nullptr;

    // The count stored in element 0 (0 without a block; a negative count reads as 0).
    int32_t GetPointCount() const {
        if (pointBlock == nullptr) {
            return 0;
        }
        int32_t count = 0;
        std::memcpy(&count, &pointBlock[0].x, sizeof(count));
        return count > 0 ? count : 0;
    }
    // Writes the count into element 0.
    static void SetPointCount(qel::Vector3* block, int32_t count) {
        std::memcpy(&block[0].x, &count, sizeof(count));
    }
};

// The level placement of a markup.
struct MarkupPlacement {
    static constexpr uint8_t Option_Upright = 0x1;
    static constexpr uint8_t Option_StartDisabled = 0x2;
    static constexpr uint8_t Option_NeverReplicated = 0x4;

    qel::Matrix transform; // the owner transform used when the owner has no pose
    const char* name = nullptr;
    uint8_t type = 0; // 0: the data's type byte decides
    uint8_t options = 0;
    const void* cableDescription = nullptr;
    const void* coverPointTemplate = nullptr; // 256 bytes copied into each cover point made along the markup
};

// What a caller knows of one segment of one markup. level: 0 nothing, 1 the segment number, 2 also length
// and direction, 3 also the side vector.
struct MarkupSegmentCache {
    uint32_t time = 0;
    int32_t level = 0;
    int32_t segment = 0;
    float length = 0.0f;
    qel::Vector3 direction;
    qel::Vector3 side;

    // Makes the cache valid for the segment of parameter x up to the requested level and answers the level
    // now valid. A cached level is kept while the segment is the same, the markup has not changed since the
    // cache was computed, the markup is not volatile and (for dynamic markup) the cache is of this frame.
    int32_t Update(const Markup* markup, float x, int32_t level);
};

class Markup {
public:
    // Flags word: one type bit per markup type (the game's table) and these state bits.
    static constexpr uint32_t Flag_Disabled = 0x80000000u;
    static constexpr uint32_t Flag_Closed = 0x4;
    static constexpr uint32_t Flag_JumpLanding = 0x20000000;
    static constexpr uint32_t Flag_Zipline = 0x01000000;
    static constexpr uint32_t Flag_Ladder = 0x00400000;
    static constexpr uint32_t Flag_Water = 0x00100000;
    static constexpr uint32_t Flag_Rope = 0x00080000;
    static constexpr uint32_t Flag_Type23 = 0x00000800;
    static constexpr uint32_t Flag_TreeScramble = 0x00000100;
    // Markup whose normal is that of the plane of its first three points.
    static constexpr uint32_t Flags_Surface =
        Flag_JumpLanding | Flag_Ladder | Flag_Type23 | Flag_TreeScramble;

    // State byte.
    static constexpr uint8_t State_Dynamic = 0x1;     // points local to the owner; in the dynamic list
    static constexpr uint8_t State_HasNetEntry = 0x2; // has an entry in the enabled-state data set
    static constexpr uint8_t State_Volatile = 0x4;    // segment caches never reuse a value

    // Whole-markup key of a proxy (segment 0xFFFF above the pool index).
    static constexpr uint64_t Segment_Whole = 0xFFFFFFFFFFFFull;

    // Owner bits that switch markup off: the object component's flag and the instance's flag.
    static constexpr uint32_t ObjectFlag_MarkupOff = 0x80;
    static constexpr uint32_t InstanceFlag_HiddenFromMarkup = 0x2000000;

    // Cover-point entry bits the markup reads and sets.
    static constexpr uint8_t CoverPoint_Disabled = 0x1;
    static constexpr uint8_t CoverPoint_EnableOnMarkup = 0x40;

    bool IsDynamic() const { return (m_state & State_Dynamic) != 0; }
    uint8_t GetType() const;
    bool IsOfType(uint8_t type) const { return GetType() == type; }
    // False when disabled; otherwise false when the owner is switched off for markup (object component flag
    // 0x80, instance flag 0x2000000) or, for dynamic markup, the owner's drawable is hidden.
    bool IsEnabled() const;
    // Change the disabled bit, report it for replication and switch the cover points along; nothing when the
    // bit already has that value.
    void Enable();
    void Disable();

    // World-space geometry.
    qel::Vector3 GetSegmentPos(int32_t i) const;
    qel::Vector3 TransformPoint(const qel::Vector3& p) const;
    void GetOwnerTransform(qel::Matrix& out) const;
    bool GetSegmentEnds(int32_t n, qel::Vector3& first, qel::Vector3& second) const;
    qel::Vector3 GetSegmentNormal(int32_t n) const;
    qel::Vector3 GetSegmentDirection(int32_t n, float angle) const;
    // The point at parameter x; false (and the last point in out) when x lies past the last point index or
    // is not a number; x below 0 answers point 0 and false.
    bool GetPointAt(float x, qel::Vector3& out) const;
    qel::Vector3 GetClosestPoint(const qel::Vector3& pos, float& x) const;
    qel::Vector3 GetClosestSurfacePoint(const qel::Vector3& pos) const;
    float GetSlopeAlong(const qel::Vector3& direction) const;
    qel::Vector3 GetCentre() const;
    bool IsUpright() const;

    // Cover points (ids of entries of the cover-point registry).
    void ReserveCoverPoints(uint32_t capacity);
    void CreateCoverPoint(Instance* owner, uint64_t id);
    void ReleaseCoverPoints();
    // Removes every proxy of the markup from the spatial index.
    void ReleaseProxies();

    // The record (fields in pool order).
    Markup* m_previous = nullptr;
    Markup* m_next = nullptr;
    uint64_t m_uniqueID = 0;
    int32_t m_ownerSlot = 0;
    MarkupProxy* m_firstProxy = nullptr;
    Instance* m_owner = nullptr;
    qel::Vector3 m_velocity;
    MarkupData* m_data = nullptr;
    MarkupPlacement* m_placement = nullptr;
    uint32_t m_flags = 0;
    uint8_t m_state = 0;
    int32_t m_segmentCount = 0;
    Markup** m_holderSlot = nullptr;
    qel::StreamUnit* m_streamUnit = nullptr;
    MarkupSegmentCache m_cache;
    uint32_t m_changeTime = 0;
    uint64_t* m_coverPoints = nullptr;
    uint16_t m_coverCapacity = 0;
    uint16_t m_coverCount = 0;

private:
    // The highest point index the markup may read: the segment count, limited by the point block's own count.
    int32_t LastReadablePoint() const;
    qel::Vector3 StoredPoint(int32_t i) const;
    void UprightMatrix(qel::Matrix& out) const;
    void SetCoverPointsDisabled(bool disabled);
};

// Out-of-range and bad-record messages of the markup code go to the debug channel; tests may watch them.
using MarkupMessageSink = void (*)(const char* text);
MarkupMessageSink SetMarkupMessageSink(MarkupMessageSink sink);
void MarkupMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
