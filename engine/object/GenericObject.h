// The generic object type (object type 3, bound to every instance at birth): its query function asks the
// instance's components in a fixed order, and its message function hands a message to every interested
// component and then handles the engine's own messages.
//
// The components these functions ask belong to the game and to later engine subsystems, and the engine never
// includes their headers. Each one has an entry in one table of component operations, filled by that
// component's own code when it starts up (SetGenericComponentOps):
//   find     the instance's component of that kind, or null (the component knows its own slot);
//   query    its answer to a question, 0 for none;
//   message  what it does with a message.
// An entry without a find function, or an instance without that component, is skipped; so is an operation
// that is not set.
//
// Rules:
// - GenericObjectQuery asks in GenericQueryOrder and answers the first non-zero answer. When none answers,
//   question 385 (Question_ObjectDataBit9) answers bit 9 (as 0 or 1) of the second flags word, at +0x40, of
//   the object data of the instance's zone when that zone is of type "object" (the zone-record check makes
//   sure the object data hold that word); every other case answers 0.
// - GenericObjectMessage hands the message to the components in GenericMessageOrder, then handles by id:
//   the hide-or-show message sets (data not null) or clears (null) the object component's OF_FROZEN flag;
//   Message_ObjectTrans29 and Message_ObjectTrans30 send the events "ObjTrans_29" and "ObjTrans_30" by name
//   to the instance, with no payload, when the event system exists. Hiding drawables, lights and collision,
//   the push message's rigid-body forces and the script object's handlers belong to those components and
//   arrive with them.
// - Handlers that answer 0 to every question or ignore every message are not in the orders: they never
//   change a result.
// Main thread only.
#pragma once

#include <cstdint>

class Instance;

namespace qel {

// The components the generic object asks, each once.
enum class GenericComponent : uint32_t {
    Player,
    Portable,
    Npc,
    SquadController,
    Projectile,
    Weapon,
    Flammable,
    Sensible,
    Checkpoint,
    Grapple,
    Ragdoll,
    NetSync,
    StateControl,
    FluidContainer,
    DynamicSpawnerV2,
    Bark,
    Count
};

struct GenericComponentOps {
    void* (*find)(const Instance* instance) = nullptr;
    intptr_t (*query)(Instance* instance, void* component, int32_t question) = nullptr;
    void (*message)(Instance* instance, void* component, uint32_t message, void* data) = nullptr;
};

// The order in which the generic query asks the components.
constexpr GenericComponent GenericQueryOrder[] = {
    GenericComponent::Player,          GenericComponent::Portable,   GenericComponent::Npc,
    GenericComponent::SquadController, GenericComponent::Projectile, GenericComponent::Weapon,
    GenericComponent::Flammable,       GenericComponent::Sensible,   GenericComponent::Checkpoint,
    GenericComponent::Grapple,
};

// The order in which the generic message function hands a message to the components.
constexpr GenericComponent GenericMessageOrder[] = {
    GenericComponent::Flammable,
    GenericComponent::Portable,
    GenericComponent::Npc,
    GenericComponent::SquadController,
    GenericComponent::Weapon,
    GenericComponent::Projectile,
    GenericComponent::Ragdoll,
    GenericComponent::NetSync,
    GenericComponent::Player,
    GenericComponent::StateControl,
    GenericComponent::FluidContainer,
    GenericComponent::DynamicSpawnerV2,
    GenericComponent::Bark,
    GenericComponent::Grapple,
};

// The question that the object data's second flags word answers.
constexpr int32_t Question_ObjectDataBit9 = 385;

// Engine messages the generic message function handles itself.
constexpr uint32_t Message_ObjectTrans29 = 0x77E070A8;
constexpr uint32_t Message_ObjectTrans30 = 0x390A7AF6;

// Fills a component's entry (an empty GenericComponentOps clears it).
void SetGenericComponentOps(GenericComponent component, const GenericComponentOps& ops);
const GenericComponentOps& GetGenericComponentOps(GenericComponent component);

// The query and message functions of object type 3.
intptr_t GenericObjectQuery(Instance* instance, int32_t question);
void GenericObjectMessage(Instance* instance, uint32_t message, void* data, Instance* sender);

} // namespace qel
