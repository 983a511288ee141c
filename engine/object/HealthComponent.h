// qel::HealthComponent: the health of an instance: its hit points and maximum, its health stages (bands of
// the health range with their own regeneration, events, lock times and barriers), invincibility and the
// record of the latest damage. Every object whose design data carry "health" type data gets one when its
// instance is initialised (CreateFromTypeData, in the fixed place of the type-data pass).
//
// ChangeHealth is the one place where hit points change; on a client of a co-op session it changes nothing
// (hit points arrive through replication). Stage changes are published through the owner's named value
// "health_state" and the health fraction through "health_percent". Game-time values are milliseconds of
// the game clock (HealthServices).
//
// Main thread only.
#pragma once

#include "engine/core/event/EventListener.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/object/health/ArmourServices.h"
#include "engine/object/health/DamageData.h"
#include "engine/object/health/HealthData.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qel {

// What ChangeHealth would do, filled instead of changing anything.
struct HealthResult {
    float amount = 0.0f;
    int32_t hitPoints = 0;
    uint8_t armorHit = 0;
};

// The runtime state of one armour part.
struct ArmorPartState {
    uint8_t active = 0;
    uint8_t graceRunning = 0;
    uint8_t graceUsed = 0;
    int32_t graceUntil = 0;
    int32_t hitPoints = 0;
};

// One remembered contact of a damager (continuous, merged or probe damage).
struct ContactDamageEntry {
    int32_t amount = 0; // per second for continuous contact
    Vector3 hitPosition;
    int32_t damageType = -1;
    int32_t applyMode = 0;
    const void* hitPrimitive = nullptr;
    // The hit primitive's description, carried to the record a merge makes.
    uint8_t hitPrimitiveGroup = 255;
    int16_t hitPrimitiveType = -1;
    int16_t hitPrimitiveId = -1;
    uint64_t damager = 0;
    uint64_t owner = 0;
    uint32_t lastApplied = 0;
    int32_t expires = -1; // game-clock milliseconds; -1 never
    uint8_t armorPartHit = 0;
    int16_t armorGroup = -1;
    int16_t armorPart = -1;
    int32_t graceTimeMs = 0;
};

// Damage dealt in ticks.
struct DamageOverTime {
    int32_t amount = 0;
    int32_t ticksLeft = 0;
    float intervalSeconds = 0.0f;
    int32_t damageType = -1;
    uint64_t damager = 0;
    uint64_t owner = 0;
    uint64_t credited = 0;
    float accumulatedSeconds = 0.0f;
};

// One damage direction indicator of the local player's HUD: where a recent hit came from, faded in quickly
// and out over a few seconds.
struct HitDirection {
    uint64_t attacker = 0;
    Vector3 attackerPosition;
    // The fade-in blend (0 toward 1 at blendRate per second) and the fade-out progress (0 toward 1 at
    // fadeRate per second); visible is how far the indicator has faded (removed above 0.99).
    float blend = 0.0f;
    float blendRate = 4.0f;
    float fadeRate = 0.25f;
    float fadeProgress = 0.0f;
    float fadeStart = 0.0f;
    float fadeEnd = 1.0f;
    float visible = 0.0f;
    // Screen placement: position on the indicator ring (each of x, y in [-0.5, 0.5]) and angle in radians.
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
};

class HealthComponent : public Component, public NetObject, public PooledComponent<HealthComponent> {
public:
    // The damage filter hook may change the notification's amount and answers whether the amount is to be
    // taken from it; the damage-applied hook hears every applied hit.
    using DamageFilterHook = bool (*)(Instance* owner, DamageNotification* notification);
    using DamageAppliedHook = void (*)(Instance* owner, DamageNotification* notification);
    static constexpr uint32_t HitEffectBlockSize = 144;

    // Health flags.
    static constexpr uint32_t HF_IgnoreDamage = 0x2;
    static constexpr uint32_t HF_IgnoreDamage2 = 0x4;
    static constexpr uint32_t HF_RegenPaused = 0x8;
    static constexpr uint32_t HF_AlternateStages = 0x10;
    // State flags.
    static constexpr uint8_t SF_Initialised = 0x1;
    static constexpr uint8_t SF_RegenReported = 0x2;
    static constexpr uint8_t SF_StoppedByStage = 0x4;
    static constexpr uint8_t SF_ChangedThisUpdate = 0x8;
    static constexpr uint8_t SF_HitWhileDeadHandled = 0x10;
    static constexpr uint8_t SF_Dead = 0x20;

    // The hit points: the integer is always the float truncated toward zero, and everything that reads the
    // hit points reads the integer.
    //
    // Wire form (the master writes, duplicates read): the hit points, 32 bits; then, for a set that belongs
    // to a component, the last damage: its amount (the float's 32 bits), hit primitive group (8 bits), damage
    // type (-1 to 100 as value + 1 in 7 bits), three optional instances (the attacker, the damager, the
    // damage owner; each a 1 bit for none, or a 0 bit and the 64-bit unique ID), every armour part's hit
    // points (32 bits each, groups and parts in order) and the hit reaction (-1 to 25 as value + 1 in 5
    // bits). A read that runs short applies nothing.
    class HealthComponent_DS : public NetDataSet {
    public:
        explicit HealthComponent_DS(HealthComponent* component);
        bool Transfer(NetBitStream& stream, uint32_t direction, bool fullState) override;

        int32_t hitPoints = 0;
        float exactHitPoints = 0.0f;

    private:
        HealthComponent* m_component;
    };
    // Invincibility: until (milliseconds of the invincibility clock; negative: forever) and the last
    // requested duration (-1: forever). Wire form: until 64 bits, duration 32 bits.
    class Invincibility_DS : public NetDataSet {
    public:
        explicit Invincibility_DS(HealthComponent* component);
        bool Transfer(NetBitStream& stream, uint32_t direction, bool fullState) override;

        int64_t until = 0;
        int32_t duration = 0;
    };

    HealthComponent();
    ~HealthComponent() override = default;

    // The creation operation of "health" type data: a pooled component in the instance's slot, initialised
    // from the data. Null without data or for a handle without serial.
    static void* CreateFromTypeData(Instance* instance, const void* typeData);
    // The ids of the damaged, died and health-changed events ("ObjTrans_17", "ObjTrans_16", "ObjTrans_18"),
    // resolved by the first construction.
    static void InitEventIds();
    static EventId DamagedEventId();
    static EventId DiedEventId();
    static EventId HealthChangedEventId();

    void Init(Instance* owner, HealthData* data);
    // The maximum from the data: the base scaled for the difficulty level, plus a player's trait bonuses.
    int32_t ComputeMaximum(const Instance* owner) const;

    // Changes the hit points by delta (see the file comment); answers the delta actually requested (after the
    // stage limits), truncated. With a result record nothing changes and the resulting hit points are
    // written into it.
    int32_t ChangeHealth(float delta, bool bypassStages, HealthResult* result = nullptr, bool leaveOne = false,
                         bool pierceBarriers = false, int32_t barrierThreshold = 0);
    // Ignored on a session client; otherwise stores the value when it differs from the integer hit points.
    void SetHitPoints(float value);

    // Stages.
    bool HasStages() const { return m_data != nullptr && m_data->stageCount > 0; }
    bool UsesAlternateStages() const { return (m_healthFlags & HF_AlternateStages) != 0; }
    uint32_t GetActiveStageCount() const;
    // Stage n of the active list (entry min(n, count - 1)); null when the list is empty.
    const HealthStage* GetStage(uint32_t n) const;
    // Whether a stage of either list is enabled. The flags are this component's own (starting from each
    // stage's enabled-by-default byte), never written into the design data, which other instances share
    // and whose tables a damaged record may overlap.
    bool IsStageEnabled(const HealthStage* stage) const;
    void SetStage(uint32_t stage);
    // Target stage = the first enabled stage whose floor is at or below the hit points (else the last);
    // then SetStage. Nothing without stages.
    void UpdateStageFromHealth();
    void EnableStage(uint32_t stage, bool alternateList, bool enable);
    // False for a stage the active list does not have.
    bool ResetToStage(uint32_t stage);
    void UseAlternateStages(bool on, bool notify);
    // Hit points = the current stage's floor + x of its band (x below 0 counts as 0), through ChangeHealth
    // with the stage limits bypassed.
    void SetHealthWithinStage(float fraction);
    // Restarts the regeneration delay of a stage (-1: the current one): start = 0 without regeneration, now,
    // or now + the delay; the measuring tick and the carry restart.
    void StartStageTimer(int32_t stage, bool now);
    // The maximum from the data again; the hit points follow a grown maximum by the growth and are capped by
    // a shrunk one.
    void RecomputeMaxHealth();

    // Invincibility.
    void SetInvincibleFor(int32_t milliseconds);
    void SetInvincibleForSeconds(float seconds) { SetInvincibleFor(int32_t(seconds * 1000.0f)); }
    bool IsInvincible() const;
    // The clock of invincibility: the session clock in a session, the game clock otherwise.
    static int64_t InvincibilityClockMs();

    // Queries.
    int32_t GetHitPoints() const { return m_hitPointSet.hitPoints; }
    float GetExactHitPoints() const { return m_hitPointSet.exactHitPoints; }
    int32_t GetMaxHitPoints() const { return m_maxHitPoints; }
    float GetHealthFraction() const;
    float GetStageHealthFraction() const;
    int32_t GetStageMaxHealth() const;
    uint32_t GetCurrentStage() const { return m_currentStage; }
    uint32_t GetTargetStage() const { return m_targetStage; }
    uint32_t GetStageLockUntil() const { return m_stageLockUntil; }
    uint32_t GetRegenStartTime() const { return m_regenStartTime; }
    uint32_t GetLastDamageTime() const { return m_lastDamageTime; }
    uint8_t GetStateFlags() const { return m_stateFlags; }
    uint32_t GetHealthFlags() const { return m_healthFlags; }
    void SetHealthFlags(uint32_t flags) { m_healthFlags = flags; }
    const HealthData* GetData() const { return m_data; }
    const DamageData& GetLastDamage() const { return m_lastDamage; }
    DamageData& GetLastDamage() { return m_lastDamage; }
    const HealthComponent_DS& GetHitPointSet() const { return m_hitPointSet; }
    const Invincibility_DS& GetInvincibilitySet() const { return m_invincibilitySet; }
    uint64_t GetOwnerHandle() const { return m_ownerHandle; }
    Instance* GetOwnerInstance() const;

    // ---- Armour ----
    // Armour groups cover collision primitives (listed ones, one primitive group, or every hit); each group's
    // parts use an armour type that multiplies, absorbs or blocks damage and may have hit points of its own.
    // A present part gives the covered primitives its material and collision flags; the primitives are
    // restored from their initial looks when it is destroyed or deactivated. Invalid group or part indices
    // do nothing (or answer false, null or 0).
    //
    // Armour part states (null or 0 out of range).
    ArmorPartState* GetArmorPartState(int32_t group, int32_t part);
    int32_t GetArmorGroupCount() const { return int32_t(m_partStates.size()); }
    int32_t GetArmorPartHitPoints(int32_t group, int32_t part);
    // Model segments armour has switched (bit n for segment n).
    uint64_t GetArmourSegmentMask() const { return m_segmentMask; }
    // The armour pass of a hit: may change the record's amount, flags, armour group and part and grace time;
    // true when armour took part in the hit (a part was damaged or the hit was completely absorbed). In
    // query mode nothing but the record changes.
    bool ApplyArmor(DamageData& record, bool query);
    // One destructible part absorbing the record: the part loses hit points, the record keeps the amount
    // that passes. False for a destroyed part or invalid indices.
    bool DamageArmourItem(int32_t group, int32_t part, DamageData& record, bool query = false);
    // A part's hit points changed from oldHitPoints to newHitPoints (a hit here or on the host): the
    // armour-hit reaction, the destruction with its look, events and primitives, or the frame's armour
    // damage.
    void ApplyArmourHit(int32_t oldHitPoints, int32_t newHitPoints, int32_t group, int32_t part);
    // Sets a part's hit points, repairing or destroying a destructible part on the way. False for invalid
    // indices or a disabled group; off the host only calls from the network act (others answer true).
    bool SetArmourItemHitPoints(int32_t value, int32_t group, int32_t part, bool fromNetwork);
    // Back to the armour type's hit points of a new part.
    bool ResetArmourItem(int32_t group, int32_t part);
    // Activates or deactivates a part with its look and primitives (same rules as SetArmourItemHitPoints).
    bool SetArmorPartActive(bool active, int32_t group, int32_t part, bool fromNetwork);
    // The intact or destroyed look of a part: its model segments (numbered from 1) shown or hidden.
    void SetPartLook(int32_t group, int32_t part, bool destroyed);
    // Whether an active part covers the primitive (or, for a null primitive, the primitive group): mode 0
    // any part, 1 destructible parts only, 2 indestructible parts only.
    bool IsArmorAt(uint8_t primitiveGroup, const void* primitive, int32_t mode);
    // Whether an active part covering the primitive is immune to every damage type (multiplier 0 for any).
    bool HasImmuneArmor(int32_t primitiveType, int32_t primitiveId, uint8_t primitiveGroup);
    // The index of the group's primitive entry that names the primitive, or -1.
    int32_t MatchGroupPrimitive(int32_t group, int32_t primitiveType, int32_t primitiveId, uint8_t primitiveGroup);
    // The part damage kind and percentage of an armour type for a damage type.
    int32_t GetPartDamageKind(const ArmorType& type, int32_t damageType) const;
    float GetPartDamagePercent(const ArmorType& type, int32_t damageType) const;

    // The regeneration profile of a stage: its first profile whose traits the owner all has; null when none.
    const HealthRegenProfile* GetRegenProfile(uint32_t stage) const;
    // The profile's delay for the difficulty level; -1 without a profile.
    static float RegenerationDelay(const HealthRegenProfile* profile);

    // Damage processing. ProcessDamage: the whole path of one hit (direction angles, the invincibility gate,
    // deferral, attribution to the local player, contact memory, modifiers, the hit points); true when the
    // hit was applied or went into contact memory.
    bool ProcessDamage(DamageData& record);
    // The final step: the invincibility gate, marked traits, friendly and team multipliers, the filter hook,
    // RecordDamage and ChangeHealth, then the applied hook and the interruption of a damage-sensitive
    // interaction. True when the hit points were changed.
    bool ApplyDamage(DamageData& record);
    // The record becomes the last damage; the custom hit effect is cleared unless the record keeps it.
    void RecordDamage(const DamageData& record);
    void SetCustomHitEffect(const uint8_t block[HitEffectBlockSize]);
    const uint8_t* GetCustomHitEffect() const { return m_hitEffect; }
    // What the hit would do, changing nothing; answers the change ChangeHealth would request.
    int32_t PreviewDamage(DamageData& record, HealthResult* result);
    // Defers a record to the pool pass (dropped when its damager is excluded for this frame).
    void QueueDamage(const DamageData& record);
    void ExcludeDamager(uint64_t damagerHandle) { m_damagerExclusions.push_back(damagerHandle); }
    size_t GetQueuedDamageCount() const { return m_queuedDamage.size(); }
    // The pool pass: every live component processes its queued records in order.
    static void ProcessQueuedDamage();
    // Contact memory: the update's step (continuous damage per elapsed time, merged hits applied as one);
    // true when anything was applied.
    bool ApplyContactDamage();
    void RemoveContactDamageOfType(int32_t damageType);
    // The contact entries remembered for a damager handle (0: not live), or null.
    const std::vector<ContactDamageEntry>* FindContactDamage(uint64_t damagerKey) const;
    size_t GetContactDamagerCount() const { return m_contactDamage.size(); }
    // Damage over time.
    void AddDamageOverTime(const DamageOverTime& item);
    void ApplyDamageOverTime();
    size_t GetDamageOverTimeCount() const { return m_damageOverTime.size(); }
    // Multipliers of the health data.
    bool ApplyDamageModifiers(DamageData& record) const;
    void MarkAttackerTraits(DamageData& record) const;
    bool FriendlyMultiplier(const DamageData& record, float* multiplier) const;
    // The direction angles and sector of the hit in the victim's space.
    static void ComputeHitDirection(const Instance* victim, DamageData& record);

    // The per-frame update. UpdateAll visits every live component of the pool; Update (off session
    // clients, while alive) clears the frame's armour damage, applies contact damage, makes a pending stage
    // change, ends an expired stage lock, regenerates, applies damage over time, reports a change made only by
    // contact damage and ends expired armour grace; then the update hook runs (its result, else 0).
    static void UpdateAll();
    int32_t Update();
    // Refills the current stage's band after the regeneration delay; delta is this update's change of the
    // hit points.
    void Regenerate(int32_t delta);
    // The points regenerated over elapsed milliseconds (0 without regeneration).
    float RegenerationAmount(uint32_t elapsedMs) const;
    static float RefillTime(const HealthRegenProfile* profile);
    // The fixed heal of the data (stages bypassed) with its regeneration mode.
    void ApplyDefaultHealing();
    void ClearDeadFlag() { m_stateFlags &= uint8_t(~SF_Dead); }
    using UpdateHook = int32_t (*)(Instance* owner);
    void SetUpdateHook(UpdateHook hook) { m_updateHook = hook; }

    void SetDamageFilterHook(DamageFilterHook hook) { m_damageFilterHook = hook; }
    void SetDamageAppliedHook(DamageAppliedHook hook) { m_damageAppliedHook = hook; }

    // Marks the change (state flag 0x8), tells the script, broadcasts the health-changed event with the new
    // hit points, updates "health_percent" and, for a loss, delivers the last damage (DamageInstance).
    void OnHealthChanged(int32_t delta);

    // ---- Notifications and hit reactions ----
    static constexpr uint32_t MaxHitDirections = 3;
    static constexpr uint32_t ReactionCooldownSlots = 4;
    struct ReactionCooldown {
        int32_t index = -1;
        uint32_t until = 0;
    };
    struct AttackerReaction {
        uint64_t attacker = 0;
        int32_t reaction = 0;
        uint32_t time = 0;
    };
    // The reaction of a recorded hit: the record's own (under the data's cooldown) with damage flag 0x1,
    // else the best entry of the reaction table (amount range, primitive groups, trait, once per attacker,
    // chance, cooldown slots, exact damage type over "any"), else the data's fallback. effectId receives the
    // chosen entry's effect.
    int32_t SelectHitReaction(const DamageData& record, int32_t* effectId);
    // The entry's reaction for the health the hit leaves (or for a busy NPC).
    int32_t ChooseReactionByHealth(const HitReaction& entry, const DamageData& record, const Instance* npc) const;
    // A damage direction indicator for the local player (at most three; none again for an attacker whose
    // indicator is still fading in).
    void AddHitDirection(const Instance* attacker);
    // Advances, places and removes the indicators (on the master only).
    void UpdateHitIndicators();
    const HitDirection* GetHitDirections() const { return m_hitDirections; }
    uint32_t GetHitDirectionCount() const { return m_hitDirectionCount; }
    // A hit on a dead body: recorded for merged hits; otherwise, once, the impulse; "NPCOnHitReact" at most
    // once per millisecond.
    void HandleDamageWhileDead(DamageData& record);
    int32_t GetProjectileHitCount() const { return m_projectileHitCount; }
    int32_t GetConsecutiveHitCount() const { return m_consecutiveHitCount; }
    bool WasDamaged() const { return m_damaged != 0; }
    double GetFirstDamageTime() const { return m_firstDamageTime; }
    double GetLatestDamageTime() const { return m_latestDamageTime; }
    const Vector3& GetLatestDamagePosition() const { return m_latestDamagePosition; }
    // The scaled game time in milliseconds that damage times are read from (null: the game clock).
    void SetDamageTimeSource(const double* source) { m_damageTimeSource = source; }

    // ---- Death ----
    // The owner died: marks it dead and tells observers, achievements, the challenge tracker, scripts and
    // listeners, once until ClearDeadFlag. attackerPlayer may be null (then found from the record).
    void OnDeath(Instance* attackerPlayer, const DamageData& record);
    bool IsDead() const { return (m_stateFlags & SF_Dead) != 0; }

    // ---- Replication and remote calls ----
    static constexpr uint32_t RPC_DieNumber = 20;
    static constexpr uint32_t RPC_DoContactDamageNumber = 21;
    static constexpr uint32_t RPC_SetHitPointsNumber = 22;
    static constexpr uint32_t RPC_SetInvincibleNumber = 23;
    static constexpr uint32_t RPC_ApplyDefaultHealingNumber = 24;
    // The death event sent to the owner (with value 0).
    static constexpr uint32_t DeathEventId = 838454605;

    // Role 2 until initialised; then from the owner's (or its linked instance's) network flags.
    uint8_t GetNetRole() const override;
    const char* GetTypeName() const override { return "HealthComponent"; }
    uint32_t GetNetTypeId() const override;
    // Outside a session every component acts as master.
    bool IsMaster() const { return !NetHasSession() || GetNetRole() == Role_Master; }
    // Whether contact damage is processed here at once (not a session client) or sent to the host.
    static bool ProcessesContactLocally();
    // Senders; each sends nothing when its condition fails (see the remote calls' comment in the source).
    void SendDie();
    void SendContactDamage(const DamageData& record);
    void SendSetHitPoints(int32_t hitPoints, bool damaged);
    void SendSetInvincible(int64_t until, int32_t duration);
    void SendApplyDefaultHealing();
    // Handlers of the remote calls (entered in the RPC table by the game). Each reads the target's unique ID
    // and stops when it names no instance with a health component; a payload cut short changes nothing.
    static void RPC_Die(uint64_t sender, NetBitStream& parameters);
    static void RPC_DoContactDamage(uint64_t sender, NetBitStream& parameters);
    static void RPC_SetHitPoints(uint64_t sender, NetBitStream& parameters);
    static void RPC_SetInvincible(uint64_t sender, NetBitStream& parameters);
    static void RPC_ApplyDefaultHealing(uint64_t sender, NetBitStream& parameters);
    // The health component of the instance with this unique ID, or null.
    static HealthComponent* FindByUniqueID(uint64_t uniqueID);

private:
    // Armour (see the armour block above).
    void InitArmour(Instance* owner);
    bool GroupCoversHit(int32_t group, const DamageData& record);
    bool GroupCoversPrimitive(int32_t group, const ArmourPrimitive& primitive);
    // The covered primitives of the group back to their initial looks, then the group's active parts
    // applied from the last to the first, so that the first active part's look holds.
    void RefreshGroupPrimitives(int32_t group);
    void ApplyPartToPrimitives(int32_t group, int32_t part);
    void BroadcastArmourEvent(const char* name, const DamageData& record, int32_t group, int32_t part) const;
    const ArmorType* PartType(const ArmorPart& part) const;

    friend void DamageInstance(Instance* attacker, Instance* victim, const DamageData& record);

    // Writes the record's fields of the contact-damage call after the target (and reads them back).
    static void WriteContactRecord(NetBitStream& stream, const DamageData& record);
    static bool ReadContactRecord(NetBitStream& stream, DamageData& record);
    // A replicated armour part's hit points arrived.
    void ReceiveArmourPartHitPoints(int32_t group, int32_t part, int32_t hitPoints);
    double DamageTimeNow() const;

    int32_t StageFloor(const HealthStage* stage) const;
    int32_t StageFloorAt(uint32_t n) const { return StageFloor(GetStage(n)); }
    float LimitDamage(float amount, HealthResult* result, bool pierce, int32_t threshold);
    float LimitHealing(float amount);
    void SetNamedInt(const char* name, int32_t value) const;
    void SetNamedFloat(const char* name, float value) const;
    void BroadcastToOwner(uint32_t eventId, uint32_t size, const void* payload) const;
    void MergeContact(std::vector<ContactDamageEntry>& list, const ContactDamageEntry& entry);
    std::vector<ContactDamageEntry>* FindContactList(uint64_t key);

    HealthComponent_DS m_hitPointSet;
    Invincibility_DS m_invincibilitySet;
    uint32_t m_healthFlags = 0;
    int32_t m_maxHitPoints = 0;
    HealthData* m_data = nullptr;
    uint64_t m_ownerHandle = 0;
    uint32_t m_lastDamageTime = 0;
    DamageData m_lastDamage;
    std::vector<std::vector<ArmorPartState>> m_partStates;
    // Armour: the switched model segments and the initial looks of the owner's collision primitives.
    uint64_t m_segmentMask = 0;
    std::vector<std::pair<const void*, uint64_t>> m_primitiveMap;
    // The enabled flags of the stages and of the alternate stages.
    std::vector<uint8_t> m_stageEnabled[2];
    uint32_t m_currentStage = 0;
    uint32_t m_targetStage = 0;
    uint32_t m_stageAtLastDamage = 0;
    uint32_t m_stageLockUntil = 0;
    uint32_t m_lastStageChange = 0;
    uint32_t m_regenStartTime = 0;
    uint32_t m_lastRegenTime = 0;
    float m_regenCarry = 0.0f;
    uint8_t m_stateFlags = 0;
    uint8_t m_hitEffect[HitEffectBlockSize] = {};
    // Contact memory by damager handle, in the order the damagers first hit.
    std::vector<std::pair<uint64_t, std::vector<ContactDamageEntry>>> m_contactDamage;
    std::vector<DamageData> m_queuedDamage;
    std::vector<uint64_t> m_damagerExclusions;
    std::vector<DamageOverTime> m_damageOverTime;
    DamageFilterHook m_damageFilterHook = nullptr;
    DamageAppliedHook m_damageAppliedHook = nullptr;
    uint64_t m_localPlayerHandle = 0;
    UpdateHook m_updateHook = nullptr;

    // Notifications and hit reactions.
    int32_t m_projectileHitCount = 0;
    int32_t m_consecutiveHitCount = 0;
    uint32_t m_consecutiveHitTime = 0;
    const double* m_damageTimeSource = nullptr;
    double m_firstDamageTime = 0.0;
    double m_latestDamageTime = 0.0;
    uint8_t m_damaged = 0;
    Vector3 m_latestDamagePosition;
    HitDirection m_hitDirections[MaxHitDirections];
    uint32_t m_hitDirectionCount = 0;
    ReactionCooldown m_reactionCooldowns[ReactionCooldownSlots];
    uint32_t m_reactionCooldownUntil = 0;
    std::vector<AttackerReaction> m_attackerReactions;
    uint32_t m_lastDeadHitReact = 0;
};


} // namespace qel
