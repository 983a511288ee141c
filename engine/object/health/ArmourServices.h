// What armour needs of the collision, drawing and gameplay code, installed at start-up by the game shell
// (tests install fakes). Every entry may be null: an owner without collision primitives, no model segments
// to show or hide, no survival-instinct outline, no collision object to refresh.
//
// A collision primitive's look is the part of its shape record that armour changes and restores: the
// material word and the four flag bytes (the two bytes at 10, the bytes at 12 and 15 of the record). Packed
// into 64 bits (material | flags 0-1 << 32 | flag 2 << 48 | flag 3 << 56) it is the primitive's identity
// that the health component keeps from initialisation, to restore a primitive when the armour part that
// changed it goes away.
#pragma once

#include <cstdint>

class Instance;

namespace qel {

struct PrimitiveLook {
    uint32_t material = 0;
    uint8_t flags[4] = {}; // A, B, C, D

    uint64_t Pack() const {
        return uint64_t(material) | uint64_t(flags[0]) << 32 | uint64_t(flags[1]) << 40 | uint64_t(flags[2]) << 48 |
               uint64_t(flags[3]) << 56;
    }
    static PrimitiveLook Unpack(uint64_t packed) {
        PrimitiveLook look;
        look.material = uint32_t(packed);
        for (int i = 0; i < 4; ++i) {
            look.flags[i] = uint8_t(packed >> (32 + 8 * i));
        }
        return look;
    }
};

// One collision primitive of an instance.
struct ArmourPrimitive {
    const void* primitive = nullptr; // the collision code's own primitive; compared with a hit's primitive
    int32_t type = 0;                // 1, 5, 10 or 13 for primitives armour may cover
    int32_t id = -1;
    uint8_t group = 255;
    uint8_t collideMode = 0; // 2: never covered
    PrimitiveLook look;
};

// The payload of the armour events ("ArmorInvulnerableHit", "ArmorDestroy", "ArmorHitButNotDestroyed").
struct ArmorHitRecord {
    uint64_t owner = 0;   // handle of the armour's wearer
    uint64_t damager = 0; // handle of what dealt the hit (0: not live)
    int32_t damageType = -1;
    int32_t amount = 0; // truncated
    int32_t group = -1;
    int32_t part = -1;
    float hitPosition[4] = {};
    float attackerOrientation[4] = {};
    int32_t reserved[4] = {}; // 0
};
static_assert(sizeof(ArmorHitRecord) == 80);

struct ArmourServices {
    // The instance's collision primitives, at most capacity written; answers how many it has.
    uint32_t (*collisionPrimitives)(const Instance* owner, ArmourPrimitive* out, uint32_t capacity) = nullptr;
    // Writes a primitive's look into its shape record.
    void (*setPrimitiveLook)(const void* primitive, const PrimitiveLook& look) = nullptr;
    // Hides or shows one model segment (bit 0 to 63) of the instance's drawables.
    void (*setSegmentHidden)(Instance* instance, uint32_t segment, bool hidden) = nullptr;
    // Tells the instance's survival-instinct outline which segments armour has switched.
    void (*setSurvivalInstinctMask)(Instance* instance, uint64_t mask) = nullptr;
    // The collision object of the instance's collision component refreshes itself.
    void (*refreshCollisionObject)(Instance* instance) = nullptr;
};

void SetArmourServices(const ArmourServices& services);
const ArmourServices& GetArmourServices();

} // namespace qel
