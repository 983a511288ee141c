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

bool BoxHit(float& fraction, const Vector3& start, const Vector3& segment, const Vector3& min, const Vector3& max,
            Vector3* normal) {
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

bool SegmentBoxTest(float& fraction, const BBoxTreeRayQuery& query, const Vector3& segment, const Vector3& min,
                    const Vector3& max, Vector3* normal) {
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

bool RayCast(const BBoxTreeNode* root, BBoxTreeRayQuery& query) {
    if (root == nullptr) {
        return false;
    }
    const Vector3 segment = query.end - query.start;
    const bool swept = query.extents != nullptr;
    const PreparedSegment prepared = PrepareSegment(query.start, segment);
    // Node boxes are grown by the swept box once per test.
    const Vector3 growMin = swept ? query.boxMax : Vector3{};
    const Vector3 growMax = swept ? query.boxMin : Vector3{};
    float running = query.maxFraction;
    bool found = false;

    const BBoxTreeNode* stack[QueryStackSize];
    uint32_t depth = 0;
    stack[depth++] = root;
    while (depth != 0) {
        const BBoxTreeNode* node = stack[--depth];
        const float lo[3] = {node->min.x - growMin.x, node->min.y - growMin.y, node->min.z - growMin.z};
        const float hi[3] = {node->max.x - growMax.x, node->max.y - growMax.y, node->max.z - growMax.z};
        float enter = 0.0f;
        int axis = 0;
        bool low = false;
        if (!SlabTest(prepared, lo, hi, running, enter, axis, low)) {
            continue;
        }
        if (!node->IsLeafNode()) {
            if (node->right != nullptr && depth < QueryStackSize) {
                stack[depth++] = node->right;
            }
            if (node->left != nullptr && depth < QueryStackSize) {
                stack[depth++] = node->left;
            }
            continue;
        }
        BBoxTreeLeaf* leaf = node->firstLeaf;
        if (leaf == nullptr || (leaf->flags & BBoxTreeLeaf::Flag_SkipInQueries) != 0) {
            continue;
        }
        float fraction = running;
        Vector3 normal;
        const bool hit = swept ? SweptBoxTest(fraction, query, segment, leaf->min, leaf->max, &normal)
                               : SegmentBoxTest(fraction, query, segment, leaf->min, leaf->max, &normal);
        if (!hit) {
            continue;
        }
        if (query.filter != nullptr) {
            if (!query.filter(running, normal, query, segment, leaf->user, query.filterValue)) {
                continue;
            }
        } else {
            running = fraction;
        }
        found = true;
        query.hitFraction = running;
        query.hitNormal = normal;
        query.hitUser = leaf->user;
    }
    return found;
}

} // namespace BBoxTree

float ClosestPointOnSegment(float& t, Vector3& point, const Vector3& position, const Vector3& a, const Vector3& b) {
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
