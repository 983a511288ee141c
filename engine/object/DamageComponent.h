// qel::DamageComponent gives an object the power to hurt what it touches through physics contacts (thrown
// objects, projectiles, traps). The physics-contact damage asks it how much a contact deals: the answer
// depends on the part of the object that made the contact (rows matched by collision primitive), on the
// victim's damage class (entries of a row), on traits of the player who shot the object, on the difficulty
// level and on a value curve over an input such as the impact speed, the distance travelled or the time
// since the component was switched on.
//
// The "damage" type data (qel::DamageComponentData) are read in place after relocation; CheckDamageComponentData
// is the gate in front of these readers (the zone-record check calls it), so a record whose counts or
// pointers leave its section never reaches a component.
// Main thread only.
#pragma once

#include "engine/core/event/EventListener.h"
#include "engine/core/math/Vector3.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

// A value curve: (x, y) points over [0, 1] (16 bytes).
struct DamageValueCurve {
    uint32_t pointCount;
    uint8_t pad4[4];
    const float* points; // x, y pairs
};
static_assert(sizeof(DamageValueCurve) == 16);

// An addition to the low and high values of the timed evaluation (12 bytes).
struct DamageValueAddition {
    float amount;
    uint16_t trait; // 0xFFFF: always
    uint8_t pad6[2];
    uint32_t invert;
};
static_assert(sizeof(DamageValueAddition) == 12);

// How a value is evaluated (56 bytes).
struct DamageValueSpec {
    int32_t low; // the constant evaluations read it as a float's bits
    int32_t high;
    float difficultyOffset[3]; // levels 0, 2, 3
    float inputStart;
    float inputEnd;
    uint8_t pad28[4];
    const DamageValueCurve* curve;
    uint8_t option; // curve evaluation: inputs below the start give 0; default entry: starts active
    uint8_t pad41[3];
    uint32_t additionCount;
    const DamageValueAddition* additions;
};
static_assert(sizeof(DamageValueSpec) == 56);
static_assert(offsetof(DamageValueSpec, curve) == 32 && offsetof(DamageValueSpec, additions) == 48);

// The value of a row for one victim damage class (80 bytes).
struct DamageRowEntry {
    int32_t victimClass; // 0: default entry
    uint8_t ownValues;   // 0: the data's default type, evaluation and value record apply
    uint8_t flag;
    int16_t trait; // the shooter needs it (-1: none)
    int32_t damageType;
    int32_t evaluationType;
    DamageValueSpec spec;
    uint8_t pad72[8];
};
static_assert(sizeof(DamageRowEntry) == 80);

// A row: the contacts of one collision primitive (32 bytes).
struct DamageRow {
    uint8_t filtered; // 0: matches every contact
    uint8_t pad1[3];
    int32_t primitiveType;
    int32_t primitiveId; // -1: a contact without primitive
    uint8_t pad12[4];
    uint32_t entryCount;
    uint8_t pad20[4];
    const DamageRowEntry* entries;
};
static_assert(sizeof(DamageRow) == 32);

// The "damage" type data (120 bytes).
struct DamageComponentData {
    int32_t damageType;
    int32_t armorMode;
    uint8_t pad8[4];
    uint8_t armorModeNeedsTrait;
    uint8_t pad13;
    int16_t armorModeTrait;
    int32_t evaluationType;
    uint8_t pad20[4];
    DamageValueSpec spec;
    uint32_t startEvent;
    uint32_t stopEvent;
    uint8_t percentScaleOn;
    uint8_t pad89;
    int16_t percentTrait; // -1: scaling applies only without a shooter
    float percentScale;
    int32_t percentDamageType;
    uint8_t flag;
    uint8_t pad101;
    uint8_t hitFlags; // bit 0: the contact's damage record gets its hit flag
    uint8_t pad103;
    uint32_t rowCount;
    uint8_t pad108[4];
    const DamageRow* rows;
};
static_assert(sizeof(DamageComponentData) == 120);
static_assert(offsetof(DamageComponentData, spec) == 24 && offsetof(DamageComponentData, startEvent) == 80);
static_assert(offsetof(DamageComponentData, percentScale) == 92 && offsetof(DamageComponentData, rows) == 112);

// Whether the damage data at `data` and every table its readers follow (rows, their entries, each
// value record's curve with its points and its additions) lie inside [sectionBegin, sectionBegin +
// sectionSize), 8-byte aligned where they hold pointers. On refusal *error says which table is wrong.
bool CheckDamageComponentData(const uint8_t* data, const uint8_t* sectionBegin, size_t sectionSize,
                              std::string* error);

// The side of a physics contact that belongs to the damaging object.
struct DamageContact {
    bool hasPrimitive = false;
    uint8_t primitiveTypeByte = 0; // the collision type is its low 7 bits
    int32_t primitiveId = -1;
    bool hasBody = false;
};

// What the damage component needs of gameplay and physics, installed at start-up; null entries answer: no
// projectile shooter, no rigid body.
struct DamageComponentServices {
    // The shooter handle of the instance's projectile component; false without one.
    bool (*projectileShooter)(const Instance* instance, uint64_t* shooter) = nullptr;
    // The position of the instance's rigid body; false without one.
    bool (*rigidBodyPosition)(const Instance* instance, Vector3* position) = nullptr;
};
void SetDamageComponentServices(const DamageComponentServices& services);
const DamageComponentServices& GetDamageComponentServices();

class DamageComponent : public Component, public PooledComponent<DamageComponent> {
public:
    // Evaluation types.
    static constexpr int32_t Eval_Constant = 0;
    static constexpr int32_t Eval_Curve = 1;
    static constexpr int32_t Eval_Distance = 2;
    static constexpr int32_t Eval_Timed = 3;
    static constexpr int32_t Eval_RowValue = 4;
    static constexpr int32_t Eval_PerFrame = 5;
    // Row state bits.
    static constexpr uint8_t Row_Disabled = 0x1;
    static constexpr uint8_t Row_ValueSet = 0x2;

    DamageComponent() = default;
    ~DamageComponent() override;

    // The creation operation of "damage" type data: a pooled component in the instance's slot, initialised
    // from the data.
    static void* CreateFromTypeData(Instance* instance, const void* typeData);
    // Owner, data, per-row state, start position and, for the timed evaluation, the start and stop events of
    // the owner that switch the component on and off.
    void Init(Instance* owner, const DamageComponentData* data);

    // The damage a contact deals to a victim of the damage class at input x (the impact speed), with the
    // damage type and flag to report; 0 when no row or entry applies.
    float EvaluateHit(int32_t victimClass, const DamageContact* contact, float x, int32_t* damageType,
                      int32_t* flag, bool percent);
    float EvaluateRow(int32_t victimClass, int32_t row, float x, int32_t* damageType, int32_t* flag, bool percent);
    float EvaluateValue(int32_t evaluationType, const DamageValueSpec& spec, float x, int32_t row, uint32_t timeMs);
    int32_t FindRow(const DamageContact* contact) const;
    static int32_t FindEntry(const DamageRow& row, int32_t victimClass, const Instance* shooter);
    // The entry's evaluation type (the data's when it has no own values); -1 when no row or entry applies.
    int32_t GetEvaluationType(int32_t victimClass, const DamageContact* contact);
    int32_t GetArmorMode();
    // The player whose projectile the owner is, or null.
    Instance* GetShooter() const;
    bool PercentScaleApplies();

    // Row state (invalid rows are ignored).
    void SetRowDisabled(int32_t row, bool disabled);
    void SetRowValue(int32_t row, int32_t value);

    // Switches the timed evaluation on (from now) or off (freezing its elapsed time).
    void Start();
    void Stop();
    uint32_t GetActiveFrom() const { return m_activeFrom; }
    uint32_t GetActiveUntil() const { return m_activeUntil; }
    const DamageComponentData* GetData() const { return m_data; }

private:
    bool ValidRow(int32_t row) const { return m_data != nullptr && row >= 0 && uint32_t(row) < m_data->rowCount; }

    uint64_t m_ownerHandle = 0;
    const DamageComponentData* m_data = nullptr;
    std::vector<uint8_t> m_rowFlags;
    std::vector<int32_t> m_rowValues;
    Vector3 m_startPosition;
    uint32_t m_activeFrom = 0;
    uint32_t m_activeUntil = 0;
    std::unique_ptr<EventListener> m_startListener;
    std::unique_ptr<EventListener> m_stopListener;
};

} // namespace qel
