// What the health tests share: the named-value world (symbols, instances, the global table, a switchable
// session), a game clock, difficulty level and traits the test sets, the event dispatcher with a recorder of
// the events at an instance, and health components made from written health data.
#pragma once

#include "engine/core/event/EventSystem.h"
#include "engine/core/net/NetObject.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/NamedValueRef.h"
#include "engine/object/health/HealthServices.h"
#include "engine/object/tests/NamedValueTestSupport.h"
#include "tools/ashdata/HealthDataWriter.h"

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace health_test {

struct HealthWorld {
    uint32_t clock = 1000;
    int32_t difficulty = 1;
    bool client = false;
    std::set<std::pair<const Instance*, int16_t>> traits;
};

inline HealthWorld& TheHealthWorld() {
    static HealthWorld world;
    return world;
}

// Every event delivered at one instance, with the first 32 payload bytes of the damaged, health-changed and
// armour events (listeners are not told a payload's size: other payloads, some shorter, are not read).
class EventRecorder : public EventListener {
public:
    struct Heard {
        EventId id;
        int32_t words[8];
    };
    // Listens to every event and keeps those whose target is the instance.
    explicit EventRecorder(Instance* target) : m_targetUniqueID(target->GetUniqueID()) {
        m_allEvents = 1;
        const EventId any = EventSystem::GetEventId("any");
        EventSystem::Get()->RegisterListenerForTarget(&any, target->GetUniqueID(), this);
    }
    ~EventRecorder() override { EventSystem::QueueUnregister(this); }
    void OnEvent(const EventId* id, EventPayload* payload) override {
        if (payload == nullptr || payload->target != m_targetUniqueID) {
            return;
        }
        Heard heard{*id, {}};
        const bool fullPayload = *id == qel::HealthComponent::DamagedEventId() ||
                                 *id == qel::HealthComponent::HealthChangedEventId() ||
                                 *id == EventSystem::GetEventId("ArmorInvulnerableHit") ||
                                 *id == EventSystem::GetEventId("ArmorDestroy") ||
                                 *id == EventSystem::GetEventId("ArmorHitButNotDestroyed");
        if (fullPayload && payload != nullptr && payload->data != nullptr) {
            std::memcpy(heard.words, payload->data, sizeof(heard.words));
        }
        heard_.push_back(heard);
    }
    std::vector<EventId> Ids() const {
        std::vector<EventId> ids;
        for (const Heard& h : heard_) {
            ids.push_back(h.id);
        }
        return ids;
    }
    std::vector<Heard> heard_;

private:
    uint64_t m_targetUniqueID;
};

class HealthFixture : public namedvalue_test::NamedValueFixture {
protected:
    void SetUp() override {
        NamedValueFixture::SetUp();
        TheHealthWorld() = HealthWorld();
        qel::SetNetSessionQueries({[] { return W().session; }, [] { return W().session && TheHealthWorld().client; }});
        qel::HealthServices services;
        services.gameClockMs = [] { return TheHealthWorld().clock; };
        services.getDifficulty = [](int32_t) { return TheHealthWorld().difficulty; };
        services.hasTrait = [](const Instance* instance, int16_t trait) {
            return TheHealthWorld().traits.count({instance, trait}) != 0;
        };
        qel::SetHealthServices(services);
        Instance::InstallEventTargetHooks(nullptr);
        ASSERT_TRUE(EventSystem::Create());
    }

    void TearDown() override {
        m_recorders.clear();
        for (uint64_t handle : m_healthOwners) {
            qel::HealthComponent::Remove(uint32_t(handle));
        }
        m_healthOwners.clear();
        EventSystem::Destroy();
        qel::SetHealthServices({});
        m_storage.clear();
        NamedValueFixture::TearDown();
    }

    // The written data relocated into storage that lives until the end of the test.
    qel::HealthData* Place(const ashdata::HealthDataWriter& writer) {
        const ashdata::HealthDataWriter::Built built = writer.Build();
        m_storage.emplace_back(new uint64_t[built.bytes.size() / 8 + 1]);
        uint8_t* storage = reinterpret_cast<uint8_t*>(m_storage.back().get());
        ashdata::HealthDataWriter::Relocate(built, storage);
        return reinterpret_cast<qel::HealthData*>(storage);
    }

    // A live instance (unique ID from a counter) with a health component made from the data.
    qel::HealthComponent* Make(const ashdata::HealthDataWriter& writer, uint32_t instanceFlags = 0) {
        Instance* owner = MakeInstance(++m_nextUniqueID, instanceFlags);
        void* made = qel::HealthComponent::CreateFromTypeData(owner, Place(writer));
        m_healthOwners.push_back(owner->GetHandle());
        return static_cast<qel::HealthComponent*>(made);
    }

    EventRecorder& Record(qel::HealthComponent* health) {
        m_recorders.push_back(std::make_unique<EventRecorder>(health->GetOwnerInstance()));
        return *m_recorders.back();
    }

    static int32_t NamedInt(const qel::HealthComponent* health, const char* name) {
        qel::NamedValueRef ref;
        return ref.Init(qel::NamedValueRef::Kind_Instance, qel::Symbol::FromName(name), health->GetOwnerHandle())
            .GetInt();
    }
    static float NamedFloat(const qel::HealthComponent* health, const char* name) {
        qel::NamedValueRef ref;
        return ref.Init(qel::NamedValueRef::Kind_Instance, qel::Symbol::FromName(name), health->GetOwnerHandle())
            .GetFloat();
    }

    static HealthWorld& H() { return TheHealthWorld(); }

    // 100 / 50 / 0: stage 0 only at full health, stage 1 a barrier from 50, stage 2 below.
    static ashdata::HealthDataWriter ThreeStages() {
        ashdata::HealthDataWriter writer;
        writer.stages = {ashdata::HealthDataWriter::Stage(1.0f), ashdata::HealthDataWriter::Stage(0.5f, true),
                         ashdata::HealthDataWriter::Stage(0.0f)};
        return writer;
    }

private:
    uint64_t m_nextUniqueID = 0x5000;
    std::vector<uint64_t> m_healthOwners;
    std::vector<std::unique_ptr<uint64_t[]>> m_storage;
    std::vector<std::unique_ptr<EventRecorder>> m_recorders;
};

} // namespace health_test
