// Bounding-box tree records and the queries that walk them. The tree itself (node and leaf storage,
// insertion, removal and rebuilds) belongs to its owner, which keeps the records in its own preallocated
// arrays; this file only fixes the record shapes and answers box and segment queries over a tree built from
// them.
//
// A node with neither child is a leaf node and points to exactly one leaf (firstLeaf). Boxes are min/max
// corners; only x, y and z take part in the tests. Overlap is strict: boxes that only touch do not overlap.
//
// The walks use a fixed local stack of QueryStackSize nodes and never allocate; a tree deeper than that is
// walked as far as the stack allows. Pure readers: any number of threads may query a tree nobody changes.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

struct BBoxTreeLeaf;

struct alignas(16) BBoxTreeNode {
    Vector3 min;
    Vector3 max;
    BBoxTreeNode* nextFree = nullptr;
    BBoxTreeNode* left = nullptr;
    BBoxTreeNode* right = nullptr;
    BBoxTreeNode* parent = nullptr;
    BBoxTreeLeaf* firstLeaf = nullptr;

    bool IsLeafNode() const { return left == nullptr && right == nullptr; }
};

struct alignas(16) BBoxTreeLeaf {
    static constexpr uint16_t None = 0xFFFF;
    static constexpr uint16_t Flag_Initialised = 0x4;
    static constexpr uint16_t Flag_SkipInQueries = 0x10;

    Vector3 min;
    Vector3 max;
    uint16_t next = None; // used or free list of the owner
    uint16_t previous = None;
    void* user = nullptr;
    BBoxTreeNode* node = nullptr; // null while the leaf is not in the tree
    int16_t chainNext = 0;        // relative index of the next leaf of a node's chain; 0 ends it
    uint16_t flags = 0;
};

// A segment (or a box swept along it) cast into a tree. The caller fills start, end, the optional swept box
// and the optional filter; the cast fills the hit fields when it answers true.
struct BBoxTreeRayQuery {
    // Called for every leaf the segment reaches before the running fraction: (running fraction, which the
    // filter may lower; normal of the hit; the query; the segment vector end - start; the leaf's user
    // pointer; the query's filter value). The hit counts only when it answers true.
    using Filter = bool (*)(float& fraction, Vector3& normal, BBoxTreeRayQuery& query, const Vector3& segment,
                            void* user, void* filterValue);

    Vector3 start;
    Vector3 end;
    float maxFraction = 1.0f;
    // Swept box: when extents is not null, the box [start + boxMin, start + boxMax] moves along the segment.
    const Vector3* extents = nullptr;
    Vector3 boxMin;
    Vector3 boxMax;
    Filter filter = nullptr;
    void* filterValue = nullptr;

    Vector3 hitPosition;
    Vector3 hitNormal;
    float hitFraction = 1.0f;
    void* hitUser = nullptr;
};

namespace BBoxTree {

constexpr uint32_t QueryStackSize = 8000;

inline bool BoxesOverlap(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax) {
    return aMin.x < bMax.x && aMax.x > bMin.x && aMin.y < bMax.y && aMax.y > bMin.y && aMin.z < bMax.z &&
           aMax.z > bMin.z;
}

// The walk of QueryBox: visit(leaf) for each overlapping leaf in walk order until it answers false.
template <class Visit>
void VisitBox(const BBoxTreeNode* root, const Vector3& min, const Vector3& max, Visit&& visit) {
    if (root == nullptr) {
        return;
    }
    const BBoxTreeNode* stack[QueryStackSize];
    uint32_t depth = 0;
    stack[depth++] = root;
    while (depth != 0) {
        const BBoxTreeNode* node = stack[--depth];
        if (!BoxesOverlap(node->min, node->max, min, max)) {
            continue;
        }
        if (node->IsLeafNode()) {
            BBoxTreeLeaf* leaf = node->firstLeaf;
            if (leaf != nullptr && (leaf->flags & BBoxTreeLeaf::Flag_SkipInQueries) == 0 &&
                BoxesOverlap(leaf->min, leaf->max, min, max) && !visit(leaf)) {
                return;
            }
            continue;
        }
        // Right below left, so the left subtree is walked first.
        if (node->right != nullptr && depth < QueryStackSize) {
            stack[depth++] = node->right;
        }
        if (node->left != nullptr && depth < QueryStackSize) {
            stack[depth++] = node->left;
        }
    }
}

// Leaves of the tree under root whose boxes overlap [min, max] strictly on x, y and z, skipping leaves
// flagged Flag_SkipInQueries; at most capacity of them, in walk order. Returns the count written.
uint32_t QueryBox(const BBoxTreeNode* root, BBoxTreeLeaf** out, uint32_t capacity, const Vector3& min,
                  const Vector3& max);

// The nearest accepted hit of the query's segment (or swept box) among the leaves of the tree. The running
// fraction starts at the query's maximum fraction; a leaf reached before it is offered to the filter (which
// may lower it), or without a filter lowers it to the leaf's entry fraction. Answers whether any leaf was
// accepted; then the hit fields hold the last accepted leaf's fraction, normal and user pointer (the hit
// position is left to the caller).
bool RayCast(const BBoxTreeNode* root, BBoxTreeRayQuery& query);

} // namespace BBoxTree

// The segment start + t (end - start), t in [0, fraction], against the box [min, max]: true when it enters
// the box at some t <= fraction (a start inside the box enters at 0); then fraction becomes the entry t and
// normal (when not null) the outward normal of the face entered ((0, 0, 1) for a start inside).
bool SegmentBoxTest(float& fraction, const BBoxTreeRayQuery& query, const Vector3& segment,
                    const Vector3& min, const Vector3& max, Vector3* normal);
// The same for the query's swept box: the leaf box grown by the moving box's corners.
bool SweptBoxTest(float& fraction, const BBoxTreeRayQuery& query, const Vector3& segment, const Vector3& min,
                  const Vector3& max, Vector3* normal);

// The point of segment a-b closest to position, with its parameter t clamped to [0, 1]; a zero-length
// segment gives t = 0 and a. Returns the squared distance.
float ClosestPointOnSegment(float& t, Vector3& point, const Vector3& position, const Vector3& a,
                            const Vector3& b);

} // namespace qel
