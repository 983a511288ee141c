// qel::BoneRef: the 4-byte design-data form of a point on an instance: the kind byte at byte 0 and a
// 16-bit signed value at byte 2. Kinds: 1 bone index; 2 bone id (mapped to an index on the instance that
// owns the point); 3 attachment point by index; 4 attachment point by id; 0 (legacy) and any other kind:
// with the legacy-bone switch on, a value of 0 or more is a bone index and a negative value the attachment
// point id -value; with it off, the value is always an attachment point id (its absolute value).
#pragma once

#include <cstdint>

class Instance;

namespace qel {

struct BoneRef {
    uint8_t kind = 0;
    uint8_t reserved = 0;
    int16_t value = 0;

    // The attachment kind (AttachKind) and index the reference names on the given instance.
    void Decode(const Instance* owner, bool legacyBone, uint8_t* outKind, int16_t* outIndex) const;

    // Maps a bone id of an instance's skeleton to a bone index (the object's bone-id table); without a
    // resolver, or for an unknown id, the index is 0.
    using BoneIdResolver = int16_t (*)(const Instance* instance, int16_t boneId);
    static void SetBoneIdResolver(BoneIdResolver resolver);
};
static_assert(sizeof(BoneRef) == 4);

} // namespace qel
