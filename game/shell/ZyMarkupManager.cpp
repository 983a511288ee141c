#include "game/shell/ZyMarkupManager.h"

#include "engine/core/math/Angle.h"
#include "engine/core/math/Heading.h"
#include "engine/core/math/MathConstants.h"
#include "game/shell/GameFrameState.h"

#include <cmath>

using qel::Vector3;

namespace {

// Flag bit and extra flags of types 0 to 27; every other number is invalid.
constexpr uint32_t TypeFlags[28] = {
    0,          0x40000000, 0x20000000, 0x10000000, 0x08000000, 0x04000000, 0x02000000,
    0x01000000, 0x00800000, 0x00400000, 0x00100000, 0x00080000, 0x00040000, 0x00002000,
    0x00000020, 0x00020000, 0x00010000, 0x00000010, 0,          0x00008000, 0x00004000,
    0x00000400, 0x00001000, 0x00000800, 0x00000200, 0x00000100, 0x00000080, 0x00000040,
};
constexpr uint32_t Flag_Invalid = 0x80000000u;

// The segment acceptance rules look at these type flags.
constexpr uint32_t Flags_Acceptance = 0x4FCE3810;
constexpr uint32_t Flag_LedgeGrab = 0x40000000;
constexpr uint32_t Flag_Pole = 0x08000000;
constexpr uint32_t Flag_RailSlide = 0x00800000;
constexpr uint32_t Flag_CrouchCover = 0x00040000;
constexpr uint32_t Flag_Perch = 0x00020000;
constexpr uint32_t Flag_StandingCover = 0x00002000;
constexpr uint32_t Flag_Type22 = 0x00001000;
constexpr uint32_t Flag_Pillar = 0x00000010;
constexpr float Limit15 = 0.2617994f;
constexpr float Limit30 = 0.5235988f;
constexpr float Limit10 = 0.17453292f;

// The elevation of the direction from `from` to `to`, as an angle in [0, 2 pi).
float ElevationBetween(const Vector3& from, const Vector3& to) {
    const Vector3 d = to - from;
    return qel::WrapAngleTwoPi(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)));
}

uint32_t GameClockMs() {
    return GetGameFrameState().gameClockMs;
}

float VelocityFactor(bool secondClass) {
    const qel::WorldStep& world = GetGameFrameState().world;
    return secondClass ? world.unscaledStepInverse : world.stepInverse;
}

} // namespace

bool ZyMarkupManager::IsTypeGroupA(const Markup* markup) const {
    return (markup->m_flags & Flags_Vertical) != 0;
}

bool ZyMarkupManager::IsTypeGroupB(const Markup* markup) const {
    return (markup->m_flags & Flags_Horizontal) != 0;
}

Vector3 ZyMarkupManager::GetSegmentNormal(const Markup* markup, int32_t segment) const {
    return markup->GetSegmentNormal(segment);
}

int32_t ZyMarkupManager::GetNewSegmentCount(Markup* markup) {
    const int32_t points = markup->m_data != nullptr ? markup->m_data->GetPointCount() : 0;
    return points > 1 ? points - 1 : 0;
}

void ZyMarkupManager::GetDataBox(MarkupBox& out, const MarkupData* data) const {
    out.min = data->centre + data->minOffset;
    out.max = data->centre + data->maxOffset;
}

uint32_t ZyMarkupManager::GetTypeFlag(uint8_t type) const {
    return type < 28 ? TypeFlags[type] : 0;
}

uint32_t ZyMarkupManager::GetTypeExtraFlags(uint8_t type) const {
    if (type == 0 || type >= 28) {
        return Flag_Invalid;
    }
    return type == MarkupType_Water || type == MarkupType_VehicleJumpTarget ? 0 : 1;
}

Vector3 ZyMarkupManager::GetDetectionExtents(const Markup* markup) const {
    (void)markup;
    return Vector3{DefaultExtentBelow, DefaultExtentAbove, DefaultExtentSideways, 0.0f};
}

bool ZyMarkupManager::AcceptsSegment(const Markup* markup, int32_t segment) const {
    if (markup == nullptr || !markup->IsEnabled()) {
        return false;
    }
    const uint32_t flags = markup->m_flags;
    if ((flags & (Markup::Flag_Zipline | Markup::Flag_Rope | Flag_Type22)) != 0) {
        return true;
    }
    const uint32_t masked = flags & Flags_Acceptance;
    if (masked == Flag_StandingCover) {
        return markup->m_segmentCount == 2;
    }
    if (masked == Flag_Perch && markup->m_segmentCount < 2) {
        return true;
    }
    if (masked == Flag_Pole) {
        return true; // the pole orientation tests come with the general bank's tolerances
    }
    if (masked == Markup::Flag_Ladder || masked == Markup::Flag_Type23) {
        const float pitch = qel::WrapAnglePi(qel::PitchFromVector(markup->GetSegmentNormal(0)));
        return std::fabs(pitch) <= Limit15;
    }
    Vector3 first;
    Vector3 second;
    if (!markup->GetSegmentEnds(segment, first, second)) {
        return false;
    }
    const float elevation = ElevationBetween(second, first);
    const float slope = std::fabs(qel::WrapAnglePi(elevation));
    switch (masked) {
    case Flag_LedgeGrab:
        return slope <= Limit15;
    case Flag_CrouchCover:
    case Flag_Perch:
        return slope <= Limit30;
    case Flag_RailSlide:
        return slope < qel::HalfPi;
    case Flag_Pillar:
        return std::fabs(qel::WrapAnglePi(elevation - qel::HalfPi)) <= Limit10;
    default:
        return false;
    }
}

void CreateMarkupManager() {
    MarkupGameHooks hooks = GetMarkupGameHooks();
    hooks.getGameClockMs = &GameClockMs;
    hooks.getVelocityFactor = &VelocityFactor;
    SetMarkupGameHooks(hooks);
    if (GetMarkupManager() == nullptr) {
        // Lives until the process ends, reached through GetMarkupManager; in the replicated objects' maps
        // under its fixed network id (no role until a session gives it one).
        (new ZyMarkupManager())->Register();
    }
}
