#include "engine/script/ScriptType.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/script/ScriptManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>

namespace qel {

namespace {

// Every ScriptType that exists, so that a pointer read from an image can be told to be a type without
// reading through it.
std::unordered_set<const void*>& LiveScriptTypes() {
    static std::unordered_set<const void*> types;
    return types;
}

// The image blocks of the registered types, by start address.
std::map<uintptr_t, ScriptType*>& RegisteredScriptImages() {
    static std::map<uintptr_t, ScriptType*> images;
    return images;
}

// Parent chains are bounded even should a chain ever loop.
constexpr uint32_t MaxScriptParentDepth = 4096;

} // namespace

ScriptType::ScriptType(uint32_t size) {
    m_data =
        static_cast<uint8_t*>(GetDefaultHeapAllocator()->Alloc(size != 0 ? size : 1, AllocCategory_General));
    m_size = m_data != nullptr ? size : 0;
    if (m_data != nullptr) {
        memset(m_data, 0, m_size);
    }
    LiveScriptTypes().insert(this);
}

ScriptType::~ScriptType() {
    LiveScriptTypes().erase(this);
    if (m_registered) {
        RegisteredScriptImages().erase(reinterpret_cast<uintptr_t>(m_data));
    }
    GetDefaultHeapAllocator()->Free(m_data);
}

bool ScriptType::IsLiveType(const void* pointer) {
    return pointer != nullptr && LiveScriptTypes().count(pointer) != 0;
}

ScriptType* ScriptType::FindRegisteredImage(const void* address) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    auto& images = RegisteredScriptImages();
    auto at = images.upper_bound(a);
    if (at == images.begin()) {
        return nullptr;
    }
    --at;
    ScriptType* type = at->second;
    return a - at->first < type->m_size ? type : nullptr;
}

void ScriptType::MarkRegistered() {
    if (!m_registered && m_data != nullptr) {
        m_registered = true;
        RegisteredScriptImages()[reinterpret_cast<uintptr_t>(m_data)] = this;
    }
}

void ScriptType::SetLinkState(uint16_t state) {
    if (m_registered) {
        reinterpret_cast<ScriptImageHeader*>(m_data)->linkState = state;
    }
}

bool ScriptType::IsLinked() const {
    return m_registered && (GetImage()->linkState & ScriptImageHeader::LinkState_Linked) != 0;
}

bool ScriptType::IsValueType() const {
    return m_registered && GetImage()->IsValueType();
}

Symbol ScriptType::PlaceholderName() const {
    if (m_placeholder.index == Symbol::None) {
        char name[48];
        snprintf(name, sizeof(name), "NotLoaded(0x%llx)",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
        m_placeholder = Symbol::FromName(name);
    }
    return m_placeholder;
}

Symbol ScriptType::GetName() const {
    return m_registered ? Symbol::FromIndex(GetImage()->name) : PlaceholderName();
}

Symbol ScriptType::GetSecondName() const {
    return m_registered ? Symbol::FromIndex(GetImage()->secondName) : PlaceholderName();
}

uint32_t ScriptType::GetKey() const {
    return uint32_t(GetName().index) | uint32_t(GetSecondName().index) << 16;
}

Symbol ScriptType::GetPackageSymbol() const {
    return m_registered ? Symbol::FromIndex(GetImage()->package) : Symbol::FromIndex(Symbol::None);
}

ScriptType* ScriptType::GetParent() const {
    return m_registered ? GetImage()->parent : nullptr;
}

void ScriptType::AddInstance(ScriptObject* object) {
    if (std::find(m_instances.begin(), m_instances.end(), object) == m_instances.end()) {
        m_instances.push_back(object);
    }
}

void ScriptType::RemoveInstance(ScriptObject* object) {
    m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), object), m_instances.end());
}

void ScriptType::AddDependent(ScriptType* type) {
    if (std::find(m_dependents.begin(), m_dependents.end(), type) == m_dependents.end()) {
        m_dependents.push_back(type);
    }
}

void ScriptType::RemoveDependent(ScriptType* type) {
    m_dependents.erase(std::remove(m_dependents.begin(), m_dependents.end(), type), m_dependents.end());
}

bool ScriptType::IsOfType(const ScriptType* type, Symbol package, Symbol name) {
    for (uint32_t depth = 0; type != nullptr && depth < MaxScriptParentDepth; ++depth) {
        if (type->GetPackageSymbol().IsEquivalent(package) && type->GetName().IsEquivalent(name)) {
            return true;
        }
        type = type->GetParent();
    }
    return false;
}

bool ScriptType::IsOfTypeName(const ScriptType* type, Symbol name) {
    for (uint32_t depth = 0; type != nullptr && depth < MaxScriptParentDepth; ++depth) {
        if (type->GetName().IsEquivalent(name)) {
            return true;
        }
        type = type->GetParent();
    }
    return false;
}

void ScriptType::DeleteThis() {
    Unload();
}

void ScriptType::Unload() {
    // 1. Mark the type and every dependency that nobody references, transitively.
    std::vector<ScriptType*> list{this};
    m_unloadMark = 1;
    for (size_t i = 0; i < list.size(); ++i) {
        ScriptType* type = list[i];
        if (!type->m_registered) {
            continue; // only checked images are read
        }
        const ScriptImageHeader* image = type->GetImage();
        for (uint32_t d = 0; d < image->DependencyCount(); ++d) {
            ScriptType* dependency = image->dependencies[d];
            if (dependency->m_unloadMark == 0 && dependency->GetRefCount() == 0) {
                dependency->m_unloadMark = 1;
                list.push_back(dependency);
            }
        }
    }
    // 2. A type that a staying type depends on stays, and with it everything it depends on.
    for (ScriptType* type : list) {
        if (type->m_unloadMark == 0) {
            continue;
        }
        const bool needed = std::any_of(type->m_dependents.begin(), type->m_dependents.end(),
                                        [](const ScriptType* dependent) { return dependent->m_unloadMark == 0; });
        if (!needed) {
            continue;
        }
        std::vector<ScriptType*> rescue{type};
        while (!rescue.empty()) {
            ScriptType* kept = rescue.back();
            rescue.pop_back();
            if (kept->m_unloadMark == 0) {
                continue;
            }
            kept->m_unloadMark = 0;
            if (kept->m_registered) {
                const ScriptImageHeader* image = kept->GetImage();
                for (uint32_t d = 0; d < image->DependencyCount(); ++d) {
                    rescue.push_back(image->dependencies[d]);
                }
            }
        }
    }
    // 3. The marked types go: stopped, out of their package, the link queue and their dependencies'
    //    dependents, their section handed back.
    std::vector<ScriptType*> going;
    for (ScriptType* type : list) {
        if (type->m_unloadMark != 0) {
            going.push_back(type);
        }
    }
    const ScriptObjectHooks& hooks = ScriptManager::GetObjectHooks();
    for (ScriptType* type : going) {
        if (type->IsLinked()) {
            type->SetLinkState(0);
            for (ScriptObject* object : std::vector<ScriptObject*>(type->m_instances)) {
                if (hooks.hasMemberData != nullptr && hooks.stopAndDestroyData != nullptr &&
                    hooks.hasMemberData(object)) {
                    hooks.stopAndDestroyData(object);
                }
            }
            if (!type->m_instances.empty() && hooks.fullCollect != nullptr) {
                hooks.fullCollect();
            }
        }
        if (ScriptManager* manager = ScriptManager::GetIfCreated()) {
            manager->ForgetType(type);
        }
        if (type->m_registered) {
            const ScriptImageHeader* image = type->GetImage();
            for (uint32_t d = 0; d < image->DependencyCount(); ++d) {
                image->dependencies[d]->RemoveDependent(type);
            }
        }
    }
    for (ScriptType* type : going) {
        type->Discard();
    }
}

void ScriptType::Discard() {
    if (m_resourceRelease != nullptr) {
        m_resourceRelease(m_resourceOwner, m_id, this);
    }
    delete this;
}

} // namespace qel
