// qel::InstanceRef: a reference from design data to another instance, held as a chain of 64-bit IDs below a
// root (the owning instance's unique ID, or a 32-bit seed). Hashing the chain from the root with
// Instance::Combine gives the target's unique ID, the same in every run and on every peer.
//
// Placement reference data (little-endian, used in place): +4 i32 marker (-2: no target; 0 or -1: rooted at
// the owner, or at the default seed without one; any other value: that value is the seed), +8 u64 first ID,
// +16 u64 second ID, +24 pointer to further u64 IDs ending with 0 (null: none).
//
// Rules:
// - A reference is a plain value: it owns nothing and may be copied.
// - Every set-up clears the resolved unique IDs and the cached handles, so a reference set up again never
//   answers its previous target.
// - Data with marker -2 keeps its pointer but gets owner 0 and seed 0: it resolves to unique ID 0.
// - Resolution happens once: while the target unique ID is 0 every query tries again. A reference rooted at
//   an owner that is not alive, or at seed 0, stays unresolved and answers 0 or null meanwhile.
// - A cached handle is used only while it still names the instance in its slot; a stale one is dropped and
//   looked up again from the unique-ID table, so a target born again under its unique ID is found.
// Used on one thread at a time; it writes only its own fields and reads the data and the instance table.
#pragma once

#include <cstdint>

class Instance;

namespace qel {

// Offsets in placement reference data.
constexpr uint32_t PlacementRef_Marker = 4;
constexpr uint32_t PlacementRef_FirstID = 8;
constexpr uint32_t PlacementRef_SecondID = 16;
constexpr uint32_t PlacementRef_MoreIDs = 24;
constexpr int32_t PlacementRef_NoTarget = -2;

// Combine (seed, value widened to 64 bits).
uint64_t HashUniqueID32(uint32_t seed, uint32_t value);
// The root of a reference rooted at the seed: Combine (seed, 0x00000000FFFFFFFF).
uint64_t HashUniqueIDSeed(uint32_t seed);
// Combine (h, v).
uint64_t CombineUniqueID64(uint64_t h, uint64_t v);

class InstanceRef {
public:
    // All fields zero: an empty reference.
    void Clear();
    // Rooted at the seed, no owner.
    void InitWithValue(const uint8_t* data, uint32_t seed);
    // Rooted at the owner (null: no owner), seed 0.
    void InitWithOwner(const uint8_t* data, const Instance* owner);
    // As InitWithValue, but data with marker -2 gets seed 0.
    void InitWithValueOrEmpty(const uint8_t* data, uint32_t seed);
    // As InitWithOwner, but data with marker -2 gets owner 0.
    void InitWithOwnerOrEmpty(const uint8_t* data, const Instance* owner);
    // Without data: empty. Otherwise the data pointer is kept and the marker decides: -2 no owner and seed
    // 0; 0 or -1 the owner's handle (seed 0) or, without an owner, the default seed; any other value is the
    // seed (no owner).
    void InitFromPlacement(const uint8_t* data, const Instance* owner, uint32_t defaultSeed);

    // Both unique IDs from the root (the owner's unique ID, or the seed's root without an owner). Stops
    // without resolving when the owner is not alive or, without an owner, the seed is 0.
    void Resolve();
    // The target unique ID (resolving when it is 0); 0 while unresolved.
    uint64_t GetUniqueID();
    // The container unique ID (resolving when the target unique ID is 0); 0 while unresolved.
    uint64_t GetContainerUniqueID();
    // The live target instance, or null.
    Instance* GetInstance();
    // The live container instance (the one holding the target), or null.
    Instance* GetContainerInstance();
    // The cached target handle, looked up from the unique-ID table and cached when not cached; the handle
    // is not tested for liveness.
    uint64_t GetHandle();
    // With a live owner: the owner's stream unit (Instance::GetStreamUnitId: its stream component's unit
    // when it has one, else the instance's own unit ID); otherwise the seed.
    uint32_t GetOwnerUnitID() const;

    // The chain hashed below the given root: the target unique ID is the hash after the last ID (the root
    // for an empty chain), the container unique ID the hash before it (the root for chains of 0 or 1 IDs).
    // Without data or with marker -2 both are 0.
    void ResolveFromRoot(uint64_t root);
    // The root of a reference without owner: the seed's root, or 0 (unresolvable) for seed 0.
    uint64_t GetSeedRoot() const;

    // The chain length: the first ID unless 0, the second ID unless 0, then the listed IDs before the 0.
    uint32_t GetChainLength() const;
    // The ID at a chain position (0: first ID, 1: second ID, k >= 2: listed entry k - 2).
    uint64_t GetChainID(uint32_t position) const;

    uint64_t GetOwnerHandle() const { return m_ownerHandle; }
    uint64_t GetCachedHandle() const { return m_targetHandle; }
    uint64_t GetCachedContainerHandle() const { return m_containerHandle; }
    uint64_t GetResolvedUniqueID() const { return m_targetUniqueID; }
    uint64_t GetResolvedContainerUniqueID() const { return m_containerUniqueID; }
    const uint8_t* GetData() const { return m_data; }
    uint32_t GetSeed() const { return m_seed; }
    // The data's marker (0 without data).
    int32_t GetMarker() const;

    // Stores looked-up handles (the instance-table side of resolution).
    void SetCachedHandles(uint64_t target, uint64_t container) {
        m_targetHandle = target;
        m_containerHandle = container;
    }

private:
    // The instance a cached handle names when it is still live; otherwise the handle is dropped and looked
    // up again for the unique ID (resolving first when needed), and the fresh handle is cached.
    Instance* GetCachedInstance(uint64_t& handle, bool container);

    // Set-up: data and root; the resolved IDs and cached handles are cleared.
    void Set(const uint8_t* data, uint64_t ownerHandle, uint32_t seed);

    uint64_t m_ownerHandle = 0;
    uint64_t m_targetHandle = 0;
    uint64_t m_containerHandle = 0;
    uint64_t m_targetUniqueID = 0;
    uint64_t m_containerUniqueID = 0;
    const uint8_t* m_data = nullptr;
    uint32_t m_seed = 0;
};

} // namespace qel
