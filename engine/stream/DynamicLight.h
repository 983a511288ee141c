// Dynamic lights: lights that effects, gameplay and action graphs put on an instance at run time, for a
// time or until stopped. One fixed pool of 128 entries with priorities; the active entries are always the
// first `count` (a removal moves the last entry into the freed place). Each entry owns one LightInstance
// named "DynamicLight", registered with the LightManager under the owner's unique ID.
//
// Times count whole ticks of the game clock (one tick is a 30 Hz frame): the per-frame update adds the
// frame's ticks to the elapsed time and takes them from a limited remaining time (-1: unlimited), fading
// the light in over the fade-in time and out over the last fade-out ticks.
//
// Entry pointers stay valid as addresses of pool slots, but a slot may be reused: every steering call checks
// that the entry is active and that its light is still the one registered under its key, and does nothing
// otherwise. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

class LightInstance;

struct DynamicLightEntry {
    static constexpr uint8_t Flag_Active = 0x01;
    static constexpr uint8_t Flag_RadiusChanged = 0x02;
    static constexpr uint8_t Flag_ParameterBChanged = 0x04;
    static constexpr uint8_t Flag_StaysInPlace = 0x08;

    ::Instance* owner = nullptr;
    ::Instance* followed = nullptr;
    int32_t elapsed = 0;
    int32_t remaining = -1; // -1: unlimited
    int8_t priority = 0;
    uint8_t boneKind = 0; // 0: no bone
    int16_t boneId = 0;
    uint16_t userId = 0;
    int32_t fadeIn = 0;
    int32_t fadeOut = 0;
    float baseIntensity = 1.0f;
    int32_t sequence = 0;
    uint8_t flags = 0;
    uint64_t key = 0; // the owner's unique ID at creation
    LightInstance* light = nullptr;

    bool IsActive() const { return (flags & Flag_Active) != 0; }

    // Steering: each is ignored for an inactive entry or when its light is no longer registered.
    void SetDirection(const Vector3& direction);
    void SetPosition(const Vector3& position);
    void SetColour(uint8_t red, uint8_t green, uint8_t blue);
    void SetRadius(float value);
    void SetParameterB(float value);
    void SetChannel(uint32_t channel);
    void SetIntensity(float value);
    // The fade factor of the entry's times (1 outside the fades).
    float GetFadeFactor() const;
};

constexpr uint32_t DynamicLightPoolSize = 128;

// What the pool asks of the owner instance: whether its drawable is hidden and how far its effects dim it
// (0 to 1). Without queries (or with null entries) owners are never hidden nor dimmed.
struct DynamicLightOwnerQueries {
    bool (*isHidden)(const ::Instance* owner) = nullptr;
    float (*dimming)(const ::Instance* owner) = nullptr;
};
void SetDynamicLightOwnerQueries(const DynamicLightOwnerQueries& queries);

// Engine-systems initialisation: empties the pool.
void InitDynamicLights();
DynamicLightEntry* CreateDynamicLight(::Instance* instance, uint8_t boneKind, int16_t boneId, int8_t priority,
                                      int32_t lifetime, bool startDark, const uint8_t* data,
                                      bool staysInPlace);
void StopDynamicLight(DynamicLightEntry* entry, int32_t fadeOut, bool force);
// Removes every entry owned or followed by the instance with the user id (-1: any).
void StopDynamicLights(const ::Instance* instance, int32_t userId);
void RemoveAllDynamicLights();
void ShiftDynamicLights(const Vector3& offset);
DynamicLightEntry* FindDynamicLightBySequence(int32_t sequence);
DynamicLightEntry* FindDynamicLight(const ::Instance* instance, int32_t userId);
uint32_t GetDynamicLightCount();
DynamicLightEntry* GetDynamicLight(uint32_t index);

// The per-frame step: advances the entries by the whole ticks, removes expired ones, moves the others with
// their owner and pushes their faded intensity to their lights.
void UpdateDynamicLights(int32_t ticks);
// The frame's whole ticks of a step given in 1/4096 frames, the remainder carried to the next frame.
int32_t TakeDynamicLightTicks(float step4096);
// Moves the entry's light to its bone or its owner's position (not for entries that stay in place).
void UpdateDynamicLightTransform(DynamicLightEntry& entry);

} // namespace qel
