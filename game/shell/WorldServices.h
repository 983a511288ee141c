// WorldServices: the operations of other subsystems that the world update calls, one entry per operation.
//
// A subsystem connects its operations at start-up (SetWorldServices with a copy of the current record and
// its entries filled; ConnectWorldServices fills those whose implementation exists). An entry that is not
// connected is skipped: its service does not exist, so nothing happens; queries answer false, 0, 0.0 or
// null ("nothing to say"). The world update owns what it does between the calls (the loop-mode dispatch,
// the clocks, the pause-menu rules, the budgets, the parallel-query nesting, the co-op skips, the view
// math). Main thread only; connect before the first frame.
//
// The entries without arguments are listed once in ASH_WORLD_PLAIN_SERVICES, grouped by where the world
// update first calls them; the order in which they run is the world update's own (GameloopWorld.h).
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;
class Player;
struct GameFrameState;

// Every entry that takes no argument and answers nothing.
#define ASH_WORLD_PLAIN_SERVICES(X)                                                                          \
    /* the frame around the update */                                                                        \
    X(updateMarkupManager)    /* the markup manager's per-frame update, when it exists */                    \
    X(updateGameRenderView)   /* GameRender::UpdateView */                                                   \
    X(releaseQueuedResources) /* the resource entries queued for release */                                  \
    X(updateCrashAnnotations) /* the crash-report annotations (at most every 5 seconds) */                   \
    X(updatePauseManager)     /* qel::PauseManager::Update */                                                \
    /* shared by the modes */                                                                                \
    X(pumpUiEvents)            /* PumpUiEvents */                                                            \
    X(saveUpdate)              /* SAVE_Update */                                                             \
    X(streamPausedUpdate)      /* StreamPausedUpdate */                                                      \
    X(updateActionGraphs)      /* ActionGraphRunner::Update */                                               \
    X(flushActionGraphs)       /* ActionGraphRunner::Flush */                                                \
    X(updateCameraManager)     /* CameraManager::Update (manager, 0, 0) */                                   \
    X(gameplayCameraPreStep)   /* GameplayCameraPreStep */                                                   \
    X(fxUpdateQueuedDrawables) /* qel::FxUpdateQueuedDrawables (effect container, 0) */                      \
    /* the photo mode */                                                                                     \
    X(updatePhotoModeSession)  /* PhotoModeSession::Update */                                                \
    X(updateInstanceDrawables) /* Instance::UpdateDrawables (the light step runs it in the world updates) */ \
    X(dynamicHairDrawables)    /* the qel::DynamicHairDrawable pass */                                       \
    X(fxSetPhotoModeCamera)    /* qel::FxSetPhotoModeCamera with the photo-mode session's camera */          \
    X(waitClothJobs)           /* qel::ClothJobs::Wait */                                                    \
    X(clothPostStep)           /* qel::ClothJobs::PostStep */                                                \
    /* the reduced and the full update */                                                                    \
    X(instanceFrameBookkeeping)   /* Instance::FrameBookkeeping */                                           \
    X(startIKJobs)                /* qel::IKComponent::StartJobs */                                          \
    X(clearStreamUnitFrameFlags)  /* bits 6 and 7 of the flag word of every stream unit of kind 2 */         \
    X(updateFxComponents)         /* qel::UpdateFxComponents */                                              \
    X(runComponentManagerUpdates) /* RunComponentManagerUpdates */                                           \
    X(obstacleComponents)         /* ObstacleComponent pass */                                               \
    X(weaponComponents)           /* WeaponComponent pass */                                                 \
    X(outfitComponents)           /* OutfitsComponent pass */                                                \
    X(buffComponents)             /* BuffComponent pass */                                                   \
    X(updateStreamComponents)     /* UpdateStreamComponents */                                               \
    X(updateInstances)            /* Instance::UpdateAll */                                                  \
    X(flammableComponents)        /* qel::FlammableComponent pass */                                         \
    X(valueFollowerComponents)    /* ValueFollowerComponent pass */                                          \
    X(netSyncComponents)          /* NetSyncComponent pass */                                                \
    X(updateInstanceHierarchy)    /* Instance::UpdateHierarchy */                                            \
    X(multibodyFinishStep)        /* MultibodyClient::FinishStep */                                          \
    X(instancePostUpdate)         /* Instance::PostUpdate */                                                 \
    X(streamInstanceBookkeeping)  /* StreamInstanceBookkeeping */                                            \
    X(waitAnimJobs)               /* qel::AnimComponent::WaitJobs */                                         \
    X(ikSecondPass)               /* qel::IKComponent::SecondPass */                                         \
    X(finishAnimPool)             /* qel::AnimComponent::FinishPool */                                       \
    X(animParallelPass)           /* qel::AnimComponent::ParallelPass */                                     \
    X(fxEndOfFrame)               /* qel::FxEndOfFrame */                                                    \
    X(paperdollComponents)        /* PaperdollComponent pass */                                              \
    /* the full update only, by first use */                                                                 \
    X(waitVisibilityJobs)           /* WaitVisibilityJobs */                                                 \
    X(processLinkRequests)          /* Instance::ProcessLinkRequests */                                      \
    X(updateStreamUnits)            /* Gameloop::UpdateStreamUnits */                                        \
    X(streamFocusUpdate)            /* qel::StreamFocusUpdate */                                             \
    X(streamUpdateWorldRelocation)  /* qel::StreamUpdateWorldRelocation */                                   \
    X(updateStreamLayerManager)     /* qel::StreamLayerManager::UpdateFrame */                               \
    X(deathReset)                   /* Gameloop::DeathReset */                                               \
    X(updateTimelineInstances)      /* UpdateTimelineInstances */                                            \
    X(updateFrameRateMonitor)       /* FrameRateMonitor::Update */                                           \
    X(startPlayerJobs)              /* Player::StartJobs */                                                  \
    X(startCollisionQueryJobs)      /* CollisionQueryJobs::Start */                                          \
    X(updateFxManager)              /* qel::UpdateFxManager */                                               \
    X(startAiJob)                   /* AiJob::Start (the parallel-query entry is the world update's) */      \
    X(storePreviousTransforms)      /* Instance::StorePreviousTransforms */                                  \
    X(interactComponents)           /* InteractComponent pass */                                             \
    X(interactableComponents)       /* InteractableComponent pass */                                         \
    X(fluidVolumeComponents)        /* qel::FluidVolumeComponent pass */                                     \
    X(waitCollisionQueryJobs)       /* CollisionQueryJobs::Wait */                                           \
    X(updatePlayerWeaponUse)        /* Player::UpdateWeaponUse */                                            \
    X(waitAiJob)                    /* AiJob::Wait (the parallel-query exit is the world update's) */        \
    X(healthComponents)             /* qel::HealthComponent pass */                                          \
    X(portableComponents)           /* PortableComponent pass */                                             \
    X(markupDetectionComponents)    /* MarkupDetectionComponent pass */                                      \
    X(runAiPlanner)                 /* AiPlanner::RunJobs (runs the job group and waits for it) */           \
    X(updatePlayerCamera)           /* Player::UpdateCamera */                                               \
    X(startStateControlJobs)        /* the StateControlComponent jobs */                                     \
    X(stateControlComponents)       /* StateControlComponent pass, in their sorted order */                  \
    X(updatePlayerMotion)           /* Player::UpdateMotion */                                               \
    X(startAnimJobs)                /* qel::AnimComponent::StartJobs */                                      \
    X(updatePlayerAnimationHost)    /* Player::UpdateAnimationHost */                                        \
    X(ragdollBindingComponents)     /* RagdollBindingComponent pass */                                       \
    X(proxyComponents)              /* qel::ProxyComponent pass */                                           \
    X(ragdollComponents)            /* qel::RagdollComponent pass */                                         \
    X(bodyDragComponents)           /* BodyDragComponent pass */                                             \
    X(dynamicTreeComponents)        /* DynamicTreeComponent pass (in parallel) */                            \
    X(physicsAttachComponents)      /* qel::PhysicsAttachComponent pass */                                   \
    X(physicsWorldClearFrameFlags)  /* PhysicsWorld::ClearFrameFlags */                                      \
    X(updateWorldDrawableSurfaces)  /* UpdateWorldDrawableSurfaces */                                        \
    X(boneParamStateComponents)     /* BoneParamStateComponent pass */                                       \
    X(updateWorldNamedValues)       /* UpdateWorldNamedValues */                                             \
    X(sensibleComponents)           /* SensibleComponent pass */                                             \
    X(progressionStateComponents)   /* qel::ProgressionStateComponent pass */                                \
    X(inventoryMemberComponents)    /* InventoryMemberComponent pass */                                      \
    X(navigationAttachedComponents) /* NavigationAttachedComponents::Update */                               \
    X(capabilitiesComponents)       /* CapabilitiesComponent pass */                                         \
    X(updateBarks)                  /* BarkManager::Update */                                                \
    X(updateSoundGameObjects)       /* the sound game-object components' update */                           \
    X(updateSoundEmitters)          /* SoundEmitterPool::Update */                                           \
    X(updateSoundParameters)        /* SoundParameterPool::Update */                                         \
    X(updateSoundStates)            /* SoundStatePool::Update */                                             \
    X(multibodyStartContactJobs)    /* MultibodyClient::StartContactJobs */                                  \
    X(destructibleComponents)       /* qel::DestructibleComponent pass */                                    \
    X(shatterableComponents)        /* qel::ShatterableComponent pass */                                     \
    X(rigidbodyComponents)          /* qel::RigidbodyComponent pass */                                       \
    X(multibodyClearBookkeeping)    /* MultibodyClient::ClearBookkeeping */                                  \
    X(renderVolumeComponentsLate) /* the single qel::GenericRenderVolumeComponent pass after the physics */  \
    X(huntManager)                /* HuntManager pass */                                                     \
    X(inventoryComponents)        /* InventoryComponent pass */                                              \
    X(projectileComponentsSecondPass)    /* ProjectileComponent second pass */                               \
    X(healthComponentsDamage)            /* qel::HealthComponent damage pass */                              \
    X(markupManagerSegmentUpdate)        /* the markup manager's segment update */                           \
    X(npcPass)                           /* NpcPass::Update */                                               \
    X(navigationObjects)                 /* NavigationObjects::Update */                                     \
    X(aiSegmentTests)                    /* AiSegmentTests::Run */                                           \
    X(multibodyWaitJobs)                 /* MultibodyClient::WaitJobs (and their sound events) */            \
    X(aiObstacles)                       /* AiObstacles::Update */                                           \
    X(updateTimelines)                   /* UpdateTimelines */                                               \
    X(placementQueue)                    /* the qel::PlacementManager::QueuedPlacementInfo pass */           \
    X(movesetProfileComponents)          /* MovesetProfileComponent pass */                                  \
    X(helicopterComponents)              /* HelicopterComponent pass */                                      \
    X(playerLateUpdate)                  /* Player::LateUpdate */                                            \
    X(refreshGameRenderViewData)         /* GameRender::RefreshViewData */                                   \
    X(fxResetCamera)                     /* qel::FxResetCamera */                                            \
    X(updateTimelinesLate)               /* UpdateTimelinesLate */                                           \
    X(p2pCommunicationMarkerComponents)  /* P2PCommunicationMarkerComponent pass */                          \
    X(p2pCommunicationComponents)        /* P2PCommunicationComponent pass */                                \
    X(updateEyeTrackingFocus)            /* UpdateEyeTrackingFocus */                                        \
    X(survivalInstinctRenderPass)        /* SurvivalInstinctRenderPass */                                    \
    X(survivalInstinctComponents)        /* SurvivalInstinctComponent pass */                                \
    X(drawableFadeComponents)            /* DrawableFadeComponent pass */                                    \
    X(seeThroughComponents)              /* SeeThroughComponent pass */                                      \
    X(dynamicMarkupComponents)           /* DynamicMarkupComponent pass */                                   \
    X(updateDynamicLights) /* qel::UpdateDynamicLights with the frame's whole game-clock ticks */            \
    X(materialSwapComponents)            /* MaterialSwapComponent pass */                                    \
    X(checkpointComponents)              /* CheckpointComponent pass */                                      \
    X(movieInstancesLateUpdate)          /* MovieInstanceArray::LateUpdate */                                \
    X(physicsAttachComponentsSecondPass) /* qel::PhysicsAttachComponent second pass */                       \
    X(multibodyLateStep)                 /* MultibodyClient::LateStep */                                     \
    X(syncSceneFrameBlock)     /* when the scene's two frame counters differ: the second takes the first and \
                                  that frame's 4096-byte scene block is cleared */                           \
    X(updateWeather)           /* WeatherManager::Update */                                                  \
    X(updateCorpseGroups)      /* CorpseGroup::Update of every group, once CorpseManager::InitGroups ran */  \
    X(updateMissionObjectives) /* MissionObjectiveManager::Update */                                         \
    X(updatePlayerNotifications) /* PlayerNotificationManager::Update */                                     \
    X(updateWorldState)          /* WorldStateManager::Update */                                             \
    X(updateFileSystem)          /* the top file system's per-frame service (MultiFileSystem::Update) */

// The local player's controller record: its controller index and three action state flags (bit 2 of the
// state byte of the pause, status and blocking actions).
struct WorldControllerRecord {
    int32_t controllerIndex = -1;
    bool pause = false;
    bool status = false;
    bool blocking = false;
};

// One view of the game render: its field of view (radians), aspect, near and far planes, the camera's
// world matrix (rotation rows and translation row) and the camera state the FX system takes with it.
struct WorldRenderView {
    float fov = 0.0f;
    float aspect = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    qel::Matrix cameraMatrix;
    const void* cameraState = nullptr;
};

// What the world update hands the FX system for one view.
struct WorldFxView {
    int32_t viewIndex = 0;
    float nearPlane = 0.0f;
    float fov = 0.0f;
    float aspect = 0.0f;
    float lodScale = 0.0f;
    qel::Vector3 cameraPosition;
    const void* cameraState = nullptr;
    qel::Matrix viewProjection;
};

struct WorldServices {
#define ASH_WORLD_PLAIN_ENTRY(name) void (*name)() = nullptr;
    ASH_WORLD_PLAIN_SERVICES(ASH_WORLD_PLAIN_ENTRY)
#undef ASH_WORLD_PLAIN_ENTRY

    // The frame around the update.
    void (*updateAllInputDevices)(bool force) = nullptr; // qel::UpdateAllInputDevices
    bool (*pumpResourceLoading)() = nullptr;             // PumpResourceLoading (the result is not used)
    bool (*checkControllerConnection)() = nullptr;       // CheckControllerConnection: UpdateWorld's result

    // The mode dispatch.
    bool (*isSavedLevelChangeRequested)() = nullptr;  // bit 0x20 of the saved global-state record's flags
    void (*beginLevelChange)(int32_t kind) = nullptr; // Gameloop::BeginLevelChange
    void (*setWorldStill)(bool still, uint8_t loopMode) = nullptr;      // qel::SetWorldStill
    void (*tickEvents)(float seconds, float unscaledSeconds) = nullptr; // EventSystem::Tick
    void (*updateFrameRateAdaptation)(float seconds) = nullptr;         // FrameRateAdaptation::Update
    void (*streamEndOfUpdate)(bool fullUpdate) = nullptr;               // StreamEndOfUpdate
    // qel::UpdateWorldLights: the light step with the queued instance drawables (full: the full update's).
    void (*updateWorldLights)(bool fullUpdate) = nullptr;

    // The pause-menu and status-screen requests.
    Instance* (*getLocalPlayerInstance)() = nullptr; // the local player's live instance, or null
    // The instance's controller component's controller record; false without one.
    bool (*getControllerRecord)(Instance* instance, WorldControllerRecord* out) = nullptr;
    // The instance's health component's current health; false without a health component.
    bool (*getHealth)(Instance* instance, int32_t* health) = nullptr;
    bool (*isInCampsite)() = nullptr;               // UiMenuStateManager::IsInCampsite
    bool (*isInStatusScreen)() = nullptr;           // UiMenuStateManager::IsInStatusScreen
    bool (*isInChallengeBarrowResults)() = nullptr; // UiMenuStateManager::IsInChallengeBarrowResults
    bool (*isBlockingWidgetVisible)() = nullptr;
    bool (*isChallengeModeRunning)() = nullptr;
    int32_t (*getLocalChallengeState)() = nullptr;               // ChallengeBarrowState of the local player
    bool (*canOpenStatusScreen)() = nullptr;                     // UiMenuStateManager::CanOpenStatusScreen
    bool (*isModalDialogShown)() = nullptr;                      // UiWidgetManager::modalDialogShown
    bool (*isGlobalRampActive)(int32_t ramp) = nullptr;          // qel::IsGlobalRampActive
    float (*getGlobalRampValue)(int32_t ramp) = nullptr;         // qel::GetGlobalRampValue
    bool (*hasGlobalRampReachedTarget)(int32_t ramp) = nullptr;  // qel::HasGlobalRampReachedTarget
    bool (*isBenchmarkRunning)() = nullptr;                      // qel::IsBenchmarkRunning
    void (*endBenchmarkRun)(bool stop) = nullptr;                // EndBenchmarkRun
    void (*pushMenuState)(int32_t id, float fadeTime) = nullptr; // UiMenuStateManager::PushMenuState

    // The reduced and the full update.
    void (*pumpPendingStreamLayers)(uint32_t budgetUs) = nullptr; // qel::StreamingStep
    void (*npcThreatUpdate)(float seconds) = nullptr;             // NpcThreat::Update
    void (*squadControllerComponents)(float seconds) = nullptr;   // SquadControllerComponent pass
    void (*controllerComponents)(float seconds) = nullptr; // PlayerController and qel::ControllerComponent
    void (*projectileComponents)(GameFrameState& state) = nullptr;     // ProjectileComponent pass
    void (*fluidContainerComponents)(GameFrameState& state) = nullptr; // FluidContainerComponent pass
    void (*updateSpawnerComponents)(GameFrameState& state) = nullptr;  // SpawnerComponents::Update
    void (*processInstanceBirths)(uint32_t budgetUs) = nullptr;        // Instance::ProcessBirths
    void (*physicsWorldStep)(float step) = nullptr;                    // PhysicsWorld::Step
    void (*startClothJobs)(bool photoMode) = nullptr;                  // qel::ClothJobs::Start

    // The full update.
    bool (*isFullScreenMoviePlaying)() = nullptr;
    void (*setBirthBudget)(uint32_t budgetUs) = nullptr; // Instance::SetBirthBudget
    void (*stepNamedValueLoader)(bool block) = nullptr;  // NamedValueLoader::Step
    void (*setParallelQueryMode)(bool enter) = nullptr;  // qel::CollisionSceneClient::SetParallelQueryMode
    bool (*hasAiJobChain)() = nullptr;
    void (*waterVolumeComponents)(float step) = nullptr;                    // WaterVolumeComponent pass
    void (*npcPostTransform)(const char* label, int32_t channel) = nullptr; // NpcPostTransform::Update
    void (*multibodyBeginSubSteps)(float step) = nullptr;                   // MultibodyClient::BeginSubSteps
    void (*renderVolumeComponents)(int32_t pass) = nullptr;   // passes 0 to 2 of GenericRenderVolumeComponent
    void (*multibodySubStep)(float step) = nullptr;           // MultibodyClient::SubStep
    void (*updateDialogue)(float unscaledSeconds) = nullptr;  // DialogueManager::Update
    void (*multibodySubStepsRemaining)(float step) = nullptr; // MultibodyClient::SubStepsRemaining
    void (*npcMovers)(float seconds) = nullptr;               // NpcMovers::Update
    void (*navigationUpdate)(float seconds, int32_t limit) = nullptr; // NavigationUpdate
    void (*sectionLoadingStep)(int32_t budget) = nullptr;             // SectionLoadingStep
    bool (*isPhotoModeSessionActive)() = nullptr;
    bool (*isFirstPersonVrActive)() = nullptr;
    bool (*hasCameraChanged)() = nullptr; // the camera manager's current camera changed

    // The photo mode.
    void (*updateControllerComponent)(Instance* instance) = nullptr; // the instance's controller component
    float (*getPhotoModeStepValue)() = nullptr;                      // PhotoModeSession::Get's step value
    void (*markInstanceForRedraw)(Instance* instance) = nullptr;

    // The render camera (PrepareRenderCamera).
    bool (*gameRenderExists)() = nullptr;
    bool (*isGameRenderActive)() = nullptr;
    // The camera manager's current camera state (the manager is created on first use).
    const void* (*getCameraState)() = nullptr;
    void (*startVisibleInstanceJob)(const void* cameraState) = nullptr; // qel::StartVisibleInstanceJob
    void (*gameplayRenderPrepare)(const void* cameraState) = nullptr;   // GameplayRenderPrepare

    // The FX views (UpdateEffectsView, UpdateEffectsViewLate).
    bool (*getGameRenderView)(WorldRenderView* out) = nullptr; // false without a game render view
    bool (*getActiveCameraFov)(float* fov) = nullptr;          // false without an active camera
    // The instance's world position and stream unit id; false without an instance.
    bool (*getInstancePlacement)(Instance* instance, qel::Vector3* position, int32_t* unitId) = nullptr;
    void (*worldFxStep)(float seconds, uint32_t worldUpdateCount) = nullptr; // WorldFxStep
    void (*fxPlayerStep)(float seconds, Instance* player) = nullptr;         // qel::FxPlayerStep
    void (*fxSetView)(const WorldFxView& view) = nullptr;                    // qel::FxSetView
    void (*fxParticleStep)(float seconds, const qel::Vector3& playerPosition, int32_t unitId,
                           uint32_t worldUpdateCount) = nullptr;              // qel::FxParticleStep
    void (*fxLateStep)(const GameFrameState& state, int32_t flags) = nullptr; // qel::FxLateStep

    // The player root motion (ApplyPlayerRootMotion): the global player list and what the motion reads
    // and writes of a player and its instance.
    uint32_t (*getPlayerCount)() = nullptr;
    Player* (*getPlayer)(uint32_t index) = nullptr;
    Instance* (*getPlayerInstance)(Player* player) = nullptr;
    bool (*hasHeldObject)(Player* player) = nullptr;
    uint32_t (*getAnimFlags)(Instance* instance) = nullptr;    // 0 without an animation component
    int32_t (*getAnimRootState)(Instance* instance) = nullptr; // 0 without an animation component
    bool (*hasLiveParent)(Instance* instance) = nullptr;
    void (*detachHeldInstance)(Player* player) = nullptr; // Player::DetachHeldInstance
    void (*attachHeldInstance)(Player* player) = nullptr; // Player::AttachHeldInstance
    bool (*getChannelPosition)(Player* player, int32_t channel, qel::Vector3* out) = nullptr;
    // The instance's world position and Euler rotation (radians); false without them.
    bool (*getInstanceTransform)(Instance* instance, qel::Vector3* position,
                                 qel::Vector3* rotation) = nullptr;
    void (*accumulateChannelOffset)(Player* player, qel::Vector3* offset, int32_t channel) = nullptr;
    void (*applyPositionOffset)(Player* player, const qel::Vector3& offset, int32_t channel) = nullptr;
    void (*applyRotationOffset)(Player* player, const qel::Vector3& offset, int32_t channel) = nullptr;
    void (*addPlayerOffset)(Player* player, const qel::Vector3& offset) = nullptr; // the player's own offset
    void (*rebuildTransforms)(Instance* instance, const qel::Matrix& change) = nullptr;
};

void SetWorldServices(const WorldServices& services);
const WorldServices& GetWorldServices();

// Connects every entry whose implementation exists in the game and the engine; the other entries keep what
// they hold. Called once at start-up.
void ConnectWorldServices();

// The local player's live instance: the network manager's local user's player info (the first), its
// player's instance, and only when the instance's handle still names its slot; else null.
Instance* FindLocalPlayerInstance();
