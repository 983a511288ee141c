#include "engine/script/ScriptRuntime.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/Array.h"
#include "engine/script/ScriptThread.h"
#include "engine/script/ScriptType.h"

#include <algorithm>
#include <vector>

namespace qel {

namespace {

Array<ScriptType*>& RuntimeTypes() {
    static Array<ScriptType*> types;
    return types;
}

Array<ScriptType*>& PendingTypes() {
    static Array<ScriptType*> types;
    return types;
}

std::vector<ScriptThread*>& ScriptThreadSet() {
    static std::vector<ScriptThread*> threads;
    return threads;
}

uint32_t s_scriptUpdateLock = 0;

void EraseFirstScriptType(Array<ScriptType*>& list, const ScriptType* type) {
    for (ScriptType*& slot : list) {
        if (slot == type) {
            list.EraseRange(&slot, &slot + 1);
            return;
        }
    }
}

} // namespace

ScriptType* ScriptRuntime::CreateType(uint32_t size) {
    ScriptType* type = new ScriptType(size);
    if (type->GetData() == nullptr) {
        delete type;
        return nullptr;
    }
    return type;
}

bool ScriptRuntime::RegisterType(ScriptType* type) {
    if (type == nullptr) {
        return false;
    }
    if (type->ReadImage<uint32_t>(ScriptType::Image_Version) != ScriptType::ImageVersion) {
        ReportFatalError("Invalid script type version; try rebuilding resources\n");
        return false;
    }
    RuntimeTypes().PushBack(type);
    return true;
}

void ScriptRuntime::UnregisterType(ScriptType* type) {
    EraseFirstScriptType(RuntimeTypes(), type);
    // The waiting list must not keep a type that is about to go.
    for (uint32_t i = PendingTypes().GetCount(); i-- > 0;) {
        if (PendingTypes()[i] == type) {
            PendingTypes().EraseRange(&PendingTypes()[i], &PendingTypes()[i] + 1);
        }
    }
}

bool ScriptRuntime::IsRegistered(const ScriptType* type) {
    for (const ScriptType* entry : RuntimeTypes()) {
        if (entry == type) {
            return true;
        }
    }
    return false;
}

uint32_t ScriptRuntime::GetTypeCount() {
    return RuntimeTypes().GetCount();
}

void ScriptManager::AddPendingType(ScriptType* type) {
    if (type != nullptr) {
        PendingTypes().PushBack(type);
    }
}

void ScriptManager::LinkPendingTypes() {
    Array<ScriptType*>& pending = PendingTypes();
    std::stable_sort(pending.begin(), pending.end(), [](const ScriptType* a, const ScriptType* b) {
        return a->ReadImage<uint8_t>(ScriptType::Image_LinkOrder) <
               b->ReadImage<uint8_t>(ScriptType::Image_LinkOrder);
    });
    for (ScriptType* type : pending) {
        type->WriteImage<uint16_t>(ScriptType::Image_LinkState, ScriptType::LinkState_Linked);
    }
    pending = Array<ScriptType*>();
}

uint32_t ScriptManager::GetPendingCount() {
    return PendingTypes().GetCount();
}

void ScriptManager::AddThread(ScriptThread* thread) {
    std::vector<ScriptThread*>& threads = ScriptThreadSet();
    if (thread != nullptr && std::find(threads.begin(), threads.end(), thread) == threads.end()) {
        threads.push_back(thread);
    }
}

void ScriptManager::RemoveThread(ScriptThread* thread) {
    std::vector<ScriptThread*>& threads = ScriptThreadSet();
    threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
}

uint32_t ScriptManager::GetThreadCount() {
    return static_cast<uint32_t>(ScriptThreadSet().size());
}

void ScriptManager::Update(float seconds) {
    if (s_scriptUpdateLock != 0) {
        ReportFatalError("Re-entrant call to ScriptManager::Update!  Lock count is %d.",
                         static_cast<int>(s_scriptUpdateLock));
        return;
    }
    ++s_scriptUpdateLock;
    // A thread's update may add or remove threads: walk a copy and skip those removed meanwhile.
    const std::vector<ScriptThread*> threads = ScriptThreadSet();
    for (ScriptThread* thread : threads) {
        std::vector<ScriptThread*>& current = ScriptThreadSet();
        if (std::find(current.begin(), current.end(), thread) == current.end()) {
            continue;
        }
        thread->Update(seconds);
        if (!thread->IsAlive()) {
            RemoveThread(thread);
            thread->OnRemoved();
        }
    }
    --s_scriptUpdateLock;
}

void ScriptManager::NotifyPause() {
    for (ScriptThread* thread : std::vector<ScriptThread*>(ScriptThreadSet())) {
        if (thread->IsPausable()) {
            thread->Pause();
        }
    }
}

void ScriptManager::NotifyResume() {
    for (ScriptThread* thread : std::vector<ScriptThread*>(ScriptThreadSet())) {
        thread->Resume();
    }
}

void ScriptManager::StopAllThreads() {
    std::vector<ScriptThread*> threads;
    threads.swap(ScriptThreadSet());
    for (ScriptThread* thread : threads) {
        thread->OnRemoved();
    }
}

} // namespace qel
