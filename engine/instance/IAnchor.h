// qel::IAnchor: a small copyable object that names a place in the world by reference (an instance, a bone of
// an instance, a model marker, a marker) and answers where that place is now: its world position, its
// rotation (XYZ Euler angles, radians) and the stream unit it belongs to; another instance can be attached
// to it. An anchor never keeps a pointer to an instance, only its unique ID, resolved on every call: when the
// place no longer exists it answers neutral values (zero position and rotation; the unit id each class
// names).
//
// Holders own their anchor: Clone makes an independent copy, delete frees it. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

class IAnchor {
public:
    virtual IAnchor* Clone() const = 0;
    virtual ~IAnchor() = default;
    virtual Vector3 GetPosition() const = 0;
    virtual Vector3 GetRotation() const = 0;
    virtual int32_t GetStreamUnitId() const = 0;
    // Attaches the instance to the anchored place, keeping its current world transform.
    virtual void AttachInstanceInPlace(Instance* instance) = 0;
    // Attaches the instance to the anchored place and snaps it there.
    virtual void AttachInstance(Instance* instance) = 0;

protected:
    IAnchor() = default;
    IAnchor(const IAnchor&) = default;
    IAnchor& operator=(const IAnchor&) = default;
};

} // namespace qel
