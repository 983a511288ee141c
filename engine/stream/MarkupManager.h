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
// Replication (MarkupManager_Net.cpp): the manager is a replicated world manager (NetWorldManager, network
// id 0x40FFFFF4, type id 6, "MarkupManager") with two data sets. NetMarkupList_DS carries the enabled state
// of every markup changed during the session; NetZipLineList_DS carries the run-time zip lines, oldest first,
// in step with the manager's zip-line nodes. The host (master) decides: a client's (duplicate's) enable
// changes and new zip lines go to the host as RPC 48 "MarkupManager::RPC_SetMarkupBoxEnabled" and RPC 47
// "MarkupManager::RPC_AddZipLine", and come back through the data sets; the client's zip lines follow the
// received list in the network update. Without a session the manager has no role (none) and acts locally.
// Received data that does not hold together is refused whole with a markup message.
//
// Main thread only (the RPC handlers and the data-set transfers run from the network pump); no locks.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Vector3.h"
#include "engine/core/net/NetReplicatedArray.h"
#include "engine/stream/Markup.h"
#include "engine/stream/MarkupSpatialIndex.h"
#include "engine/stream/NetWorldManager.h"

#include <cstdint>
#include <vector>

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
    // Whether some player is attached to the markup with that unique ID (not installed: false).
    bool (*isAttachedByPlayer)(uint64_t uniqueID) = nullptr;
    // The zip-line limit and cable description of the main unit; false when the unit (null when no main
    // unit is loaded) has none (not installed: read from the unit's level header).
    bool (*getZipLineSettings)(const qel::StreamUnit* mainUnit, int32_t& limit, const void*& cable) = nullptr;
    // Whether the instance has a dynamic-markup component, and the report to it that a zip line it owns
    // exists (not installed: no component, nothing reported).
    bool (*hasDynamicMarkupComponent)(const Instance* owner) = nullptr;
    void (*onOwnedZipLineCreated)(Instance* owner, Markup* markup, const qel::Vector3& a,
                                  const qel::Vector3& b) = nullptr;
};

void SetMarkupGameHooks(const MarkupGameHooks& hooks);
const MarkupGameHooks& GetMarkupGameHooks();
// The game clock through the hook (0 without one).
uint32_t MarkupGameClock();

// One element of the enabled-state list (16 bytes on the wire, in this order).
struct MarkupEnableEntry {
    uint64_t uniqueID = 0;
    uint8_t enabled = 0; // 0 or 1
    uint8_t unused[7] = {};
};
static_assert(sizeof(MarkupEnableEntry) == 16);

// One run-time zip line of the replicated list (48 bytes on the wire, in this order).
struct ZipLineEntry {
    uint64_t uniqueID = 0;
    uint64_t ownerUniqueID = 0; // 0: none
    qel::Vector3 a;
    qel::Vector3 b;
};
static_assert(sizeof(ZipLineEntry) == 48);

class MarkupManager : public qel::NetWorldManager {
public:
    static constexpr int32_t PoolSize = 4000;
    static constexpr uint32_t CollectCapacity = 128;
    static constexpr uint64_t NetId = 0x40FFFFF4;
    static constexpr uint32_t RPC_AddZipLineNumber = 47;
    static constexpr uint32_t RPC_SetMarkupBoxEnabledNumber = 48;
    // The zip-line count's range on the wire when the main unit has no level record.
    static constexpr int32_t DefaultTransferZipLineLimit = 16;
    // Run-time zip lines: type Zipline with the two run-time bits.
    static constexpr uint32_t ZipLineFlags = 0x1000003;

    // The enabled states changed during the session (at most one entry per markup).
    class NetMarkupList_DS : public qel::NetDataSet {
    public:
        explicit NetMarkupList_DS(MarkupManager* owner) : NetDataSet(owner), m_manager(owner), m_list(PoolSize) {}
        // Writes (master) or reads (duplicate) the list; a read then applies every entry to its markup's
        // disabled bit. Received data that does not hold together changes nothing (false, with a message).
        bool Transfer(qel::NetBitStream& stream, uint32_t direction, bool fullState) override;
        const qel::NetReplicatedArray<MarkupEnableEntry>& GetList() const { return m_list; }

    private:
        friend class MarkupManager;
        MarkupManager* m_manager;
        qel::NetReplicatedArray<MarkupEnableEntry> m_list;
    };

    // The run-time zip lines, oldest first.
    class NetZipLineList_DS : public qel::NetDataSet {
    public:
        explicit NetZipLineList_DS(MarkupManager* owner) : NetDataSet(owner), m_manager(owner) {}
        // The count ranged 0..limit (the main unit's zip-line limit, 16 without its level record), then each
        // entry. A read replaces the list and asks the network update to bring the zip lines in line; a list
        // that ends early changes nothing (false, with a message).
        bool Transfer(qel::NetBitStream& stream, uint32_t direction, bool fullState) override;
        const std::vector<ZipLineEntry>& GetEntries() const { return m_entries; }

    private:
        friend class MarkupManager;
        MarkupManager* m_manager;
        std::vector<ZipLineEntry> m_entries;
    };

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

    // ---- replication of enabled states ----
    // Records a markup's enabled state in the list (in a session, master or no role, replicated markup only).
    void SetReplicatedEnabled(Markup* markup, bool enabled);
    // Drops the markup's entry (in a session, master or no role).
    void RemoveReplicatedEnabled(Markup* markup);
    // A duplicate's request to the host (RPC 48); false when nothing was sent.
    bool SendSetMarkupEnabled(const Markup* markup, bool enabled);
    // Where an enable or disable goes: to the host on a duplicate, into the list otherwise.
    void ReplicateEnabled(Markup* markup, bool enabled);
    // The manager whose pool holds the record (null for none).
    static MarkupManager* FindOwningManager(const Markup* markup);

    // ---- run-time zip lines ----
    // Creates a zip line (acting locally) or asks the host for one (duplicate).
    void AddZipLine(const qel::Vector3& a, const qel::Vector3& b, uint64_t ownerUniqueID);
    // A duplicate's request to the host (RPC 47); false when nothing was sent.
    bool SendAddZipLine(const qel::Vector3& a, const qel::Vector3& b, uint64_t ownerUniqueID);
    // Makes the zip-line markup (evicting the oldest zip lines no player uses when at the limit); null when
    // none is made.
    Markup* CreateZipLine(uint64_t id, const qel::Vector3& a, const qel::Vector3& b, uint64_t ownerUniqueID);
    // Removes the zip line with that unique ID (not on a duplicate).
    void RemoveZipLine(uint64_t id);
    // The run-time markup added during play (zip lines): all removed and the zip-line list emptied, whatever
    // the role (game start, game-state changes, quitting a level).
    void ClearZipLines();
    bool IsZipLineInUse(uint64_t id) const;
    uint32_t GetZipLineCount() const { return m_zipLines.GetCount(); }
    // The markup of the n-th zip line, oldest first (null past the end).
    Markup* GetZipLine(uint32_t n) const { return n < m_zipLines.GetCount() ? m_zipLines[n]->markup : nullptr; }
    bool AreZipLinesChanged() const { return m_zipLinesChanged; }
    // The network update of each frame: on a client, brings the zip lines in line with the received list
    // when it changed or the counts differ.
    void UpdateNet();
    // The client's sync: the local zip lines that differ from the received list's entry at their position
    // go, the common prefix stays and every entry past it is created.
    void ApplyNetZipLineList();

    // The handlers of the RPCs as the RPC table calls them (the global manager; nothing without one).
    static void RPC_AddZipLine(uint64_t sender, qel::NetBitStream& parameters);
    static void RPC_SetMarkupBoxEnabled(uint64_t sender, qel::NetBitStream& parameters);
    // The same on this manager.
    void ReceiveAddZipLine(qel::NetBitStream& parameters);
    void ReceiveSetMarkupBoxEnabled(qel::NetBitStream& parameters);
    // Enters both handlers in the RPC table.
    static void RegisterRPCs();

    NetMarkupList_DS& GetMarkupListDataSet() { return m_markupList; }
    NetZipLineList_DS& GetZipLineListDataSet() { return m_zipLineList; }

    int32_t GetStaticCount() const { return m_staticCount; }
    int32_t GetDynamicCount() const { return m_dynamicCount; }
    const Markup* GetStaticHead() const { return m_staticHead.m_next; }
    const Markup* GetDynamicHead() const { return m_dynamicHead.m_next; }
    MarkupSpatialIndex& GetSpatialIndex() { return m_index; }
    const MarkupSpatialIndex& GetSpatialIndex() const { return m_index; }

private:
    struct ZipLineNode {
        Markup* markup = nullptr;
        MarkupData data;
        qel::Vector3 points[3];
    };

    static void LinkAfter(Markup& head, Markup* markup);
    static void Unlink(Markup* markup);
    // Removes the n-th zip line (markup-removed hook, record freed, node freed) and, acting locally, its entry
    // of the zip-line list.
    void RemoveZipLineAt(uint32_t n);
    void FreeZipLineNode(ZipLineNode* node);
    bool ActsLocally() const { return GetNetRole() != Role_Duplicate; }
    // The loaded main unit (null when none); limit and cable from its level record (limit 0 without one).
    qel::StreamUnit* GetZipLineSettings(int32_t& limit, const void*& cable) const;
    int32_t GetTransferZipLineLimit() const;
    void ApplyEnabledList();

    Markup m_freeHead;
    Markup m_dynamicHead;
    Markup m_staticHead;
    int32_t m_poolSize = PoolSize;
    int32_t m_staticCount = 0;
    int32_t m_dynamicCount = 0;
    Markup* m_pool = nullptr;
    qel::Array<ZipLineNode*> m_zipLines;
    bool m_zipLinesChanged = false;
    uint32_t m_nextZipLineSerial = 0;
    NetMarkupList_DS m_markupList;
    NetZipLineList_DS m_zipLineList;
    bool m_poolExhaustedReported = false;
    MarkupSpatialIndex m_index;
};

MarkupManager* GetMarkupManager();
