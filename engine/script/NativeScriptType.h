// The native description of one script type: a reference-counted object registered with the script
// manager by package and type name, and bound to the compiled script type of the same names when that
// type is linked. Value types ("Nt" types) give the size of their values and construct, copy, destroy and
// attach them in place; script classes ("Ns" types) create their objects and destroy the objects' native
// companions. Bind makes the native type the compiled type's native type and installs the thunks of the
// type's natives into its function table by index.
//
// The virtual operations, in this order: Destroy (on the last release), GetText, Bind, CreateObject,
// DestroyCompanion, ConstructValue, DestroyValue, CopyValue, AttachValue, GetNativeValueSize,
// FreeInitializer, NewInitializer. The base behaviour is the plain one: nothing, null, 0 or "".
//
// The script manager holds two defaults for types that name no registered native type:
// DefaultNativeScript for object classes and DefaultNativeType for value types.
//
// Main thread only.
#pragma once

#include "engine/core/container/RCObject.h"
#include "engine/script/ScriptImage.h"

#include <cstdint>

namespace qel {

class ScriptObject;
class ScriptType;

class NativeScriptType : public RCObject {
public:
    // A script class.
    NativeScriptType(const char* packageName, const char* typeName);
    // A value type of the given value size and alignment; attach set when every value found inside a
    // script object's variables must hear AttachValue.
    NativeScriptType(const char* packageName, const char* typeName, uint64_t valueSize, uint64_t valueAlignment,
                     bool attach);
    ~NativeScriptType() override;

    // RCObject's last release: Destroy.
    void DeleteThis() final { Destroy(); }

    // Deletes the object.
    virtual void Destroy();
    virtual const char* GetText();
    // Records the type, makes this the type's native type and answers the bind result (true). Derived
    // types call it first and then install their thunks with SetNative.
    virtual bool Bind(ScriptType* type);
    // Script classes: a new object of the type (the base: a plain ScriptObject without companion). Value
    // types: null.
    virtual ScriptObject* CreateObject(ScriptType* type);
    virtual void DestroyCompanion(void* companion);
    // Constructs a value in place: the default when initializer is null. A null address does nothing.
    virtual void ConstructValue(void* address, const void* initializer);
    virtual void DestroyValue(void* address);
    // Assigns the source to the constructed destination.
    virtual void CopyValue(void* destination, const void* source);
    // Tells the value which script object holds it; function is the frame's function for a local, null
    // for a member.
    virtual void AttachValue(void* address, ScriptObject* owner, const ScriptFunction* function);
    virtual int32_t GetNativeValueSize();
    virtual void FreeInitializer(void* holder);
    virtual void* NewInitializer();

    // Stores the thunk in the function descriptor at index of the bound type's function table. False (and
    // nothing stored) when no type is bound or the index is outside the table.
    bool SetNative(uint32_t index, ScriptNativeThunk thunk);

    const char* GetPackageName() const { return m_packageName; }
    const char* GetTypeName() const { return m_typeName; }
    bool IsValueType() const { return m_valueType != 0; }
    bool IsAttached() const { return m_attach != 0; }
    uint64_t GetValueSize() const { return m_valueSize; }
    uint64_t GetValueAlignment() const { return m_valueAlignment; }
    ScriptType* GetBoundType() const { return m_boundType; }

private:
    const char* m_packageName;
    const char* m_typeName;
    uint8_t m_valueType = 0;
    uint8_t m_attach = 0;
    uint64_t m_valueSize = 0;
    uint64_t m_valueAlignment = 0;
    ScriptType* m_boundType = nullptr;
    uint8_t m_bindResult = 1;
};

// The manager's default for object classes that name no registered native type.
class DefaultNativeScript : public NativeScriptType {
public:
    DefaultNativeScript() : NativeScriptType(nullptr, nullptr) {}
};

// The manager's default for value types that name no registered native type: one byte per value (the size
// a native value has without a native type), and no objects.
class DefaultNativeType : public NativeScriptType {
public:
    DefaultNativeType() : NativeScriptType(nullptr, nullptr, 1, 1, false) {}
    ScriptObject* CreateObject(ScriptType* type) override;
};

} // namespace qel
