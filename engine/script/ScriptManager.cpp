#include "engine/script/ScriptManager.h"

#include "engine/core/LogChannel.h"
#include "engine/script/NativeBuiltIn.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/Package.h"
#include "engine/script/ScriptImageValidator.h"
#include "engine/script/ScriptOpcodes.h"
#include "engine/script/ScriptThread.h"
#include "engine/script/ScriptType.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

ScriptManager* s_scriptManager = nullptr;
ScriptObjectHooks s_objectHooks;

} // namespace

ScriptManager& ScriptManager::Get() {
    if (s_scriptManager == nullptr) {
        s_scriptManager = new ScriptManager();
        s_scriptManager->AddRef();
    }
    return *s_scriptManager;
}

ScriptManager* ScriptManager::GetIfCreated() {
    return s_scriptManager;
}

void ScriptManager::Shutdown() {
    if (s_scriptManager != nullptr) {
        s_scriptManager->Release();
    }
}

void ScriptManager::SetObjectHooks(const ScriptObjectHooks& hooks) {
    s_objectHooks = hooks;
}

const ScriptObjectHooks& ScriptManager::GetObjectHooks() {
    return s_objectHooks;
}

ScriptManager::ScriptManager() {
    m_packages.reserve(PackageCapacity);
    m_defaultObjectType = new DefaultNativeScript();
    m_defaultObjectType->AddRef();
    m_defaultValueType = new DefaultNativeType();
    m_defaultValueType->AddRef();
    m_builtIns = std::make_unique<NativeBuiltInImpl>();
}

ScriptManager::~ScriptManager() {
    m_builtIns.reset();
    for (uint32_t index : m_destructions) {
        if (s_objectHooks.unpin != nullptr) {
            s_objectHooks.unpin(index);
        }
    }
    m_destructions.clear();
    m_objects.clear();
    std::vector<ScriptThread*> threads;
    threads.swap(m_threads);
    m_threadSet.clear();
    for (ScriptThread* thread : threads) {
        if (thread != nullptr) {
            thread->Release();
        }
    }
    m_defaultObjectType->Release();
    m_defaultValueType->Release();
    for (auto& [package, entries] : m_nativeTypes) {
        for (NativeEntry& entry : entries) {
            entry.type->Release();
        }
    }
    m_nativeTypes.clear();
    m_linkQueue.clear();
    // The packages go; the types that outlive the manager forget theirs.
    std::vector<PackageEntry> packages;
    packages.swap(m_packages);
    s_scriptManager = nullptr;
    for (const PackageEntry& entry : packages) {
        for (const Package::Entry& type : entry.package->GetTypes()) {
            type.type->SetPackage(nullptr);
        }
        entry.package->Release();
    }
}

// --- Script types ---

ScriptType* ScriptManager::CreateType(uint32_t size) {
    ScriptType* type = new ScriptType(size);
    if (type->GetData() == nullptr) {
        delete type;
        return nullptr;
    }
    return type;
}

uint32_t ScriptManager::BuiltInCount(uint32_t group) {
    return s_scriptManager != nullptr ? s_scriptManager->m_builtIns->GetGroup(group).Count() : 0;
}

bool ScriptManager::RegisterType(ScriptType* type) {
    if (type == nullptr || type->IsRegistered()) {
        return false;
    }
    type->SetLoaded(true);
    if (type->GetSize() < sizeof(uint32_t)) {
        ReportFatalError("Script type of section %d refused: its image of %u bytes has no version\n", type->GetId(),
                         type->GetSize());
        return false;
    }
    uint32_t version;
    memcpy(&version, type->GetData(), sizeof(version));
    if (version != ScriptImageHeader::Version) {
        ReportFatalError("Invalid script type version; try rebuilding resources\n");
        return false;
    }
    char why[256];
    if (!ScriptImageValidator::Check(type, ScriptImageValidator::Stage_Register, &BuiltInCount, why, sizeof(why))) {
        ReportFatalError("Script type of section %d refused: %s\n", type->GetId(), why);
        return false;
    }
    type->MarkRegistered();
    const ScriptImageHeader* image = type->GetImage();
    for (uint32_t i = 0; i < image->DependencyCount(); ++i) {
        image->dependencies[i]->AddDependent(type);
    }
    Package* package = FindOrCreatePackage(type->GetPackageSymbol());
    // A type replaced under the same key is no longer in the package: it must not reach it when it goes.
    if (ScriptType* replaced = package->Enter(type->GetKey(), type); replaced != nullptr && replaced != type) {
        replaced->SetPackage(nullptr);
    }
    type->SetPackage(package);
    m_linkQueue.push_back(QueuedType{type, image->linkOrder});
    return true;
}

bool ScriptManager::IsQueued(const ScriptType* type) const {
    return std::any_of(m_linkQueue.begin(), m_linkQueue.end(),
                       [type](const QueuedType& queued) { return queued.type == type; });
}

void ScriptManager::ForgetType(ScriptType* type) {
    m_linkQueue.erase(std::remove_if(m_linkQueue.begin(), m_linkQueue.end(),
                                     [type](const QueuedType& queued) { return queued.type == type; }),
                      m_linkQueue.end());
    Package* package = type->GetPackage();
    type->SetPackage(nullptr);
    if (package != nullptr && package->Remove(type) && package->IsEmpty()) {
        ForgetPackage(package);
        package->Release();
    }
}

NativeScriptType* ScriptManager::NativeTypeOf(const ScriptType* type) const {
    // A type that is not bound yet falls back to the value-type default rather than leaving a null that
    // the interpreter would call through.
    NativeScriptType* native = type != nullptr ? type->GetNativeType() : nullptr;
    return native != nullptr ? native : m_defaultValueType;
}

void ScriptManager::BindNativeType(ScriptType* type) {
    const ScriptImageHeader* image = type->GetImage();
    if (NativeScriptType* native = FindNativeType(image->nativePackage, image->nativeType)) {
        native->Bind(type);
        return;
    }
    const ScriptType* parent = type->GetParent();
    if (parent != nullptr && parent->GetNativeType() != nullptr) {
        type->SetNativeType(parent->GetNativeType());
    } else {
        type->SetNativeType(type->IsValueType() ? m_defaultValueType : m_defaultObjectType);
    }
}

void ScriptManager::PatchCode(ScriptType* type) {
    const ScriptImageHeader* image = type->GetImage();
    for (ScriptFunction& function : image->functions) {
        if (function.IsNative()) {
            continue;
        }
        uint32_t* code = function.code.data;
        const uint32_t count = function.code.Count();
        for (uint32_t i = 0; i < count;) {
            const uint32_t op = ScriptOpcodeOf(code[i]);
            const uint32_t length = ScriptInstructionLength(op);
            if (length > count - i) {
                break; // the image check refuses such code; never read past it
            }
            uint64_t value = 0;
            if (length == 3) {
                memcpy(&value, &code[i + 1], sizeof(value));
            }
            if (op == Op_StoreNative || op == Op_CopyNatives) {
                const auto* target = reinterpret_cast<const ScriptType*>(uintptr_t(value));
                value = reinterpret_cast<uintptr_t>(NativeTypeOf(target));
                memcpy(&code[i + 1], &value, sizeof(value));
            } else if (op == Op_CallNative && (code[i + 1] & ScriptBuiltInFlag) != 0) {
                const uint32_t group = (code[i + 1] >> 8) & 0xFF;
                const uint32_t index = code[i + 1] >> 16;
                const ScriptArray<ScriptFunction> table = m_builtIns->GetGroup(group);
                value = index < table.Count() ? reinterpret_cast<uintptr_t>(&table[index]) : 0;
                memcpy(&code[i + 1], &value, sizeof(value));
            }
            i += length;
        }
        for (ScriptNativeEntry& entry : function.nativeLocals) {
            entry.type = NativeTypeOf(static_cast<const ScriptType*>(entry.type));
        }
    }
    for (ScriptNativeEntry& entry : image->nativeMembers) {
        entry.type = NativeTypeOf(static_cast<const ScriptType*>(entry.type));
    }
}

void ScriptManager::LinkQueuedTypes() {
    std::vector<QueuedType> queue;
    queue.swap(m_linkQueue);
    std::stable_sort(queue.begin(), queue.end(),
                     [](const QueuedType& a, const QueuedType& b) { return a.order < b.order; });
    std::vector<ScriptType*> linking;
    char why[256];
    for (const QueuedType& queued : queue) {
        ScriptType* type = queued.type;
        if (!type->IsRegistered() || type->IsLinked()) {
            continue;
        }
        // The functions of other types that the image names exist only now that the batch is registered.
        if (!ScriptImageValidator::Check(type, ScriptImageValidator::Stage_Link, &BuiltInCount, why, sizeof(why))) {
            ReportFatalError("Script type of section %d refused: %s\n", type->GetId(), why);
            continue;
        }
        BindNativeType(type);
        linking.push_back(type);
    }
    for (ScriptType* type : linking) {
        PatchCode(type);
        type->SetLinkState(ScriptImageHeader::LinkState_Complete);
    }
}

void ScriptManager::LinkPendingTypes() {
    Get().LinkQueuedTypes();
}

Package* ScriptManager::FindPackage(Symbol package) const {
    const char* text = package.GetName();
    auto at = std::lower_bound(m_packages.begin(), m_packages.end(), text, [](const PackageEntry& entry, const char* t) {
        return strcmp(Symbol::FromIndex(entry.symbol).GetName(), t) < 0;
    });
    for (; at != m_packages.end() && strcmp(Symbol::FromIndex(at->symbol).GetName(), text) == 0; ++at) {
        if (Symbol::FromIndex(at->symbol).IsEquivalent(package)) {
            return at->package;
        }
    }
    return nullptr;
}

Package* ScriptManager::FindOrCreatePackage(Symbol symbol) {
    if (Package* package = FindPackage(symbol)) {
        return package;
    }
    const char* text = symbol.GetName();
    auto at = std::upper_bound(m_packages.begin(), m_packages.end(), text, [](const char* t, const PackageEntry& entry) {
        return strcmp(t, Symbol::FromIndex(entry.symbol).GetName()) < 0;
    });
    Package* package = new Package(symbol);
    package->AddRef();
    m_packages.insert(at, PackageEntry{symbol.index, package});
    return package;
}

void ScriptManager::ForgetPackage(Package* package) {
    m_packages.erase(std::remove_if(m_packages.begin(), m_packages.end(),
                                    [package](const PackageEntry& entry) { return entry.package == package; }),
                     m_packages.end());
}

ScriptType* ScriptManager::FindType(Symbol package, Symbol name) const {
    const Package* found = FindPackage(package);
    if (found == nullptr) {
        return nullptr;
    }
    for (const Package::Entry& entry : found->GetTypes()) {
        if (entry.type->GetName().IsEquivalent(name)) {
            return entry.type;
        }
    }
    return nullptr;
}

ScriptObject* ScriptManager::CreateObjectByName(Symbol package, Symbol name) {
    ScriptType* type = FindType(package, name);
    if (type == nullptr || !type->IsLinked() || type->IsValueType() || s_objectHooks.createObject == nullptr) {
        return nullptr;
    }
    return s_objectHooks.createObject(type);
}

ScriptType* ScriptManager::FindClassOfKind(int32_t classId, const char* kindName, const char* typeName) const {
    if (classId == 0) {
        return nullptr;
    }
    Symbol kind;
    Symbol::FromName(&kind, typeName, false);
    for (const PackageEntry& entry : m_packages) {
        if (entry.package == nullptr) {
            continue;
        }
        for (const Package::Entry& type : entry.package->GetTypes()) {
            if (type.type == nullptr || type.type->GetId() != classId) {
                continue;
            }
            if (type.type->IsLinked() && ScriptType::IsOfTypeName(type.type, kind)) {
                return type.type;
            }
            DebugPrintf("Script class %d is not a %s class (%s)", classId, kindName, typeName);
            return nullptr;
        }
    }
    return nullptr;
}

ScriptType* ScriptManager::GetDefaultClassOfKind(const char* typeName) const {
    Symbol name;
    Symbol::FromName(&name, typeName, false);
    for (const PackageEntry& entry : m_packages) {
        if (entry.package == nullptr) {
            continue;
        }
        for (const Package::Entry& type : entry.package->GetTypes()) {
            if (type.type != nullptr && type.type->IsLinked() && !type.type->IsValueType() &&
                type.type->GetName().IsEquivalent(name)) {
                return type.type;
            }
        }
    }
    return nullptr;
}

// --- Native types ---

void ScriptManager::RegisterNativeType(NativeScriptType* nativeType) {
    if (nativeType == nullptr) {
        return;
    }
    const char* packageName = nativeType->GetPackageName() != nullptr ? nativeType->GetPackageName() : "";
    const char* typeName = nativeType->GetTypeName() != nullptr ? nativeType->GetTypeName() : "";
    std::vector<NativeEntry>& entries = m_nativeTypes[packageName];
    auto at = std::lower_bound(entries.begin(), entries.end(), typeName, [](const NativeEntry& entry, const char* t) {
        return strcmp(entry.typeName.c_str(), t) < 0;
    });
    nativeType->AddRef();
    if (at != entries.end() && at->typeName == typeName) {
        NativeScriptType* previous = at->type;
        at->type = nativeType;
        previous->Release();
        return;
    }
    entries.insert(at, NativeEntry{typeName, nativeType});
}

NativeScriptType* ScriptManager::FindNativeType(const char* packageName, const char* typeName) const {
    if (packageName == nullptr || typeName == nullptr) {
        return nullptr;
    }
    auto package = m_nativeTypes.find(packageName);
    if (package == m_nativeTypes.end()) {
        return nullptr;
    }
    const std::vector<NativeEntry>& entries = package->second;
    auto at = std::lower_bound(entries.begin(), entries.end(), typeName, [](const NativeEntry& entry, const char* t) {
        return strcmp(entry.typeName.c_str(), t) < 0;
    });
    return at != entries.end() && at->typeName == typeName ? at->type : nullptr;
}

std::unique_ptr<NativeBuiltIn> ScriptManager::ExchangeBuiltIns(std::unique_ptr<NativeBuiltIn> builtIns) {
    std::swap(builtIns, m_builtIns);
    return builtIns;
}

// --- Threads ---

void ScriptManager::AddThread(ScriptThread* thread) {
    ScriptManager& manager = Get();
    if (thread == nullptr || !manager.m_threadSet.insert(thread).second) {
        return;
    }
    thread->AddRef();
    manager.m_threads.push_back(thread);
}

void ScriptManager::RemoveThread(ScriptThread* thread) {
    ScriptManager& manager = Get();
    if (thread == nullptr || manager.m_threadSet.erase(thread) == 0) {
        return;
    }
    auto at = std::find(manager.m_threads.begin(), manager.m_threads.end(), thread);
    if (manager.m_updateLock != 0) {
        *at = nullptr; // the walking update skips it; the slot goes when the update ends
    } else {
        manager.m_threads.erase(at);
    }
    thread->Release();
}

uint32_t ScriptManager::GetThreadCount() {
    return s_scriptManager != nullptr ? uint32_t(s_scriptManager->m_threadSet.size()) : 0;
}

void ScriptManager::CompactThreads() {
    m_threads.erase(std::remove(m_threads.begin(), m_threads.end(), nullptr), m_threads.end());
}

void ScriptManager::Update(float seconds) {
    ScriptManager& manager = Get();
    if (manager.m_updateLock != 0) {
        ReportFatalError("Re-entrant call to ScriptManager::Update!  Lock count is %d.",
                         static_cast<int>(manager.m_updateLock));
        return;
    }
    ++manager.m_updateLock;
    // Threads added by an update wait for the next frame; removed ones leave a null slot meanwhile.
    const size_t count = manager.m_threads.size();
    for (size_t i = 0; i < count && i < manager.m_threads.size(); ++i) {
        ScriptThread* thread = manager.m_threads[i];
        if (thread == nullptr) {
            continue;
        }
        // The walk holds the thread while it runs: its update may remove it or stop every thread.
        thread->AddRef();
        thread->Update(seconds);
        if (i < manager.m_threads.size() && manager.m_threads[i] == thread && !thread->IsAlive()) {
            thread->OnRemoved();
            RemoveThread(thread);
        }
        thread->Release();
    }
    if (s_objectHooks.processDeferredReleases != nullptr) {
        s_objectHooks.processDeferredReleases();
    }
    manager.CompactThreads();
    --manager.m_updateLock;
}

void ScriptManager::NotifyPause() {
    ScriptManager& manager = Get();
    for (size_t i = 0; i < manager.m_threads.size(); ++i) {
        if (ScriptThread* thread = manager.m_threads[i]; thread != nullptr && thread->IsPausable()) {
            thread->Pause();
        }
    }
}

void ScriptManager::NotifyResume() {
    ScriptManager& manager = Get();
    for (size_t i = 0; i < manager.m_threads.size(); ++i) {
        if (ScriptThread* thread = manager.m_threads[i]) {
            thread->Resume();
        }
    }
}

void ScriptManager::StopAllThreads() {
    ScriptManager& manager = Get();
    std::vector<ScriptThread*> threads;
    threads.swap(manager.m_threads);
    manager.m_threadSet.clear();
    for (ScriptThread* thread : threads) {
        if (thread != nullptr) {
            thread->OnRemoved();
        }
    }
    for (ScriptThread* thread : threads) {
        if (thread != nullptr) {
            thread->Release();
        }
    }
    if (s_objectHooks.processDeferredReleases != nullptr) {
        s_objectHooks.processDeferredReleases();
    }
}

// --- Objects ---

void ScriptManager::ProcessDestructions() {
    ScriptManager& manager = Get();
    std::vector<uint32_t> pending;
    pending.swap(manager.m_destructions);
    for (uint32_t index : pending) {
        if (s_objectHooks.destroyPending != nullptr) {
            s_objectHooks.destroyPending(index);
        }
    }
}

void ScriptManager::ResetAllObjects() {
    const ScriptObjectHooks& hooks = s_objectHooks;
    if (hooks.collectUntilStable == nullptr || hooks.hasMemberData == nullptr ||
        hooks.stopAndDestroyData == nullptr || hooks.initialiseData == nullptr || hooks.restart == nullptr) {
        return; // no object code: no object exists
    }
    auto forEachType = [this](auto&& visit) {
        const std::vector<PackageEntry> packages = m_packages;
        for (const PackageEntry& package : packages) {
            const std::vector<Package::Entry> types = package.package->GetTypes();
            for (const Package::Entry& entry : types) {
                visit(entry.type);
            }
        }
    };
    hooks.collectUntilStable();
    forEachType([&](ScriptType* type) {
        for (ScriptObject* object : std::vector<ScriptObject*>(type->GetInstances())) {
            if (hooks.hasMemberData(object)) {
                hooks.stopAndDestroyData(object);
            } else {
                type->RemoveInstance(object);
            }
        }
    });
    hooks.collectUntilStable();
    forEachType([&](ScriptType* type) {
        for (ScriptObject* object : std::vector<ScriptObject*>(type->GetInstances())) {
            hooks.initialiseData(object);
        }
    });
    forEachType([&](ScriptType* type) {
        for (ScriptObject* object : std::vector<ScriptObject*>(type->GetInstances())) {
            hooks.restart(object);
        }
    });
}

} // namespace qel
