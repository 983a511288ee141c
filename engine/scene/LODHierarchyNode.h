// LODHierarchyNode: a node of the world's LOD hierarchy that a model part belongs to. Reference counted:
// every drawable and scene entity that carries the node holds one reference. A node may adjust the fade-in
// distances of the models below it.
#pragma once

#include "engine/core/container/RCObject.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>
#include <new>

namespace qel {

class LODHierarchyNode : public RCObject {
public:
    // Adjusts a model's fade-in start and end (by address); the plain node keeps them.
    virtual void AdjustFadeIn(float* start, float* end) { (void)start, (void)end; }
    // The node's fade (0 to 1) for the current view, with or without the view's second LOD scale; the plain
    // node is fully shown. Read on render worker threads.
    virtual float GetFade(bool secondScale) const {
        (void)secondScale;
        return 1.0f;
    }
    // A new child node for one part of the model, made from the part's two LOD-node bytes; the caller holds
    // the one reference it comes with. Null when none can be made.
    virtual LODHierarchyNode* CreateChild(uint8_t first, uint8_t second) {
        auto* child = new (std::nothrow) LODHierarchyNode();
        if (child != nullptr) {
            child->m_parent = this;
            child->m_bytes[0] = first;
            child->m_bytes[1] = second;
            child->AddRef();
        }
        return child;
    }
    // The sphere (centre, radius) the node's LOD tests use.
    virtual void SetSphere(const Vector3& centre, float radius) {
        m_centre = centre;
        m_radius = radius;
    }
    const Vector3& GetSphereCentre() const { return m_centre; }
    float GetSphereRadius() const { return m_radius; }
    LODHierarchyNode* GetParent() const { return m_parent; }
    uint8_t GetByte(uint32_t index) const { return m_bytes[index & 1]; }

private:
    LODHierarchyNode* m_parent = nullptr;
    uint8_t m_bytes[2] = {};
    Vector3 m_centre;
    float m_radius = 0.0f;
};

} // namespace qel
