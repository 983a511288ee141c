#include "engine/script/ScriptRuntime.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/Array.h"
#include "engine/script/ScriptType.h"

#include <algorithm>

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

} // namespace qel
