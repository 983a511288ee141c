// The design data of physical objects, as the instance services read them.
//
// "physical" type data: a u32 flags word at +0x00 (PhysicalFlag_RigidBody: the object is a rigid body;
// PhysicalFlag_RegisterAsRigidBody: its collision is registered as a rigid body when it is born or its
// registration is refreshed), at +0x08 a pointer to its collision shape data (null: none), and at +72 the
// body parameter record of its bodies.
//
// "destructible" type data: at +352 the u32 count and at +360 the pointer of the bones that never break off
// (i32 each), which the rigid body of the instance's own collision is built with.
#pragma once

#include <cstdint>
#include <cstring>

namespace qel {

constexpr uint32_t PhysicalData_Flags = 0x00;
constexpr uint32_t PhysicalData_Shape = 0x08;
constexpr uint32_t PhysicalData_BodyParams = 72;
constexpr uint32_t PhysicalFlag_RigidBody = 0x2;
constexpr uint32_t PhysicalFlag_RegisterAsRigidBody = 0x4;

constexpr uint32_t DestructibleData_FixedBoneCount = 352;
constexpr uint32_t DestructibleData_FixedBones = 360;

template <class T> T ReadPhysicsField(const void* data, uint32_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof(T));
    return value;
}

} // namespace qel
