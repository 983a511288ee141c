// The damage component: its creation from "damage" type data, the bounds check of those data, and the
// values it gives physics contacts.
#include "engine/object/DamageComponent.h"
#include "engine/object/DesignDataBounds.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/math/PiecewiseLinearCurve.h"
#include "engine/instance/Instance.h"
#include "engine/object/health/HealthServices.h"

#include <cmath>
#include <cstring>

namespace qel {

namespace {

DamageComponentServices& DamageServicesStorage() {
    static DamageComponentServices services;
    return services;
}

const char* CheckSpec(const DesignDataBounds& bounds, const DamageValueSpec& spec) {
    if (!bounds.Table(spec.curve, spec.curve != nullptr ? 1 : 0, sizeof(DamageValueCurve))) {
        return "a value curve lies outside its section";
    }
    if (spec.curve != nullptr && !bounds.Table(spec.curve->points, spec.curve->pointCount, 8, 4)) {
        return "a value curve's point count runs past its section";
    }
    if (!bounds.Table(spec.additions, spec.additionCount, sizeof(DamageValueAddition), 4)) {
        return "a value's addition count runs past its section";
    }
    return nullptr;
}

// The slot of a difficulty level's offset: levels 0, 2 and 3 have one.
int32_t DifficultyOffsetSlot(int32_t level) {
    switch (level) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

float FloatBits(int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float CurveValue(const DamageValueSpec& spec, float x, float low, float high) {
    if (spec.curve == nullptr) {
        return 0.0f;
    }
    return EvaluateCurveNormalized(x, spec.inputStart, spec.inputEnd, low, high,
                                   reinterpret_cast<const PiecewiseLinearCurve::Point*>(spec.curve->points),
                                   int32_t(spec.curve->pointCount));
}

void OnStartEvent(EventListener* listener, const EventId*, EventPayload*) {
    if (DamageComponent* damage = Instance::GetDamageComponent(listener->m_context)) {
        damage->Start();
    }
}

void OnStopEvent(EventListener* listener, const EventId*, EventPayload*) {
    if (DamageComponent* damage = Instance::GetDamageComponent(listener->m_context)) {
        damage->Stop();
    }
}

} // namespace

void SetDamageComponentServices(const DamageComponentServices& services) {
    DamageServicesStorage() = services;
}

const DamageComponentServices& GetDamageComponentServices() {
    return DamageServicesStorage();
}

bool CheckDamageComponentData(const uint8_t* raw, const uint8_t* sectionBegin, size_t sectionSize,
                              std::string* error) {
    const DesignDataBounds bounds(sectionBegin, sectionSize);
    const char* what = nullptr;
    if (!bounds.Table(raw, 1, sizeof(DamageComponentData))) {
        what = "the record is too short or lies outside its section";
    } else {
        const DamageComponentData& data = *reinterpret_cast<const DamageComponentData*>(raw);
        what = CheckSpec(bounds, data.spec);
        if (what == nullptr && !bounds.Table(data.rows, data.rowCount, sizeof(DamageRow))) {
            what = "its row count runs past its section";
        }
        for (uint32_t r = 0; what == nullptr && r < data.rowCount; ++r) {
            const DamageRow& row = data.rows[r];
            if (!bounds.Table(row.entries, row.entryCount, sizeof(DamageRowEntry))) {
                what = "a row's entry count runs past its section";
            }
            for (uint32_t e = 0; what == nullptr && e < row.entryCount; ++e) {
                what = CheckSpec(bounds, row.entries[e].spec);
            }
        }
    }
    if (what != nullptr && error != nullptr) {
        *error = what;
    }
    return what == nullptr;
}

DamageComponent::~DamageComponent() = default;

void* DamageComponent::CreateFromTypeData(Instance* instance, const void* typeData) {
    if (instance == nullptr) {
        return nullptr;
    }
    DamageComponent* component = Create(instance->GetHandle());
    if (component != nullptr) {
        // The data were checked when their zone was loaded.
        component->Init(instance, static_cast<const DamageComponentData*>(typeData));
    }
    return component;
}

void DamageComponent::Init(Instance* owner, const DamageComponentData* data) {
    m_ownerHandle = owner != nullptr ? owner->GetHandle() : 0;
    m_data = data;
    m_rowFlags.assign(data != nullptr ? data->rowCount : 0, 0);
    m_rowValues.assign(m_rowFlags.size(), 0);
    m_startPosition = owner != nullptr ? owner->m_position : Vector3{};
    m_activeFrom = 0;
    m_activeUntil = 0;
    m_startListener.reset();
    m_stopListener.reset();
    if (data == nullptr || data->evaluationType != Eval_Timed) {
        return;
    }
    if (owner != nullptr && EventSystem::Get() != nullptr) {
        if (data->startEvent != 0) {
            m_startListener = std::make_unique<EventListener>(EventId(data->startEvent), owner, &OnStartEvent,
                                                              m_ownerHandle, EventListener::Mode_Register);
        }
        if (data->stopEvent != 0) {
            m_stopListener = std::make_unique<EventListener>(EventId(data->stopEvent), owner, &OnStopEvent,
                                                             m_ownerHandle, EventListener::Mode_Register);
        }
    }
    if (data->spec.option != 0) {
        Start();
    }
}

void DamageComponent::Start() {
    m_activeFrom = HealthClockMs();
    m_activeUntil = 0;
}

void DamageComponent::Stop() {
    m_activeUntil = HealthClockMs();
}

void DamageComponent::SetRowDisabled(int32_t row, bool disabled) {
    if (ValidRow(row)) {
        m_rowFlags[size_t(row)] = uint8_t(disabled ? m_rowFlags[size_t(row)] | Row_Disabled
                                                   : m_rowFlags[size_t(row)] & ~Row_Disabled);
    }
}

void DamageComponent::SetRowValue(int32_t row, int32_t value) {
    if (ValidRow(row)) {
        m_rowFlags[size_t(row)] |= Row_ValueSet;
        m_rowValues[size_t(row)] = value;
    }
}

Instance* DamageComponent::GetShooter() const {
    const DamageComponentServices& services = GetDamageComponentServices();
    const Instance* owner = Instance::FromHandle(m_ownerHandle);
    uint64_t shooter = 0;
    if (owner == nullptr || services.projectileShooter == nullptr || !services.projectileShooter(owner, &shooter) ||
        (shooter >> 32) == 0) {
        return nullptr;
    }
    Instance* instance = Instance::FromHandle(shooter);
    return instance != nullptr && (instance->m_flags & Instance::IF_PLAYER) != 0 ? instance : nullptr;
}

bool DamageComponent::PercentScaleApplies() {
    if (m_data == nullptr || m_data->percentScaleOn == 0) {
        return false;
    }
    const Instance* shooter = GetShooter();
    return shooter != nullptr ? HealthHasTrait(shooter, m_data->percentTrait) : m_data->percentTrait == -1;
}

int32_t DamageComponent::GetArmorMode() {
    if (m_data == nullptr || Instance::FromHandle(m_ownerHandle) == nullptr) {
        return 0;
    }
    if (m_data->armorModeNeedsTrait == 0) {
        return m_data->armorMode;
    }
    const Instance* shooter = GetShooter();
    return shooter != nullptr && HealthHasTrait(shooter, m_data->armorModeTrait) ? m_data->armorMode : 0;
}

int32_t DamageComponent::FindRow(const DamageContact* contact) const {
    if (m_data == nullptr || contact == nullptr || (!contact->hasPrimitive && !contact->hasBody)) {
        return -1;
    }
    for (uint32_t r = 0; r < m_data->rowCount; ++r) {
        const DamageRow& row = m_data->rows[r];
        if (row.filtered == 0) {
            return int32_t(r);
        }
        if (contact->hasPrimitive) {
            const int32_t type = contact->primitiveTypeByte & 0x7F;
            const int32_t t = row.primitiveType;
            if ((t == 1 || t == 5 || t == 10 || t == 13) && t == type && row.primitiveId == contact->primitiveId) {
                return int32_t(r);
            }
        } else if (row.primitiveId == -1) {
            return int32_t(r);
        }
    }
    return -1;
}

int32_t DamageComponent::FindEntry(const DamageRow& row, int32_t victimClass, const Instance* shooter) {
    int32_t lastDefault = -1;
    int32_t first = -1;
    for (uint32_t e = 0; e < row.entryCount; ++e) {
        const DamageRowEntry& entry = row.entries[e];
        const bool counts = entry.trait == -1 || (shooter != nullptr && HealthHasTrait(shooter, entry.trait));
        if (!counts) {
            continue;
        }
        if (entry.victimClass == victimClass) {
            return int32_t(e);
        }
        if (first < 0) {
            first = int32_t(e);
        }
        if (entry.victimClass == 0) {
            lastDefault = int32_t(e);
        }
    }
    if (lastDefault >= 0) {
        return lastDefault;
    }
    return victimClass == 0 ? first : -1;
}

float DamageComponent::EvaluateValue(int32_t evaluationType, const DamageValueSpec& spec, float x, int32_t row,
                                     uint32_t timeMs) {
    float low = float(spec.low);
    float high = float(spec.high);
    const int32_t slot = DifficultyOffsetSlot(HealthDifficulty());
    if (slot >= 0) {
        low += spec.difficultyOffset[slot];
        high += spec.difficultyOffset[slot];
    }
    switch (evaluationType) {
    case Eval_Constant: return low;
    case Eval_Curve:
        if (spec.option != 0 && x < spec.inputStart) {
            return 0.0f;
        }
        return CurveValue(spec, x, low, high);
    case Eval_Distance: {
        const Instance* owner = Instance::FromHandle(m_ownerHandle);
        if (owner == nullptr) {
            return 0.0f;
        }
        Vector3 position = owner->m_position;
        const DamageComponentServices& services = GetDamageComponentServices();
        Vector3 body;
        if (services.rigidBodyPosition != nullptr && services.rigidBodyPosition(owner, &body)) {
            position = body;
        }
        const float squared = LengthSquared(position - m_startPosition);
        if (!(squared > 1.1754944e-38f) || !std::isfinite(squared)) {
            return 0.0f;
        }
        return CurveValue(spec, std::sqrt(squared), low, high);
    }
    case Eval_Timed: {
        const uint32_t now = timeMs != 0 ? timeMs : HealthClockMs();
        const uint32_t elapsed = m_activeUntil != 0 ? m_activeUntil - m_activeFrom : now - m_activeFrom;
        const Instance* shooter = GetShooter();
        for (uint32_t i = 0; i < spec.additionCount; ++i) {
            const DamageValueAddition& addition = spec.additions[i];
            bool holds = true;
            if (addition.trait != 0xFFFF) {
                holds = shooter != nullptr && HealthHasTrait(shooter, int16_t(addition.trait));
                if (addition.invert != 0) {
                    holds = !holds;
                }
            }
            if (holds) {
                low += addition.amount;
                high += addition.amount;
            }
        }
        return CurveValue(spec, float(elapsed) * 0.001f, low, high);
    }
    case Eval_RowValue:
        return ValidRow(row) && (m_rowFlags[size_t(row)] & Row_ValueSet) != 0 ? float(m_rowValues[size_t(row)])
                                                                              : 0.0f;
    case Eval_PerFrame: {
        const Instance* owner = Instance::FromHandle(m_ownerHandle);
        const bool player =
            owner != nullptr && (owner->m_flags & (Instance::IF_PLAYER | Instance::IF_PLAYER_TIME)) != 0;
        const HealthServices& services = GetHealthServices();
        const float step = services.frameStepSeconds != nullptr ? services.frameStepSeconds(player) : 0.0f;
        return step * FloatBits(spec.low);
    }
    default: return 0.0f;
    }
}

float DamageComponent::EvaluateRow(int32_t victimClass, int32_t row, float x, int32_t* damageType, int32_t* flag,
                                   bool percent) {
    if (!ValidRow(row) || (m_rowFlags[size_t(row)] & Row_Disabled) != 0) {
        return 0.0f;
    }
    const int32_t e = FindEntry(m_data->rows[row], victimClass, GetShooter());
    if (e < 0) {
        return 0.0f;
    }
    const DamageRowEntry& entry = m_data->rows[row].entries[e];
    float value;
    if (entry.ownValues != 0) {
        *damageType = entry.damageType;
        *flag = entry.flag;
        value = entry.damageType == -1 ? 0.0f : EvaluateValue(entry.evaluationType, entry.spec, x, row, 0);
    } else {
        *damageType = m_data->damageType;
        *flag = m_data->flag;
        value = m_data->damageType == -1 ? 0.0f : EvaluateValue(m_data->evaluationType, m_data->spec, x, row, 0);
    }
    if (percent && PercentScaleApplies()) {
        value = value * m_data->percentScale * 0.01f;
        *damageType = m_data->percentDamageType;
    }
    return value;
}

float DamageComponent::EvaluateHit(int32_t victimClass, const DamageContact* contact, float x, int32_t* damageType,
                                   int32_t* flag, bool percent) {
    return EvaluateRow(victimClass, FindRow(contact), x, damageType, flag, percent);
}

int32_t DamageComponent::GetEvaluationType(int32_t victimClass, const DamageContact* contact) {
    const int32_t row = FindRow(contact);
    if (row < 0) {
        return -1;
    }
    const int32_t e = FindEntry(m_data->rows[row], victimClass, GetShooter());
    if (e < 0) {
        return -1;
    }
    const DamageRowEntry& entry = m_data->rows[row].entries[e];
    return entry.ownValues != 0 ? entry.evaluationType : m_data->evaluationType;
}

} // namespace qel
