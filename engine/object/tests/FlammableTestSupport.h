// What the flammable component tests share: a fresh instance table, a game clock, a session switch and a
// recording of what the component asks of the game (events, prompt states and progress, effects, sounds,
// bone parameters, transition requests), with profiles and inventories the tests set per user.
#pragma once

#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/FlammableComponent.h"
#include "engine/object/fire/FireServices.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace fire_test {

struct SentEvent {
    Instance* target;
    std::string name; // or the id in hex for id events
    uint64_t value;
    std::vector<uint8_t> payload;
};

struct FireWorld {
    uint32_t clockMs = 1000;
    bool session = false;
    std::map<int32_t, std::string> profileNames{{4, "ignite"}, {5, "light_torch"}};
    uint64_t currentUser = 0;
    std::map<const Instance*, Instance*> held;
    std::map<const Instance*, bool> igniter; // holds item kind 18
    bool abortPressed = false;
    int32_t bones = 4;
    std::vector<SentEvent> events;
    std::vector<std::string> promptStates;
    std::vector<float> promptProgress;
    int32_t promptsCreated = 0;
    int32_t promptsClosed = 0;
    std::vector<std::pair<int32_t, int32_t>> effects; // {effect, bone}
    std::vector<uint32_t> sounds;
    std::vector<float> boneBurn; // the last burn amounts handed to the drawable
    uint32_t boneParamCalls = 0;
    std::vector<qel::NetBitStream> requests;

    uint32_t CountEvents(const std::string& name) const {
        uint32_t n = 0;
        for (const SentEvent& e : events) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }
    const SentEvent* FindEvent(const std::string& name) const {
        for (const SentEvent& e : events) {
            if (e.name == name) {
                return &e;
            }
        }
        return nullptr;
    }
};

inline FireWorld& W() {
    static FireWorld world;
    return world;
}

inline std::string IdName(uint32_t id) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", id);
    return text;
}

inline qel::FireServices MakeFireServices() {
    qel::FireServices s;
    s.gameClockMs = [] { return W().clockMs; };
    s.frameStepSeconds = [](bool) { return 0.1f; };
    s.frameMs = [] { return 100.0f; };
    s.profileName = [](Instance*, int32_t profile) -> const char* {
        auto it = W().profileNames.find(profile);
        return it != W().profileNames.end() ? it->second.c_str() : nullptr;
    };
    s.profileUser = [](Instance*, int32_t) { return W().currentUser; };
    s.profileRecord = [](Instance*, int32_t profile) { return reinterpret_cast<void*>(uintptr_t(0x1000 + profile)); };
    s.hasInventory = [](Instance*) { return true; };
    s.equippedItem = [](Instance* user) -> Instance* {
        auto it = W().held.find(user);
        return it != W().held.end() ? it->second : nullptr;
    };
    s.hasItemKind = [](Instance* user, int32_t kind) { return kind == 18 && W().igniter[user]; };
    s.isPlayerActionPressed = [](Instance*, int32_t action) { return action == 329 && W().abortPressed; };
    s.createPrompt = [](int32_t type, int32_t root, uint64_t) { return type == 31 && root == 2 ? 100 + W().promptsCreated++ : -1; };
    s.setPromptState = [](int32_t, const char* state) { W().promptStates.push_back(state); };
    s.setPromptProgress = [](int32_t, float x) { W().promptProgress.push_back(x); return true; };
    s.closePrompt = [](int32_t) { ++W().promptsClosed; };
    s.boneCount = [](Instance*, int32_t) { return W().bones; };
    s.setBoneParams = [](Instance*, const qel::Vector3* values, uint32_t mask, uint32_t first, uint32_t count) {
        ++W().boneParamCalls;
        EXPECT_EQ(mask, 8u);
        EXPECT_EQ(first, 0u);
        W().boneBurn.clear();
        for (uint32_t i = 0; i < count; ++i) {
            W().boneBurn.push_back(values[i].w);
        }
    };
    s.startEffect = [](Instance*, int32_t effect, int32_t bone) { W().effects.push_back({effect, bone}); };
    s.postSound = [](Instance*, uint32_t sound) { W().sounds.push_back(sound); };
    s.sendEventByName = [](Instance* target, const char* name, uint32_t size, const void* data) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        W().events.push_back({target, name, 0, std::vector<uint8_t>(bytes, bytes + (data != nullptr ? size : 0))});
    };
    s.sendEventWithValue = [](Instance* target, uint32_t id, uint64_t value) {
        W().events.push_back({target, IdName(id), value, {}});
    };
    s.sendTransitionRequest = [](const qel::NetBitStream& parameters) { W().requests.push_back(parameters); };
    return s;
}

class FireFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        W() = FireWorld();
        qel::SetFireServices(MakeFireServices());
        qel::SetNetSessionQueries({[] { return W().session; }, nullptr});
    }
    void TearDown() override {
        for (Instance* instance : m_instances) {
            if (Instance::FromHandle(instance->GetHandle()) == instance) {
                qel::FlammableComponent::Remove(uint32_t(instance->GetHandle()));
            }
        }
        m_instances.clear();
        qel::NetObject::ClearChanged();
        qel::SetFireServices({});
        qel::SetNetSessionQueries({});
        InstanceArray::Get().Clear();
    }

    // A live instance; registered under its unique ID unless `lookedUp` is false (the same object as seen
    // by another machine).
    Instance* MakeInstance(uint64_t uniqueID, uint32_t flags = 0, bool lookedUp = true) {
        Instance* instance = InstanceArray::Get().Alloc();
        if (lookedUp) {
            instance->SetUniqueID(uniqueID);
        } else {
            instance->m_uniqueID = uniqueID;
        }
        instance->m_flags |= flags;
        m_instances.push_back(instance);
        return instance;
    }

    qel::FlammableComponent* MakeFlammable(Instance* instance, const qel::FlammableData* data) {
        return static_cast<qel::FlammableComponent*>(qel::FlammableComponent::CreateFromTypeData(instance, data));
    }

private:
    std::vector<Instance*> m_instances;
};

} // namespace fire_test
