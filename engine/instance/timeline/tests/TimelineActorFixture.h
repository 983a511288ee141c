// A fixture for timelines with effect keys: the effect-key record is entered as a RIR record, a placement
// is made for it, the wall clock is driven by hand, and the neighbours of the actors (animation layers,
// physics, player, substitutes) are recording fakes.
#pragma once

#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineInstance.h"
#include "engine/instance/timeline/TimelineInstanceServices.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/NamedValueRef.h"
#include "tools/ashdata/TimelineDataWriter.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace timeline_test {

using namespace qel;

struct FakeLayer {
    bool active = true;
    bool enabled = false;
    uint16_t bound = 0xFFFF;
    std::vector<float> restarts; // blend seconds of each restart
    std::vector<float> ticks;    // each evaluation
    int stops = 0;
};

struct FakeActor {
    bool animates = true;
    FakeLayer layers[2];
};

struct World {
    uint32_t clock = 1000;
    uint32_t frameMs = 0;
    std::map<uint64_t, FakeActor> actors; // by handle
    std::map<uint16_t, float> animationFrames;
    std::vector<std::string> calls;
    std::vector<const uint8_t*> effects; // data of the effect keys handed to the instance, in order
    TimelineActorPlacement actorPlacement = TimelineActorPlacement::Missing;
    Instance* substitute = nullptr;
    bool collisionOn = true;
    std::map<int32_t, uint64_t> interactUsers; // the interactable's users by slot ID
};

inline World& TheWorld() {
    static World world;
    return world;
}

inline std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}

inline FakeLayer* AsLayer(AnimTimelineLayerNode* node) {
    return reinterpret_cast<FakeLayer*>(node);
}

class TimelineActorFixture : public ::testing::Test {
protected:
    static constexpr int32_t RirId = 4242;

    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        TheWorld() = World();
        InitResolveSystem("data\\");
        m_section = GetSectionType(SectionType_RIRData);

        TimelineServices services;
        services.clockMs = [] { return TheWorld().clock; };
        services.frameNumber = [] { return uint32_t(1); };
        services.isStreamingIdle = [] { return true; };
        SetTimelineServices(services);

        InstanceServiceHooks hooks = GetInstanceServiceHooks();
        m_savedHooks = hooks;
        hooks.startEffect = [](Instance*, const void* data, const InstanceResponseParams&) {
            TheWorld().effects.push_back(static_cast<const uint8_t*>(data));
        };
        hooks.startPhysicsPose = [](Instance*, const void* data, float, bool) {
            const auto* blend = static_cast<const TimelinePoseBlend*>(data);
            TheWorld().calls.push_back(blend == nullptr ? "pose start none"
                                                        : "pose start " + std::to_string(blend->mode) + " " +
                                                              Num(blend->firstBlend) + " " + Num(blend->secondBlend));
        };
        hooks.endPhysicsPose = [](Instance*, const void* data, float) {
            const auto* blend = static_cast<const TimelinePoseBlend*>(data);
            TheWorld().calls.push_back(blend == nullptr ? "pose end none"
                                                        : "pose end " + std::to_string(blend->mode) + " " +
                                                              Num(blend->firstBlend) + " " + Num(blend->secondBlend));
        };
        SetInstanceServiceHooks(hooks);
        ConnectTimelineInstancesToInstances();

        TimelineAnimationServices anim;
        anim.hasAnimComponent = [](Instance* instance) {
            auto it = TheWorld().actors.find(instance->GetHandle());
            return it != TheWorld().actors.end() && it->second.animates;
        };
        anim.findLayer = [](Instance* instance, uint32_t index, bool, void**) -> AnimTimelineLayerNode* {
            auto it = TheWorld().actors.find(instance->GetHandle());
            if (it == TheWorld().actors.end() || !it->second.animates) {
                return nullptr;
            }
            return reinterpret_cast<AnimTimelineLayerNode*>(&it->second.layers[index]);
        };
        anim.isLayerActive = [](AnimTimelineLayerNode* node) { return AsLayer(node)->active; };
        anim.bindAnimation = [](AnimTimelineLayerNode* node, uint16_t id) { AsLayer(node)->bound = id; };
        anim.enableLayer = [](AnimTimelineLayerNode* node, bool on) { AsLayer(node)->enabled = on; };
        anim.restartLayer = [](AnimTimelineLayerNode* node, float blend) { AsLayer(node)->restarts.push_back(blend); };
        anim.evaluateLayer = [](AnimTimelineLayerNode* node, float ticks) { AsLayer(node)->ticks.push_back(ticks); };
        anim.stopLayer = [](AnimTimelineLayerNode* node) { ++AsLayer(node)->stops; };
        // A reference is loaded when its animation is known: the ID at +0 is copied to +2.
        anim.resolveAnimation = [](uint8_t* ref) -> uint16_t {
            uint16_t id;
            std::memcpy(&id, ref, 2);
            if (TheWorld().animationFrames.count(id) == 0) {
                return 0xFFFF;
            }
            std::memcpy(ref + 2, &id, 2);
            return id;
        };
        anim.animationFrames = [](uint16_t id) {
            auto it = TheWorld().animationFrames.find(id);
            return it != TheWorld().animationFrames.end() ? it->second : 0.0f;
        };
        SetTimelineAnimationServices(anim);

        TimelineActorServices actors = GetTimelineActorServices();
        actors.hasProxy = [](Instance*) { return true; };
        actors.isCollisionOn = [](Instance*) { return TheWorld().collisionOn; };
        actors.switchCollision = [](Instance*, bool on, uint32_t reason) {
            TheWorld().collisionOn = on;
            TheWorld().calls.push_back(std::string(on ? "collision on " : "collision off ") + std::to_string(reason));
        };
        actors.actorPlacement = [](uint64_t) { return TheWorld().actorPlacement; };
        actors.birthSubstitute = [](uint16_t objectId, uint32_t, uint64_t) {
            TheWorld().calls.push_back("substitute " + std::to_string(objectId));
            return TheWorld().substitute;
        };
        actors.hideAndRemove = [](Instance* instance) {
            TheWorld().calls.push_back("hide and remove " + std::to_string(instance->GetUniqueID()));
        };
        actors.frameMs = [] { return TheWorld().frameMs; };
        actors.interactableUser = [](Instance*, int32_t slotId) -> uint64_t {
            auto it = TheWorld().interactUsers.find(slotId);
            return it != TheWorld().interactUsers.end() ? it->second : 0;
        };
        SetTimelineActorServices(actors);

        TimelinePlayerServices player;
        player.cinematicModeValue = [](Instance*, uint32_t index) -> const char* {
            static const std::string names[14] = {"cine_mode_0", "cine_mode_1", "cine_mode_2", "cine_mode_3",
                                                  "cine_mode_4", "cine_mode_5", "cine_mode_6", "cine_mode_7",
                                                  "cine_mode_8", "cine_mode_9", "cine_mode_10", "cine_mode_11",
                                                  "cine_mode_12", "cine_mode_13"};
            return names[index].c_str();
        };
        player.lastAnimationVelocity = [](Instance*, Vector3& out) {
            out = Vector3{1.0f, 2.0f, 3.0f, 0.0f};
            return true;
        };
        player.detachFromMarkup = [](Instance*) { TheWorld().calls.push_back("detach from markup"); };
        player.clearMarkupTarget = [](Instance*, uint32_t slot, bool reset) {
            TheWorld().calls.push_back("clear markup target " + std::to_string(slot) + (reset ? " reset" : ""));
        };
        player.resetActionTable = [](Instance*) { TheWorld().calls.push_back("reset action table"); };
        player.injectVelocity = [](Instance*, int32_t kind, int32_t space, const Vector3& v, const char* reason) {
            TheWorld().calls.push_back("velocity " + std::to_string(kind) + " " + std::to_string(space) + " " +
                                       Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + " " + reason);
        };
        SetTimelinePlayerServices(player);
    }

    void TearDown() override {
        ClearTimelineInstances();
        for (Instance* instance : m_instances) {
            TimelinePlacement::Destroy(instance);
        }
        for (Instance* it = InstanceArray::Get().First(); it != nullptr; it = InstanceArray::Get().Next(it)) {
            NamedValueComponent::Remove(uint32_t(it->GetHandle()));
            HierarchyComponent::Remove(uint32_t(it->GetHandle()));
            TransformComponent::Remove(uint32_t(it->GetHandle()));
        }
        InstanceArray::Get().Clear();
        HierarchyComponent::ProcessSiblingOrders();
        Instance::ProcessTransformUpdateList();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
        if (m_section != nullptr && RIRDataSection::GetRecord(RirId) != nullptr) {
            m_section->Release(RirId);
        }
        SetInstanceServiceHooks(m_savedHooks);
        SetTimelineServices({});
        SetTimelineAnimationServices({});
        SetTimelineActorServices({});
        SetTimelinePlayerServices({});
    }

    // Enters the written record as the RIR record of RirId, cut to `size` bytes when given, with its
    // pointers resolved into the record's own data.
    const uint8_t* InstallEffectKeys(const ashdata::EffectKeyRecordSpec& spec, size_t size = 0) {
        const ashdata::WrittenTimelineRecord written = ashdata::WriteEffectKeyRecord(spec);
        const std::string& bytes = written.payload.Data();
        const size_t length = size != 0 ? size : bytes.size();
        bool existed = false;
        EXPECT_EQ(m_section->CreateTyped(RirId, 0, 0, uint32_t(length), &existed), RirId);
        m_section->WriteData(RirId, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(length), 0);
        auto* data = static_cast<uint8_t*>(RIRDataSection::GetData(RirId, false));
        for (const auto& [field, target] : written.pointers) {
            if (field + 8 <= length) {
                const uint8_t* pointer = data + target;
                std::memcpy(data + field, &pointer, sizeof(pointer));
            }
        }
        RIRDataSection::GetRecord(RirId)->flags &= uint8_t(~RIRDataSection::RecordFlag_Unresolved);
        return data;
    }

    Instance* MakeInstance(uint64_t uniqueId, const Vector3& position = Vector3{}) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueId);
        TransformComponent::Create(instance->GetHandle());
        HierarchyComponent::Create(instance->GetHandle());
        instance->m_position = position;
        instance->BuildInitialBoneMatrices();
        return instance;
    }

    // An actor that animates (a fake animation graph with two layers).
    Instance* MakeActor(uint64_t uniqueId, bool animates = true) {
        Instance* instance = MakeInstance(uniqueId);
        TheWorld().actors[instance->GetHandle()].animates = animates;
        return instance;
    }

    FakeLayer& LayerOf(const Instance* instance, uint32_t index) {
        return TheWorld().actors[instance->GetHandle()].layers[index];
    }

    // A placement for a timeline of that duration whose effect keys are the installed record.
    struct ActorSlot {
        const char* name;
        int32_t slotId;
    };
    TimelinePlacement* Place(float duration, const std::vector<ActorSlot>& slots = {}) {
        ashdata::TimelineSpec spec;
        spec.duration = duration;
        spec.effectKeyRirId = RirId;
        m_data.push_back(std::make_unique<ashdata::LoadedTimelineBytes>(ashdata::WriteTimelineData(spec).Load()));
        const uint8_t* data = m_data.back()->Data();
        m_records.push_back(std::make_unique<uint64_t[]>(TimelinePlacementRecord_Size / 8 + 1));
        uint8_t* record = reinterpret_cast<uint8_t*>(m_records.back().get());
        std::memset(record, 0, TimelinePlacementRecord_Size);
        std::memcpy(record + TimelinePlacementRecord_Data, &data, sizeof(data));
        if (!slots.empty()) {
            m_slots.push_back(std::make_unique<uint64_t[]>(slots.size() * TimelineActorSlot_Size / 8));
            auto* slotBytes = reinterpret_cast<uint8_t*>(m_slots.back().get());
            for (size_t i = 0; i < slots.size(); ++i) {
                std::memcpy(slotBytes + i * TimelineActorSlot_Size + TimelineActorSlot_Name, &slots[i].name,
                            sizeof(slots[i].name));
                std::memcpy(slotBytes + i * TimelineActorSlot_Size + TimelineActorSlot_SlotId, &slots[i].slotId, 4);
            }
            const uint32_t count = uint32_t(slots.size());
            std::memcpy(record + TimelinePlacementRecord_ActorSlots, &slotBytes, sizeof(slotBytes));
            std::memcpy(record + TimelinePlacementRecord_ActorSlotCount, &count, sizeof(count));
        }
        Instance* instance = MakeInstance(9000 + m_instances.size());
        m_instances.push_back(instance);
        return TimelinePlacement::Create(instance, record);
    }

    // Play: the request loads, the next frame starts (the first advance adds 34 ms).
    void Start(TimelinePlacement& placement) {
        placement.GetMachine().Play(&m_owner);
        UpdateAllTimelinePlacements();
        UpdateTimelineInstances();
    }
    void Frame(uint32_t ms) {
        TheWorld().clock += ms;
        TheWorld().frameMs = ms;
        UpdateAllTimelinePlacements();
        UpdateTimelineInstances();
    }
    // Frames of `ms` until the placement's time reaches `time` (at most 1000 frames).
    void RunUntil(TimelinePlacement& placement, float time, uint32_t ms = 33) {
        for (int i = 0; i < 1000 && placement.GetCurrentTime() < time &&
                        placement.GetMachine().GetStateId() != TimelineState_None;
             ++i) {
            Frame(ms);
        }
    }

    static bool InstanceBool(Instance* instance, const char* name) {
        NamedValueRef ref;
        ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName(name), instance->GetHandle());
        return ref.GetBool();
    }
    static float InstanceFloat(Instance* instance, const char* name) {
        NamedValueRef ref;
        ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName(name), instance->GetHandle());
        return ref.GetFloat();
    }

    TimelineOwner m_owner;
    ResolveSection* m_section = nullptr;
    InstanceServiceHooks m_savedHooks;
    std::vector<Instance*> m_instances;
    std::vector<std::unique_ptr<ashdata::LoadedTimelineBytes>> m_data;
    std::vector<std::unique_ptr<uint64_t[]>> m_records;
    std::vector<std::unique_ptr<uint64_t[]>> m_slots;
};

} // namespace timeline_test
