// ScriptComponent: the component that gives an instance its script object. It sits in the instance's
// component slot 1 and is taken from its class's component pool (PooledComponent) by the instance code,
// which gives it the instance and its handle (Attach) and then asks for the object (CreateScriptObject).
//
// The component holds the object by a rooted reference, so that the object lives while the instance has
// it; the instance record keeps the same object. Destroying the component announces the object's end to
// the script listeners, stops the object, destroys its member data, takes its instance away and drops the
// reference.
//
// What the component needs of the instance-bound script classes (giving an object its instance) and of the
// script event listeners (announcing an object's end) is installed by their code (SetObjectHooks); until
// then those steps do nothing.
//
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/script/Symbol.h"

#include <cstdint>

namespace qel {
class GCObject;
class ScriptObject;
class ScriptType;
} // namespace qel

class ScriptComponent : public qel::Component, public qel::PooledComponent<ScriptComponent> {
public:
    // Gives the object its instance (null: takes it away).
    using SetInstanceHook = void (*)(qel::ScriptObject* object, Instance* instance);
    // Tells the script listeners that the object is going.
    using AnnounceHook = void (*)(qel::ScriptObject* object);

    // The candidates for the object's class, as the instance code finds them.
    struct TypeChoice {
        bool hasIntro = false;                   // an intro section id was given
        qel::ScriptType* introType = nullptr;    // the type loaded from that section
        qel::Symbol instanceClass;               // the class the intro type must derive from (by name)
        qel::ScriptType* describedType = nullptr; // the type the instance's object description names
        qel::ScriptType* defaultType = nullptr;   // the default instance type
        const void* initRecord = nullptr;        // the object description's initialisation record
    };

    ScriptComponent() = default;
    // The destruction of the component's object (see above).
    ~ScriptComponent() override;

    // The instance the component belongs to, and its handle.
    void Attach(Instance* instance, uint64_t handle);

    // Chooses the class (the intro type when an intro was given and it derives from the instance class;
    // otherwise the described type, else the default type), takes the current type of that name from the
    // script manager, creates the object with the initialisation record, roots it, stores it here and in
    // the instance, gives it its instance and starts it; then the caller's root on rootedObject (when not
    // null) is removed. No class: a fatal internal error (null).
    qel::ScriptObject* CreateScriptObject(const TypeChoice& choice, qel::GCObject* rootedObject);

    Instance* GetInstance() const { return m_instance; }
    qel::ScriptObject* GetScriptObject() const { return m_scriptObject; }
    uint64_t GetHandle() const { return m_handle; }

    static void SetObjectHooks(SetInstanceHook setInstance, AnnounceHook announce);

private:
    Instance* m_instance = nullptr;
    qel::ScriptObject* m_scriptObject = nullptr; // rooted
    uint32_t m_word = 0;                         // cleared with the object
    uint64_t m_handle = 0;
};
