// The script manager: the single owner of the script runtime's registries.
//   - The packages: a table sorted by the text of the package symbol's name (made with room for 400),
//     searched by bisection and accepted by symbol equivalence; each package holds its types by key.
//   - The compiled script types: registration of a resolved type (version check, image check,
//     dependents, package, link queue) and the linking of the queued types in ascending link order
//     (native binding with the parent and default fall-backs, the code's native immediates patched,
//     native member and native local entries turned into native types, link state 3).
//   - The native types registered by (package name, type name), both copied; the default native types for
//     object classes and for value types; the built-in natives of the containers.
//   - The script threads updated once per frame (counted references), the live script objects and the
//     objects waiting for destruction.
//
// What the manager needs of script objects (stopping them, collecting garbage, creating them, their
// deferred destruction and reset) goes through ScriptObjectHooks, which the script object code installs;
// until it does, those steps have nothing to act on (no object can exist without it).
//
// The per-frame entry points (Update, NotifyPause, NotifyResume, ProcessDestructions) and the thread set
// are static, acting on the one manager, so that the game shell can hold them as plain function pointers.
//
// Main thread only. Fatal conditions go through ReportFatalError: a re-entrant Update ("Re-entrant call to
// ScriptManager::Update!  Lock count is %d."), an image of another version ("Invalid script type version;
// try rebuilding resources\n") and an image that fails its check (the reason named).
#pragma once

#include "engine/core/container/RCObject.h"
#include "engine/script/ScriptImage.h"
#include "engine/script/Symbol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qel {

class NativeBuiltIn;
class NativeScriptType;
class Package;
class ScriptObject;
class ScriptThread;
class ScriptType;

// The script object operations the manager and the types call; installed by the script object code.
struct ScriptObjectHooks {
    // Stops an object that has member data (its threads stop) and destroys its member data.
    void (*stopAndDestroyData)(ScriptObject* object) = nullptr;
    bool (*hasMemberData)(const ScriptObject* object) = nullptr;
    // Initialises an object's member data afresh from its type's defaults, then its slot-9 operation.
    void (*initialiseData)(ScriptObject* object) = nullptr;
    // Starts an object again with its restart flag set.
    void (*restart)(ScriptObject* object) = nullptr;
    // A new object of a linked class that is not a value type (not yet started).
    ScriptObject* (*createObject)(ScriptType* type) = nullptr;
    // One object of the destruction list, by its collector index: stopped and its data destroyed when it
    // still exists and has data; its pin removed.
    void (*destroyPending)(uint32_t gcIndex) = nullptr;
    // Removes the pin of a destruction-list entry without destroying (the manager's shutdown).
    void (*unpin)(uint32_t gcIndex) = nullptr;
    void (*fullCollect)() = nullptr;
    void (*collectUntilStable)() = nullptr;
    // The deferred releases of execution contexts.
    void (*processDeferredReleases)() = nullptr;
};

class ScriptManager : public RCObject {
public:
    static constexpr uint32_t PackageCapacity = 400;

    // The one manager, made on first use (the game initialisation makes it before the native types are
    // registered and script sections are loaded).
    static ScriptManager& Get();
    // The manager, or null before it is made and after Shutdown.
    static ScriptManager* GetIfCreated();
    // Destroys the manager (at shutdown).
    static void Shutdown();

    ~ScriptManager() override;
    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    static void SetObjectHooks(const ScriptObjectHooks& hooks);
    static const ScriptObjectHooks& GetObjectHooks();

    // --- Script types ---

    // A type with an image block of size bytes (zeroed), or null when it cannot be allocated.
    static ScriptType* CreateType(uint32_t size);
    // The type's section is resolved: sets its loaded flag and registers it (version and image checks,
    // dependents, package, link queue). False after the fatal report when the image is refused.
    bool RegisterType(ScriptType* type);
    // Links the queued types (once per resolved batch) and empties the queue.
    void LinkQueuedTypes();
    // The same on the one manager (the resolve system's completion hook).
    static void LinkPendingTypes();
    uint32_t GetQueuedCount() const { return uint32_t(m_linkQueue.size()); }
    bool IsQueued(const ScriptType* type) const;
    // The type leaves the link queue and its package (the unload cascade).
    void ForgetType(ScriptType* type);

    Package* FindPackage(Symbol package) const;
    uint32_t GetPackageCount() const { return uint32_t(m_packages.size()); }
    // The package's type whose name is equivalent to the name, or null.
    ScriptType* FindType(Symbol package, Symbol name) const;
    // FindType, then a new object when the type is linked and not a value type (null otherwise).
    ScriptObject* CreateObjectByName(Symbol package, Symbol name);
    // The linked class whose ID is classId, accepted only when it is (or derives from) the type named
    // typeName; a class of another kind is logged as not a kindName class. Null for ID 0 or none found.
    ScriptType* FindClassOfKind(int32_t classId, const char* kindName, const char* typeName) const;
    // The default class of a kind: the linked type named typeName in the first package that has one.
    ScriptType* GetDefaultClassOfKind(const char* typeName) const;
    // A destroyed package leaves the table.
    void ForgetPackage(Package* package);

    // --- Native types ---

    // Files the type under its (package name, type name), taking a reference; a type filed under the same
    // names before is released.
    void RegisterNativeType(NativeScriptType* nativeType);
    // Null when either name is null or nothing is filed under them.
    NativeScriptType* FindNativeType(const char* packageName, const char* typeName) const;
    NativeScriptType* GetDefaultObjectType() const { return m_defaultObjectType; }
    NativeScriptType* GetDefaultValueType() const { return m_defaultValueType; }
    const NativeBuiltIn& GetBuiltIns() const { return *m_builtIns; }
    // Installs other built-ins (tests), answering the previous ones.
    std::unique_ptr<NativeBuiltIn> ExchangeBuiltIns(std::unique_ptr<NativeBuiltIn> builtIns);

    // --- Threads (static: the game shell and natives reach them without the manager) ---

    // Takes a reference and adds the thread (a thread already in the set is not added twice).
    static void AddThread(ScriptThread* thread);
    // Removes the thread, releasing the set's reference.
    static void RemoveThread(ScriptThread* thread);
    static uint32_t GetThreadCount();
    // The per-frame update by the step in seconds: every thread of the set is updated, one that is no longer
    // alive after its update hears OnRemoved and leaves the set; then the deferred releases.
    static void Update(float seconds);
    // Every pausable thread pauses; every thread resumes.
    static void NotifyPause();
    static void NotifyResume();
    // Every thread hears OnRemoved, the set is emptied and the deferred releases are processed.
    static void StopAllThreads();

    // --- Objects ---

    void AddObject(ScriptObject* object) { m_objects.insert(object); }
    void RemoveObject(ScriptObject* object) { m_objects.erase(object); }
    bool HasObject(ScriptObject* object) const { return m_objects.count(object) != 0; }
    uint32_t GetObjectCount() const { return uint32_t(m_objects.size()); }
    // Queues a pinned object (by its collector index) for the deferred destruction.
    void QueueDestruction(uint32_t gcIndex) { m_destructions.push_back(gcIndex); }
    uint32_t GetDestructionCount() const { return uint32_t(m_destructions.size()); }
    // The deferred destruction, once per frame after the script update.
    static void ProcessDestructions();
    // Stops every script object, rebuilds its member data from the defaults and starts it again.
    void ResetAllObjects();

private:
    struct QueuedType {
        ScriptType* type;
        uint8_t order;
    };
    struct PackageEntry {
        uint16_t symbol;
        Package* package;
    };
    struct NativeEntry {
        std::string typeName;
        NativeScriptType* type;
    };

    ScriptManager();
    Package* FindOrCreatePackage(Symbol symbol);
    NativeScriptType* NativeTypeOf(const ScriptType* type) const;
    void BindNativeType(ScriptType* type);
    void PatchCode(ScriptType* type);
    static uint32_t BuiltInCount(uint32_t group);
    void CompactThreads();

    std::vector<PackageEntry> m_packages;
    std::unordered_map<std::string, std::vector<NativeEntry>> m_nativeTypes;
    NativeScriptType* m_defaultObjectType = nullptr;
    NativeScriptType* m_defaultValueType = nullptr;
    std::unique_ptr<NativeBuiltIn> m_builtIns;
    // The thread set in the order of addition; removed entries are null while an update walks the set.
    std::vector<ScriptThread*> m_threads;
    std::unordered_set<ScriptThread*> m_threadSet;
    std::unordered_set<ScriptObject*> m_objects;
    uint32_t m_updateLock = 0;
    std::vector<uint32_t> m_destructions;
    std::vector<QueuedType> m_linkQueue;
};

} // namespace qel
