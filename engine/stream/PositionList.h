// PositionList: the world's list of registered positions (script position values and the like). A
// registered position is a record the owner keeps (x, y, z floats, then a next pointer); the list links it
// at its head. Any thread may add and remove under the list's lock; an origin shift adds the shift vector
// to every registered position under the same lock.
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

struct RegisteredPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    RegisteredPosition* next = nullptr;
};

class PositionList {
public:
    static PositionList& Get();

    void Add(RegisteredPosition* position);
    // Unlinks the position (nothing when it is not in the list).
    void Remove(RegisteredPosition* position);
    void ShiftOrigin(const Vector3& delta);
    bool IsEmpty();
};

} // namespace qel
