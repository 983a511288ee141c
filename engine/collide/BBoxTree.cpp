#include "engine/collide/BBoxTree.h"

#include <cmath>

namespace qel {

namespace {

// A segment prepared for slab tests: its start, and per axis the reciprocal of the direction (or a flag
// for an axis the segment does not move along).
struct PreparedSegment {
    float start[3];
    float inverse[3];
    bool still[3];
};

PreparedSegment PrepareSegment(const Vector3& start, const Vector3& segment) {
    PreparedSegment p{};
    const float s[3] = {start.x, start.y, start.z};
    const float d[3] = {segment.x, segment.y, segment.z};
    for (int axis = 0; axis < 3; ++axis) {
        p.start[axis] = s[axis];
        p.still[axis] = std::fabs(d[axis]) < 1e-30f;
        p.inverse[axis] = p.still[axis] ? 0.0f : 1.0f / d[axis];
    }
    return p;
}

// Slab test of the prepared segment against [lo, hi] for t in [0, limit]. On a hit writes the entry t (0 for
// a start inside) and the entered axis with its side (-1 when the start is inside).
bool SlabTest(const PreparedSegment& p, const float lo[3], const float hi[3], float limit, float& enter,
              int& enterAxis, bool& enterLow) {
    float tNear = -1.0f;
    float tFar = limit;
    enterAxis = -1;
    enterLow = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (p.still[axis]) {
            if (p.start[axis] < lo[axis] || p.start[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        float t1 = (lo[axis] - p.start[axis]) * p.inverse[axis];
        float t2 = (hi[axis] - p.start[axis]) * p.inverse[axis];
        bool low = true;
        if (t1 > t2) {
            const float swap = t1;
            t1 = t2;
            t2 = swap;
            low = false;
        }
        if (t1 > tNear) {
            tNear = t1;
            enterAxis = axis;
            enterLow = low;
        }
        if (t2 < tFar) {
            tFar = t2;
        }
        if (tNear > tFar) {
            return false;
        }
    }
    if (tFar < 0.0f) {
        return false;
    }
    if (tNear < 0.0f) {
        enter = 0.0f;
        enterAxis = -1;
    } else {
        enter = tNear;
    }
    return enter <= limit;
}

// The slab test for a segment that moves along every axis: per axis the near and far planes are chosen by the
// direction's sign, and the test stops at the first axis that separates.
inline bool FastSlabTest(const PreparedSegment& p, const float lo[3], const float hi[3], float limit,
                         float& enter) {
    float tNear = -1.0f;
    float tFar = limit;
    for (int axis = 0; axis < 3; ++axis) {
        const bool negative = p.inverse[axis] < 0.0f;
        const float entry = ((negative ? hi[axis] : lo[axis]) - p.start[axis]) * p.inverse[axis];
        const float exit = ((negative ? lo[axis] : hi[axis]) - p.start[axis]) * p.inverse[axis];
        tNear = entry > tNear ? entry : tNear;
        tFar = exit < tFar ? exit : tFar;
        if (tNear > tFar) {
            return false;
        }
    }
    enter = tNear > 0.0f ? tNear : 0.0f;
    return tFar >= 0.0f;
}

bool BoxHit(float& fraction, const Vector3& start, const Vector3& segment, const Vector3& min,
            const Vector3& max, Vector3* normal) {
    const PreparedSegment p = PrepareSegment(start, segment);
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    float enter = 0.0f;
    int axis = -1;
    bool low = false;
    if (!SlabTest(p, lo, hi, fraction, enter, axis, low)) {
        return false;
    }
    fraction = enter;
    if (normal != nullptr) {
        *normal = Vector3{0.0f, 0.0f, 1.0f, 0.0f};
        if (axis >= 0) {
            float n[3] = {0.0f, 0.0f, 0.0f};
            n[axis] = low ? -1.0f : 1.0f;
            *normal = Vector3{n[0], n[1], n[2], 0.0f};
        }
    }
    return true;
}

} // namespace

bool SegmentBoxTest(float& fraction, const BBoxTreeRayQuery& query, const Vector3& segment,
                    const Vector3& min, const Vector3& max, Vector3* normal) {
    return BoxHit(fraction, query.start, segment, min, max, normal);
}

bool SweptBoxTest(float& fraction, const BBoxTreeRayQuery& query, const Vector3& segment, const Vector3& min,
                  const Vector3& max, Vector3* normal) {
    return BoxHit(fraction, query.start, segment, min - query.boxMax, max - query.boxMin, normal);
}

namespace BBoxTree {

uint32_t QueryBox(const BBoxTreeNode* root, BBoxTreeLeaf** out, uint32_t capacity, const Vector3& min,
                  const Vector3& max) {
    uint32_t count = 0;
    if (capacity == 0) {
        return 0;
    }
    VisitBox(root, min, max, [&](BBoxTreeLeaf* leaf) {
        out[count++] = leaf;
        return count < capacity;
    });
    return count;
}

namespace {

// Entry fraction of the prepared segment into a box grown by the swept box (when Swept), up to limit.
template <bool Swept, bool AnyStill>
inline bool BoxEntry(const PreparedSegment& p, const Vector3& min, const Vector3& max, const Vector3& growMin,
                     const Vector3& growMax, float limit, float& enter) {
    const float lo[3] = {Swept ? min.x - growMin.x : min.x, Swept ? min.y - growMin.y : min.y,
                         Swept ? min.z - growMin.z : min.z};
    const float hi[3] = {Swept ? max.x - growMax.x : max.x, Swept ? max.y - growMax.y : max.y,
                         Swept ? max.z - growMax.z : max.z};
    if constexpr (AnyStill) {
        int axis = 0;
        bool low = false;
        return SlabTest(p, lo, hi, limit, enter, axis, low);
    } else {
        return FastSlabTest(p, lo, hi, limit, enter);
    }
}

template <bool Swept, bool AnyStill> bool RayCastWalk(const BBoxTreeNode* root, BBoxTreeRayQuery& query) {
    const Vector3 segment = query.end - query.start;
    const PreparedSegment prepared = PrepareSegment(query.start, segment);
    // Boxes are grown by the swept box: [min - boxMax, max - boxMin].
    const Vector3 growMin = Swept ? query.boxMax : Vector3{};
    const Vector3 growMax = Swept ? query.boxMin : Vector3{};
    float running = query.maxFraction;
    bool found = false;

    // Entries are nodes the segment reaches, with their entry fraction; the nearer child is walked first.
    struct Entry {
        const BBoxTreeNode* node;
        float enter;
    };
    Entry stack[QueryStackSize];
    uint32_t depth = 0;
    float rootEnter = 0.0f;
    if (BoxEntry<Swept, AnyStill>(prepared, root->min, root->max, growMin, growMax, running, rootEnter)) {
        stack[depth++] = Entry{root, rootEnter};
    }
    while (depth != 0) {
        const Entry entry = stack[--depth];
        if (entry.enter > running) {
            continue; // a nearer hit was accepted since it was stacked
        }
        const BBoxTreeNode* node = entry.node;
        if (!node->IsLeafNode()) {
            float enterLeft = 0.0f;
            float enterRight = 0.0f;
            const bool left =
                node->left != nullptr && BoxEntry<Swept, AnyStill>(prepared, node->left->min, node->left->max,
                                                                   growMin, growMax, running, enterLeft);
            const bool right = node->right != nullptr &&
                               BoxEntry<Swept, AnyStill>(prepared, node->right->min, node->right->max,
                                                         growMin, growMax, running, enterRight);
            const bool leftFirst = !right || (left && enterLeft <= enterRight);
            const Entry near{leftFirst ? node->left : node->right, leftFirst ? enterLeft : enterRight};
            const Entry far{leftFirst ? node->right : node->left, leftFirst ? enterRight : enterLeft};
            if (left && right && depth < QueryStackSize) {
                stack[depth++] = far;
            }
            if ((left || right) && depth < QueryStackSize) {
                stack[depth++] = near;
            }
            continue;
        }
        BBoxTreeLeaf* leaf = node->firstLeaf;
        if (leaf == nullptr || (leaf->flags & BBoxTreeLeaf::Flag_SkipInQueries) != 0) {
            continue;
        }
        // The leaf's own box (a leaf node carries a copy of it), with its entry face for the normal.
        const float leafLo[3] = {leaf->min.x - growMin.x, leaf->min.y - growMin.y, leaf->min.z - growMin.z};
        const float leafHi[3] = {leaf->max.x - growMax.x, leaf->max.y - growMax.y, leaf->max.z - growMax.z};
        float enter = 0.0f;
        int axis = -1;
        bool low = false;
        if (!SlabTest(prepared, leafLo, leafHi, running, enter, axis, low)) {
            continue;
        }
        Vector3 normal{0.0f, 0.0f, 1.0f, 0.0f};
        if (axis >= 0) {
            float n[3] = {0.0f, 0.0f, 0.0f};
            n[axis] = low ? -1.0f : 1.0f;
            normal = Vector3{n[0], n[1], n[2], 0.0f};
        }
        if (query.filter != nullptr) {
            if (!query.filter(running, normal, query, segment, leaf->user, query.filterValue)) {
                continue;
            }
        } else {
            running = enter;
        }
        found = true;
        query.hitFraction = running;
        query.hitNormal = normal;
        query.hitUser = leaf->user;
    }
    return found;
}

} // namespace

bool RayCast(const BBoxTreeNode* root, BBoxTreeRayQuery& query) {
    if (root == nullptr) {
        return false;
    }
    const Vector3 segment = query.end - query.start;
    const bool anyStill =
        std::fabs(segment.x) < 1e-30f || std::fabs(segment.y) < 1e-30f || std::fabs(segment.z) < 1e-30f;
    if (query.extents != nullptr) {
        return anyStill ? RayCastWalk<true, true>(root, query) : RayCastWalk<true, false>(root, query);
    }
    return anyStill ? RayCastWalk<false, true>(root, query) : RayCastWalk<false, false>(root, query);
}

} // namespace BBoxTree

float ClosestPointOnSegment(float& t, Vector3& point, const Vector3& position, const Vector3& a,
                            const Vector3& b) {
    const Vector3 d = b - a;
    const float lengthSquared = Dot(d, d);
    t = 0.0f;
    if (lengthSquared > 0.0f) {
        t = Dot(position - a, d) / lengthSquared;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    point = a + d * t;
    const Vector3 off = position - point;
    return Dot(off, off);
}

} // namespace qel
