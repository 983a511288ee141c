// MarkupManager: owns every Markup record in one fixed pool of 4000, keeps them in three intrusive lists
// (free, static, dynamic; newest first), creates and frees them, finds them by unique ID, enables and
// disables them, enters their segments into the markup spatial index, refreshes the index boxes of markup
// that moves with its owner, and answers box and ray queries. A record's pool index keys its proxies in the
// index.
//
// The game derives its own manager from this class: the virtual operations below are the game's per-type
// tables (type to flag bits, detection extents, segment acceptance) and its reactions to markup being added,
// moved and removed. One manager exists for the whole run, reached through GetMarkupManager (null before it
// is created). The game clock, owner motion, rope ends, cover points and the players' attachments are asked
// through MarkupGameHooks; a missing hook answers as its comment says.
//
// Failure: look-ups answer null for unique ID 0, unknown IDs and indices past the pool. AllocMarkup on a full
// pool answers null (and says so once per exhaustion through the markup message sink); every creator then
// answers null and keeps nothing. When the spatial index is full, CreateBoxMarkup answers null and keeps no
// record; RegisterMarkup keeps the proxies it could add.
//
// Replication of enabled states and the run-time zip lines join this class later; until then the manager has
// no net role (none, 2) and every change is local. Main thread only; no locks.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Vector3.h"
#include "engine/stream/Markup.h"
#include "engine/stream/MarkupSpatialIndex.h"

#include <cstdint>

class Instance;

// The game's services the markup code calls (installed by the game at start-up).
struct MarkupGameHooks {
    // The game clock in milliseconds (0 when not installed).
    uint32_t (*getGameClockMs)() = nullptr;
    // The factor that turns one frame's displacement into a velocity; the second applies to owners with
    // instance flag bits 0x8020 (1 when not installed).
    float (*getVelocityFactor)(bool secondClass) = nullptr;
    // The linear velocity of the owner's rigid body; false without one (not installed: false).
    bool (*getBodyVelocity)(const Instance* owner, qel::Vector3& out) = nullptr;
    // Whether the owner's drawable component is hidden (not installed: false).
    bool (*isDrawableHidden)(const Instance* owner) = nullptr;
    // The two ends of the rope a Rope markup's owner carries; false without a rope (not installed: false).
    bool (*getRopeEnds)(const Instance* owner, qel::Vector3& first, qel::Vector3& second) = nullptr;
    // The cover-point registry: the flag byte of the entry under an id (null when none), registration of a
    // 256-byte definition (owned by the registry afterwards) and removal. Not installed: no entries; a
    // definition that cannot be registered is freed.
    uint8_t* (*findCoverPoint)(uint64_t id) = nullptr;
    void (*registerCoverPoint)(uint64_t id, void* definition, Instance* owner, int32_t flag) = nullptr;
    void (*unregisterCoverPoint)(uint64_t id) = nullptr;
    // In a co-op session every player attached to the markup drops it (not installed: nothing).
    void (*dropPlayersAttachedTo)(const Markup* markup) = nullptr;
    // The corner angle (degrees) of a character's traversal tuning; false without tuning (not installed:
    // false).
    bool (*getCornerAngle)(const Instance* character, int16_t& degrees) = nullptr;
};

void SetMarkupGameHooks(const MarkupGameHooks& hooks);
const MarkupGameHooks& GetMarkupGameHooks();
// The game clock through the hook (0 without one).
uint32_t MarkupGameClock();

class MarkupManager {
public:
    static constexpr int32_t PoolSize = 4000;
    static constexpr uint32_t CollectCapacity = 128;
    static constexpr uint64_t NetId = 0x40FFFFF4;
    static constexpr int32_t NetRole_Master = 0;
    static constexpr int32_t NetRole_Duplicate = 1;
    static constexpr int32_t NetRole_None = 2;

    // The pool with every record free and the spatial index of 15000 proxies. The first manager made becomes
    // the global one (with its index) until it is destroyed.
    MarkupManager();
    virtual ~MarkupManager();
    MarkupManager(const MarkupManager&) = delete;
    MarkupManager& operator=(const MarkupManager&) = delete;

    // The game's tables and reactions.
    virtual bool IsTypeGroupA(const Markup* markup) const = 0;
    virtual bool IsTypeGroupB(const Markup* markup) const = 0;
    virtual qel::Vector3 GetSegmentNormal(const Markup* markup, int32_t segment) const = 0;
    virtual void CheckAttachedMarkups() {}
    virtual int32_t GetNewSegmentCount(Markup* markup) = 0;
    virtual void UpdateWaterBox(Instance* instance) { (void)instance; }
    virtual void GetDataBox(MarkupBox& out, const MarkupData* data) const = 0;
    virtual uint32_t GetTypeFlag(uint8_t type) const = 0;
    virtual uint32_t GetTypeExtraFlags(uint8_t type) const = 0;
    virtual void OnMarkupAdded(Markup* markup) { (void)markup; }
    virtual void OnMarkupRemoved(Markup* markup) { (void)markup; }
    virtual void CreateWaterMarkup(Instance* instance, Markup** out, uint32_t flags) {
        (void)instance, (void)out, (void)flags;
    }
    virtual void CreateRopeMarkup(Instance* instance, Markup** out, uint32_t flags) {
        (void)instance, (void)out, (void)flags;
    }
    virtual void OnMarkupMoved(Markup* markup) { (void)markup; }
    // The detection extents of a markup (below, above, sideways before scaling).
    virtual qel::Vector3 GetDetectionExtents(const Markup* markup) const = 0;
    // Whether the game accepts that segment of the markup as a traversal target.
    virtual bool AcceptsSegment(const Markup* markup, int32_t segment) const = 0;

    int32_t GetNetRole() const { return m_netRole; }

    Markup* AllocMarkup(bool dynamic);
    void FreeMarkup(Markup* markup);
    MarkupProxy* RegisterMarkup(Markup* markup);
    Markup* CreateBoxMarkup(const qel::Vector3& centre, const qel::Vector3& halfExtents, bool dynamic);
    void RefreshMovingMarkup(Markup* markup);
    // Every dynamic markup whose owner has a pose and is not being removed.
    void RefreshMovingMarkups();
    // The index's per-frame step (when it has used leaves and pending proxies); its dirty flag is cleared.
    void UpdateIndex();

    Markup* FindMarkup(uint64_t uniqueID) const;
    Markup* FindMarkupById(int16_t id, uint64_t ownerUniqueID) const;
    // FindMarkupById on the global manager (null without one).
    static Markup* FindWorldMarkupById(int16_t id, uint64_t ownerUniqueID);
    Markup* FindMarkupByOwner(const Instance* owner) const;
    Markup* GetMarkupByIndex(int32_t index) const;
    static MarkupData* GetMarkupData(const Markup* markup) {
        return markup != nullptr ? markup->m_data : nullptr;
    }
    int32_t GetMarkupIndex(const Markup* markup) const;

    // Usable markups with a proxy in the box: appended to out (each once) and out's count returned.
    uint32_t CollectMarkupsInBox(qel::Array<Markup*>& out, uint32_t exclude, uint32_t include,
                                 const qel::Vector3& min, const qel::Vector3& max) const;
    // The markup of each proxy in the box (once per proxy), at most capacity.
    int32_t QueryMarkupsInBox(const qel::Vector3& min, const qel::Vector3& max, Markup** out,
                              int32_t capacity) const;
    void CreateInstanceMarkup(Instance* instance, Markup** out, uint32_t flags);
    // The owner of the first markup (static list first) whose flags share a bit with mask and whose oriented
    // box the segment hits; hit gets the hit point. Null when none is hit or the hit markup has no owner.
    Instance* RayTestMarkupBoxes(const qel::Vector3& start, const qel::Vector3& end, qel::Vector3& hit,
                                 uint32_t mask) const;
    void ShiftWorld(const qel::Vector3& offset);
    void ReleaseHeldMarkup(Markup* markup);

    // The run-time markup added during play (zip lines): all removed and the zip-line list emptied, whatever
    // the role (game start, game-state changes, quitting a level).
    void ClearZipLines();
    uint32_t GetZipLineCount() const { return m_zipLines.GetCount(); }

    int32_t GetStaticCount() const { return m_staticCount; }
    int32_t GetDynamicCount() const { return m_dynamicCount; }
    const Markup* GetStaticHead() const { return m_staticHead.m_next; }
    const Markup* GetDynamicHead() const { return m_dynamicHead.m_next; }
    MarkupSpatialIndex& GetSpatialIndex() { return m_index; }
    const MarkupSpatialIndex& GetSpatialIndex() const { return m_index; }

protected:
    int32_t m_netRole = NetRole_None;

private:
    struct ZipLineNode {
        Markup* markup = nullptr;
        MarkupData data;
        qel::Vector3 points[3];
    };

    static void LinkAfter(Markup& head, Markup* markup);
    static void Unlink(Markup* markup);
    void RemoveZipLine(ZipLineNode* node);

    Markup m_freeHead;
    Markup m_dynamicHead;
    Markup m_staticHead;
    int32_t m_poolSize = PoolSize;
    int32_t m_staticCount = 0;
    int32_t m_dynamicCount = 0;
    Markup* m_pool = nullptr;
    qel::Array<ZipLineNode*> m_zipLines;
    bool m_zipLinesChanged = false;
    bool m_poolExhaustedReported = false;
    MarkupSpatialIndex m_index;
};

MarkupManager* GetMarkupManager();
