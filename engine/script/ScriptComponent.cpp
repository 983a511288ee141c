#include "engine/script/ScriptComponent.h"

#include "engine/core/LogChannel.h"
#include "engine/instance/Instance.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"

namespace {

ScriptComponent::SetInstanceHook s_componentSetInstance = nullptr;
ScriptComponent::AnnounceHook s_componentAnnounce = nullptr;

} // namespace

void ScriptComponent::SetObjectHooks(SetInstanceHook setInstance, AnnounceHook announce) {
    s_componentSetInstance = setInstance;
    s_componentAnnounce = announce;
}

void ScriptComponent::Attach(Instance* instance, uint64_t handle) {
    m_instance = instance;
    m_handle = handle;
}

qel::ScriptObject* ScriptComponent::CreateScriptObject(const TypeChoice& choice, qel::GCObject* rootedObject) {
    qel::GarbageCollector& collector = qel::GetGarbageCollector();
    qel::ScriptType* type = nullptr;
    if (choice.hasIntro) {
        if (choice.introType != nullptr && qel::ScriptType::IsOfTypeName(choice.introType, choice.instanceClass)) {
            type = choice.introType;
        }
    } else {
        type = choice.describedType != nullptr ? choice.describedType : choice.defaultType;
    }
    if (type == nullptr) {
        qel::ReportFatalError("Internal error: no script class for the script object of instance 0x%llx",
                              static_cast<unsigned long long>(m_handle));
        if (rootedObject != nullptr) {
            collector.RemoveRoot(rootedObject);
        }
        return nullptr;
    }
    // The class as it is loaded now (a reloaded section replaces the type under the same names).
    if (qel::ScriptType* current =
            qel::ScriptManager::Get().FindType(type->GetPackageSymbol(), type->GetSecondName())) {
        type = current;
    }
    qel::ScriptObject* object = qel::ScriptObject::Create(type, choice.initRecord);
    if (object != nullptr) {
        collector.AddRoot(object); // held while it starts
        collector.AddRoot(object); // the component's reference
        m_scriptObject = object;
        if (m_instance != nullptr) {
            m_instance->m_scriptObject = object;
        }
        if (s_componentSetInstance != nullptr) {
            s_componentSetInstance(object, m_instance);
        }
        object->Start();
        collector.RemoveRoot(object);
    }
    if (rootedObject != nullptr) {
        collector.RemoveRoot(rootedObject);
    }
    return object;
}

ScriptComponent::~ScriptComponent() {
    qel::ScriptObject* object = m_scriptObject;
    if (object == nullptr) {
        return;
    }
    if (s_componentAnnounce != nullptr) {
        s_componentAnnounce(object);
    }
    object->StopAndDestroyData();
    if (s_componentSetInstance != nullptr) {
        s_componentSetInstance(object, nullptr);
    }
    m_scriptObject = nullptr;
    m_word = 0;
    qel::GetGarbageCollector().RemoveRoot(object);
    if (m_instance != nullptr && m_instance->m_scriptObject == object) {
        m_instance->m_scriptObject = nullptr;
    }
}
