#include "engine/instance/BoneRef.h"

#include "engine/instance/HierarchyComponent.h"

namespace qel {

namespace {

BoneRef::BoneIdResolver s_boneIdResolver = nullptr;

} // namespace

void BoneRef::SetBoneIdResolver(BoneIdResolver resolver) {
    s_boneIdResolver = resolver;
}

void BoneRef::Decode(const Instance* owner, bool legacyBone, uint8_t* outKind, int16_t* outIndex) const {
    switch (kind) {
    case 1:
        *outKind = AttachKind_Bone;
        *outIndex = value;
        return;
    case 2:
        *outKind = AttachKind_Bone;
        *outIndex = s_boneIdResolver != nullptr ? s_boneIdResolver(owner, value) : 0;
        return;
    case 3:
        *outKind = AttachKind_PointIndex;
        *outIndex = value;
        return;
    case 4:
        *outKind = AttachKind_PointId;
        *outIndex = value;
        return;
    default:
        break;
    }
    // -32768 has no positive counterpart in 16 bits; it stays as it is.
    const auto magnitude = int16_t(value < 0 && value != INT16_MIN ? -value : value);
    if (legacyBone && value >= 0) {
        *outKind = AttachKind_Bone;
        *outIndex = value;
    } else {
        *outKind = AttachKind_PointId;
        *outIndex = magnitude;
    }
}

} // namespace qel
