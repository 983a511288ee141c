// What the flammable component needs of the game: the clocks, the interactable and inventory components of
// the objects and their users, the prompt widget, effects, sounds, bones, input, events and the network
// transport of its transition request. Installed at start-up by the game shell; each entry may be null:
// clocks stand at 0, objects have no profiles, users no inventory, no prompt widget exists, effects and
// sounds do not play, nothing is pressed, events go to the event system when one exists.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

class NetBitStream;

struct FireServices {
    // The game clock in milliseconds.
    uint32_t (*gameClockMs)() = nullptr;
    // The frame's time step in seconds: the players' step or the other one.
    float (*frameStepSeconds)(bool player) = nullptr;
    // The frame's milliseconds.
    float (*frameMs)() = nullptr;

    // The object's interactable component: the name of a profile (null when none), the unique ID of the
    // profile's current user (0: none), the profile's record (null: none) and its enabled state.
    const char* (*profileName)(Instance* owner, int32_t profile) = nullptr;
    uint64_t (*profileUser)(Instance* owner, int32_t profile) = nullptr;
    void* (*profileRecord)(Instance* owner, int32_t profile) = nullptr;
    void (*setProfileEnabled)(Instance* owner, int32_t profile, bool enabled) = nullptr;

    // The user's inventory: whether it has one, its equipped item (null: nothing held) and whether it holds
    // an item of the kind.
    bool (*hasInventory)(Instance* user) = nullptr;
    Instance* (*equippedItem)(Instance* user) = nullptr;
    bool (*hasItemKind)(Instance* user, int32_t kind) = nullptr;
    // Whether the user is driven by a player whose controller has the input action pressed.
    bool (*isPlayerActionPressed)(Instance* user, int32_t action) = nullptr;
    // The user's "target_blend_pos" named value.
    void (*setTargetBlendPosition)(Instance* user, const Vector3& position) = nullptr;

    // The prompt widget: created (widget type, root widget, attached to the owner's unique ID; -1 when it
    // could not be), its state set, its progress set (false: no such widget) and closed.
    int32_t (*createPrompt)(int32_t widgetType, int32_t rootWidget, uint64_t ownerUniqueID) = nullptr;
    void (*setPromptState)(int32_t widget, const char* state) = nullptr;
    bool (*setPromptProgress)(int32_t widget, float progress) = nullptr;
    void (*closePrompt)(int32_t widget) = nullptr;

    // The owner's world position of an attachment point (false: none).
    bool (*attachmentPosition)(Instance* owner, int32_t point, Vector3* out) = nullptr;
    // The owner's bone count for a burn zone set (1: every bone; else the bones with hierarchy data).
    int32_t (*boneCount)(Instance* owner, int32_t zoneSet) = nullptr;
    // The burn position told to the owner's physics attachment.
    void (*setBurnPosition)(Instance* owner, const Vector3* position) = nullptr;
    // The bone parameters handed to the owner's first instance drawable (mask, first, count).
    void (*setBoneParams)(Instance* owner, const Vector3* values, uint32_t mask, uint32_t first,
                          uint32_t count) = nullptr;
    // Starts an effect on the owner at a bone.
    void (*startEffect)(Instance* owner, int32_t effect, int32_t bone) = nullptr;
    // Posts a sound event on the owner's sound game object (nothing when it has none).
    void (*postSound)(Instance* owner, uint32_t soundEvent) = nullptr;
    // The AI's list of special objects.
    void (*addAiSpecialObject)(Instance* owner, int32_t kind) = nullptr;

    // Events: a named event with a payload, and an event id with a value.
    void (*sendEventByName)(Instance* target, const char* name, uint32_t size, const void* data) = nullptr;
    void (*sendEventWithValue)(Instance* target, uint32_t id, uint64_t value) = nullptr;

    // Sends the transition request to every peer (not run locally).
    void (*sendTransitionRequest)(const NetBitStream& parameters) = nullptr;
};

void SetFireServices(const FireServices& services);
const FireServices& GetFireServices();

} // namespace qel
