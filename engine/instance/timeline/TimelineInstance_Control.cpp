// Cinematic control of an instance by its timeline instance: taking it at the first animation (physics pose,
// state control, collision and physics, the player's take-over) and giving it back (blend-out, a replaced
// instance put back where its substitute ended, the animation's last velocity handed on to a player), and the
// rule that gives it back by itself when its animation ends.
#include "engine/core/event/EventSystem.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/timeline/TimelineCamera.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineInstance.h"
#include "engine/instance/timeline/TimelineInstanceServices.h"
#include "engine/instance/timeline/TimelineOwner.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/object/NamedValueRef.h"

#include <cstring>

namespace qel {

namespace {

constexpr uint32_t CollisionReason = 4;
constexpr uint32_t CinematicMessage = 0xFC6CB2A3;
constexpr float ControlFramesPerSecond = 30.0f;
constexpr float ControlFrameSeconds = 1.0f / 30.0f;
constexpr float ControlNeverSeconds = 3.4028235e38f;
constexpr float ControlEpsilon = 1.1920929e-7f;
constexpr int32_t MarkupPlayerMode = 4;
// The player modes of the cinematic-mode named values after the first (which follows flag 0x40).
constexpr int32_t PlayerModes[13] = {1, 2, 3, 5, 6, 15, 14, 7, 9, 8, 10, 13, 16};
constexpr uint32_t PlayerModeValueCount = 14;
constexpr const char* VelocityReason = "TimelineInstance::ReleaseControl(): Inject Anim LastFrame Instant Velocity";

uint8_t SettingsFlags(const uint8_t* settings) {
    return settings != nullptr ? settings[ActorSettings_Flags] : 0;
}

float ControlSetting(const uint8_t* settings, uint32_t offset) {
    return settings != nullptr ? ReadTimelineField<float>(settings, offset) : 0.0f;
}

NamedValueRef InstanceValue(Instance* instance, const char* name) {
    NamedValueRef ref;
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName(name), instance->GetHandle());
    return ref;
}

void SendCinematicEvent(Instance* instance, const char* name) {
    if (EventSystem* events = EventSystem::Get()) {
        events->SendEventByNameNoPayload(name, instance, 0);
    }
}

// fn on the instance and on every instance attached below it.
template <typename Fn> void ForTree(Instance* instance, Fn&& fn, uint32_t depth = 0) {
    if (instance == nullptr || depth > 64) {
        return;
    }
    fn(instance);
    for (Instance* child = instance->m_hierarchy != nullptr ? instance->m_hierarchy->GetFirstChildInstance() : nullptr;
         child != nullptr;
         child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr) {
        ForTree(child, fn, depth + 1);
    }
}

} // namespace

void TimelineInstance::SetControlDistances(Instance* instance, bool restore) {
    const TimelineActorServices& actors = GetTimelineActorServices();
    const float cloth = ControlSetting(m_settings, ActorSettings_ClothDistance);
    const float hair = ControlSetting(m_settings, ActorSettings_HairResetDistance);
    ForTree(instance, [&](Instance* node) {
        if (cloth > 0.0f && actors.setClothDistance != nullptr) {
            actors.setClothDistance(node, restore ? -1.0f : cloth);
        }
        if (hair > 0.0f && actors.setHairResetDistance != nullptr) {
            actors.setHairResetDistance(node, restore ? -1.0f : hair);
        }
    });
}

void TimelineInstance::TakeOverPlayer(Instance* player) {
    const TimelinePlayerServices& services = GetTimelinePlayerServices();
    if (services.releaseParentAttachment != nullptr) {
        services.releaseParentAttachment(player);
    }
    if (services.resetActionTable != nullptr) {
        services.resetActionTable(player);
    }
    if (services.refreshCombatStatus != nullptr) {
        services.refreshCombatStatus(player);
    }
    if (GetTimelineActorServices().sendUiEvent != nullptr) {
        GetTimelineActorServices().sendUiEvent("uiplus_HUD_weapon_select_force_close");
    }
    const uint8_t flags = SettingsFlags(m_settings);
    const int32_t mode = m_settings != nullptr ? ReadTimelineField<int32_t>(m_settings, ActorSettings_PlayerMode) : 0;
    for (uint32_t i = 0; i < PlayerModeValueCount && services.cinematicModeValue != nullptr; ++i) {
        const char* name = services.cinematicModeValue(player, i);
        if (name == nullptr) {
            continue;
        }
        const bool value = i == 0 ? (flags & ActorSetting_KeepCollision) != 0
                                  : (flags & ActorSetting_PlayerMode) != 0 && mode == PlayerModes[i - 1];
        InstanceValue(player, name).SetBool(value);
    }
    if (mode != 1 && mode != 2) {
        if (services.detachFromMarkup != nullptr) {
            services.detachFromMarkup(player);
        }
        if (services.forgetLastMarkup != nullptr) {
            services.forgetLastMarkup(player);
        }
        if (services.clearMarkupTarget != nullptr) {
            services.clearMarkupTarget(player, 0, true);
        }
    }
    if (InstanceValue(player, "player_force_destroy_extra_grapple_axe_on_cine_start").GetBool() &&
        services.removeExtraGrappleAxe != nullptr) {
        services.removeExtraGrappleAxe(player);
    }
    const bool preventFacial = m_settings != nullptr && (m_settings[ActorSettings_PlayerFlags] & 0x01) != 0;
    InstanceValue(player, "player_timeline_prevent_photo_mode_facial_anim").SetBool(preventFacial);
}

void TimelineInstance::TakeControl() {
    Instance* instance = Controlled();
    if (instance == nullptr || m_placement == nullptr) {
        return;
    }
    const TimelineActorServices& actors = GetTimelineActorServices();
    const TimelineAnimationServices& anim = GetTimelineAnimationServices();
    const uint8_t flags = SettingsFlags(m_settings);

    // What each animation's settings ask for.
    if (actors.hasProxy != nullptr && actors.hasProxy(instance) && actors.switchCollision != nullptr) {
        if ((flags & ActorSetting_KeepCollision) == 0) {
            if (actors.isCollisionOn != nullptr && actors.isCollisionOn(instance)) {
                actors.switchCollision(instance, false, CollisionReason);
                m_flags |= Flag_CollisionOff;
            }
        } else if ((m_flags & Flag_CollisionOff) != 0) {
            actors.switchCollision(instance, true, CollisionReason);
            m_flags &= uint8_t(~Flag_CollisionOff);
        }
    }
    if ((flags & ActorSetting_Body) != 0) {
        if (m_body == nullptr && actors.createBody != nullptr) {
            m_body = actors.createBody(instance);
        }
    } else if (m_body != nullptr) {
        if (actors.destroyBody != nullptr) {
            actors.destroyBody(m_body);
        }
        m_body = nullptr;
    }
    SetControlDistances(instance, false);
    if ((m_flags & Flag_InControl) != 0) {
        return;
    }

    // Once until released.
    m_cameraMarked = DrivesCamera();
    const TimelineOwner* owner = m_placement->GetOwner();
    const bool player = IsPlayer(instance);
    const bool playerOrNpc = IsPlayerOrNpc(instance);
    const int32_t objectKind = actors.objectKind != nullptr ? actors.objectKind(instance) : -1;
    const bool interaction = owner != nullptr && owner->properties.interactionMode &&
                             (playerOrNpc || objectKind == -1 || objectKind == 3);
    m_flags = uint8_t((m_flags & ~(Flag_InteractionMode | Flag_NotifyInventory)) |
                      (interaction ? Flag_InteractionMode : 0) |
                      (owner == nullptr || !owner->properties.noInventoryNotify ? Flag_NotifyInventory : 0));
    if (player) {
        TakeOverPlayer(instance);
    }
    if (instance->m_hierarchy != nullptr) {
        instance->m_hierarchy->Detach();
    }
    ForTree(instance, [](Instance* node) { node->ActivateNow(); });
    if (playerOrNpc && !interaction) {
        if (player) {
            InstanceValue(instance, "player_combat_status_is_in_cine").SetBool(true);
        }
        instance->SendMessage(CinematicMessage, reinterpret_cast<void*>(uintptr_t(1)));
        SendCinematicEvent(instance, "CinematicStartedNotifyStateControl");
    }

    TimelinePoseBlend blend;
    if ((flags & ActorSetting_BlendIn) != 0) {
        blend.mode = int16_t((flags & ActorSetting_BlendMode) != 0 ? 1 : 0);
        blend.firstBlend = blend.secondBlend = ControlSetting(m_settings, ActorSettings_BlendTime) * ControlFramesPerSecond;
        blend.data = m_settings + ActorSettings_Curve;
    }
    instance->StartPhysicsPose(interaction ? nullptr : &blend, blend.firstBlend, m_cameraMarked);
    if (anim.setPoseInteractionMode != nullptr) {
        anim.setPoseInteractionMode(instance, interaction);
    }
    if (m_cameraMarked) {
        instance->SetStateFlags(Instance::ISF_KEEP_FOR_MESSAGES);
    }
    if (actors.setRigidBodyCinematic != nullptr) {
        actors.setRigidBodyCinematic(instance, true);
    }
    if ((m_flags & Flag_NotifyInventory) != 0 && actors.inventoryPreCinematic != nullptr) {
        actors.inventoryPreCinematic(instance);
    }
    if (anim.resetIK != nullptr) {
        anim.resetIK(instance);
    }
    m_flags |= Flag_InControl;
}

void TimelineInstance::PutReplacedBack() {
    Instance* substitute = Controlled();
    Instance* replaced = Instance::FromHandle(m_replacedHandle);
    if (substitute != nullptr && replaced != nullptr) {
        replaced->SetPosition(substitute->m_position);
        Quat rotation;
        substitute->GetRotationQuat(&rotation);
        replaced->SetRotation(rotation);
        if (replaced->m_hierarchy != nullptr) {
            replaced->m_hierarchy->Detach();
            if (Instance* linked = substitute->FindLinkedInstance()) {
                replaced->m_hierarchy->AttachTo(linked, AttachKind_Bone, 0, AttachKind_Bone, 0);
            }
        }
        if (GetTimelineActorServices().hideAndRemove != nullptr) {
            GetTimelineActorServices().hideAndRemove(substitute);
        }
        m_controlledHandle = m_replacedHandle;
        m_layerState = Layer_None;
    }
    m_replacedHandle = 0;
}

void TimelineInstance::ReleaseControl(bool keepPose, bool withCamera) {
    Instance* instance = Controlled();
    if (instance == nullptr || (m_flags & Flag_InControl) == 0) {
        return;
    }
    m_flags &= uint8_t(~Flag_InControl);
    const TimelineActorServices& actors = GetTimelineActorServices();
    const TimelineAnimationServices& anim = GetTimelineAnimationServices();
    const uint8_t flags = SettingsFlags(m_settings);
    const bool interaction = (m_flags & Flag_InteractionMode) != 0;
    const bool player = IsPlayer(instance);

    ResolveLayers();
    if (anim.stopLayer != nullptr) {
        for (const Layer* layer : {&m_layerA, &m_layerB}) {
            if (layer->node != nullptr) {
                anim.stopLayer(layer->node);
            }
        }
    }
    m_cameraMarked = false;
    if (actors.hasProxy != nullptr && actors.hasProxy(instance)) {
        if ((m_flags & Flag_CollisionOff) != 0 && actors.switchCollision != nullptr) {
            actors.switchCollision(instance, true, CollisionReason);
            m_flags &= uint8_t(~Flag_CollisionOff);
        }
        if (actors.refreshProxy != nullptr) {
            actors.refreshProxy(instance);
        }
    }
    if (m_body != nullptr && actors.destroyBody != nullptr) {
        actors.destroyBody(m_body);
    }
    m_body = nullptr;
    SetControlDistances(instance, true);
    if (actors.restoreInventoryMember != nullptr) {
        actors.restoreInventoryMember(instance);
    }
    if (IsPlayerOrNpc(instance) && !interaction) {
        instance->SendMessage(CinematicMessage, nullptr);
        SendCinematicEvent(instance, "CinematicEndedNotifyStateControl");
        if (player) {
            if (DrivesCamera()) {
                GetTimelineCamera().HandBack(withCamera);
                GetTimelineCamera().Detach();
            }
            InstanceValue(instance, "player_combat_status_is_in_cine").SetBool(false);
        }
    }
    if (player) {
        InstanceValue(instance, "player_timeline_prevent_photo_mode_facial_anim").SetBool(false);
    }

    TimelinePoseBlend blend;
    if (!keepPose && (flags & ActorSetting_EarlyRelease) != 0) {
        blend.mode = 0;
        blend.firstBlend = ControlSetting(m_settings, ActorSettings_ReleaseLead) * ControlFramesPerSecond;
        blend.secondBlend = ControlSetting(m_settings, ActorSettings_ReleaseBlend) * ControlFramesPerSecond;
        std::memcpy(m_releaseParameters, m_settings + ActorSettings_ReleaseParameters, sizeof(m_releaseParameters));
        blend.data = m_releaseParameters;
    }
    instance->EndPhysicsPose(interaction ? nullptr : &blend, blend.firstBlend);
    instance->ClearStateFlags(Instance::ISF_KEEP_FOR_MESSAGES);
    if (actors.setRigidBodyCinematic != nullptr) {
        actors.setRigidBodyCinematic(instance, false);
    }
    if ((m_flags & Flag_NotifyInventory) != 0 && actors.inventoryPostCinematic != nullptr) {
        actors.inventoryPostCinematic(instance);
    }
    if (anim.refreshIK != nullptr) {
        anim.refreshIK(instance);
    }

    if (m_replacedHandle != 0) {
        PutReplacedBack();
    }
    const TimelinePlayerServices& players = GetTimelinePlayerServices();
    if (!keepPose && (flags & ActorSetting_InjectVelocity) != 0 && player && players.injectVelocity != nullptr) {
        Vector3 velocity;
        if (players.lastAnimationVelocity != nullptr && players.lastAnimationVelocity(instance, velocity)) {
            players.injectVelocity(instance, 3, 1, velocity, VelocityReason);
        }
    }
}

void TimelineInstance::ApplyAutomaticRelease() {
    Instance* instance = Controlled();
    if (instance == nullptr || (m_flags & Flag_InControl) == 0 || m_placement == nullptr) {
        return;
    }
    const uint8_t flags = SettingsFlags(m_settings);
    float releaseTime = ControlNeverSeconds;
    if ((flags & ActorSetting_EarlyRelease) != 0) {
        releaseTime = m_endTime - ControlSetting(m_settings, ActorSettings_ReleaseLead);
    } else if (m_placement->GetDuration() - m_endTime - ControlFrameSeconds > ControlEpsilon) {
        releaseTime = m_endTime;
    }
    const TimelinePlayerServices& players = GetTimelinePlayerServices();
    const int32_t mode = m_settings != nullptr ? ReadTimelineField<int32_t>(m_settings, ActorSettings_PlayerMode) : 0;
    const bool onMarkup = (flags & ActorSetting_PlayerMode) != 0 && mode == MarkupPlayerMode && IsPlayer(instance) &&
                          players.isAttachedToMarkup != nullptr && players.isAttachedToMarkup(instance);
    if ((instance->m_flags & Instance::IF_CORPSE) != 0 || onMarkup) {
        ReleaseControl(false, false);
        return;
    }
    const TimelineOwner* owner = m_placement->GetOwner();
    if (releaseTime <= m_placement->GetCurrentTime() && m_placement->GetLoopCount() == 1 &&
        (owner == nullptr || !owner->properties.manualTime)) {
        ReleaseControl(false, false);
    }
}

void TimelineInstance::SyncPlayerCollision() {
    Instance* instance = Controlled();
    const TimelineActorServices& actors = GetTimelineActorServices();
    const TimelinePlayerServices& players = GetTimelinePlayerServices();
    if (!IsPlayer(instance) || actors.hasProxy == nullptr || !actors.hasProxy(instance) ||
        actors.switchCollision == nullptr || players.cinematicModeValue == nullptr) {
        return;
    }
    const char* first = players.cinematicModeValue(instance, 0);
    if (first == nullptr) {
        return;
    }
    // The first cinematic-mode value follows the settings' keep-collision flag: collision stays on while
    // it is set, as at the take-over.
    const bool wantOn = InstanceValue(instance, first).GetBool();
    const bool isOff = (m_flags & Flag_CollisionOff) != 0;
    if (wantOn && isOff) {
        actors.switchCollision(instance, true, CollisionReason);
        m_flags &= uint8_t(~Flag_CollisionOff);
    } else if (!wantOn && !isOff) {
        actors.switchCollision(instance, false, CollisionReason);
        m_flags |= Flag_CollisionOff;
    }
}

} // namespace qel
