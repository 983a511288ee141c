// Replication of the health component in a co-op session: its two data sets and the five remote calls.
//
// Only the session's host computes health. The master of a component (role 0) writes its data sets to the
// peers; when the host changes a component another peer is master of, it tells that peer by remote call
// (the hit points, death, invincibility), and that peer's data sets then carry the value on. Clients send
// the host the contact damage they see and the default healing they are given.
//
// Remote calls (every call goes to all peers, not run locally; contact damage unreliable, the others
// reliable and ordered). Instances are named by their 64-bit unique ID (0: none):
//   20 RPC_Die                 target
//   21 RPC_DoContactDamage     target; amount (float bits) 32; hit position 4x32; damage type 32; source
//                              reference 64; damager 64; damage owner 64; armour mode 32; hit primitive
//                              group 8, type 16, id 16; hit primitive reference 64; hit direction,
//                              attacker position and attacker orientation 4x32 each
//   22 RPC_SetHitPoints        target; hit points 32; details bit; with details: credited instance 64,
//                              impulse-event bit, impulse (float bits) 32, damage type 32, hit reaction 32
//   23 RPC_SetInvincible       target; until 64; duration 32
//   24 RPC_ApplyDefaultHealing target
// Every field of a received call is read before anything is applied: a payload cut short changes nothing.
#include "engine/object/HealthComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/instance/Instance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <cstring>

namespace qel {

namespace {

constexpr uint32_t DamageTypeMinimumOffset = 1; // ranged integers travel as value + 1
constexpr uint32_t DamageTypeRange = 101;       // -1 to 100
constexpr uint32_t HitReactionRange = 26;       // -1 to 25

uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint64_t bits) {
    const uint32_t word = uint32_t(bits);
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

uint64_t UniqueIDOfHandle(uint64_t handle) {
    const Instance* instance = Instance::FromHandle(handle);
    return instance != nullptr ? instance->GetUniqueID() : 0;
}

uint64_t HandleOfUniqueID(uint64_t uniqueID) {
    const Instance* instance = uniqueID != 0 ? Instance::FindByUniqueID(uniqueID) : nullptr;
    return instance != nullptr ? instance->GetHandle() : 0;
}

// A ranged value clamped into its range before it is written: a value outside would wrap into another.
void WriteRangedSigned(NetBitStream& stream, int32_t value, uint32_t range) {
    int64_t offset = int64_t(value) + DamageTypeMinimumOffset;
    offset = offset < 0 ? 0 : (offset > int64_t(range) ? int64_t(range) : offset);
    stream.WriteRanged(uint32_t(offset), 0, range);
}

bool ReadRangedSigned(NetBitStream& stream, int32_t& value, uint32_t range) {
    uint32_t raw = 0;
    if (!stream.ReadRanged(raw, 0, range)) {
        return false;
    }
    value = int32_t(raw) - int32_t(DamageTypeMinimumOffset);
    return true;
}

// An optional instance: a 1 bit for none, else a 0 bit and the unique ID.
void WriteOptionalInstance(NetBitStream& stream, const Instance* instance) {
    const uint64_t uniqueID = instance != nullptr ? instance->GetUniqueID() : 0;
    stream.WriteBit(uniqueID == 0);
    if (uniqueID != 0) {
        stream.WriteBits(uniqueID, 64);
    }
}

bool ReadOptionalInstance(NetBitStream& stream, uint64_t& handle) {
    bool none = true;
    if (!stream.ReadBit(none)) {
        return false;
    }
    handle = 0;
    if (none) {
        return true;
    }
    uint64_t uniqueID = 0;
    if (!stream.ReadBits(uniqueID, 64)) {
        return false;
    }
    handle = HandleOfUniqueID(uniqueID);
    return true;
}

void WriteVector(NetBitStream& stream, float x, float y, float z, float w) {
    stream.WriteBits(FloatBits(x), 32);
    stream.WriteBits(FloatBits(y), 32);
    stream.WriteBits(FloatBits(z), 32);
    stream.WriteBits(FloatBits(w), 32);
}

bool ReadVector(NetBitStream& stream, float* out) {
    for (int i = 0; i < 4; ++i) {
        uint64_t bits = 0;
        if (!stream.ReadBits(bits, 32)) {
            return false;
        }
        out[i] = BitsFloat(bits);
    }
    return true;
}

bool ReadVector3(NetBitStream& stream, Vector3& v) {
    float f[4];
    if (!ReadVector(stream, f)) {
        return false;
    }
    v = Vector3{f[0], f[1], f[2], f[3]};
    return true;
}

bool ReadInt32(NetBitStream& stream, int32_t& value) {
    uint64_t bits = 0;
    if (!stream.ReadBits(bits, 32)) {
        return false;
    }
    value = int32_t(uint32_t(bits));
    return true;
}

// A call's parameters start with the target's unique ID; a handler reads it back and finds the target's
// health component (null when there is none).
NetBitStream StartCall(const HealthComponent& component) {
    NetBitStream stream;
    stream.WriteBits(UniqueIDOfHandle(component.GetOwnerHandle()), 64);
    return stream;
}

HealthComponent* ReadTarget(NetBitStream& parameters) {
    uint64_t uniqueID = 0;
    if (!parameters.ReadBits(uniqueID, 64)) {
        return nullptr;
    }
    return HealthComponent::FindByUniqueID(uniqueID);
}

bool IsSessionHost() {
    return NetHasSession() && !NetIsSessionClient();
}

} // namespace

// Data sets -----------------------------------------------------------------------------------------------

HealthComponent::HealthComponent_DS::HealthComponent_DS(HealthComponent* component)
    : NetDataSet(component), m_component(component) {}

bool HealthComponent::HealthComponent_DS::Transfer(NetBitStream& stream, uint32_t direction, bool) {
    HealthComponent* component = m_component;
    if ((direction & Direction_Write) != 0) {
        stream.WriteBits(uint32_t(hitPoints), 32);
        if (component == nullptr) {
            return true;
        }
        const DamageData& last = component->m_lastDamage;
        stream.WriteBits(FloatBits(last.amount), 32);
        stream.WriteBits(last.hitPrimitiveGroup, 8);
        WriteRangedSigned(stream, last.damageType, DamageTypeRange);
        WriteOptionalInstance(stream, last.GetAttacker());
        WriteOptionalInstance(stream, Instance::FromHandle(last.damager));
        WriteOptionalInstance(stream, Instance::FromHandle(last.owner));
        for (const std::vector<ArmorPartState>& group : component->m_partStates) {
            for (const ArmorPartState& part : group) {
                stream.WriteBits(uint32_t(part.hitPoints), 32);
            }
        }
        WriteRangedSigned(stream, last.hitReaction, HitReactionRange);
        return true;
    }

    // Reading: everything into locals first; nothing is applied from a set that runs short.
    int32_t received = 0;
    if (!ReadInt32(stream, received)) {
        return false;
    }
    if (component == nullptr) {
        hitPoints = received;
        exactHitPoints = float(received);
        return true;
    }
    uint64_t amountBits = 0;
    uint64_t group = 0;
    int32_t damageType = -1;
    uint64_t handles[3] = {};
    if (!stream.ReadBits(amountBits, 32) || !stream.ReadBits(group, 8) ||
        !ReadRangedSigned(stream, damageType, DamageTypeRange) || !ReadOptionalInstance(stream, handles[0]) ||
        !ReadOptionalInstance(stream, handles[1]) || !ReadOptionalInstance(stream, handles[2])) {
        return false;
    }
    std::vector<int32_t> partHitPoints;
    for (const std::vector<ArmorPartState>& parts : component->m_partStates) {
        for (size_t p = 0; p < parts.size(); ++p) {
            int32_t value = 0;
            if (!ReadInt32(stream, value)) {
                return false;
            }
            partHitPoints.push_back(value);
        }
    }
    int32_t hitReaction = 0;
    if (!ReadRangedSigned(stream, hitReaction, HitReactionRange)) {
        return false;
    }

    const int32_t old = hitPoints;
    hitPoints = received;
    exactHitPoints = float(received);
    DamageData& last = component->m_lastDamage;
    last.amount = BitsFloat(amountBits);
    last.hitPrimitiveGroup = uint8_t(group);
    last.damageType = damageType;
    last.credited = handles[0];
    last.damager = handles[1];
    last.owner = handles[2];
    last.hitReaction = hitReaction;
    size_t next = 0;
    for (size_t g = 0; g < component->m_partStates.size(); ++g) {
        for (size_t p = 0; p < component->m_partStates[g].size(); ++p) {
            const int32_t value = partHitPoints[next++];
            if (value != component->m_partStates[g][p].hitPoints) {
                component->ReceiveArmourPartHitPoints(int32_t(g), int32_t(p), value);
            }
        }
    }
    if (NetIsSessionClient()) {
        if (received < old) {
            component->m_lastDamageTime = HealthClockMs();
        }
        if (component->HasStages()) {
            component->UpdateStageFromHealth();
        }
        if (received != old) {
            component->OnHealthChanged(HealthClamp(int64_t(received) - old));
        }
    }
    return true;
}

HealthComponent::Invincibility_DS::Invincibility_DS(HealthComponent* component) : NetDataSet(component) {}

bool HealthComponent::Invincibility_DS::Transfer(NetBitStream& stream, uint32_t direction, bool) {
    if ((direction & Direction_Write) != 0) {
        stream.WriteBits(uint64_t(until), 64);
        stream.WriteBits(uint32_t(duration), 32);
        return true;
    }
    uint64_t receivedUntil = 0;
    int32_t receivedDuration = 0;
    if (!stream.ReadBits(receivedUntil, 64) || !ReadInt32(stream, receivedDuration)) {
        return false;
    }
    until = int64_t(receivedUntil);
    duration = receivedDuration;
    return true;
}

void HealthComponent::ReceiveArmourPartHitPoints(int32_t group, int32_t part, int32_t value) {
    if (ArmorPartState* state = GetArmorPartState(group, part)) {
        ApplyArmourHit(state->hitPoints, value, group, part);
    }
}

// Role ----------------------------------------------------------------------------------------------------

uint32_t HealthComponent::GetNetTypeId() const {
    return HashTypeName("health");
}

uint8_t HealthComponent::GetNetRole() const {
    if ((m_stateFlags & SF_Initialised) == 0) {
        return Role_None;
    }
    const Instance* owner = GetOwnerInstance();
    if (owner == nullptr) {
        return Role_None;
    }
    // A component of an instance linked to another takes that instance's side.
    const Instance* linked = owner->FindLinkedInstance();
    const uint32_t flags = (linked != nullptr ? linked : owner)->m_flags;
    if ((flags & Instance::IF_NET_LOCAL) != 0) {
        return Role_Master;
    }
    if ((flags & Instance::IF_NET_REMOTE) != 0) {
        return Role_Duplicate;
    }
    return (flags & Instance::IF_AUTHORITY) != 0 ? Role_Master : Role_Duplicate;
}

bool HealthComponent::ProcessesContactLocally() {
    return !NetIsSessionClient();
}

HealthComponent* HealthComponent::FindByUniqueID(uint64_t uniqueID) {
    const Instance* instance = uniqueID != 0 ? Instance::FindByUniqueID(uniqueID) : nullptr;
    return instance != nullptr ? Instance::GetHealthComponent(instance->GetHandle()) : nullptr;
}

// Senders -------------------------------------------------------------------------------------------------

void HealthComponent::SendDie() {
    if (!IsSessionHost() || GetNetRole() == Role_Master) {
        return;
    }
    BroadcastNetRPC(RPC_DieNumber, StartCall(*this), true);
}

void HealthComponent::WriteContactRecord(NetBitStream& stream, const DamageData& record) {
    stream.WriteBits(FloatBits(record.amount), 32);
    WriteVector(stream, record.hitPosition.x, record.hitPosition.y, record.hitPosition.z, record.hitPosition.w);
    stream.WriteBits(uint32_t(record.damageType), 32);
    stream.WriteBits(record.sourceReference, 64);
    stream.WriteBits(UniqueIDOfHandle(record.damager), 64);
    stream.WriteBits(UniqueIDOfHandle(record.owner), 64);
    stream.WriteBits(uint32_t(record.armorMode), 32);
    stream.WriteBits(record.hitPrimitiveGroup, 8);
    stream.WriteBits(uint16_t(record.hitPrimitiveType), 16);
    stream.WriteBits(uint16_t(record.hitPrimitiveId), 16);
    stream.WriteBits(uint64_t(reinterpret_cast<uintptr_t>(record.hitPrimitive)), 64);
    const Vector3& d = record.hitDirection;
    WriteVector(stream, d.x, d.y, d.z, d.w);
    const Vector3& a = record.attackerPosition;
    WriteVector(stream, a.x, a.y, a.z, a.w);
    const Quat& q = record.attackerOrientation;
    WriteVector(stream, q.x, q.y, q.z, q.w);
}

bool HealthComponent::ReadContactRecord(NetBitStream& stream, DamageData& record) {
    uint64_t amount = 0;
    int32_t damageType = 0;
    uint64_t sourceReference = 0;
    uint64_t damager = 0;
    uint64_t owner = 0;
    int32_t armorMode = 0;
    uint64_t group = 0;
    uint64_t primitiveType = 0;
    uint64_t primitiveId = 0;
    uint64_t primitiveReference = 0;
    Vector3 hitPosition;
    Vector3 hitDirection;
    Vector3 attackerPosition;
    float orientation[4];
    if (!stream.ReadBits(amount, 32) || !ReadVector3(stream, hitPosition) || !ReadInt32(stream, damageType) ||
        !stream.ReadBits(sourceReference, 64) || !stream.ReadBits(damager, 64) || !stream.ReadBits(owner, 64) ||
        !ReadInt32(stream, armorMode) || !stream.ReadBits(group, 8) || !stream.ReadBits(primitiveType, 16) ||
        !stream.ReadBits(primitiveId, 16) || !stream.ReadBits(primitiveReference, 64) ||
        !ReadVector3(stream, hitDirection) || !ReadVector3(stream, attackerPosition) ||
        !ReadVector(stream, orientation)) {
        return false;
    }
    record.Init();
    record.amount = BitsFloat(amount);
    record.hitPosition = hitPosition;
    record.damageType = damageType;
    // The sender's references are its own machine's: kept as numbers, never followed. The hit primitive
    // pointer stays null here (its group, type and id travel).
    record.sourceReference = sourceReference;
    record.damager = HandleOfUniqueID(damager);
    record.owner = HandleOfUniqueID(owner);
    record.armorMode = armorMode;
    record.hitPrimitiveGroup = uint8_t(group);
    record.hitPrimitiveType = int16_t(uint16_t(primitiveType));
    record.hitPrimitiveId = int16_t(uint16_t(primitiveId));
    record.hitDirection = hitDirection;
    record.attackerPosition = attackerPosition;
    record.attackerOrientation = Quat{orientation[0], orientation[1], orientation[2], orientation[3]};
    (void)primitiveReference;
    return true;
}

void HealthComponent::SendContactDamage(const DamageData& record) {
    if (!NetIsSessionClient()) {
        return;
    }
    NetBitStream stream = StartCall(*this);
    WriteContactRecord(stream, record);
    BroadcastNetRPC(RPC_DoContactDamageNumber, stream, false);
}

void HealthComponent::SendSetHitPoints(int32_t hitPoints, bool damaged) {
    if (!IsSessionHost() || GetNetRole() == Role_Master) {
        return;
    }
    NetBitStream stream = StartCall(*this);
    stream.WriteBits(uint32_t(hitPoints), 32);
    stream.WriteBit(damaged);
    if (damaged) {
        stream.WriteBits(UniqueIDOfHandle(m_lastDamage.credited), 64);
        stream.WriteBit((m_lastDamage.flags & DamageData::Flag_Impulse) != 0);
        stream.WriteBits(FloatBits(m_lastDamage.impulse), 32);
        stream.WriteBits(uint32_t(m_lastDamage.damageType), 32);
        stream.WriteBits(uint32_t(m_lastDamage.hitReaction), 32);
    }
    BroadcastNetRPC(RPC_SetHitPointsNumber, stream, true);
}

void HealthComponent::SendSetInvincible(int64_t until, int32_t duration) {
    if (!IsSessionHost()) {
        return;
    }
    NetBitStream stream = StartCall(*this);
    stream.WriteBits(uint64_t(until), 64);
    stream.WriteBits(uint32_t(duration), 32);
    BroadcastNetRPC(RPC_SetInvincibleNumber, stream, true);
}

void HealthComponent::SendApplyDefaultHealing() {
    if (!NetIsSessionClient() || GetNetRole() != Role_Master) {
        return;
    }
    BroadcastNetRPC(RPC_ApplyDefaultHealingNumber, StartCall(*this), true);
}

// Handlers ------------------------------------------------------------------------------------------------

void HealthComponent::RPC_Die(uint64_t, NetBitStream& parameters) {
    HealthComponent* component = ReadTarget(parameters);
    if (component == nullptr || !component->IsMaster()) {
        return;
    }
    Instance* owner = component->GetOwnerInstance();
    const int32_t old = component->m_hitPointSet.hitPoints;
    if (old > 0) {
        component->m_hitPointSet.hitPoints = 0;
        component->m_hitPointSet.exactHitPoints = 0.0f;
        component->m_hitPointSet.MarkDirty();
        component->OnHealthChanged(-old);
    }
    EventSystem* events = EventSystem::Get();
    if (events == nullptr || owner == nullptr) {
        return;
    }
    events->SendEventWithValue(owner, DeathEventId, 0);
    // The died event once: the change above may already have run the death (which sends it).
    if (!component->IsDead()) {
        const EventId died = DiedEventId();
        events->SendEvent(&died, owner, 0, nullptr, 0);
    }
}

void HealthComponent::RPC_DoContactDamage(uint64_t, NetBitStream& parameters) {
    if (NetIsSessionClient()) {
        return;
    }
    HealthComponent* component = ReadTarget(parameters);
    DamageData record;
    if (component == nullptr || !ReadContactRecord(parameters, record)) {
        return;
    }
    component->QueueDamage(record);
}

void HealthComponent::RPC_SetHitPoints(uint64_t, NetBitStream& parameters) {
    HealthComponent* component = ReadTarget(parameters);
    int32_t received = 0;
    bool details = false;
    if (component == nullptr || !ReadInt32(parameters, received) || !parameters.ReadBit(details)) {
        return;
    }
    uint64_t credited = 0;
    bool impulseEvent = false;
    uint64_t impulse = 0;
    int32_t damageType = 0;
    int32_t hitReaction = 0;
    if (details && (!parameters.ReadBits(credited, 64) || !parameters.ReadBit(impulseEvent) ||
                    !parameters.ReadBits(impulse, 32) || !ReadInt32(parameters, damageType) ||
                    !ReadInt32(parameters, hitReaction))) {
        return;
    }
    const int32_t old = component->m_hitPointSet.hitPoints;
    component->m_hitPointSet.hitPoints = received;
    component->m_hitPointSet.exactHitPoints = float(received);
    if (details) {
        DamageData& last = component->m_lastDamage;
        last.damager = HandleOfUniqueID(credited);
        last.flags = uint16_t(impulseEvent ? (last.flags | DamageData::Flag_Impulse)
                                           : (last.flags & ~DamageData::Flag_Impulse));
        last.flags = uint16_t(last.flags & ~DamageData::Flag_NoPlayerCredit);
        last.impulse = BitsFloat(impulse);
        last.damageType = damageType;
        last.hitReaction = hitReaction;
        last.amount = float(int64_t(old) - received);
    }
    if (component->HasStages()) {
        component->UpdateStageFromHealth();
    }
    if (received != old && (details || received > old)) {
        component->OnHealthChanged(HealthClamp(int64_t(received) - old));
        component->m_hitPointSet.MarkDirty();
    }
}

void HealthComponent::RPC_SetInvincible(uint64_t, NetBitStream& parameters) {
    HealthComponent* component = ReadTarget(parameters);
    uint64_t until = 0;
    int32_t duration = 0;
    if (component == nullptr || !parameters.ReadBits(until, 64) || !ReadInt32(parameters, duration)) {
        return;
    }
    component->m_invincibilitySet.until = int64_t(until);
    component->m_invincibilitySet.duration = duration;
    component->m_invincibilitySet.MarkDirty();
}

void HealthComponent::RPC_ApplyDefaultHealing(uint64_t, NetBitStream& parameters) {
    if (HealthComponent* component = ReadTarget(parameters)) {
        component->ApplyDefaultHealing();
    }
}

} // namespace qel
