// A script type: one compiled script class. The resolve system's script section makes one for each script
// section, with an image block of the section's size into which it copies and relocates the section's bytes
// (ScriptImage.h gives the layout). When the section is resolved the script manager registers the type
// (checking the image first), enters it in its package and queues it; when the batch is resolved the manager
// links the queued types: their native type is bound, the code's native immediates are patched and the link
// state becomes 3.
//
// A type is reference counted: by its section, by the objects of the type and by the sections of the types
// that depend on it. Its last release runs the unload cascade: every dependency that nobody references goes
// with it, unless a type that stays still depends on it; a type that goes leaves its package, stops its live
// instances, hands back its section and is deleted.
//
// A type whose section is not loaded (a placeholder) answers to the name "NotLoaded(0x<its address>)".
//
// Main thread only.
#pragma once

#include "engine/core/container/RCObject.h"
#include "engine/script/ScriptImage.h"
#include "engine/script/Symbol.h"

#include <cstdint>
#include <vector>

namespace qel {

class NativeScriptType;
class Package;
class ScriptObject;

class ScriptType : public RCObject {
public:
    // Called when an unloaded type hands back its section (the resolve system's script section).
    using ResourceRelease = void (*)(void* owner, int32_t id, ScriptType* type);

    explicit ScriptType(uint32_t size);
    ~ScriptType() override;
    ScriptType(const ScriptType&) = delete;
    ScriptType& operator=(const ScriptType&) = delete;

    // The last release: the unload cascade.
    void DeleteThis() override;

    uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }
    // The image block read as its header (null when the type has no storage).
    const ScriptImageHeader* GetImage() const { return reinterpret_cast<const ScriptImageHeader*>(m_data); }
    // The native type bound when the type was linked (null before, or for a type without natives).
    NativeScriptType* GetNativeType() const { return m_nativeType; }
    void SetNativeType(NativeScriptType* nativeType) { m_nativeType = nativeType; }

    // The resource handle: the id of the type's section.
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    // Who is told when the type hands back its section (null: nobody).
    void SetResourceOwner(void* owner, ResourceRelease release) {
        m_resourceOwner = owner;
        m_resourceRelease = release;
    }
    // Set when the section is resolved; a type without it is a placeholder.
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    // The image passed the checks of registration: only then is anything in it read.
    bool IsRegistered() const { return m_registered; }
    // Registered and its link state has bit 0.
    bool IsLinked() const;
    bool IsValueType() const;
    bool IsMarkedForUnload() const { return m_unloadMark != 0; }

    // The type's name pair: the image's name and second name, or for a placeholder the symbol of its
    // placeholder name for both.
    Symbol GetName() const;
    Symbol GetSecondName() const;
    // The 4-byte key of the type in its package (name in the low half, second name in the high half).
    uint32_t GetKey() const;
    Symbol GetPackageSymbol() const;
    // The parent type, null for a root class or an unregistered type.
    ScriptType* GetParent() const;
    Package* GetPackage() const { return m_package; }
    void SetPackage(Package* package) { m_package = package; }

    // The live objects of the type.
    void AddInstance(ScriptObject* object);
    void RemoveInstance(ScriptObject* object);
    const std::vector<ScriptObject*>& GetInstances() const { return m_instances; }
    // The types that name this one as a dependency.
    void AddDependent(ScriptType* type);
    void RemoveDependent(ScriptType* type);
    const std::vector<ScriptType*>& GetDependents() const { return m_dependents; }

    // The type or one of its parents has the package and the name (symbols compared by equivalence;
    // placeholders by their placeholder name).
    static bool IsOfType(const ScriptType* type, Symbol package, Symbol name);
    // The same without the package.
    static bool IsOfTypeName(const ScriptType* type, Symbol name);

    // The pointer is a ScriptType that exists now (answered without reading through it).
    static bool IsLiveType(const void* pointer);
    // The registered type whose image holds the address (null when none does).
    static ScriptType* FindRegisteredImage(const void* address);

    // Registration and linking, run by the script manager.
    void MarkRegistered();
    void SetLinkState(uint16_t state);

private:
    Symbol PlaceholderName() const;
    // The unload cascade of this type, whose count has reached 0.
    void Unload();
    void Discard();

    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    NativeScriptType* m_nativeType = nullptr;
    std::vector<ScriptObject*> m_instances;
    std::vector<ScriptType*> m_dependents;
    uint8_t m_unloadMark = 0;
    bool m_loaded = false;
    bool m_registered = false;
    int32_t m_id = -1;
    void* m_resourceOwner = nullptr;
    ResourceRelease m_resourceRelease = nullptr;
    Package* m_package = nullptr;
    mutable Symbol m_placeholder{Symbol::None};
};

} // namespace qel
