#include "engine/stream/MarkupSpatialIndex.h"

#include <cstdlib>
#include <cstring>
#include <new>

using qel::BBoxTreeLeaf;
using qel::BBoxTreeNode;
using qel::Vector3;

namespace {

constexpr float FloatMax = 3.4028235e38f;
constexpr float FatMargin = 0.1f;

MarkupSpatialIndex* g_markupSpatialIndex = nullptr;
int32_t g_markupSpatialIndexCapacity = 0;

Vector3 LaneMin(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, a.w};
}
Vector3 LaneMax(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w};
}
float BoxVolume(const Vector3& min, const Vector3& max) {
    return (max.x - min.x) * (max.y - min.y) * (max.z - min.z);
}
float UnionVolume(const BBoxTreeNode* a, const BBoxTreeNode* b) {
    return BoxVolume(LaneMin(a->min, b->min), LaneMax(a->max, b->max));
}
bool SameCorners(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax) {
    return aMin == bMin && aMax == bMax;
}
// Copies x, y and z; the fourth lane of the target keeps its value.
void CopyXYZ(Vector3& to, const Vector3& from) {
    to.x = from.x;
    to.y = from.y;
    to.z = from.z;
}
float AxisOf(const Vector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

MarkupSpatialIndex* GetMarkupSpatialIndex() {
    return g_markupSpatialIndex;
}

void SetMarkupSpatialIndex(MarkupSpatialIndex* index) {
    g_markupSpatialIndex = index;
    g_markupSpatialIndexCapacity = index != nullptr ? index->GetCapacity() : 0;
}

int32_t GetMarkupSpatialIndexCapacity() {
    return g_markupSpatialIndexCapacity;
}

MarkupSpatialIndex::~MarkupSpatialIndex() {
    Release();
    std::free(m_pending);
    m_pending = nullptr;
    if (g_markupSpatialIndex == this) {
        SetMarkupSpatialIndex(nullptr);
    }
}

bool MarkupSpatialIndex::Init(int32_t n) {
    // Leaf indices are 16 bits with 0xFFFF as "none".
    if (n <= 0 || n >= int32_t(BBoxTreeLeaf::None) || m_proxies != nullptr) {
        return false;
    }
    m_capacity = n;
    m_usedLeafHead = BBoxTreeLeaf::None;
    m_nodeCount = 2 * n + 1;
    m_proxies = new (std::nothrow) MarkupProxy[size_t(n)];
    m_leaves = new (std::nothrow) BBoxTreeLeaf[size_t(n)];
    m_nodes = new (std::nothrow) BBoxTreeNode[size_t(m_nodeCount)];
    m_pending = static_cast<MarkupProxy**>(std::malloc(sizeof(MarkupProxy*) * size_t(n)));
    if (m_proxies == nullptr || m_leaves == nullptr || m_nodes == nullptr || m_pending == nullptr) {
        Release();
        std::free(m_pending);
        m_pending = nullptr;
        m_capacity = 0;
        return false;
    }
    m_pendingCapacity = uint32_t(n);
    m_bytesAllocated += int32_t(sizeof(MarkupProxy) * size_t(n) + sizeof(BBoxTreeLeaf) * size_t(n) +
                                sizeof(BBoxTreeNode) * size_t(m_nodeCount));
    if (g_markupSpatialIndex == this) {
        g_markupSpatialIndexCapacity = n;
    }
    return true;
}

void MarkupSpatialIndex::Reset() {
    if (m_proxies == nullptr) {
        return;
    }
    for (int32_t i = 0; i < m_capacity; ++i) {
        m_proxies[i] = MarkupProxy{};
        m_proxies[i].next = i + 1 < m_capacity ? &m_proxies[i + 1] : nullptr;
        BBoxTreeLeaf& leaf = m_leaves[i];
        leaf = BBoxTreeLeaf{};
        leaf.next = i + 1 < m_capacity ? uint16_t(i + 1) : BBoxTreeLeaf::None;
        leaf.previous = i == 0 ? BBoxTreeLeaf::None : uint16_t(i - 1);
    }
    for (int32_t i = 0; i < m_nodeCount; ++i) {
        m_nodes[i] = BBoxTreeNode{};
        m_nodes[i].nextFree = i + 1 < m_nodeCount ? &m_nodes[i + 1] : nullptr;
    }
    m_freeProxies = &m_proxies[0];
    m_freeNodes = &m_nodes[0];
    m_freeLeafHead = 0;
    m_usedLeafHead = BBoxTreeLeaf::None;
    m_dirty = true;
    m_inTreeCount = 0;
    m_newCount = 0;
    m_rebuildRequested = false;
    m_root = nullptr;
    m_pendingCount = 0;
}

void MarkupSpatialIndex::Release() {
    delete[] m_proxies;
    delete[] m_leaves;
    delete[] m_nodes;
    m_proxies = nullptr;
    m_leaves = nullptr;
    m_nodes = nullptr;
    m_freeProxies = nullptr;
    m_freeNodes = nullptr;
    m_root = nullptr;
    m_usedLeafHead = BBoxTreeLeaf::None;
    m_freeLeafHead = BBoxTreeLeaf::None;
    m_pendingCount = 0;
    m_inTreeCount = 0;
    m_newCount = 0;
}

MarkupProxy* MarkupSpatialIndex::AddProxy(uint64_t key, const MarkupBox& box, uint32_t flags) {
    if (m_inTreeCount + m_newCount >= m_capacity || m_freeLeafHead == BBoxTreeLeaf::None ||
        m_freeProxies == nullptr || m_pendingCount >= m_pendingCapacity) {
        return nullptr;
    }
    // The first free leaf moves to the head of the used list.
    const uint16_t index = m_freeLeafHead;
    BBoxTreeLeaf& leaf = m_leaves[index];
    m_freeLeafHead = leaf.next;
    if (m_freeLeafHead != BBoxTreeLeaf::None) {
        m_leaves[m_freeLeafHead].previous = BBoxTreeLeaf::None;
    }
    leaf.next = m_usedLeafHead;
    leaf.previous = BBoxTreeLeaf::None;
    if (m_usedLeafHead != BBoxTreeLeaf::None) {
        m_leaves[m_usedLeafHead].previous = index;
    }
    m_usedLeafHead = index;

    MarkupProxy* proxy = m_freeProxies;
    m_freeProxies = proxy->next;
    CopyXYZ(leaf.min, box.min);
    CopyXYZ(leaf.max, box.max);
    leaf.user = proxy;
    leaf.flags = BBoxTreeLeaf::Flag_Initialised;
    leaf.node = nullptr;
    leaf.chainNext = 0;
    ++m_newCount;
    m_dirty = true;

    proxy->next = nullptr;
    proxy->leaf = &leaf;
    CopyXYZ(proxy->min, box.min);
    CopyXYZ(proxy->max, box.max);
    proxy->key = key;
    proxy->flags = flags | MarkupProxy::Flag_Pending | MarkupProxy::Flag_Added;
    m_pending[m_pendingCount++] = proxy;
    return proxy;
}

void MarkupSpatialIndex::RemovePending(MarkupProxy* proxy) {
    for (uint32_t i = 0; i < m_pendingCount; ++i) {
        if (m_pending[i] == proxy) {
            std::memmove(&m_pending[i], &m_pending[i + 1], sizeof(MarkupProxy*) * (m_pendingCount - i - 1));
            --m_pendingCount;
            return;
        }
    }
}

void MarkupSpatialIndex::ReleaseChain(MarkupProxy* first) {
    MarkupProxy* proxy = first;
    while (proxy != nullptr) {
        MarkupProxy* next = proxy->next;
        if ((proxy->flags & MarkupProxy::Flag_Pending) != 0) {
            RemovePending(proxy);
        }
        BBoxTreeLeaf* leaf = proxy->leaf;
        if (leaf != nullptr) {
            if (leaf->node != nullptr) {
                RemoveNode(leaf->node);
                m_inTreeCount = m_inTreeCount > 0 ? m_inTreeCount - 1 : 0;
            } else {
                m_newCount = m_newCount > 0 ? m_newCount - 1 : 0;
            }
            const Vector3 freed{-FloatMax, -FloatMax, -FloatMax, 0.0f};
            CopyXYZ(leaf->min, freed);
            CopyXYZ(leaf->max, freed);
            leaf->user = nullptr;
            m_dirty = true;
            // Out of the used list, onto the free list.
            const uint16_t index = LeafIndex(leaf);
            if (leaf->previous != BBoxTreeLeaf::None) {
                m_leaves[leaf->previous].next = leaf->next;
            }
            if (leaf->next != BBoxTreeLeaf::None) {
                m_leaves[leaf->next].previous = leaf->previous;
            }
            if (m_usedLeafHead == index) {
                m_usedLeafHead = leaf->next;
            }
            leaf->previous = BBoxTreeLeaf::None;
            leaf->next = m_freeLeafHead;
            if (m_freeLeafHead != BBoxTreeLeaf::None) {
                m_leaves[m_freeLeafHead].previous = index;
            }
            m_freeLeafHead = index;
        }
        proxy->leaf = nullptr;
        proxy->flags = 0;
        proxy->next = m_freeProxies;
        m_freeProxies = proxy;
        proxy = next;
    }
}

void MarkupSpatialIndex::MoveProxy(MarkupProxy* proxy, const MarkupBox& box) {
    CopyXYZ(proxy->min, box.min);
    CopyXYZ(proxy->max, box.max);
    if ((proxy->flags & MarkupProxy::Flag_Pending) == 0 && m_pendingCount < m_pendingCapacity) {
        m_pending[m_pendingCount++] = proxy;
        proxy->flags |= MarkupProxy::Flag_Pending;
    }
    m_dirty = true;
}

BBoxTreeNode* MarkupSpatialIndex::TakeNode() {
    BBoxTreeNode* node = m_freeNodes;
    if (node != nullptr) {
        m_freeNodes = node->nextFree;
        node->nextFree = nullptr;
        node->left = node->right = node->parent = nullptr;
        node->firstLeaf = nullptr;
    }
    return node;
}

void MarkupSpatialIndex::FreeNode(BBoxTreeNode* node) {
    node->left = node->right = node->parent = nullptr;
    node->firstLeaf = nullptr;
    node->nextFree = m_freeNodes;
    m_freeNodes = node;
}

void MarkupSpatialIndex::Update() {
    if (m_proxies == nullptr) {
        return;
    }
    if (m_rebuildRequested || m_inTreeCount == 0 || m_pendingCount > uint32_t(RebuildThreshold)) {
        m_inTreeCount += m_newCount;
        m_newCount = 0;
        for (uint32_t i = 0; i < m_pendingCount; ++i) {
            MarkupProxy* proxy = m_pending[i];
            CopyXYZ(proxy->leaf->min, proxy->min);
            CopyXYZ(proxy->leaf->max, proxy->max);
            proxy->flags &= ~MarkupProxy::Flag_Pending;
        }
        Rebuild();
        m_pendingCount = 0;
        m_rebuildRequested = false;
        return;
    }
    m_rebuildRequested = false;
    for (uint32_t i = 0; i < m_pendingCount; ++i) {
        MarkupProxy* proxy = m_pending[i];
        proxy->flags &= ~MarkupProxy::Flag_Pending;
        BBoxTreeLeaf* leaf = proxy->leaf;
        const bool inside = leaf->min.x <= proxy->min.x && leaf->min.y <= proxy->min.y &&
                            leaf->min.z <= proxy->min.z && proxy->max.x <= leaf->max.x &&
                            proxy->max.y <= leaf->max.y && proxy->max.z <= leaf->max.z;
        if (inside && leaf->node != nullptr) {
            continue;
        }
        const Vector3 margin = (proxy->max - proxy->min) * FatMargin;
        CopyXYZ(leaf->min, proxy->min - margin);
        CopyXYZ(leaf->max, proxy->max + margin);
        if (leaf->node != nullptr) {
            RemoveNode(leaf->node);
            --m_inTreeCount;
        }
        BBoxTreeNode* node = TakeNode();
        if (node == nullptr) {
            continue; // cannot happen: 2n + 1 nodes serve n leaves
        }
        ++m_inTreeCount;
        node->min = leaf->min;
        node->max = leaf->max;
        node->firstLeaf = leaf;
        leaf->node = node;
        InsertNode(node);
    }
    m_pendingCount = 0;
    m_newCount = 0;
}

void MarkupSpatialIndex::Rebuild() {
    // Every node back to the free list.
    m_freeNodes = nullptr;
    for (int32_t i = m_nodeCount - 1; i >= 0; --i) {
        FreeNode(&m_nodes[i]);
    }
    m_root = nullptr;
    uint32_t count = 0;
    for (uint16_t i = m_usedLeafHead; i != BBoxTreeLeaf::None; i = m_leaves[i].next) {
        ++count;
    }
    if (count == 0) {
        return;
    }
    BBoxTreeLeaf** leaves = static_cast<BBoxTreeLeaf**>(std::malloc(sizeof(BBoxTreeLeaf*) * count));
    if (leaves == nullptr) {
        return;
    }
    uint32_t used = 0;
    for (uint16_t i = m_usedLeafHead; i != BBoxTreeLeaf::None; i = m_leaves[i].next) {
        BBoxTreeLeaf& leaf = m_leaves[i];
        leaf.node = nullptr;
        if (leaf.user != nullptr) {
            leaves[used++] = &leaf;
        }
    }
    if (used != 0) {
        m_root = Build(leaves, used);
        if (m_root != nullptr) {
            m_root->parent = nullptr;
        }
    }
    std::free(leaves);
}

BBoxTreeNode* MarkupSpatialIndex::Build(BBoxTreeLeaf** leaves, uint32_t count) {
    // Top-down, with an explicit task stack instead of recursion: a lopsided split can make the tree as deep
    // as it has leaves. Each task builds one node and attaches it to its parent.
    struct Task {
        BBoxTreeLeaf** leaves;
        uint32_t count;
        BBoxTreeNode* parent;
        bool left;
    };
    Task* tasks = static_cast<Task*>(std::malloc(sizeof(Task) * (size_t(count) + 1)));
    if (tasks == nullptr) {
        return nullptr;
    }
    BBoxTreeNode* root = nullptr;
    uint32_t depth = 0;
    tasks[depth++] = Task{leaves, count, nullptr, false};
    while (depth != 0) {
        const Task task = tasks[--depth];
        BBoxTreeNode* node = TakeNode();
        if (node == nullptr) {
            break;
        }
        if (task.parent == nullptr) {
            root = node;
        } else {
            (task.left ? task.parent->left : task.parent->right) = node;
            node->parent = task.parent;
        }
        if (task.count == 1) {
            BBoxTreeLeaf* leaf = task.leaves[0];
            node->min = leaf->min;
            node->max = leaf->max;
            node->firstLeaf = leaf;
            leaf->node = node;
            continue;
        }
        Vector3 bmin{FloatMax, FloatMax, FloatMax, 0.0f};
        Vector3 bmax{-FloatMax, -FloatMax, -FloatMax, 0.0f};
        for (uint32_t i = 0; i < task.count; ++i) {
            bmin = LaneMin(bmin, task.leaves[i]->min);
            bmax = LaneMax(bmax, task.leaves[i]->max);
        }
        node->min = bmin;
        node->max = bmax;
        const Vector3 extent = bmax - bmin;
        int axis = extent.y > extent.x ? 1 : 0;
        if (extent.z > AxisOf(extent, axis)) {
            axis = 2;
        }
        uint32_t front = 0;
        bool split = false;
        for (int attempt = 0; attempt < 3 && !split; ++attempt, axis = (axis + 1) % 3) {
            front = 0;
            const float low = AxisOf(bmin, axis);
            const float high = AxisOf(bmax, axis);
            for (uint32_t i = 0; i < task.count; ++i) {
                BBoxTreeLeaf* leaf = task.leaves[i];
                if (AxisOf(leaf->min, axis) - low > high - AxisOf(leaf->max, axis)) {
                    task.leaves[i] = task.leaves[front];
                    task.leaves[front++] = leaf;
                }
            }
            split = front != 0 && front + 1 < task.count;
        }
        if (!split) {
            front = task.count / 2;
        }
        tasks[depth++] = Task{task.leaves + front, task.count - front, node, false};
        tasks[depth++] = Task{task.leaves, front, node, true};
    }
    std::free(tasks);
    return root;
}

void MarkupSpatialIndex::SetChild(BBoxTreeNode* parent, BBoxTreeNode* oldChild, BBoxTreeNode* newChild) {
    if (parent == nullptr) {
        m_root = newChild;
    } else if (parent->left == oldChild) {
        parent->left = newChild;
    } else {
        parent->right = newChild;
    }
    newChild->parent = parent;
}

void MarkupSpatialIndex::InsertNode(BBoxTreeNode* node) {
    if (m_root == nullptr) {
        m_root = node;
        node->parent = nullptr;
        return;
    }
    BBoxTreeNode* newParent = TakeNode();
    if (newParent == nullptr) {
        return;
    }
    // Branch and bound for the sibling that grows the tree's volume least.
    struct Entry {
        BBoxTreeNode* node;
        float cost;
    };
    Entry stack[InsertStackSize];
    uint32_t depth = 0;
    stack[depth++] = Entry{m_root, 0.0f};
    BBoxTreeNode* best = m_root;
    float bestCost = FloatMax;
    bool full = false;
    while (depth != 0 && !full) {
        const Entry entry = stack[--depth];
        if (!(entry.cost < bestCost)) {
            continue;
        }
        BBoxTreeNode* candidate = entry.node;
        if (candidate->IsLeafNode()) {
            best = candidate;
            bestCost = entry.cost;
            continue;
        }
        BBoxTreeNode* children[2] = {candidate->left, candidate->right};
        float costs[2];
        for (int c = 0; c < 2; ++c) {
            costs[c] =
                UnionVolume(children[c], node) - BoxVolume(children[c]->min, children[c]->max) + entry.cost;
        }
        // The cheaper child is pushed last so that it is popped first; on equal costs the right child.
        const int first = costs[0] < costs[1] ? 1 : 0;
        for (int k = 0; k < 2; ++k) {
            const int c = k == 0 ? first : 1 - first;
            if (costs[c] < bestCost) {
                if (depth == InsertStackSize) {
                    full = true;
                    break;
                }
                stack[depth++] = Entry{children[c], costs[c]};
            }
        }
    }

    BBoxTreeNode* oldParent = best->parent;
    newParent->left = node;
    newParent->right = best;
    node->parent = newParent;
    SetChild(oldParent, best, newParent);
    best->parent = newParent;
    newParent->min = Vector3{-FloatMax, -FloatMax, -FloatMax, 0.0f};
    newParent->max = Vector3{FloatMax, FloatMax, FloatMax, 0.0f};
    RefitUpward(newParent, true);
}

void MarkupSpatialIndex::RefitUpward(BBoxTreeNode* node, bool rotate) {
    while (node != nullptr) {
        const Vector3 newMin = LaneMin(node->left->min, node->right->min);
        const Vector3 newMax = LaneMax(node->left->max, node->right->max);
        if (SameCorners(newMin, newMax, node->min, node->max)) {
            return;
        }
        node->min = newMin;
        node->max = newMax;
        BBoxTreeNode* parent = node->parent;
        if (rotate && parent != nullptr) {
            BBoxTreeNode* u = parent->left == node ? parent->right : parent->left;
            BBoxTreeNode* a = node->left;
            BBoxTreeNode* b = node->right;
            const float v = BoxVolume(node->min, node->max);
            const float d = UnionVolume(a, u);
            const float f = UnionVolume(b, u);
            if (d >= f && f < v) {
                // u and a change places.
                node->left = u;
                u->parent = node;
                SetChild(parent, u, a);
                node->min = LaneMin(u->min, b->min);
                node->max = LaneMax(u->max, b->max);
            } else if (d < f && d < v) {
                node->right = u;
                u->parent = node;
                SetChild(parent, u, b);
                node->min = LaneMin(a->min, u->min);
                node->max = LaneMax(a->max, u->max);
            }
        }
        node = parent;
    }
}

void MarkupSpatialIndex::RemoveNode(BBoxTreeNode* node) {
    if (node == m_root) {
        m_root = nullptr;
    } else {
        BBoxTreeNode* parent = node->parent;
        BBoxTreeNode* sibling = parent->left == node ? parent->right : parent->left;
        BBoxTreeNode* grand = parent->parent;
        SetChild(grand, parent, sibling);
        RefitUpward(grand, false);
        FreeNode(parent);
    }
    if (node->firstLeaf != nullptr) {
        node->firstLeaf->node = nullptr;
    }
    FreeNode(node);
}

uint32_t MarkupSpatialIndex::QueryBox(MarkupProxy** out, uint32_t capacity, const MarkupBox& box) const {
    uint32_t count = 0;
    if (capacity == 0) {
        return 0;
    }
    qel::BBoxTree::VisitBox(m_root, box.min, box.max, [&](BBoxTreeLeaf* leaf) {
        out[count++] = static_cast<MarkupProxy*>(leaf->user);
        return count < capacity;
    });
    if (m_dirty) {
        // New proxies, by their current box (one moved again before the update has a newer box than its
        // leaf).
        for (uint32_t i = 0; i < m_pendingCount && count < capacity; ++i) {
            const MarkupProxy* proxy = m_pending[i];
            if (proxy->leaf->node == nullptr &&
                qel::BBoxTree::BoxesOverlap(proxy->min, proxy->max, box.min, box.max)) {
                out[count++] = m_pending[i];
            }
        }
    }
    return count;
}

bool MarkupSpatialIndex::RayCast(qel::BBoxTreeRayQuery& query) const {
    const Vector3 segment = query.end - query.start;
    bool found = false;
    float bestFraction = 1.0f;
    Vector3 bestNormal;
    void* bestUser = nullptr;
    if (m_dirty) {
        // One running fraction for the whole scan; only a filter may lower it.
        float running = 1.0f;
        for (uint32_t i = 0; i < m_pendingCount; ++i) {
            MarkupProxy* proxy = m_pending[i];
            if (proxy->leaf->node != nullptr) {
                continue;
            }
            float fraction = query.maxFraction;
            const bool hit =
                query.extents != nullptr
                    ? qel::SweptBoxTest(fraction, query, segment, proxy->min, proxy->max, nullptr)
                    : qel::SegmentBoxTest(fraction, query, segment, proxy->min, proxy->max, nullptr);
            if (!hit) {
                continue;
            }
            Vector3 normal{0.0f, 0.0f, 1.0f, 0.0f};
            if (query.filter != nullptr &&
                !query.filter(running, normal, query, segment, proxy, query.filterValue)) {
                continue;
            }
            found = true;
            bestFraction = running;
            bestNormal = normal;
            bestUser = proxy;
        }
    }
    if (m_root != nullptr) {
        qel::BBoxTreeRayQuery treeQuery = query;
        if (qel::BBoxTree::RayCast(m_root, treeQuery) && (!found || treeQuery.hitFraction < bestFraction)) {
            found = true;
            bestFraction = treeQuery.hitFraction;
            bestNormal = treeQuery.hitNormal;
            bestUser = treeQuery.hitUser;
        }
    }
    if (!found) {
        return false;
    }
    query.hitFraction = bestFraction;
    query.hitNormal = bestNormal;
    query.hitUser = bestUser;
    query.hitPosition = query.start + segment * bestFraction;
    return true;
}

void MarkupSpatialIndex::Shift(const Vector3& offset) {
    if (m_proxies == nullptr) {
        return;
    }
    const Vector3 move{offset.x, offset.y, offset.z, 0.0f};
    for (uint16_t i = m_usedLeafHead; i != BBoxTreeLeaf::None; i = m_leaves[i].next) {
        m_leaves[i].min = m_leaves[i].min + move;
        m_leaves[i].max = m_leaves[i].max + move;
    }
    for (int32_t i = 0; i < m_capacity; ++i) {
        if ((m_proxies[i].flags & MarkupProxy::Flag_Added) != 0) {
            m_proxies[i].min = m_proxies[i].min + move;
            m_proxies[i].max = m_proxies[i].max + move;
        }
    }
    if (m_root == nullptr) {
        return;
    }
    // Depth first: descend into the left child, stack the right one.
    BBoxTreeNode* stack[InsertStackSize];
    uint32_t depth = 0;
    BBoxTreeNode* node = m_root;
    while (node != nullptr) {
        node->min = node->min + move;
        node->max = node->max + move;
        if (node->right != nullptr && depth < InsertStackSize) {
            stack[depth++] = node->right;
        }
        node = node->left;
        if (node == nullptr && depth != 0) {
            node = stack[--depth];
        }
    }
}
