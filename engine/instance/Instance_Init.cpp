// Initialisation of an object instance: one component per kind of type data found on its object, in a
// fixed order, the object component's initialisation, the saved state, the list components, the live
// state, the components' initialisation hooks and the network instance.
#include "engine/instance/Instance.h"

#include "engine/instance/DrawableComponent.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/TransformComponent.h"
#include "engine/instance/UserDataComponent.h"
#include "engine/object/ControllerComponent.h"
#include "engine/object/DamageComponent.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/FlammableComponent.h"
#include "engine/object/FluidVolumeComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/MarkupComponent.h"
#include "engine/object/MaterialSwapComponent.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/SpawnComponent.h"

#include <cstring>
#include <iterator>

namespace instance_init {

using namespace qel;

// What a step of the type-data pass does beside calling the type's creation operation.
enum class StepKind : uint8_t {
    WhenPresent,      // the type data exist
    Always,           // called with the type data or null
    FirstWordNonZero, // the type data exist and their first word is not 0
    LookupOnly,       // looked up, nothing made here
    Animation,        // Instance::SetupAnimation when the first word is not 0
    AddFunctions,     // the component manager controllers' add functions
};

struct TypeDataStep {
    uint32_t typeHash;
    StepKind kind;
};

// The fixed order of the type-data pass.
constexpr TypeDataStep TypeDataSteps[] = {
    {TypeName_movie, StepKind::WhenPresent},
    {TypeName_drawable, StepKind::Always},
    {TypeName_projectileresponse, StepKind::WhenPresent},
    {TypeName_shape, StepKind::WhenPresent},
    {TypeName_bark, StepKind::WhenPresent},
    {TypeName_wwisegameobject, StepKind::WhenPresent},
    {TypeName_wwiseskeletal, StepKind::WhenPresent},
    {TypeName_wwiseportal, StepKind::WhenPresent},
    {TypeName_wwisevolume, StepKind::WhenPresent},
    {TypeName_movesetprofile, StepKind::WhenPresent},
    {TypeName_animated, StepKind::Animation},
    {TypeName_animateddialogue, StepKind::WhenPresent},
    {TypeName_ragdoll, StepKind::WhenPresent},
    {TypeName_ik, StepKind::WhenPresent},
    {TypeName_boneparamstate, StepKind::WhenPresent},
    {TypeName_bonesprings, StepKind::WhenPresent},
    {TypeName_cloth, StepKind::FirstWordNonZero},
    {TypeName_paperdoll, StepKind::WhenPresent},
    {TypeName_paperdollpiece, StepKind::WhenPresent},
    {TypeName_proxy, StepKind::WhenPresent},
    {TypeName_health, StepKind::WhenPresent},
    {TypeName_damage, StepKind::WhenPresent},
    {TypeName_corpse, StepKind::WhenPresent},
    {TypeName_fogvolume, StepKind::WhenPresent},
    {TypeName_decalvolume, StepKind::WhenPresent},
    {TypeName_wetnessvolume, StepKind::WhenPresent},
    {TypeName_destructible, StepKind::WhenPresent},
    {TypeName_shatterable, StepKind::WhenPresent},
    {TypeName_softbody, StepKind::WhenPresent},
    {TypeName_physical, StepKind::LookupOnly},
    {TypeName_portable, StepKind::WhenPresent},
    {TypeName_spawn, StepKind::WhenPresent},
    {TypeName_hardaccessory, StepKind::WhenPresent},
    {TypeName_controller, StepKind::WhenPresent},
    {TypeName_inventory, StepKind::WhenPresent},
    {TypeName_npc, StepKind::WhenPresent},
    {TypeName_obstacle, StepKind::WhenPresent},
    {TypeName_squadcontroller, StepKind::WhenPresent},
    {TypeName_flammable, StepKind::WhenPresent},
    {TypeName_statecontrol, StepKind::WhenPresent},
    {TypeName_inventorymember, StepKind::WhenPresent},
    {TypeName_weapon, StepKind::WhenPresent},
    {TypeName_projectile, StepKind::WhenPresent},
    {TypeName_bendie, StepKind::WhenPresent},
    {TypeName_camera, StepKind::WhenPresent},
    {TypeName_materialswap, StepKind::WhenPresent},
    {TypeName_interact, StepKind::WhenPresent},
    {TypeName_huntmanager, StepKind::WhenPresent},
    {TypeName_interactable, StepKind::WhenPresent},
    {TypeName_sensible, StepKind::WhenPresent},
    {TypeName_dynamicmarkup, StepKind::WhenPresent},
    {TypeName_p2pcommunication, StepKind::WhenPresent},
    {TypeName_p2pcommunicationmarker, StepKind::WhenPresent},
    {TypeName_team, StepKind::WhenPresent},
    {TypeName_checkpoint, StepKind::WhenPresent},
    {TypeName_netsync, StepKind::WhenPresent},
    {TypeName_loot, StepKind::WhenPresent},
    {TypeName_helicopter, StepKind::WhenPresent},
    {TypeName_survivalinstinct, StepKind::WhenPresent},
    {TypeName_adrenalinemode, StepKind::WhenPresent},
    {TypeName_seethrough, StepKind::WhenPresent},
    {TypeName_capabilities, StepKind::WhenPresent},
    {TypeName_spatialawareness, StepKind::WhenPresent},
    {TypeName_trigger, StepKind::WhenPresent},
    {TypeName_watervolume, StepKind::WhenPresent},
    {TypeName_rage, StepKind::WhenPresent},
    {TypeName_livespawner, StepKind::WhenPresent},
    {TypeName_livespawnerrelay, StepKind::WhenPresent},
    {TypeName_customizationspawner, StepKind::WhenPresent},
    {TypeName_ripple, StepKind::WhenPresent},
    {TypeName_stairshelper, StepKind::WhenPresent},
    {TypeName_dynamictree, StepKind::WhenPresent},
    {TypeName_reflection, StepKind::WhenPresent},
    {TypeName_streamstate, StepKind::WhenPresent},
    {TypeName_meleemove, StepKind::WhenPresent},
    {TypeName_animtarget, StepKind::WhenPresent},
    {TypeName_levelobjective, StepKind::WhenPresent},
    {TypeName_fluidcontainer, StepKind::WhenPresent},
    {TypeName_dynamicspawnerv2, StepKind::WhenPresent},
    {TypeName_buildpoint, StepKind::WhenPresent},
    {TypeName_fluidvolume, StepKind::WhenPresent},
    {TypeName_multiplayer3dtext, StepKind::WhenPresent},
    {TypeName_merchant, StepKind::WhenPresent},
    {TypeName_pointofinterests, StepKind::WhenPresent},
    {TypeName_outfits, StepKind::WhenPresent},
    {TypeName_buff, StepKind::WhenPresent},
    {0, StepKind::AddFunctions},
    {TypeName_progressionstate, StepKind::WhenPresent},
};
constexpr uint32_t TypeDataStepCount = uint32_t(std::size(TypeDataSteps));

// The list components, in the order of the list pass; the "fx" entry is handed the object's effect data,
// "dynamichair" its type data, "meshref" the zone's mesh-instance data (or the first mesh reference with
// mesh-instance data), the others their component list.
constexpr uint32_t ListSteps[] = {
    TypeName_fx,          TypeName_dynamichair,         TypeName_lightinstance,  TypeName_markup,
    TypeName_meshref,     TypeName_spawnpoint,          TypeName_coverpoint,     TypeName_plannerobstacle,
    TypeName_reflectioncard, TypeName_reflectionvolume, TypeName_watercurrentsplines, TypeName_fxwindlist,
    TypeName_fxwindpointlist, TypeName_fxwindsplinelist, TypeName_fxkillvolume,  TypeName_gatherpoints,
    TypeName_jumphelpers, TypeName_physicsjoint,
};
constexpr uint32_t ListStepCount = uint32_t(std::size(ListSteps));

template <class T> void* CreatePooled(Instance* instance, const void*) {
    return T::Create(instance->GetHandle());
}

// The engine's own creation operations.
Instance::TypeDataCreator DefaultTypeDataCreator(uint32_t typeHash) {
    switch (typeHash) {
    case TypeName_health: return &HealthComponent::CreateFromTypeData;
    case TypeName_damage: return &DamageComponent::CreateFromTypeData;
    case TypeName_spawn: return &CreatePooled<SpawnComponent>;
    case TypeName_controller: return &CreatePooled<ControllerComponent>;
    case TypeName_flammable: return &FlammableComponent::CreateFromTypeData;
    case TypeName_materialswap: return &CreatePooled<MaterialSwapComponent>;
    case TypeName_fluidvolume: return &CreatePooled<FluidVolumeComponent>;
    case TypeName_drawable: return &CreatePooled<qel::DrawableComponent>;
    default: return nullptr;
    }
}

Instance::ListCreator DefaultListCreator(uint32_t typeHash) {
    switch (typeHash) {
    case TypeName_dynamichair: return &DynamicHairComponent::CreateFromTypeData;
    case TypeName_markup: return &CreatePooled<MarkupComponent>;
    default: return nullptr;
    }
}

struct InitRegistries {
    Instance::TypeDataCreator typeData[TypeDataStepCount] = {};
    Instance::TypeDataCreator namedValue = nullptr; // SetupAnimation's named-value component
    Instance::ListCreator lists[ListStepCount] = {};
    Instance::InitHook hooks[Instance::ComponentInitHookCount] = {};
    Instance::StateHandlers state[Instance::StateComponentCount] = {};
    InitRegistries() { Reset(); }
    void Reset();
};

bool ObjectHasState(const Instance* instance) {
    return Instance::GetComponentUnchecked<ObjectComponent>(instance) != nullptr;
}

// The object component's 4-byte state through its own save operations.
void WriteObjectState(const Instance* instance, Instance::StateStream& stream) {
    SaveStream save;
    save.measureOnly = stream.data == nullptr;
    save.size = stream.size - stream.position;
    save.cursor = stream.data != nullptr ? stream.data + stream.position : nullptr;
    const uint64_t before = save.position;
    Instance::GetComponentUnchecked<ObjectComponent>(instance)->WriteSaveState(&save);
    stream.position += uint32_t(save.position - before);
}

bool ReadObjectState(Instance* instance, Instance::StateStream& stream) {
    SaveStream save;
    save.size = stream.size - stream.position;
    save.cursor = stream.data + stream.position;
    ObjectComponent* object = Instance::GetComponentUnchecked<ObjectComponent>(instance);
    if (object == nullptr) {
        uint32_t skipped;
        return stream.Read(&skipped, 4);
    }
    const uint64_t reached = object->ReadSaveState(&save);
    if (reached > save.size) {
        return false;
    }
    stream.position += uint32_t(save.position);
    return true;
}

void InitRegistries::Reset() {
    for (uint32_t i = 0; i < TypeDataStepCount; ++i) {
        typeData[i] = DefaultTypeDataCreator(TypeDataSteps[i].typeHash);
    }
    namedValue = nullptr;
    for (uint32_t i = 0; i < ListStepCount; ++i) {
        lists[i] = DefaultListCreator(ListSteps[i]);
    }
    for (auto& hook : hooks) {
        hook = nullptr;
    }
    for (auto& handlers : state) {
        handlers = {};
    }
    state[Instance::State_Object] = {&ObjectHasState, &WriteObjectState, &ReadObjectState};
}

InitRegistries& Registries() {
    static InitRegistries s_registries;
    return s_registries;
}

template <class T> T ReadInitField(const void* data, uint32_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof(T));
    return value;
}

// The design data of the instance: its object reference (placement overrides first), else its zone.
const ObjectZone* DesignOf(const Instance* instance) {
    return instance->m_objectRef != nullptr ? static_cast<const ObjectZone*>(instance->m_objectRef)
                                            : instance->GetObjectZone();
}

const ObjectInstanceBirthParams* ObjectParams(const InstanceBirthParams* params) {
    return params != nullptr && params->GetKind() == InstanceBirthParams::KIND_OBJECT
               ? static_cast<const ObjectInstanceBirthParams*>(params)
               : nullptr;
}

} // namespace instance_init


void Instance::SetTypeDataCreator(uint32_t typeHash, TypeDataCreator creator) {
    if (typeHash == qel::TypeName_namedvalue) {
        instance_init::Registries().namedValue = creator;
        return;
    }
    for (uint32_t i = 0; i < instance_init::TypeDataStepCount; ++i) {
        if (instance_init::TypeDataSteps[i].kind != instance_init::StepKind::AddFunctions && instance_init::TypeDataSteps[i].typeHash == typeHash) {
            instance_init::Registries().typeData[i] = creator;
        }
    }
}

void Instance::SetListCreator(uint32_t typeHash, ListCreator creator) {
    for (uint32_t i = 0; i < instance_init::ListStepCount; ++i) {
        if (instance_init::ListSteps[i] == typeHash) {
            instance_init::Registries().lists[i] = creator;
        }
    }
}

void Instance::SetComponentInitHook(uint32_t order, InitHook hook) {
    if (order < ComponentInitHookCount) {
        instance_init::Registries().hooks[order] = hook;
    }
}

void Instance::SetStateHandlers(StateComponent component, const StateHandlers& handlers) {
    if (component < StateComponentCount) {
        instance_init::Registries().state[component] = handlers;
    }
}

void Instance::ResetInitRegistries() {
    instance_init::Registries().Reset();
}

void Instance::Init() {
    const InstanceBirthServices& services = GetInstanceBirthServices();
    const ObjectInstanceBirthParams* params = instance_init::ObjectParams(m_birthParams);
    GetOrCreateUserDataComponent();
    CreateTypeDataComponents();
    const qel::ObjectZone* design = instance_init::DesignOf(this);
    qel::ObjectComponent* object = GetComponentUnchecked<qel::ObjectComponent>(this);
    if (object != nullptr) {
        uint32_t gameFlags = GetFrameInputs().gameFlags;
        object->Init(&gameFlags);
    }
    if (design != nullptr) {
        if (const void* player = design->FindTypeData(qel::TypeName_player); player != nullptr && services.setupPlayer != nullptr) {
            services.setupPlayer(this, player);
        }
        if (design->FindTypeData(qel::TypeName_script) != nullptr && GetScriptComponent(m_handle) == nullptr) {
            CreateScriptComponent();
        }
    }
    if (services.registerPlacements != nullptr) {
        services.registerPlacements(this);
    }
    RestoreSavedState(m_birthParams);
    if (services.registerActionGraphs != nullptr) {
        services.registerActionGraphs(this, m_uniqueID);
    }

    // World-state tracking.
    const uint8_t* override = m_objectRef != nullptr ? m_objectRef->GetOverrideRecord() : nullptr;
    const uint32_t overrideFlags = override != nullptr ? instance_init::ReadInitField<uint32_t>(override, InstanceDesignData::OverrideFlags) : 0;
    const uint32_t* flagsWord = qel::ObjectZone::GetObjectFlags(m_objectZone);
    const uint32_t designFlags = m_objectZone != nullptr && flagsWord != nullptr ? *flagsWord : 0;
    const Instance* linked = FindLinkedInstance();
    bool track = linked != nullptr && (linked->GetStateFlags() & ISF_RESIDENT) == 0 &&
                 (linked->m_flags & IF_WORLD_STATE) != 0;
    track = track || ((overrideFlags & 0x2) != 0 ? (overrideFlags & 0x4) != 0 : (designFlags & 0x80) != 0);
    track = track || (object != nullptr && (object->GetObjectFlags() & qel::ObjectComponent::OF_WORLD_STATE_TRACKED) != 0);
    track = track || m_placement == nullptr;
    if (track) {
        MarkWorldState();
    }
    if (object != nullptr) {
        const bool keep = (overrideFlags & 0x2) != 0 ? (overrideFlags & 0x8) != 0 : (designFlags & 0x100) != 0;
        if (keep) {
            object->AddObjectFlags(qel::ObjectComponent::OF_NO_WORLD_STATE_REMOVAL);
        }
    }

    // Children still waiting for their parent.
    if ((GetStateFlags() & ISF_SYNC_INIT) == 0) {
        for (uint32_t i = 0; i < m_spawned.GetCount(); ++i) {
            Instance* child = FromHandle(m_spawned[i]);
            if (child != nullptr && child->GetLifecycleState() == LIFECYCLE_WAITING_FOR_INIT &&
                (child->GetStateFlags() & ISF_INIT_READY) == 0 && (child->m_flags & IF_REMOVED) == 0) {
                child->Init();
            }
        }
    }
    CreateListComponents();
    if ((GetStateFlags() & ISF_SYNC_INIT) == 0 || m_initHolds == 0) {
        SetLifecycleState(LIFECYCLE_LIVE);
        BirthTimelinePlacements();
        BirthActionGraphPlacements();
    } else {
        // Placement children are still being born: the holds' release makes it live.
        SetLifecycleState(LIFECYCLE_WAITING_FOR_INIT);
    }
    if (services.streamLayersLive != nullptr) {
        services.streamLayersLive(this);
    }
    if (services.uniqueIdLive != nullptr) {
        services.uniqueIdLive(m_uniqueID);
    }
    NotifyBirthListeners(m_uniqueID, this);
    RunComponentInitHooks(m_birthParams);

    const uint8_t* objectData = m_objectZone != nullptr ? m_objectZone->GetObjectData() : nullptr;
    const bool replicated = (objectData != nullptr &&
                             (instance_init::ReadInitField<uint32_t>(objectData, qel::ObjectData_ExtraFlags) & 0x1) != 0) ||
                            (override != nullptr && override[InstanceDesignData::OverrideReplicate] != 0);
    if (replicated && (m_flags & IF_NET_LOCAL) != 0 && services.createNetInstance != nullptr) {
        const uint8_t option = (params != nullptr ? params->netFlags : 0) |
                               (params != nullptr && (params->objectFlags & ObjectInstanceBirthParams::OBF_NET_OPTION) != 0 ? 0x40 : 0);
        services.createNetInstance(this, option);
    }
    if (params != nullptr && params->GetSavedState() != nullptr && services.uniqueIdRestored != nullptr) {
        services.uniqueIdRestored(m_uniqueID);
    }
    delete m_birthParams;
    m_birthParams = nullptr;
    RegisterForActivation();
    SetStateFlags(ISF_INITIALISED);
}

void Instance::CreateTypeDataComponents() {
    const qel::ObjectZone* design = instance_init::DesignOf(this);
    const instance_init::InitRegistries& registries = instance_init::Registries();
    for (uint32_t i = 0; i < instance_init::TypeDataStepCount; ++i) {
        const instance_init::TypeDataStep& step = instance_init::TypeDataSteps[i];
        if (step.kind == instance_init::StepKind::AddFunctions) {
            RunAddFunctions(m_objectRef);
            continue;
        }
        const void* data = design != nullptr ? design->FindTypeData(step.typeHash) : nullptr;
        switch (step.kind) {
        case instance_init::StepKind::Always:
            break;
        case instance_init::StepKind::WhenPresent:
            if (data == nullptr) {
                continue;
            }
            break;
        case instance_init::StepKind::FirstWordNonZero:
            if (data == nullptr || instance_init::ReadInitField<uint32_t>(data, 0) == 0) {
                continue;
            }
            break;
        case instance_init::StepKind::Animation:
            if (data != nullptr && instance_init::ReadInitField<uint32_t>(data, 0) != 0) {
                SetupAnimation();
            }
            continue;
        case instance_init::StepKind::LookupOnly:
        case instance_init::StepKind::AddFunctions:
            continue;
        }
        if (registries.typeData[i] != nullptr) {
            registries.typeData[i](this, data);
        }
    }
}

void Instance::SetupAnimation() {
    if (GetAnimComponentUnchecked(this) != nullptr) {
        return;
    }
    const qel::ObjectZone* design = instance_init::DesignOf(this);
    const void* data = design != nullptr ? design->FindTypeData(qel::TypeName_animated) : nullptr;
    if (data == nullptr || instance_init::ReadInitField<uint32_t>(data, 0) == 0) {
        return;
    }
    const instance_init::InitRegistries& registries = instance_init::Registries();
    if (GetNamedValueComponent(m_handle) == nullptr && registries.namedValue != nullptr) {
        registries.namedValue(this, design->FindTypeData(qel::TypeName_namedvalue));
    }
    for (uint32_t i = 0; i < instance_init::TypeDataStepCount; ++i) {
        if (instance_init::TypeDataSteps[i].kind == instance_init::StepKind::Animation && registries.typeData[i] != nullptr) {
            registries.typeData[i](this, data);
        }
    }
}

void Instance::CreateScriptComponent() {
    const ObjectInstanceBirthParams* params = instance_init::ObjectParams(m_birthParams);
    if (GetInstanceBirthServices().createScriptComponent != nullptr) {
        GetInstanceBirthServices().createScriptComponent(this, params != nullptr ? params->GetScriptObject() : nullptr);
    }
}

void Instance::CreateListComponents() {
    if (GetComponentCount() < 6) {
        ClearComponentSlot(5);
    } else {
        TakeComponent<void>(5);
    }
    if (m_objectRef == nullptr) {
        return;
    }
    const qel::ObjectZone* design = m_objectRef;
    const instance_init::InitRegistries& registries = instance_init::Registries();
    for (uint32_t i = 0; i < instance_init::ListStepCount; ++i) {
        const uint32_t hash = instance_init::ListSteps[i];
        if (hash == qel::TypeName_spawnpoint && GetInstanceBirthServices().registerStreamLayers != nullptr) {
            GetInstanceBirthServices().registerStreamLayers(this);
        }
        if (registries.lists[i] == nullptr) {
            continue;
        }
        const void* data = nullptr;
        if (hash == qel::TypeName_fx) {
            data = design->GetFXData();
        } else if (hash == qel::TypeName_dynamichair) {
            data = design->FindTypeData(hash);
            if (data != nullptr && instance_init::ReadInitField<uint32_t>(data, 0) == 0) {
                data = nullptr;
            }
        } else if (hash == qel::TypeName_meshref) {
            data = design->GetMeshInstanceData() != nullptr ? design->GetMeshInstanceData() : design->GetSecondMeshInstanceData();
            const qel::ZoneComponentList* refs = data == nullptr ? design->FindComponentData(hash) : nullptr;
            for (uint32_t r = 0; refs != nullptr && r < refs->count && data == nullptr; ++r) {
                const uint8_t* record = refs->records + uint64_t(r) * qel::ZoneComponentRecord_Size;
                const uint8_t* descriptor = instance_init::ReadInitField<const uint8_t*>(record, qel::ZoneComponentRecord_Descriptor);
                if (descriptor != nullptr && instance_init::ReadInitField<int32_t>(descriptor, qel::MeshRefDescriptor_MeshDataId) != -1) {
                    data = record;
                }
            }
        } else {
            const qel::ZoneComponentList* list = design->FindComponentData(hash);
            data = list != nullptr && list->count != 0 ? list : nullptr;
        }
        if (data != nullptr) {
            registries.lists[i](this, data);
        }
    }
}

void Instance::RunComponentInitHooks(InstanceBirthParams* params) {
    const instance_init::InitRegistries& registries = instance_init::Registries();
    constexpr uint32_t NpcHook = 2; // runs only for NPC instances
    for (uint32_t i = 0; i < ComponentInitHookCount; ++i) {
        if (registries.hooks[i] == nullptr || (i == NpcHook && (m_flags & IF_NPC) == 0)) {
            continue;
        }
        registries.hooks[i](this, params);
    }
}

void Instance::RestoreSavedState(InstanceBirthParams* params) {
    const ObjectInstanceBirthParams* object = instance_init::ObjectParams(params);
    if (object == nullptr || object->GetSavedState() == nullptr) {
        return;
    }
    const InstanceBirthServices& services = GetInstanceBirthServices();
    if (services.reenableCollision != nullptr) {
        services.reenableCollision(this);
    }
    if (object->GetSavedMessageLength() > 0) {
        InstanceSavedState::Payload payload{object->GetSavedMessage(), object->GetSavedMessageLength()};
        SendMessage(InstanceSavedState::RestoreMessage, &payload);
    }
    if (object->GetSavedStateLength() > 0) {
        StateStream stream;
        stream.data = const_cast<uint8_t*>(object->GetSavedStateStream());
        stream.size = object->GetSavedStateLength();
        ReadState(stream);
    }
    if ((m_flags & IF_REMOVED) != 0) {
        QueueRemoval(false, false, InstanceRemovalQueue::GetMain());
    }
    if ((m_flags & IF_WORLD_STATE) != 0 && services.registerWorldState != nullptr) {
        services.registerWorldState(this);
    }
}

// ---- the instance-state stream -----------------------------------------------------------------------

bool Instance::StateStream::Read(void* out, uint32_t bytes) {
    if (data == nullptr || position > size || size - position < bytes) {
        return false;
    }
    std::memcpy(out, data + position, bytes);
    position += bytes;
    return true;
}

void Instance::StateStream::Write(const void* in, uint32_t bytes) {
    if (data != nullptr) {
        if (position > size || size - position < bytes) {
            position = size + 1; // past the end: nothing more is written
            return;
        }
        std::memcpy(data + position, in, bytes);
    }
    position += bytes;
}

void Instance::ReadState(StateStream& stream) {
    const instance_init::InitRegistries& registries = instance_init::Registries();
    uint8_t hasRigidBody = 0;
    if (!stream.Read(&hasRigidBody, 1)) {
        return;
    }
    const StateHandlers& body = registries.state[State_RigidBody];
    if (hasRigidBody == 1) {
        if (body.read == nullptr || !body.read(this, stream)) {
            return; // a rigid-body state nobody can read: its length is unknown
        }
    }
    uint32_t flags = 0;
    if (!stream.Read(&flags, 4)) {
        return;
    }
    m_flags = flags;
    uint8_t parts = 0;
    if (!stream.Read(&parts, 1)) {
        return;
    }
    for (uint32_t bit = 0; bit < 6; ++bit) {
        if ((parts & (1u << bit)) == 0) {
            continue;
        }
        const StateHandlers& handlers = registries.state[State_Object + bit];
        if (handlers.read == nullptr || !handlers.read(this, stream)) {
            return;
        }
    }
    if ((parts & StatePart_Hierarchy) != 0) {
        qel::Matrix offset;
        uint8_t locked = 0;
        if (!stream.Read(&offset, sizeof(offset)) || !stream.Read(&locked, 1)) {
            return;
        }
        if (m_hierarchy != nullptr) {
            m_hierarchy->SetOffset(offset);
        }
        if (locked == 1 && m_transform != nullptr) {
            m_transform->m_flags |= qel::TransformComponent::TF_LOCKED;
        }
    }
    if ((parts & StatePart_Births) != 0) {
        uint8_t count = 0;
        if (!stream.Read(&count, 1)) {
            return;
        }
        const auto reader = GetInstanceBirthServices().readDependentBirth;
        for (uint32_t i = 0; i < count && reader != nullptr; ++i) {
            const uint32_t read = stream.position < stream.size
                                      ? reader(this, stream.data + stream.position, stream.size - stream.position)
                                      : 0;
            if (read == 0 || read > stream.size - stream.position) {
                return;
            }
            stream.position += read;
        }
    }
}

void Instance::WriteState(StateStream& stream) {
    const instance_init::InitRegistries& registries = instance_init::Registries();
    const StateHandlers& body = registries.state[State_RigidBody];
    const uint8_t hasRigidBody = body.has != nullptr && body.write != nullptr && body.has(this) ? 1 : 0;
    stream.Write(&hasRigidBody, 1);
    if (hasRigidBody != 0) {
        body.write(this, stream);
    }
    stream.Write(&m_flags, 4);
    uint8_t parts = 0;
    for (uint32_t bit = 0; bit < 6; ++bit) {
        const StateHandlers& handlers = registries.state[State_Object + bit];
        if (handlers.has != nullptr && handlers.write != nullptr && handlers.has(this)) {
            parts |= uint8_t(1u << bit);
        }
    }
    if (m_hierarchy != nullptr) {
        parts |= StatePart_Hierarchy;
    }
    stream.Write(&parts, 1);
    for (uint32_t bit = 0; bit < 6; ++bit) {
        if ((parts & (1u << bit)) != 0) {
            registries.state[State_Object + bit].write(this, stream);
        }
    }
    if ((parts & StatePart_Hierarchy) != 0) {
        const qel::Matrix& offset = m_hierarchy->GetOffset();
        stream.Write(&offset, sizeof(offset));
        const uint8_t locked =
            m_transform != nullptr && (m_transform->m_flags & qel::TransformComponent::TF_LOCKED) != 0 ? 1 : 0;
        stream.Write(&locked, 1);
    }
}
