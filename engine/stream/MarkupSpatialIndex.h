// MarkupSpatialIndex: the dynamic bounding-box tree that detection asks which markup is near a box and which
// markup a segment hits. One MarkupProxy per markup segment (or one per box markup), keyed by the markup's
// pool index (low 16 bits) and its segment number above them (all ones for a whole-markup box).
//
// New and moved proxies do not enter the tree at once: they wait in the pending list, which queries scan
// linearly while the index is dirty, until the per-frame Update inserts them with boxes grown by 10 % on each
// side (a later move that stays inside that fat box needs no reinsertion) or, after a burst of more than 2000
// changes or while the tree is empty, rebuilds the whole tree top-down.
//
// All storage is preallocated by Init (capacity proxies and leaves, 2 x capacity + 1 nodes); only a rebuild
// takes a temporary array. AddProxy answers null when capacity leaves are in use; the sibling search of an
// insertion stops at 8000 stack entries and inserts next to the best leaf found so far. Main thread only.
#pragma once

#include "engine/collide/BBoxTree.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Markup;

struct MarkupBox {
    qel::Vector3 min;
    qel::Vector3 max;
};

struct alignas(16) MarkupProxy {
    static constexpr uint32_t Flag_Pending = 0x4;
    static constexpr uint32_t Flag_Added = 0x8;

    uint32_t flags = 0;
    qel::BBoxTreeLeaf* leaf = nullptr;
    MarkupProxy* next = nullptr; // next proxy of the same markup, or next free proxy
    qel::Vector3 min;
    qel::Vector3 max;
    uint64_t key = 0;

    uint32_t GetPoolIndex() const { return uint32_t(key & 0xFFFF); }
    uint32_t GetSegment() const { return uint32_t((key >> 16) & 0xFFFF); }
};

class MarkupSpatialIndex {
public:
    static constexpr int32_t DefaultCapacity = 15000;
    static constexpr int32_t RebuildThreshold = 2000;
    static constexpr uint32_t InsertStackSize = 8000;
    static constexpr uint32_t Segment_Whole = 0xFFFF;

    static uint64_t MakeKey(uint32_t poolIndex, uint32_t segment) {
        return segment == Segment_Whole ? (~0ull << 16) | poolIndex : (uint64_t(segment) << 16) | poolIndex;
    }

    MarkupSpatialIndex() = default;
    ~MarkupSpatialIndex();
    MarkupSpatialIndex(const MarkupSpatialIndex&) = delete;
    MarkupSpatialIndex& operator=(const MarkupSpatialIndex&) = delete;

    // Allocates the arrays for n proxies (n at most 65535); false when n is out of range or memory is short.
    bool Init(int32_t n);
    // Every proxy, node and leaf free; the tree and the pending list empty; dirty set.
    void Reset();
    void Release();

    MarkupProxy* AddProxy(uint64_t key, const MarkupBox& box, uint32_t flags);
    // Takes the proxy and every proxy chained after it out of the index (a markup's whole chain).
    void ReleaseChain(MarkupProxy* first);
    // A proxy's box changed: the new box is stored and the proxy waits in the pending list (once).
    void MoveProxy(MarkupProxy* proxy, const MarkupBox& box);
    void Update();
    uint32_t QueryBox(MarkupProxy** out, uint32_t capacity, const MarkupBox& box) const;
    bool RayCast(qel::BBoxTreeRayQuery& query) const;
    void Shift(const qel::Vector3& offset);
    void RequestRebuild() { m_rebuildRequested = true; }

    bool IsDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }
    bool HasUsedLeaves() const { return m_usedLeafHead != qel::BBoxTreeLeaf::None; }
    uint32_t GetPendingCount() const { return m_pendingCount; }
    int32_t GetInTreeCount() const { return m_inTreeCount; }
    int32_t GetNewCount() const { return m_newCount; }
    int32_t GetCapacity() const { return m_capacity; }
    const qel::BBoxTreeNode* GetRoot() const { return m_root; }
    int32_t GetBytesAllocated() const { return m_bytesAllocated; }

private:
    qel::BBoxTreeNode* TakeNode();
    void FreeNode(qel::BBoxTreeNode* node);
    void RemovePending(MarkupProxy* proxy);
    void Rebuild();
    qel::BBoxTreeNode* Build(qel::BBoxTreeLeaf** leaves, uint32_t count);
    void InsertNode(qel::BBoxTreeNode* node);
    void RemoveNode(qel::BBoxTreeNode* node);
    void RefitUpward(qel::BBoxTreeNode* node, bool rotate);
    void SetChild(qel::BBoxTreeNode* parent, qel::BBoxTreeNode* oldChild, qel::BBoxTreeNode* newChild);
    uint16_t LeafIndex(const qel::BBoxTreeLeaf* leaf) const { return uint16_t(leaf - m_leaves); }

    bool m_dirty = false;
    qel::BBoxTreeNode* m_root = nullptr;
    int32_t m_nodeCount = 0;
    uint16_t m_usedLeafHead = qel::BBoxTreeLeaf::None;
    uint16_t m_freeLeafHead = qel::BBoxTreeLeaf::None;
    int32_t m_inTreeCount = 0;
    int32_t m_newCount = 0;
    MarkupProxy* m_proxies = nullptr;
    MarkupProxy* m_freeProxies = nullptr;
    qel::BBoxTreeNode* m_nodes = nullptr;
    qel::BBoxTreeNode* m_freeNodes = nullptr;
    qel::BBoxTreeLeaf* m_leaves = nullptr;
    MarkupProxy** m_pending = nullptr;
    uint32_t m_pendingCount = 0;
    uint32_t m_pendingCapacity = 0;
    int32_t m_bytesAllocated = 0;
    int32_t m_capacity = 0;
    bool m_rebuildRequested = false;
};

// The global index the markup manager creates (null before).
MarkupSpatialIndex* GetMarkupSpatialIndex();
void SetMarkupSpatialIndex(MarkupSpatialIndex* index);
// The index's capacity as the game reads it (0 before the index exists).
int32_t GetMarkupSpatialIndexCapacity();
