// LODHierarchyNode: a node of the world's LOD hierarchy that a model part belongs to. Reference counted:
// every drawable and scene entity that carries the node holds one reference. A node may adjust the fade-in
// distances of the models below it.
#pragma once

#include "engine/core/container/RCObject.h"

namespace qel {

class LODHierarchyNode : public RCObject {
public:
    // Adjusts a model's fade-in start and end (by address); the plain node keeps them.
    virtual void AdjustFadeIn(float* start, float* end) { (void)start, (void)end; }
};

} // namespace qel
