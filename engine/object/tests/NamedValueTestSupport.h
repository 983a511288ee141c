// What the named-value tests share: a fresh symbol table, instance table and global table per test, a
// switchable co-op session, replication tables and a game clock the test sets, and live instances whose
// named-value components are removed again at the end.
#pragma once

#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/NamedValue.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/script/SymbolManager.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace namedvalue_test {

struct World {
    bool session = false;
    uint32_t clockMs = 0;
    std::set<uint16_t> localOnly;
    struct Rule {
        int32_t kind;
        float threshold;
    };
    std::map<uint16_t, Rule> rules;
};

inline World& TheWorld() {
    static World world;
    return world;
}

class NamedValueFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedSymbols = qel::SymbolManager::Exchange(new qel::SymbolManager);
        InstanceArray::Get().Setup("InstanceArray");
        qel::NamedValueMap::CreateGlobal();
        TheWorld() = World();
        qel::SetNetSessionQueries({[] { return TheWorld().session; }, nullptr});
        qel::NamedValueComponent::SetReplicationTables(
            {[](uint16_t symbol) { return TheWorld().localOnly.count(symbol) != 0; },
             [](uint16_t symbol, int32_t* kind, float* threshold) {
                 const auto it = TheWorld().rules.find(symbol);
                 if (it == TheWorld().rules.end()) {
                     return false;
                 }
                 *kind = it->second.kind;
                 *threshold = it->second.threshold;
                 return true;
             },
             [] { return TheWorld().clockMs; }});
    }

    void TearDown() override {
        for (Instance* instance : m_instances) {
            if (Instance::FromHandle(instance->GetHandle()) == instance) {
                qel::NamedValueComponent::Remove(uint32_t(instance->GetHandle()));
            }
        }
        m_instances.clear();
        qel::NetObject::ClearChanged();
        qel::NamedValueComponent::SetReplicationTables({});
        qel::NamedValueComponent::ForgetWellKnownSymbols();
        qel::SetNetSessionQueries({});
        qel::NamedValueMap::DestroyGlobal();
        InstanceArray::Get().Clear();
        qel::SymbolManager::Exchange(m_savedSymbols)->Release();
        if (m_savedSymbols != nullptr) {
            m_savedSymbols->Release();
        }
    }

    // A live instance with a unique ID; `flags` are its network flags (IF_NET_LOCAL: this machine is its
    // master, IF_NET_REMOTE: a duplicate).
    Instance* MakeInstance(uint64_t uniqueID, uint32_t flags = 0) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->m_uniqueID = uniqueID;
        instance->m_flags |= flags;
        m_instances.push_back(instance);
        return instance;
    }

    // Removes the instance's component and frees its slot; the slot's next instance gets a new handle.
    void FreeInstance(Instance* instance) {
        qel::NamedValueComponent::Remove(uint32_t(instance->GetHandle()));
        InstanceArray::Get().Free(instance);
    }

    static World& W() { return TheWorld(); }

private:
    qel::SymbolManager* m_savedSymbols = nullptr;
    std::vector<Instance*> m_instances;
};

} // namespace namedvalue_test
