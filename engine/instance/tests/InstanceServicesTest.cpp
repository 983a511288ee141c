#include "engine/instance/Instance.h"

#include "engine/core/event/EventListener.h"
#include "engine/core/event/EventSystem.h"
#include "engine/core/string/SharedString.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceListener.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/NamedValue.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/SymbolManager.h"
#include "engine/sound/SoundEngineState.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the fakes of the neighbouring services were asked, in order.
std::vector<std::string>& SvcCalls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}
void SvcCall(const std::string& text) {
    SvcCalls().push_back(text);
}
std::string SvcF(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

// A record of design data built field by field.
struct SvcRecord {
    explicit SvcRecord(size_t size) : bytes(size, 0) {}
    template <class T> SvcRecord& Put(size_t offset, T value) {
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
        return *this;
    }
    const uint8_t* Data() const { return bytes.data(); }
    std::vector<uint8_t> bytes;
};

// An event-response list: records of (control, start time, event ID, data), then the end marker.
struct SvcResponseList {
    SvcResponseList& Add(uint16_t control, int16_t startTime, uint8_t eventId, const void* data) {
        SvcRecord record(16);
        record.Put<uint16_t>(0, control).Put<int16_t>(2, startTime).Put<uint8_t>(4, eventId).Put(8, data);
        bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
        return *this;
    }
    const uint8_t* End() {
        Add(0xFFFF, 0, 0, nullptr);
        return bytes.data();
    }
    std::vector<uint8_t> bytes;
};
uint16_t SvcControl(uint16_t type, uint16_t group = 0, bool disabled = false) {
    return uint16_t(type | (disabled ? 0x8 : 0) | (group << 5));
}

// The stream component the fakes keep: its flags and unit.
struct SvcFakeStream {
    uint32_t flags = 0;
    uint32_t unit = 0;
    uint32_t previous = 0;
};
SvcFakeStream* SvcAsFake(const qel::StreamComponent* component) {
    return reinterpret_cast<SvcFakeStream*>(const_cast<qel::StreamComponent*>(component));
}
SvcFakeStream Svcg_createdStream;
Instance* Svcg_actor = nullptr;
int Svcg_play = 0;

InstanceServiceHooks SvcRecordingHooks() {
    InstanceServiceHooks h;
    h.setDrawableHidden = [](Instance*, bool hidden) { SvcCall(hidden ? "drawable hidden" : "drawable shown"); };
    h.switchLights = [](Instance*, bool on) { SvcCall(on ? "lights on" : "lights off"); };
    h.setCollisionEnabled = [](Instance*, bool on) { SvcCall(on ? "collision on" : "collision off"); };
    h.streamFlags = [](const qel::StreamComponent* c) { return SvcAsFake(c)->flags; };
    h.createStreamComponent = [](Instance* instance, uint32_t oldUnit) {
        SvcCall("stream created from " + std::to_string(oldUnit));
        Svcg_createdStream = SvcFakeStream{0, oldUnit, 0};
        auto* component = reinterpret_cast<qel::StreamComponent*>(&Svcg_createdStream);
        instance->SetComponent(component, qel::ComponentSlotOf<qel::StreamComponent>::Get());
        return component;
    };
    h.streamMoveInstance = [](qel::StreamComponent* c, Instance*, uint32_t unit) {
        SvcCall("stream move to " + std::to_string(unit));
        SvcAsFake(c)->unit = unit;
    };
    h.streamSetCurrentUnit = [](qel::StreamComponent* c, uint32_t unit) {
        SvcCall("stream current " + std::to_string(unit));
        SvcAsFake(c)->previous = SvcAsFake(c)->unit;
        SvcAsFake(c)->unit = unit;
    };
    h.startPhysicsPose = [](Instance*, const void*, float blend, bool option) {
        SvcCall("pose start " + SvcF(blend) + (option ? " option" : ""));
    };
    h.endPhysicsPose = [](Instance*, const void*, float blend) { SvcCall("pose end " + SvcF(blend)); };
    h.startEffect = [](Instance*, const void* effect, const InstanceResponseParams& params) {
        SvcCall(std::string("effect ") + static_cast<const char*>(effect) +
             ((params.flags & InstanceResponseParams::Flag_Position) != 0 ? " at " + SvcF(params.position.x) : ""));
    };
    h.applyGraphicsCommand = [](Instance*, const void* command) {
        SvcCall(std::string("graphics ") + static_cast<const char*>(command));
    };
    h.soundGameObject = [](const void* spec, Instance*) -> void* {
        return *static_cast<const uint32_t*>(spec) == 0xDEAD ? nullptr : &Svcg_play;
    };
    h.placeGameObject = [](void*, const qel::Vector3& p) { SvcCall("sound at " + SvcF(p.x)); };
    h.placeGameObjectAtAttach = [](void*, Instance*, uint8_t mode, int16_t bone) {
        SvcCall("sound attached mode " + std::to_string(mode) + " bone " + std::to_string(bone));
    };
    h.setSwitchFromTable = [](void*, uint32_t index, uint32_t value) {
        SvcCall("switch table " + std::to_string(index) + "=" + std::to_string(value));
    };
    h.postEvent = [](void*, uint32_t id, uint32_t flags) -> void* {
        SvcCall("post " + std::to_string(id) + " flags " + std::to_string(flags));
        return &Svcg_play;
    };
    h.postGlobalEvent = [](uint32_t id, uint32_t flags) -> void* {
        SvcCall("post global " + std::to_string(id) + " flags " + std::to_string(flags));
        return id == 0 ? nullptr : &Svcg_play;
    };
    h.setSyncSound = [](Instance*, void*) { SvcCall("sync sound"); };
    h.playBarkLine = [](Instance*, const uint8_t* line) {
        SvcCall("bark " + std::to_string(line[0]));
        return true;
    };
    h.setSwitch = [](Instance*, uint32_t g, uint32_t s) {
        SvcCall("switch " + std::to_string(g) + "=" + std::to_string(s));
    };
    h.setRTPC = [](void*, uint32_t id, float v) { SvcCall("rtpc " + std::to_string(id) + "=" + SvcF(v)); };
    h.setGlobalRTPC = [](uint32_t id, float v) { SvcCall("global rtpc " + std::to_string(id) + "=" + SvcF(v)); };
    h.hasSkeletalSound = [](Instance*) { return true; };
    h.skeletalSlot = [](Instance*, int32_t slot, uint8_t mode) {
        SvcCall("skeletal slot " + std::to_string(slot) + " mode " + std::to_string(mode));
    };
    h.skeletalList = [](Instance*, const uint8_t*, uint8_t mode) { SvcCall("skeletal list mode " + std::to_string(mode)); };
    h.setModelInstanceValue = [](Instance*, float v) {
        SvcCall("model value " + SvcF(v));
        return true;
    };
    h.actorInstance = [](Instance*, int32_t index) { return index == 2 ? Svcg_actor : nullptr; };
    h.lightSwitch = [](const InstanceLightTarget& t, uint8_t mode, float blend) {
        SvcCall("light " + std::to_string(t.kind) + ":" + std::to_string(t.group) + "/" + std::to_string(t.reference[1]) +
             " switch " + std::to_string(mode) + " in " + SvcF(blend));
    };
    h.lightValue = [](const InstanceLightTarget&, uint32_t which, float value, float blend) {
        SvcCall("light value " + std::to_string(which) + "=" + SvcF(value) + " in " + SvcF(blend));
    };
    h.fireTimelineOutput = [](Instance*, uint32_t hash, uint32_t code, const uint8_t*) {
        SvcCall("output " + std::to_string(hash) + " code " + std::to_string(code));
        return true;
    };
    h.playTimelineAnimation = [](Instance*, const uint8_t*, float start) { SvcCall("timeline animation at " + SvcF(start)); };
    return h;
}

class InstanceServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SvcCalls().clear();
        Svcg_actor = nullptr;
        m_savedSymbols = qel::SymbolManager::Exchange(new qel::SymbolManager);
        InstanceArray::Get().Setup("InstanceArray");
        qel::ObjectZoneManager::Reset();
        qel::NamedValueMap::CreateGlobal();
        SetInstanceServiceHooks(SvcRecordingHooks());
        Instance::SetStreamUnitReader([](const qel::StreamComponent* c) { return SvcAsFake(c)->unit; });
        qel::SoundEngineStates::Reset();
    }
    void TearDown() override {
        for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
            qel::NamedValueComponent::Remove(uint32_t(i->GetHandle()));
            delete i->m_objectRef;
            i->m_objectRef = nullptr;
        }
        if (EventSystem::Get() != nullptr) {
            EventSystem::Destroy();
        }
        SetInstanceServiceHooks({});
        SetInstanceBirthServices({});
        Instance::SetStreamUnitReader(nullptr);
        qel::NamedValueMap::DestroyGlobal();
        InstanceArray::Get().Clear();
        qel::ObjectZoneManager::Reset();
        qel::SymbolManager::Exchange(m_savedSymbols)->Release();
        if (m_savedSymbols != nullptr) {
            m_savedSymbols->Release();
        }
    }

    Instance* Make(uint64_t uniqueId) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueId);
        return instance;
    }
    // Files a built object zone; the instance gets a reference to it.
    void GiveZone(Instance* instance, ashdata::ZoneSectionBuilder& builder, uint32_t zoneId) {
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        m_storage.push_back(std::unique_ptr<uint64_t[]>(new uint64_t[size / 8 + 1]()));
        auto* base = reinterpret_cast<uint8_t*>(m_storage.back().get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        ASSERT_TRUE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        qel::ObjectZoneManager::Get()->OnZoneFileLoaded(zoneId);
        instance->m_objectRef = qel::ObjectZoneRef::Create(zoneId);
        ASSERT_NE(instance->m_objectRef, nullptr);
    }

    qel::SymbolManager* m_savedSymbols = nullptr;
    std::vector<std::unique_ptr<uint64_t[]>> m_storage;
};

// ---- messages and queries ---------------------------------------------------------------------------

std::vector<std::string> Svcg_received;

void SvcTypeMessage(Instance* instance, uint32_t message, void* data, Instance*) {
    // An object type's message function passes every message through the hide handling first.
    if (instance->HandleHideMessage(message, data) != 0) {
        Svcg_received.push_back("type " + std::to_string(message));
    }
}

intptr_t SvcTypeQuery(Instance* instance, int32_t query) {
    Svcg_received.push_back("query " + std::to_string(query) + " caller " + std::to_string(Instance::GetQueryCaller()));
    return intptr_t(instance->GetUniqueID()) * 10 + query;
}

TEST_F(InstanceServicesTest, MessagesAndQueriesReachTheObjectTypeAndTheHideMessageTheComponents) {
    Svcg_received.clear();
    Instance* instance = Make(7);
    EXPECT_EQ(instance->Query(3), 0); // no object component
    qel::ObjectComponent object;
    instance->SetComponent(&object, 9);
    EXPECT_EQ(instance->Query(3), 0); // no query function
    qel::ObjectTypeHandlers handlers;
    handlers.query = &SvcTypeQuery;
    handlers.message = &SvcTypeMessage;
    object.SetHandlers(handlers);

    EXPECT_EQ(instance->Query(3), 73);
    EXPECT_EQ(instance->QueryWithCaller(4, 99), 74);
    EXPECT_EQ(Instance::GetQueryCaller(), 0u); // cleared after the call
    instance->SendMessage(1234, nullptr);
    int hide = 1;
    instance->SendMessage(Instance::Message_Hide, &hide);
    EXPECT_EQ(Svcg_received, (std::vector<std::string>{"query 3 caller 0", "query 4 caller 99", "type 1234"}));
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"drawable hidden", "lights off", "collision off"}));
    EXPECT_NE(instance->m_flags & Instance::IF_COLLISION_DISABLED, 0u);

    SvcCalls().clear();
    instance->SendMessage(Instance::Message_Hide, nullptr);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"drawable shown", "lights on", "collision on"}));
    EXPECT_EQ(instance->m_flags & Instance::IF_COLLISION_DISABLED, 0u);

    // A removed instance takes no messages unless it keeps them.
    SvcCalls().clear();
    instance->m_flags |= Instance::IF_REMOVED;
    instance->SendMessage(Instance::Message_Hide, &hide);
    EXPECT_TRUE(SvcCalls().empty());
    instance->SetStateFlags(Instance::ISF_KEEP_FOR_MESSAGES);
    instance->SendMessage(Instance::Message_Hide, &hide);
    EXPECT_EQ(SvcCalls().size(), 3u);
    instance->TakeComponent<qel::ObjectComponent>(9);
}

TEST_F(InstanceServicesTest, ObjectNamesAndTypesComeFromTheObjectReference) {
    Instance* instance = Make(8);
    EXPECT_STREQ(instance->GetObjectName(), "");
    EXPECT_FALSE(instance->IsObjectType(21, true));
    ashdata::ZoneSectionBuilder builder(21, "object");
    builder.SetName("crate_small");
    builder.AddTag(500);
    GiveZone(instance, builder, 21);
    EXPECT_STREQ(instance->GetObjectName(), "crate_small");
    EXPECT_TRUE(instance->IsObjectType(21, false));
    EXPECT_FALSE(instance->IsObjectType(500, false));
    EXPECT_TRUE(instance->IsObjectType(500, true));
    const Instance::ObjectTypeTest tests[] = {{3, true}, {500, false}, {500, true}};
    EXPECT_FALSE(instance->IsAnyObjectType(tests, 2));
    EXPECT_TRUE(instance->IsAnyObjectType(tests, 3));
}

// ---- stream unit, script object, physics pose ---------------------------------------------------------

TEST_F(InstanceServicesTest, StreamUnitsMoveUnlessLockedWithoutAuthority) {
    Instance* instance = Make(9);
    instance->m_streamUnitId = 4;
    instance->SetStreamUnit(4, false); // the same unit: nothing
    EXPECT_TRUE(SvcCalls().empty());
    instance->SetStreamUnit(6, false); // no component yet: one is made and told the old unit
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"stream created from 4", "stream move to 6"}));
    EXPECT_EQ(Instance::GetStreamUnitId(instance), 6u);

    SvcCalls().clear();
    Svcg_createdStream.flags = InstanceServiceHooks::StreamFlag_UnitLocked;
    instance->SetStreamUnit(8, false);
    instance->MoveToStreamUnit(8, false);
    EXPECT_TRUE(SvcCalls().empty());
    instance->m_flags |= Instance::IF_AUTHORITY; // authority overrides the lock
    instance->MoveToStreamUnit(8, false);
    instance->m_flags &= ~Instance::IF_AUTHORITY;
    instance->SetStreamUnit(9, true); // so does force
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"stream current 8", "stream move to 9"}));
    EXPECT_EQ(Svcg_createdStream.previous, 6u);

    // MoveToStreamUnit without a component makes one and files the instance under the unit at once.
    Instance* other = Make(10);
    other->m_streamUnitId = 2;
    SvcCalls().clear();
    other->MoveToStreamUnit(5, false);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"stream created from 2", "stream current 5"}));
    EXPECT_EQ(Instance::GetStreamUnitId(other), 5u);
}

TEST_F(InstanceServicesTest, TheScriptObjectIsMadeOnDemandButNotForRemovedInstances) {
    static int s_object;
    InstanceBirthServices services;
    services.createScriptComponent = [](Instance* instance, void*) {
        SvcCall("script component");
        instance->m_scriptObject = &s_object;
    };
    SetInstanceBirthServices(services);
    Instance* removed = Make(11);
    removed->m_flags |= Instance::IF_REMOVED;
    EXPECT_EQ(removed->GetScriptObject(), nullptr);
    Instance* instance = Make(12);
    EXPECT_FALSE(instance->HasScriptObject());
    EXPECT_EQ(instance->GetScriptObject(), &s_object);
    EXPECT_EQ(instance->GetScriptObject(), &s_object);
    EXPECT_TRUE(instance->HasScriptObject());
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"script component"}));
}

TEST_F(InstanceServicesTest, ThePhysicsPoseMarksEveryAttachedDescendantOnceAndIsUndone) {
    Instance* root = Make(20);
    Instance* child = Make(21);
    Instance* grandchild = Make(22);
    Instance* other = Make(23);
    ASSERT_NE(qel::HierarchyComponent::Create(root->GetHandle()), nullptr);
    ASSERT_NE(qel::HierarchyComponent::Create(child->GetHandle()), nullptr);
    ASSERT_NE(qel::HierarchyComponent::Create(grandchild->GetHandle()), nullptr);
    child->m_hierarchy->AttachTo(root, 0, 0, 0, 0);
    grandchild->m_hierarchy->AttachTo(child, 0, 0, 0, 0);
    ASSERT_EQ(root->m_hierarchy->GetFirstChildInstance(), child);

    root->StartPhysicsPose(nullptr, 0.5f, true);
    root->StartPhysicsPose(nullptr, 0.25f, false); // already posed: nothing
    const uint32_t marked = Instance::ISF_ANCESTOR_PHYSICS_POSE | Instance::ISF_PHYSICS_POSE_OPTION;
    EXPECT_EQ(root->GetStateFlags() & (Instance::ISF_PHYSICS_POSE | Instance::ISF_PHYSICS_POSE_OPTION),
              Instance::ISF_PHYSICS_POSE | Instance::ISF_PHYSICS_POSE_OPTION);
    EXPECT_EQ(child->GetStateFlags() & marked, marked);
    EXPECT_EQ(grandchild->GetStateFlags() & marked, marked);
    EXPECT_EQ(other->GetStateFlags() & marked, 0u);

    root->EndPhysicsPose(nullptr, 1.0f);
    root->EndPhysicsPose(nullptr, 2.0f); // no longer posed: nothing
    EXPECT_EQ(root->GetStateFlags() & (Instance::ISF_PHYSICS_POSE | Instance::ISF_PHYSICS_POSE_OPTION), 0u);
    EXPECT_EQ(grandchild->GetStateFlags() & marked, 0u);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"pose start 0.5 option", "pose end 1"}));
}

// ---- event responses ----------------------------------------------------------------------------------

TEST_F(InstanceServicesTest, EventResponsesPlayTheirEffectSoundAndActionByEventAndGroup) {
    Instance* instance = Make(30);
    const SvcRecord sound = SvcRecord(0x50).Put<uint8_t>(0, 0).Put<uint32_t>(0x08, 555); // global post, no spec
    const SvcRecord action = SvcRecord(8).Put<uint16_t>(0, 1);                            // model value 0
    SvcResponseList list;
    const uint8_t* responses = list.Add(SvcControl(1), 0, 5, "spark")
                                   .Add(SvcControl(0, 3), 0, 5, sound.Data())
                                   .Add(SvcControl(2), 0, 5, action.Data())
                                   .Add(SvcControl(1, 0, true), 0, 5, "disabled")
                                   .Add(SvcControl(1), 0, 6, "other event")
                                   .Add(SvcControl(3, 2), 0, 5, "group two")
                                   .Add(SvcControl(4), 0, 5, nullptr)
                                   .End();
    const qel::Vector3 at{12.0f, 0.0f, 0.0f};
    instance->PlayEventFX(5, 3, &at, responses);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"effect spark at 12", "post global 555 flags 16", "model value 0"}));

    SvcCalls().clear();
    instance->PlayEventFX(5, 2, nullptr, responses); // group 2: the group-0 records and the graphics command
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"effect spark", "model value 0", "graphics group two"}));

    SvcCalls().clear();
    instance->PlayEventFX(Instance::EventResponse_Ignored, 0, nullptr, responses);
    instance->PlayEventFX(5, 0, nullptr, nullptr); // no effect data: nothing
    EXPECT_TRUE(SvcCalls().empty());

    // The default list is the effect data's.
    static const uint8_t* s_list;
    s_list = responses;
    InstanceServiceHooks hooks = SvcRecordingHooks();
    hooks.eventResponseList = [](const Instance*) { return s_list; };
    SetInstanceServiceHooks(hooks);
    instance->PlayEventFX(6, 1, nullptr, nullptr);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"effect other event"}));
}

TEST_F(InstanceServicesTest, TimedResponsesPlayTheirWindowAndReportWhetherTheListIsFinished) {
    Instance* instance = Make(31);
    SvcResponseList list;
    const uint8_t* responses = list.Add(SvcControl(1), 0, 0, "zero")
                                   .Add(SvcControl(1), 10, 0, "ten")
                                   .Add(SvcControl(1, 0, true), 20, 0, "disabled twenty")
                                   .End();
    EXPECT_FALSE(instance->PlayTimedResponses(responses, 0, 10));
    EXPECT_FALSE(instance->PlayTimedResponses(responses, 10, 20)); // only a disabled record is left, still
    EXPECT_TRUE(instance->PlayTimedResponses(responses, 20, 30));
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"effect zero", "effect ten"}));
}

TEST_F(InstanceServicesTest, AListWithoutItsEndMarkerIsReportedAndStops) {
    Instance* instance = Make(32);
    std::vector<uint8_t> endless(16 * 4097, 0);
    ash::testing::FatalErrorRecorder recorder;
    instance->PlayEventFX(1, 0, nullptr, endless.data());
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("no end marker"), std::string::npos);
}

// ---- sound actions ------------------------------------------------------------------------------------

SvcRecord SvcSoundAction(uint8_t kind, uint8_t flags, uint32_t spec) {
    SvcRecord record(0x50);
    record.Put<uint8_t>(0, kind).Put<uint8_t>(1, flags).Put<uint32_t>(0x08, 77).Put<uint32_t>(0x10, spec);
    return record;
}

TEST_F(InstanceServicesTest, SoundActionsOfEachKind) {
    Instance* instance = Make(40);
    const uint32_t switches[3] = {4, 5, 6};
    const qel::Vector3 at{3.0f, 0.0f, 0.0f};
    // Kind 0 with a spec and a position; flag 0x2 is passed on, 0x4 hands the play to the timeline.
    instance->PlaySoundAction(SvcSoundAction(0, 0x2 | 0x4 | 0x1, 1).Data(), &at, switches, false);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"sound at 3", "switch table 0=4", "switch table 1=5",
                                                 "switch table 2=6", "post 77 flags 18", "sync sound"}));
    SvcCalls().clear();
    // Without a spec: the global object; a spec without a game object posts nothing.
    instance->PlaySoundAction(SvcSoundAction(0, 0x1, 0).Data(), nullptr, nullptr, false);
    instance->PlaySoundAction(SvcSoundAction(0, 0x4, 0xDEAD).Data(), nullptr, nullptr, false);
    // Kind 1 needs its enabled byte; kind 2 sets the kit's state when both values are set.
    SvcRecord bark = SvcSoundAction(1, 0, 0);
    bark.Put<uint8_t>(0x04, 9);
    instance->PlaySoundAction(bark.Data(), nullptr, nullptr, false);
    bark.Put<uint8_t>(0x11, 1);
    instance->PlaySoundAction(bark.Data(), nullptr, nullptr, false);
    instance->PlaySoundAction(SvcSoundAction(2, 0, 0).Put<uint32_t>(0x04, 3).Put<uint32_t>(0x08, 0).Data(), nullptr,
                              nullptr, false);
    instance->PlaySoundAction(SvcSoundAction(2, 0, 0).Put<uint32_t>(0x04, 3).Put<uint32_t>(0x08, 8).Data(), nullptr,
                              nullptr, false);
    instance->PlaySoundAction(SvcSoundAction(3, 0, 0).Put<uint32_t>(0x04, 3).Put<uint32_t>(0x08, 8).Data(), nullptr,
                              nullptr, false);
    instance->PlaySoundAction(SvcSoundAction(4, 0, 1).Put<float>(0x48, 0.5f).Data(), nullptr, nullptr, false);
    instance->PlaySoundAction(SvcSoundAction(4, 0, 0).Put<float>(0x48, 0.75f).Data(), nullptr, nullptr, false);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"post global 77 flags 16", "bark 9", "switch 3=8", "rtpc 77=0.5",
                                                 "global rtpc 77=0.75"}));
    EXPECT_EQ(qel::SoundEngineStates::Get(3), 8u);
    EXPECT_EQ(qel::SoundEngineStates::GetSetCount(), 1u);
}

TEST_F(InstanceServicesTest, AMirroredSoundMapsItsBoneOnACopyAndLeavesTheRecordAlone) {
    Instance* instance = Make(41);
    ashdata::ZoneSectionBuilder builder(42, "object");
    for (int bone = 0; bone < 8; ++bone) {
        builder.AddBone(0, 0, 0, bone - 1);
    }
    builder.MapBoneId(100, 2);
    builder.MapBoneId(200, 5);
    builder.AddMirrorRange(1, 4, 3); // bones 1..3 mirror 4..6
    GiveZone(instance, builder, 42);
    instance->m_transform = qel::TransformComponent::Create(instance->GetHandle());
    ASSERT_NE(instance->m_transform, nullptr);

    SvcRecord byIndex = SvcSoundAction(0, 0, 1);
    byIndex.Put<uint8_t>(0x02, 1).Put<int16_t>(0x04, 2);
    instance->PlaySoundAction(byIndex.Data(), nullptr, nullptr, true);
    instance->PlaySoundAction(byIndex.Data(), nullptr, nullptr, true); // the record still names bone 2
    instance->PlaySoundAction(byIndex.Data(), nullptr, nullptr, false);
    SvcRecord byId = SvcSoundAction(0, 0, 1);
    byId.Put<uint8_t>(0x02, 2).Put<int16_t>(0x04, 100);
    instance->PlaySoundAction(byId.Data(), nullptr, nullptr, true);
    SvcRecord negative = SvcSoundAction(0, 0, 1);
    negative.Put<int16_t>(0x04, -3);
    instance->PlaySoundAction(negative.Data(), nullptr, nullptr, false);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"sound attached mode 1 bone 5", "post 77 flags 16",
                                                 "sound attached mode 1 bone 5", "post 77 flags 16",
                                                 "sound attached mode 1 bone 2", "post 77 flags 16",
                                                 "sound attached mode 2 bone 200", "post 77 flags 16",
                                                 "sound attached mode 0 bone 0", "post 77 flags 16"}));
    int16_t stored = 0;
    std::memcpy(&stored, byIndex.Data() + 4, 2);
    EXPECT_EQ(stored, 2);
    std::memcpy(&stored, negative.Data() + 4, 2);
    EXPECT_EQ(stored, -3);
    qel::TransformComponent::Remove(uint32_t(instance->GetHandle()));
    instance->m_transform = nullptr;
}

// ---- actions ------------------------------------------------------------------------------------------

TEST_F(InstanceServicesTest, ModelValueActionsAndKindsThatDoNothing) {
    Instance* plain = Make(50);
    plain->PlayAction(SvcRecord(8).Put<uint16_t>(0, 1).Data());
    plain->PlayAction(SvcRecord(8).Put<uint16_t>(0, 2).Put<int16_t>(4, 40).Data());
    plain->PlayAction(SvcRecord(8).Put<uint16_t>(0, 2).Put<int16_t>(4, 0).Data()); // no drawable data: 0.5
    plain->PlayAction(SvcRecord(8).Put<uint16_t>(0, 3).Data());
    Instance* drawn = Make(51);
    ashdata::ZoneSectionBuilder builder(52, "object");
    float drawable[2] = {0.0f, 0.3f};
    builder.AddTypeData("drawable", std::string(reinterpret_cast<const char*>(drawable), sizeof(drawable)));
    GiveZone(drawn, builder, 52);
    drawn->PlayAction(SvcRecord(8).Put<uint16_t>(0, 2).Put<int16_t>(4, -5).Data());
    drawn->PlayAction(SvcRecord(8).Put<uint16_t>(0, 3).Data());
    for (uint16_t kind : {0, 7, 82, 127, 200}) {
        plain->PlayAction(SvcRecord(0x40).Put<uint16_t>(0, kind).Data());
    }
    plain->PlayAction(SvcRecord(0x40).Put<uint16_t>(0, 83).Put<uint8_t>(6, 2).Put<uint8_t>(7, 7).Data());
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"model value 0", "model value 0.4", "model value 0.5",
                                                 "model value 0.5", "model value 0.3", "model value 0.3"}));
}

TEST_F(InstanceServicesTest, LightAndSkeletalSoundActionsApplyTheirOperationsInOrder) {
    Instance* instance = Make(53);
    SvcRecord light(0x20);
    light.Put<uint16_t>(0, 83).Put<uint16_t>(2, 7).Put<uint8_t>(6, 0).Put<uint8_t>(7, 0x7).Put<uint8_t>(8, 2);
    light.Put<float>(0x0C, 0.25f).Put<float>(0x10, 0.75f).Put<float>(0x14, -1.0f).Put<float>(0x18, 2.0f);
    light.Put<float>(0x1C, 0.0f);
    instance->PlayAction(light.Data());
    SvcRecord reference(0x20);
    reference.Put<uint16_t>(0, 83).Put<uint16_t>(2, 1).Put<uint16_t>(4, 33).Put<uint8_t>(6, 1).Put<uint8_t>(7, 0x4);
    reference.Put<float>(0x10, 9.0f);
    instance->PlayAction(reference.Data());

    SvcRecord skeletal(0x30);
    skeletal.Put<uint16_t>(0, 126).Put<uint8_t>(2, 1).Put<int32_t>(4, -1);
    instance->PlayAction(skeletal.Data()); // no slot, no lists: nothing
    skeletal.Put<int32_t>(4, 3).Put<uint32_t>(0x28, 1);
    instance->PlayAction(skeletal.Data());
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"light 0:7/0 switch 2 in 0", "light value 0=0.25 in 2",
                                                 "light value 1=0.75 in 0", "light value 1=9 in 0",
                                                 "skeletal slot 3 mode 1", "skeletal list mode 1"}));
}

TEST_F(InstanceServicesTest, NamedValueActionsWriteThroughTheScopeOfTheRecord) {
    Instance* instance = Make(60);
    Instance* actor = Make(61);
    Svcg_actor = actor;
    const auto action = [](const char* name, int32_t scope, int32_t type, int8_t actorIndex) {
        SvcRecord record(0x28);
        record.Put<uint16_t>(0, 86).Put<const char*>(8, name).Put<int32_t>(0x10, scope).Put<int32_t>(0x14, type);
        record.Put<int8_t>(0x24, actorIndex);
        return record;
    };
    instance->PlayAction(action("door_open", 0, 0, 0).Put<uint8_t>(0x18, 1).Data());
    instance->PlayAction(action("door_count", 2, 1, 0).Put<int32_t>(0x18, 12).Data());
    instance->PlayAction(action("aim", 2, 3, 2).Put<float>(0x18, 1).Put<float>(0x1C, 2).Put<float>(0x20, 3).Data());
    instance->PlayAction(action("nobody", 2, 1, 5).Put<int32_t>(0x18, 4).Data()); // no actor 5: nothing
    instance->PlayAction(action("intro_only", 1, 2, 0).Put<float>(0x18, 2.5f).Data());
    instance->PlayAction(action("bad_type", 0, 7, 0).Put<int32_t>(0x18, 4).Data());

    const qel::NamedValueMap* global = qel::NamedValueMap::GetGlobal();
    const qel::NamedValue* open = global->Find(qel::Symbol::FromName("door_open"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->GetBool());
    EXPECT_EQ(global->Find(qel::Symbol::FromName("bad_type")), nullptr);
    EXPECT_EQ(global->Find(qel::Symbol::FromName("intro_only")), nullptr);
    const qel::NamedValueComponent* own = Instance::GetNamedValueComponent(instance->GetHandle());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->FindValue(qel::Symbol::FromName("door_count"))->GetInt(), 12);
    EXPECT_EQ(own->FindValue(qel::Symbol::FromName("aim")), nullptr);
    EXPECT_EQ(own->FindValue(qel::Symbol::FromName("nobody")), nullptr);
    const qel::NamedValueComponent* actors = Instance::GetNamedValueComponent(actor->GetHandle());
    ASSERT_NE(actors, nullptr);
    const qel::Vector3 aim = actors->FindValue(qel::Symbol::FromName("aim"))->GetVector();
    EXPECT_EQ(aim, (qel::Vector3{1, 2, 3}));
}

// Events heard by the listeners of the test.
struct SvcHeard {
    uint32_t id;
    uint64_t target;
    std::vector<uint8_t> payload;
};
std::vector<SvcHeard> Svcg_heard;

void SvcHear(EventListener*, const EventId* id, EventPayload* payload, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(payload->data);
    Svcg_heard.push_back({*id, payload->target, std::vector<uint8_t>(bytes, bytes + size)});
    if (size == 32) {
        qel::SharedString* text = nullptr;
        std::memcpy(&text, bytes + 8, sizeof(text));
        if (text != nullptr) {
            Svcg_heard.back().payload.assign(text->CStr(), text->CStr() + std::strlen(text->CStr()));
        }
    }
}

TEST_F(InstanceServicesTest, EventActionsPostTheirValuesToTheTargetOrToEveryone) {
    Svcg_heard.clear();
    Instance::InstallEventTargetHooks(&qel::ObjectZone::GetObjectFlags);
    ASSERT_TRUE(EventSystem::Create());
    Instance* instance = Make(70);
    const EventId valueEvent = 0x1234;
    EventListener onInstance(valueEvent, instance, [](EventListener* l, const EventId* id, EventPayload* p) { SvcHear(l, id, p, 32); }, 0,
                             EventListener::Mode_Register);
    EventListener anywhere(valueEvent, uint64_t(0), [](EventListener* l, const EventId* id, EventPayload* p) { SvcHear(l, id, p, 32); }, 0,
                           EventListener::Mode_Register);
    const auto event = [](uint8_t mode, uint16_t valueType) {
        SvcRecord record(0x28);
        record.Put<uint16_t>(0, 4).Put<uint8_t>(3, mode).Put<int32_t>(4, 0x1234).Put<uint16_t>(8, valueType);
        return record;
    };
    instance->PlayAction(event(0, 2).Put<int16_t>(0x10, -7).Data());
    instance->PlayAction(event(1, 6).Put<uint32_t>(0x10, 99).Data());
    instance->PlayAction(event(2, 2).Data()); // other modes post nothing
    instance->PlayAction(event(1, 5).Put<const char*>(0x10, "hello").Data());
    ASSERT_GE(Svcg_heard.size(), 3u);
    int32_t widened = 0;
    uint32_t code = 0;
    std::memcpy(&code, Svcg_heard[0].payload.data(), 4);
    std::memcpy(&widened, Svcg_heard[0].payload.data() + 16, 4);
    EXPECT_EQ(code, 4u);
    EXPECT_EQ(widened, -7);
    // Value type 6 has type code 1 and no value.
    const SvcHeard& typeless = Svcg_heard[Svcg_heard.size() - 2];
    std::memcpy(&code, typeless.payload.data(), 4);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(std::vector<uint8_t>(typeless.payload.begin() + 16, typeless.payload.end()), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(std::string(Svcg_heard.back().payload.begin(), Svcg_heard.back().payload.end()), "hello");

    // Kind 5: the action-graph input event to the instance itself, the input number at byte 32.
    Svcg_heard.clear();
    EventListener inputs(EventSystem::GetEventId("AGInstanceNode_In_UsedByCodeOnly"), instance,
                         [](EventListener* l, const EventId* id, EventPayload* p) { SvcHear(l, id, p, 40); }, 0,
                         EventListener::Mode_Register);
    instance->PlayAction(SvcRecord(0x10).Put<uint16_t>(0, 5).Put<uint8_t>(3, 6).Put<int8_t>(4, 3).Put<float>(8, 1.5f).Data());
    ASSERT_EQ(Svcg_heard.size(), 1u);
    EXPECT_EQ(Svcg_heard[0].payload[32], 6);
    float value = 0;
    std::memcpy(&value, Svcg_heard[0].payload.data() + 16, 4);
    EXPECT_EQ(value, 1.5f);
}

TEST_F(InstanceServicesTest, NamedActionsReachTheLightAndTheTimeline) {
    Instance* instance = Make(80);
    SvcRecord output(0x20);
    output.Put<uint16_t>(0, 0x26).Put<const char*>(8, "Ab").Put<uint16_t>(0x10, 2);
    instance->PlayNamedAction(output.Data(), nullptr);
    SvcResponseList list;
    const SvcRecord key = SvcRecord(0xA0).Put<uint16_t>(0, 0x23);
    list.Add(SvcControl(4), 15, 1, key.Data()).End();
    instance->PlayEventFX(1, 0, nullptr, list.bytes.data());
    instance->PlayNamedAction(key.Data(), nullptr);
    instance->PlayNamedAction(SvcRecord(0x30).Put<uint16_t>(0, 0x99).Data(), nullptr);
    // "Ab": h = 0 ^ (0 + 0 + 65) = 65; h = 65 ^ (2080 + 16 + 98) = 65 ^ 2194.
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"output " + std::to_string(65u ^ 2194u) + " code 4",
                                                 "timeline animation at 15", "timeline animation at 0"}));
}

} // namespace

namespace {

TEST_F(InstanceServicesTest, InputEventsToReferencedInstancesFindTheirTargetThroughTheZone) {
    Svcg_heard.clear();
    Instance::InstallEventTargetHooks(&qel::ObjectZone::GetObjectFlags);
    ASSERT_TRUE(EventSystem::Create());
    Instance* instance = Make(90);
    ashdata::ZoneSectionBuilder builder(91, "object");
    builder.SetObjectFlags(0); // the zone has object data
    GiveZone(instance, builder, 91);
    // Placement reference data naming zone 91 by its marker; the target is the instance it resolves to
    // when owned by the acting instance.
    SvcRecord action(0x34);
    action.Put<uint16_t>(0, 6).Put<uint8_t>(3, 27).Put<int8_t>(4, 1).Put<uint8_t>(5, 4);
    action.Put<uint32_t>(0x08, 0x55).Put<int32_t>(0x08 + 0x0C, 91).Put<int32_t>(0x28, 8);
    qel::InstanceRef expected;
    expected.InitWithOwnerOrEmpty(action.Data() + 0x08, instance);
    const uint64_t targetId = expected.GetUniqueID();
    ASSERT_NE(targetId, 0u);
    Instance* target = Make(targetId);
    EventListener inputs(EventSystem::GetEventId("AGInstanceNode_In_UsedByCodeOnly"), target,
                         [](EventListener* l, const EventId* id, EventPayload* p) { SvcHear(l, id, p, 40); }, 0,
                         EventListener::Mode_Register);
    instance->PlayAction(action.Data());
    ASSERT_EQ(Svcg_heard.size(), 1u);
    EXPECT_EQ(Svcg_heard[0].payload[32], 4);

    // Through an actor: without the animation component's actor nothing is posted.
    action.Put<uint8_t>(3, 1);
    instance->PlayAction(action.Data());
    // A zone that is neither loaded nor among the instance's tags: nothing.
    action.Put<uint8_t>(3, 27).Put<int32_t>(0x08 + 0x0C, 0).Put<uint32_t>(0x30, 4444);
    instance->PlayAction(action.Data());
    EXPECT_EQ(Svcg_heard.size(), 1u);
}

// ---- responses at a position, animation events ---------------------------------------------------------

TEST_F(InstanceServicesTest, ResponsesAtAPositionPlayOnlyTheEnabledGroupZeroRecordsOfTheEvent) {
    Instance* instance = Make(60);
    SvcResponseList list;
    const uint8_t* responses = list.Add(SvcControl(1), 0, 9, "dust")
                                   .Add(SvcControl(1, 2), 0, 9, "group two")
                                   .Add(SvcControl(1, 0, true), 0, 9, "disabled")
                                   .Add(SvcControl(1), 0, 8, "other event")
                                   .Add(SvcControl(3), 0, 9, "decal")
                                   .End();
    Instance::PlayEventResponsesAt(responses, instance, 9, qel::Vector3{7.0f, 0.0f, 0.0f});
    Instance::PlayEventResponsesAt(responses, nullptr, 9, qel::Vector3{});
    Instance::PlayEventResponsesAt(nullptr, instance, 9, qel::Vector3{});
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"effect dust at 7", "graphics decal"}));
}

TEST_F(InstanceServicesTest, AnimationEventsPlayTheirResponseOnTheComponentsOwner) {
    static int s_script = 0;
    InstanceServiceHooks hooks = SvcRecordingHooks();
    hooks.collisionSwitchValues = [](const Instance* i, uint32_t values[3]) {
        if (i->GetUniqueID() != 61) {
            return false; // no collision component
        }
        values[0] = 1;
        values[1] = 2;
        values[2] = 3;
        return true;
    };
    hooks.runScriptAction = [](uint32_t id) { SvcCall("script action " + std::to_string(id)); };
    hooks.callScriptFixedMethod = [](void* script, int16_t value) {
        SvcCall(std::string(script == &s_script ? "script method " : "wrong object ") + std::to_string(value));
    };
    SetInstanceServiceHooks(hooks);
    Instance* instance = Make(61);
    instance->m_scriptObject = &s_script;
    qel::Component animation(instance);
    const qel::Vector3 at{2.0f, 0.0f, 0.0f};
    const SvcRecord sound = SvcSoundAction(0, 0, 1);
    const SvcRecord nothing = SvcRecord(8).Put<int16_t>(0, 28);
    const SvcRecord action = SvcRecord(8).Put<int16_t>(0, 29).Put<uint32_t>(4, 4242);
    const SvcRecord method = SvcRecord(8).Put<int16_t>(0, 31).Put<int16_t>(2, -5);
    const char effect[] = "\x05\x00 sparks";
    const SvcRecord modelValue = SvcRecord(8).Put<uint16_t>(0, 1);
    const InstanceAnimEventRecord records[] = {
        {0, sound.Data(), &at, 0},
        {1, nothing.Data(), nullptr, 0},
        {1, action.Data(), nullptr, 0},
        {1, method.Data(), nullptr, 0},
        {1, reinterpret_cast<const uint8_t*>(effect), nullptr, 0},
        {2, modelValue.Data(), nullptr, 0},
        {3, reinterpret_cast<const uint8_t*>("flash"), nullptr, 0},
    };
    for (const InstanceAnimEventRecord& record : records) {
        EXPECT_EQ(Instance::PlayAnimEventResponse(Instance::AnimCallback_EventResponse, &animation, &record, 0), 0);
    }
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"sound at 2", "switch table 0=1", "switch table 1=2",
                                                 "switch table 2=3", "post 77 flags 16", "script action 4242",
                                                 "script method -5", std::string("effect ") + effect,
                                                 "model value 0", "graphics flash"}));

    // Other callback codes, and a component without owner, play nothing; without a collision component
    // the switches are 0.
    SvcCalls().clear();
    EXPECT_EQ(Instance::PlayAnimEventResponse(3, &animation, &records[0], 0), 0);
    const qel::Component orphan;
    EXPECT_EQ(Instance::PlayAnimEventResponse(4, const_cast<qel::Component*>(&orphan), &records[0], 0), 0);
    EXPECT_TRUE(SvcCalls().empty());
    Instance* other = Make(62);
    qel::Component otherAnimation(other);
    Instance::PlayAnimEventResponse(4, &otherAnimation, &records[0], 0);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"sound at 2", "switch table 0=0", "switch table 1=0",
                                                 "switch table 2=0", "post 77 flags 16"}));
}

TEST_F(InstanceServicesTest, AMirroredAnimationEventMapsItsSoundsBone) {
    Instance* instance = Make(63);
    ashdata::ZoneSectionBuilder builder(64, "object");
    for (int bone = 0; bone < 8; ++bone) {
        builder.AddBone(0, 0, 0, bone - 1);
    }
    builder.AddMirrorRange(1, 4, 3); // bones 1..3 mirror 4..6
    GiveZone(instance, builder, 64);
    instance->m_transform = qel::TransformComponent::Create(instance->GetHandle());
    ASSERT_NE(instance->m_transform, nullptr);
    SvcRecord byIndex = SvcSoundAction(0, 0, 1);
    byIndex.Put<uint8_t>(0x02, 1).Put<int16_t>(0x04, 2);
    qel::Component animation(instance);
    const InstanceAnimEventRecord mirrored{0, byIndex.Data(), nullptr, 1};
    const InstanceAnimEventRecord plain{0, byIndex.Data(), nullptr, 0};
    Instance::PlayAnimEventResponse(4, &animation, &mirrored, 0);
    Instance::PlayAnimEventResponse(4, &animation, &plain, 0);
    const std::vector<std::string> noSwitches = {"switch table 0=0", "switch table 1=0", "switch table 2=0"};
    std::vector<std::string> expected = {"sound attached mode 1 bone 5"};
    expected.insert(expected.end(), noSwitches.begin(), noSwitches.end());
    expected.push_back("post 77 flags 16");
    expected.push_back("sound attached mode 1 bone 2");
    expected.insert(expected.end(), noSwitches.begin(), noSwitches.end());
    expected.push_back("post 77 flags 16");
    EXPECT_EQ(SvcCalls(), expected);
    qel::TransformComponent::Remove(uint32_t(instance->GetHandle()));
    instance->m_transform = nullptr;
}

// ---- stream layers of the object -----------------------------------------------------------------------

std::vector<uint8_t> SvcObjectRefRecords(const std::vector<uint64_t>& keys) {
    std::vector<uint8_t> records(keys.size() * qel::ZoneComponentRecord_Size, 0);
    for (size_t i = 0; i < keys.size(); ++i) {
        std::memcpy(records.data() + i * qel::ZoneComponentRecord_Size + qel::ZoneComponentRecord_Key, &keys[i], 8);
    }
    return records;
}

TEST_F(InstanceServicesTest, AStreamLayerAddsItsContentAndPlacementChildrenAndTakesThemAwayAgain) {
    InstanceServiceHooks hooks = SvcRecordingHooks();
    hooks.addLayerContent[uint32_t(InstanceLayerContent::DrawableModels)] = [](Instance*, const qel::SortedIDTable&) {
        SvcCall("add models");
    };
    hooks.addLayerContent[uint32_t(InstanceLayerContent::Lights)] = [](Instance*, const qel::SortedIDTable&) {
        SvcCall("add lights");
    };
    hooks.addLayerContent[uint32_t(InstanceLayerContent::Effects)] = [](Instance*, const qel::SortedIDTable&) {
        SvcCall("add effects");
    };
    hooks.removeLayerContent[uint32_t(InstanceLayerContent::Markup)] = [](Instance*, const qel::SortedIDTable&) {
        SvcCall("remove markup");
    };
    hooks.removeLayerContent[uint32_t(InstanceLayerContent::PhysicsJoints)] = [](Instance*, const qel::SortedIDTable&) {
        SvcCall("remove joints");
    };
    static uint64_t s_queued = 0;
    hooks.cancelPlacement = [](uint64_t id) {
        SvcCall("cancel");
        return id == s_queued;
    };
    SetInstanceServiceHooks(hooks);
    InstanceBirthServices birth;
    birth.queuePlacementChild = [](Instance* source, const uint8_t* record, int32_t unit, int32_t ownUnit,
                                   const qel::Vector3& scale, bool) {
        uint64_t key = 0;
        std::memcpy(&key, record + qel::ZoneComponentRecord_Key, 8);
        SvcCall("place " + std::to_string(key) + " of " + std::to_string(source->GetUniqueID()) + " in " +
                std::to_string(unit) + "/" + std::to_string(ownUnit) + " scale " + SvcF(scale.x));
        return true;
    };
    SetInstanceBirthServices(birth);

    Instance* owner = Make(70);
    owner->m_streamUnitId = 12;
    owner->m_transform = qel::TransformComponent::Create(owner->GetHandle());
    ASSERT_NE(owner->m_transform, nullptr);
    owner->m_transform->m_scale = qel::Vector3{2.0f, 2.0f, 2.0f, 1.0f};
    const std::vector<uint8_t> records = SvcObjectRefRecords({5, 6, 7});
    const qel::ZoneComponentList lists[] = {{qel::TypeName_objectref, 3, records.data()}};
    const qel::SortedIDTable layer(lists, 1);

    owner->OnStreamLayerLoaded(layer);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"add models", "add lights", "add effects", "place 5 of 70 in 12/12 scale 2",
                                                 "place 6 of 70 in 12/12 scale 2", "place 7 of 70 in 12/12 scale 2"}));

    // Child 5 is still queued, child 6 is live (its removal announced once done), child 7 never came.
    uint64_t id = 0;
    Instance::CombineUniqueID(&id, owner, 5);
    s_queued = id;
    Instance::CombineUniqueID(&id, owner, 6);
    Instance* live = Make(id);
    struct Notifier : InstanceListener {
        bool OnInstance(uint64_t uniqueID, Instance*) override {
            SvcCall("removed " + std::to_string(uniqueID == removed));
            return false;
        }
        uint64_t removed = 0;
    } notifier;
    notifier.removed = id;
    SvcCalls().clear();
    EXPECT_EQ(owner->OnStreamLayerUnloaded(layer, &notifier), 1u);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"remove markup", "remove joints", "cancel", "cancel", "cancel"}));
    EXPECT_NE(live->m_flags & Instance::IF_REMOVED, 0u);
    SvcCalls().clear();
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_EQ(SvcCalls(), (std::vector<std::string>{"removed 1"}));
    qel::TransformComponent::Remove(uint32_t(owner->GetHandle()));
    owner->m_transform = nullptr;
}

} // namespace
