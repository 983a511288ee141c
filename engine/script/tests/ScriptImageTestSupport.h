// Script classes for the runtime's tests, written as assembler listings (tools/ashdata's script assembler)
// and loaded the way the resolve system's script section loads a section: a ScriptType per class holding
// one reference (the section's), its image copied in and its pointers relocated (inside the image, to the
// types of the listing by section id, to functions of other classes). Types go with the loader unless the
// test released them before; the fixture destroys the script manager after each test.
#pragma once

#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptType.h"
#include "tools/ashdata/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace scriptimage {

class LoadedScripts {
public:
    explicit LoadedScripts(const std::string& listing) {
        std::string error;
        std::vector<ashdata::AssembledScript> scripts;
        assembled = ashdata::AssembleScriptListing(listing, ashdata::ProcessSymbolResolver(), &scripts, &error);
        EXPECT_TRUE(assembled) << error;
        for (const ashdata::AssembledScript& script : scripts) {
            const std::string& data = script.payload.Data();
            qel::ScriptType* type = qel::ScriptManager::CreateType(uint32_t(data.size()));
            type->SetId(int32_t(script.sectionId));
            type->AddRef();
            memcpy(type->GetData(), data.data(), data.size());
            m_bySection[script.sectionId] = type;
            m_byName[script.name] = type;
            m_held.push_back(type);
        }
        for (const ashdata::AssembledScript& script : scripts) {
            uint8_t* data = m_bySection[script.sectionId]->GetData();
            for (const auto& [offset, target] : script.localPointers) {
                Write(data + offset, data + target);
            }
            for (const auto& [offset, id] : script.typePointers) {
                auto it = m_bySection.find(id);
                Write(data + offset, it != m_bySection.end() ? it->second : nullptr);
            }
            for (const ashdata::AssembledScript::StoragePointer& pointer : script.storagePointers) {
                Write(data + pointer.offset, m_bySection.at(pointer.sectionId)->GetData() + pointer.addend);
            }
        }
    }
    ~LoadedScripts() {
        for (qel::ScriptType* type : m_held) {
            type->Release();
        }
    }
    LoadedScripts(const LoadedScripts&) = delete;
    LoadedScripts& operator=(const LoadedScripts&) = delete;

    qel::ScriptType* operator[](const std::string& name) const { return m_byName.at(name); }
    qel::ScriptImageHeader* Image(const std::string& name) const {
        return reinterpret_cast<qel::ScriptImageHeader*>(m_byName.at(name)->GetData());
    }
    // Registers the classes in the order given (as their sections resolve).
    bool Register(const std::vector<std::string>& names) {
        bool all = true;
        for (const std::string& name : names) {
            all = qel::ScriptManager::Get().RegisterType(m_byName.at(name)) && all;
        }
        return all;
    }
    // Drops the section's reference of a class now.
    void Release(const std::string& name) {
        qel::ScriptType* type = m_byName.at(name);
        m_held.erase(std::find(m_held.begin(), m_held.end(), type));
        type->Release();
    }

    bool assembled = false;

private:
    static void Write(uint8_t* at, const void* pointer) {
        const uint64_t value = uint64_t(uintptr_t(pointer));
        memcpy(at, &value, sizeof(value));
    }

    std::map<uint32_t, qel::ScriptType*> m_bySection;
    std::map<std::string, qel::ScriptType*> m_byName;
    std::vector<qel::ScriptType*> m_held;
};

// Leaves no manager (with its packages, native types and threads) behind a test.
class ScriptManagerFixture : public ::testing::Test {
protected:
    void TearDown() override { qel::ScriptManager::Shutdown(); }
};

} // namespace scriptimage
