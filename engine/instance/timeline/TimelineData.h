// The loaded layout of timeline data (pointers already resolved, little-endian, used in place) and the
// checks that stand between it and the timeline code.
//
// Timeline data: +8 f32 duration, +12 u32 track count, +16 track array, +24 u32 RIR id of the effect-key
// record (0: none). The placement record of a timeline placement: +16 timeline data, +24 actor slots, +32 u32
// slot count; an actor slot (16 bytes): +0 actor name, +8 i32 slot ID (-1: none).
// Track (40 bytes): +0 name, +8 i16 type (0 action, 1 output, others ignored), +10 byte enabled, +16 node
// description {+0 i16 node kind, +8 property data}, +24 u32 row count, +32 row array.
// Row (40 bytes): +0 name, +8 i16 interpolation (0 step, 1 linear, 2 smooth), +12 u32 key count, +16 key
// array (sorted by time), +24 i16 input pin, +28 i16 value type, +31 byte exposed, +32 exposed name (may be
// empty). Key (80 bytes): +8 f32 time, +16 value (16 bytes; an instance reference uses the 32-byte placement
// reference data there), +48 byte fires on forward seeks, +49 on backward seeks, +52 u32 order, +56 byte
// continuous, +64 curve channel array, +72 u32 channel count. Curve channel (32 bytes): +0 name, +8 i16
// interpolation (1 step, 2 Bezier, else linear), +12 four f32. Effect-key record: +0 handler context, +8 key
// array ending with flags 0xFFFF, +16 u16 substitute object ID, +20 u32 camera flag (1), +24 camera track {+4
// u32 key count, +8 keys of 48 bytes}. Effect key (16 bytes): +0 u16 flags (bits 0-2 kind, 0x08 disabled), +2
// i16 frame (30 a second), +8 key data beginning with a u16 data type.
//
// The readers below trust what CheckTimelineData and CheckEffectKeyRecord have accepted: every count and
// pointer they follow lies inside the data the check was given, every name ends inside it. Data that fail a
// check never become a timeline. The checks only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qel {

template <typename T> T ReadTimelineField(const uint8_t* record, uint32_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

// Timeline data.
constexpr uint32_t TimelineData_Duration = 8;
constexpr uint32_t TimelineData_TrackCount = 12;
constexpr uint32_t TimelineData_Tracks = 16;
constexpr uint32_t TimelineData_EffectKeyRirId = 24;
constexpr uint32_t TimelineData_Size = 28;

// Placement record and actor slots.
constexpr uint32_t TimelinePlacementRecord_Data = 16;
constexpr uint32_t TimelinePlacementRecord_ActorSlots = 24;
constexpr uint32_t TimelinePlacementRecord_ActorSlotCount = 32;
constexpr uint32_t TimelinePlacementRecord_Size = 36;
constexpr uint32_t TimelineActorSlot_Name = 0;
constexpr uint32_t TimelineActorSlot_SlotId = 8;
constexpr uint32_t TimelineActorSlot_Size = 16;

// Tracks.
constexpr uint32_t TimelineTrack_Name = 0;
constexpr uint32_t TimelineTrack_Type = 8;
constexpr uint32_t TimelineTrack_Enabled = 10;
constexpr uint32_t TimelineTrack_Node = 16;
constexpr uint32_t TimelineTrack_RowCount = 24;
constexpr uint32_t TimelineTrack_Rows = 32;
constexpr uint32_t TimelineTrack_Size = 40;
constexpr int16_t TimelineTrackType_Action = 0;
constexpr int16_t TimelineTrackType_Output = 1;
constexpr uint32_t TimelineNode_Kind = 0;
constexpr uint32_t TimelineNode_Properties = 8;
constexpr uint32_t TimelineNode_Size = 16;

// Rows.
constexpr uint32_t TimelineRow_Name = 0;
constexpr uint32_t TimelineRow_Interpolation = 8;
constexpr uint32_t TimelineRow_KeyCount = 12;
constexpr uint32_t TimelineRow_Keys = 16;
constexpr uint32_t TimelineRow_Pin = 24;
constexpr uint32_t TimelineRow_ValueType = 28;
constexpr uint32_t TimelineRow_Exposed = 31;
constexpr uint32_t TimelineRow_ExposedName = 32;
constexpr uint32_t TimelineRow_Size = 40;
constexpr int16_t TimelineInterpolation_Step = 0;
constexpr int16_t TimelineInterpolation_Linear = 1;
constexpr int16_t TimelineInterpolation_Smooth = 2;

// Row value types.
constexpr int16_t TimelineValue_Bool = 1;
constexpr int16_t TimelineValue_Int = 2;
constexpr int16_t TimelineValue_Float = 3;
constexpr int16_t TimelineValue_UInt = 4;
constexpr int16_t TimelineValue_Color = 5;
constexpr int16_t TimelineValue_Vector = 6;
constexpr int16_t TimelineValue_Vector2 = 7;
constexpr int16_t TimelineValue_Rotation = 8;
constexpr int16_t TimelineValue_String = 9;
constexpr int16_t TimelineValue_InstanceRef = 10;

// Keys.
constexpr uint32_t TimelineKey_Time = 8;
constexpr uint32_t TimelineKey_Value = 16;
constexpr uint32_t TimelineKey_InstanceRefSize = 32;
constexpr uint32_t TimelineKey_SeekForward = 48;
constexpr uint32_t TimelineKey_SeekBackward = 49;
constexpr uint32_t TimelineKey_Order = 52;
constexpr uint32_t TimelineKey_Continuous = 56;
constexpr uint32_t TimelineKey_Channels = 64;
constexpr uint32_t TimelineKey_ChannelCount = 72;
constexpr uint32_t TimelineKey_Size = 80;

// Curve channels.
constexpr uint32_t TimelineChannel_Name = 0;
constexpr uint32_t TimelineChannel_Interpolation = 8;
constexpr uint32_t TimelineChannel_Parameters = 12;
constexpr uint32_t TimelineChannel_Size = 32;
constexpr int16_t TimelineChannelInterpolation_Step = 1;
constexpr int16_t TimelineChannelInterpolation_Bezier = 2;

// Effect-key record, effect keys and their data.
constexpr uint32_t EffectKeyRecord_Context = 0;
constexpr uint32_t EffectKeyRecord_Keys = 8;
constexpr uint32_t EffectKeyRecord_SubstituteObject = 16;
constexpr uint32_t EffectKeyRecord_CameraFlag = 20;
constexpr uint32_t EffectKeyRecord_CameraTrack = 24;
constexpr uint32_t EffectKeyRecord_Size = 32;
constexpr uint32_t EffectKey_Flags = 0;
constexpr uint32_t EffectKey_Frame = 2;
constexpr uint32_t EffectKey_Data = 8;
constexpr uint32_t EffectKey_Size = 16;
constexpr uint16_t EffectKeyFlags_KindMask = 0x07;
constexpr uint16_t EffectKeyFlags_Disabled = 0x08;
constexpr uint16_t EffectKeyFlags_End = 0xFFFF;
// Kind 0 with a first data byte 0: +64 input name. Kind 1, data type 32: +32 input name.
constexpr uint32_t EffectKeyData_Kind0Name = 64;
constexpr uint32_t EffectKeyData_Kind1Name = 32;
constexpr uint16_t EffectKeyDataType_Input = 32;
// Kind 4, data type 35 (animation): +8 actor name, +16 4x4 matrix, +152 animation reference {+2 u16 ID},
// +160 actor settings. Kind 4, data type 38 (output): +8 output name, +16 u16 value kind, +24 the value.
constexpr uint16_t EffectKeyDataType_Animation = 35;
constexpr uint16_t EffectKeyDataType_Output = 38;
constexpr uint32_t EffectKeyData_ActorName = 8;
constexpr uint32_t EffectKeyData_Matrix = 16;
constexpr uint32_t EffectKeyData_AnimationRef = 152;
constexpr uint32_t EffectKeyData_ActorSettings = 160;
constexpr uint32_t EffectKeyData_AnimationSize = 168;
constexpr uint32_t EffectKeyData_OutputName = 8;
constexpr uint32_t EffectKeyData_OutputKind = 16;
constexpr uint32_t EffectKeyData_OutputValue = 24;
constexpr uint32_t EffectKeyData_OutputSize = 40;
constexpr uint32_t TimelineAnimationRef_Size = 4;
constexpr uint32_t TimelineActorSettings_Size = 104;
// Camera track and camera keys.
constexpr uint32_t CameraTrack_KeyCount = 4;
constexpr uint32_t CameraTrack_Keys = 8;
constexpr uint32_t CameraTrack_Size = 16;
constexpr uint32_t CameraKey_Flags = 0;
constexpr uint32_t CameraKey_Euler = 4;
constexpr uint32_t CameraKey_Position = 16;
constexpr uint32_t CameraKey_Fov = 28;
constexpr uint32_t CameraKey_Size = 48;

// Whether the timeline data and everything the timeline code follows from it (tracks, node descriptions,
// rows, keys with their string values and instance-reference ID lists, curve channels, and every name) lie
// inside [begin, begin + size). On refusal *error (when given) says which record is wrong.
bool CheckTimelineData(const uint8_t* data, const uint8_t* begin, size_t size, std::string* error);

// The same for a timeline placement record (a "timeline" record's descriptor): the record, its actor slots
// with their names, and the timeline data it names (CheckTimelineData; no data is accepted: nothing plays).
bool CheckTimelinePlacementRecord(const uint8_t* record, const uint8_t* begin, size_t size, std::string* error);

// The same for an effect-key record: the key array must end with flags 0xFFFF inside the data, the data of
// every key the timeline reads (input names, animation keys with their animation reference and actor
// settings, output keys) and the camera track of a camera record must lie inside it. A camera track without
// keys passes (the camera refuses to attach to it).
bool CheckEffectKeyRecord(const uint8_t* record, const uint8_t* begin, size_t size, std::string* error);

} // namespace qel
