// The component classes that instances hold in their component slots, and the slot each class uses.
//
// Slots 0 to 20 belong to fixed classes (ComponentSlotOf gives them as constants). Every other class
// receives its slot index the first time it is asked for, from one counter that starts at 21: indices
// depend on the order of start-up and are never stored in data. Taking an index is thread-safe.
//
// Most classes are only declared here; their definitions live with their own subsystems. Nothing here
// needs a class to be complete.
#pragma once

#include <cstdint>

// Component classes of the engine (namespace qel).
#define ASH_ENGINE_COMPONENT_CLASSES(X)                                                                      \
    X(StreamComponent)                                                                                       \
    X(WwiseGameObjectComponent)                                                                              \
    X(NamedValueComponent)                                                                                   \
    X(FXComponent)                                                                                           \
    X(LightInstanceComponent)                                                                                \
    X(TransformComponent)                                                                                    \
    X(HierarchyComponent)                                                                                    \
    X(DrawableComponent)                                                                                     \
    X(ObjectComponent)                                                                                       \
    X(CollideComponent)                                                                                      \
    X(MeshInstanceComponent)                                                                                 \
    X(BendieComponent)                                                                                       \
    X(ShapeComponent)                                                                                        \
    X(MarkupComponent)                                                                                       \
    X(StreamLayerComponent)                                                                                  \
    X(BoneSpringsComponent)                                                                                  \
    X(CellGroupComponent)                                                                                    \
    X(DecalVolumeComponent)                                                                                  \
    X(FogVolumeComponent)                                                                                    \
    X(PoseSpaceDeformerComponent)                                                                            \
    X(WetnessVolumeComponent)                                                                                \
    X(DamageComponent)                                                                                       \
    X(DestructibleComponent)                                                                                 \
    X(FluidVolumeComponent)                                                                                  \
    X(IKComponent)                                                                                           \
    X(ProgressionStateComponent)                                                                             \
    X(ShatterableComponent)                                                                                  \
    X(SoftBodyComponent)                                                                                     \
    X(StreamStateComponent)                                                                                  \
    X(RigidbodyComponent)                                                                                    \
    X(FlammableComponent)                                                                                    \
    X(AnimComponentV2)                                                                                       \
    X(HealthComponent)                                                                                       \
    X(ClothComponent)                                                                                        \
    X(ControllerComponent)                                                                                   \
    X(NavMoverComponent)                                                                                     \
    X(SpawnComponent)                                                                                        \
    X(UserDataComponent)

// Component classes of the game (global namespace).
#define ASH_GAME_COMPONENT_CLASSES(X)                                                                        \
    X(ScriptComponent)                                                                                       \
    X(TriggerComponent)                                                                                      \
    X(ObjectNetDataComponent)                                                                                \
    X(WaterVolumeComponent)                                                                                  \
    X(InteractableComponent)                                                                                 \
    X(CoverPointRecord)                                                                                      \
    X(CustomizationSpawnerComponent)                                                                         \
    X(LevelObjectiveComponent)                                                                               \
    X(LiveSpawnerComponent)                                                                                  \
    X(LiveSpawnerRelayComponent)                                                                             \
    X(AnimTargetComponent)                                                                                   \
    X(BoneParamStateComponent)                                                                               \
    X(BuffComponent)                                                                                         \
    X(BuildPointComponent)                                                                                   \
    X(CheckpointComponent)                                                                                   \
    X(CorpseComponent)                                                                                       \
    X(DynamicMarkupComponent)                                                                                \
    X(DynamicSpawnerComponentV2)                                                                             \
    X(DynamicTreeComponent)                                                                                  \
    X(FluidContainerComponent)                                                                               \
    X(LootComponent)                                                                                         \
    X(MaterialSwapComponent)                                                                                 \
    X(MeleeMoveComponent)                                                                                    \
    X(MovesetProfileComponent)                                                                               \
    X(Multiplayer3DTextComponent)                                                                            \
    X(NetSyncComponent)                                                                                      \
    X(ObstacleComponent)                                                                                     \
    X(OutfitsComponent)                                                                                      \
    X(PointOfInterestsComponent)                                                                             \
    X(PortableComponent)                                                                                     \
    X(ProjectileComponent)                                                                                   \
    X(ReflectionComponent)                                                                                   \
    X(RippleComponent)                                                                                       \
    X(SquadControllerComponent)                                                                              \
    X(StairHelperComponent)                                                                                  \
    X(P2PCommunicationComponent)                                                                             \
    X(P2PCommunicationMarkerComponent)                                                                       \
    X(NpcComponent)                                                                                          \
    X(WeaponComponent)                                                                                       \
    X(MerchantComponent)                                                                                     \
    X(CapabilitiesComponent)                                                                                 \
    X(DynamicHairComponent)                                                                                  \
    X(RageComponent)

#define ASH_DECLARE_COMPONENT_CLASS(name) class name;
namespace qel {
ASH_ENGINE_COMPONENT_CLASSES(ASH_DECLARE_COMPONENT_CLASS)
} // namespace qel
ASH_GAME_COMPONENT_CLASSES(ASH_DECLARE_COMPONENT_CLASS)
#undef ASH_DECLARE_COMPONENT_CLASS

// The fixed slots: (class, slot).
#define ASH_FIXED_COMPONENT_SLOTS(X)                                                                         \
    X(qel::StreamComponent, 0)                                                                               \
    X(ScriptComponent, 1)                                                                                    \
    X(qel::WwiseGameObjectComponent, 2)                                                                      \
    X(qel::NamedValueComponent, 3)                                                                           \
    X(qel::FXComponent, 4)                                                                                   \
    X(qel::LightInstanceComponent, 5)                                                                        \
    X(qel::TransformComponent, 6)                                                                            \
    X(qel::HierarchyComponent, 7)                                                                            \
    X(qel::DrawableComponent, 8)                                                                             \
    X(qel::ObjectComponent, 9)                                                                               \
    X(qel::CollideComponent, 10)                                                                             \
    X(qel::MeshInstanceComponent, 11)                                                                        \
    X(TriggerComponent, 12)                                                                                  \
    X(qel::BendieComponent, 13)                                                                              \
    X(qel::ShapeComponent, 14)                                                                               \
    X(ObjectNetDataComponent, 15)                                                                            \
    X(qel::MarkupComponent, 16)                                                                              \
    X(WaterVolumeComponent, 17)                                                                              \
    X(InteractableComponent, 18)                                                                             \
    X(qel::StreamLayerComponent, 19)                                                                         \
    X(CoverPointRecord, 20)

namespace qel {

// Number of fixed slots; the first dynamically given index.
constexpr uint32_t FixedComponentSlotCount = 21;

// A fresh component-type index: 21 on the first call, one more on each further call.
uint32_t AssignComponentTypeIndex();

// The slot of a class without a fixed slot: taken once, on first use, from AssignComponentTypeIndex.
template <class T> struct ComponentSlotOf {
    static uint32_t Get() {
        static const uint32_t index = AssignComponentTypeIndex();
        return index;
    }
};

#define ASH_FIXED_COMPONENT_SLOT(type, slot)                                                                 \
    template <> struct ComponentSlotOf<type> {                                                               \
        static constexpr uint32_t Get() { return slot; }                                                     \
    };
ASH_FIXED_COMPONENT_SLOTS(ASH_FIXED_COMPONENT_SLOT)
#undef ASH_FIXED_COMPONENT_SLOT

} // namespace qel
