#include "engine/script/ScriptObject.h"

#include "engine/core/LogChannel.h"
#include "engine/core/hash/Crc32.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptExec.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptType.h"
#include "engine/script/ScriptValue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace qel {

namespace {

// Parent chains are walked to a bound, should a chain ever loop.
constexpr uint32_t ObjectMaxParentDepth = 4096;

ScriptObject* s_objectBeingInitialised = nullptr;

const ScriptImageHeader* ObjectImageOf(const ScriptType* type) {
    return type != nullptr && type->IsRegistered() ? type->GetImage() : nullptr;
}

// Calls visit(image) for the type and each of its parents in turn (registered images only); visit answers
// false to end the walk.
template <class Visit> void ObjectWalkTypes(const ScriptType* type, Visit&& visit) {
    for (uint32_t depth = 0; type != nullptr && depth < ObjectMaxParentDepth; ++depth) {
        const ScriptImageHeader* image = ObjectImageOf(type);
        if (image == nullptr || !visit(image)) {
            return;
        }
        type = type->GetParent();
    }
}

// Calls visit(descriptor) once for every member variable of the type and its parents, each data offset
// once (the own type first), whose value lies inside a data block of size bytes.
template <class Visit> void ObjectForEachMember(const ScriptType* type, uint32_t size, Visit&& visit) {
    std::vector<uint16_t> seen;
    ObjectWalkTypes(type, [&](const ScriptImageHeader* image) {
        for (const ScriptVarDesc& member : image->members) {
            if (std::find(seen.begin(), seen.end(), member.offset) != seen.end()) {
                continue;
            }
            seen.push_back(member.offset);
            if (uint64_t(member.offset) + ScriptValue::Size(member.type) <= size) {
                visit(image, member);
            }
        }
        return true;
    });
}

// The native type of a native value's type reference.
NativeScriptType* ObjectNativeOf(const ScriptTypeRef& type) {
    const ScriptType* scriptType = static_cast<const ScriptType*>(type.target);
    if (type.HasPairTarget() && type.target != nullptr) {
        scriptType = static_cast<const ScriptTypePair*>(type.target)->type;
    }
    return scriptType != nullptr ? scriptType->GetNativeType() : nullptr;
}

template <class T> T ObjectLoad(const void* address) {
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

// The hooks of the script manager, the types and the value code.
void ObjectHookStopAndDestroy(ScriptObject* object) {
    object->StopAndDestroyData();
}

bool ObjectHookHasData(const ScriptObject* object) {
    return object->GetData() != nullptr;
}

void ObjectHookInitialise(ScriptObject* object) {
    object->InitialiseData(nullptr);
    object->OnInitialised();
}

void ObjectHookRestart(ScriptObject* object) {
    object->Restart();
}

ScriptObject* ObjectHookCreate(ScriptType* type) {
    return ScriptObject::Create(type, nullptr);
}

void ObjectHookDestroyPending(uint32_t index) {
    GarbageCollector& collector = GetGarbageCollector();
    if (GCObject* found = collector.ResolveWeak(index)) {
        ScriptObject* object = static_cast<ScriptObject*>(found);
        if (object->GetData() != nullptr) {
            object->StopAndDestroyData();
        }
    }
    collector.Unpin(index);
}

void ObjectHookUnpin(uint32_t index) {
    GetGarbageCollector().Unpin(index);
}

void ObjectHookFullCollect() {
    GetGarbageCollector().FullCollect();
}

void ObjectHookCollectUntilStable() {
    GetGarbageCollector().CollectUntilStable();
}

GCObject* ObjectHookDefault(const ScriptType* type) {
    ScriptObject* object = ScriptObject::Create(const_cast<ScriptType*>(type), nullptr);
    if (object != nullptr) {
        object->Start();
    }
    return object;
}

// Installed when the program starts, so that the manager's lookups can make objects before any exists.
const bool s_objectHooksAtStart = (ScriptObject::InstallHooks(), true);

} // namespace

void ScriptObject::InstallHooks() {
    // Hooks a test installed in their place stay until it takes them away again.
    if (ScriptValue::GetObjectDefaultHook() == nullptr) {
        ScriptValue::SetObjectDefaultHook(&ObjectHookDefault);
    }
    if (ScriptManager::GetObjectHooks().createObject != nullptr) {
        return;
    }
    ScriptObjectHooks hooks;
    hooks.stopAndDestroyData = &ObjectHookStopAndDestroy;
    hooks.hasMemberData = &ObjectHookHasData;
    hooks.initialiseData = &ObjectHookInitialise;
    hooks.restart = &ObjectHookRestart;
    hooks.createObject = &ObjectHookCreate;
    hooks.destroyPending = &ObjectHookDestroyPending;
    hooks.unpin = &ObjectHookUnpin;
    hooks.fullCollect = &ObjectHookFullCollect;
    hooks.collectUntilStable = &ObjectHookCollectUntilStable;
    hooks.processDeferredReleases = &ScriptExec::ProcessDeferredReleases;
    ScriptManager::SetObjectHooks(hooks);
}

// --- Construction and creation ---

ScriptObject::ScriptObject(ScriptType* type) : m_type(type) {
    InstallHooks();
    GarbageCollector& collector = GetGarbageCollector();
    collector.SetNotifyFlag(this, true);
    collector.SetTraceFlag(this, true);
    if (m_type != nullptr) {
        m_type->AddRef();
        m_type->AddInstance(this);
    }
    ScriptManager::Get().AddObject(this);
}

ScriptObject::~ScriptObject() {
    if (m_companion != nullptr && m_type != nullptr && m_type->GetNativeType() != nullptr) {
        m_type->GetNativeType()->DestroyCompanion(m_companion);
    }
    m_companion = nullptr;
    // The threads themselves are collected objects: only the nodes are freed here.
    while (m_threads != nullptr) {
        ThreadNode* node = m_threads;
        m_threads = node->next;
        delete node;
    }
    if (m_data != nullptr) {
        DestroyData(); // an object deleted without having been found unreachable
    }
    if (m_type != nullptr) {
        m_type->RemoveInstance(this);
        if (ScriptManager* manager = ScriptManager::GetIfCreated()) {
            manager->RemoveObject(this);
        }
        ScriptType* type = m_type;
        m_type = nullptr;
        type->Release();
    }
}

ScriptObject* ScriptObject::Create(ScriptType* type, const void* initRecord) {
    InstallHooks();
    NativeScriptType* native = type != nullptr ? type->GetNativeType() : nullptr;
    if (native == nullptr) {
        ReportFatalError("Internal error: script type %s has no native type to create its object",
                         type != nullptr ? type->GetName().GetName() : "(null)");
        return nullptr;
    }
    ScriptObject* object = native->CreateObject(type);
    if (object == nullptr) {
        return nullptr;
    }
    object->InitialiseData(initRecord);
    object->OnInitialised();
    return object;
}

ScriptObject* ScriptObject::CreateByName(Symbol package, Symbol name) {
    InstallHooks();
    return ScriptManager::Get().CreateObjectByName(package, name);
}

ScriptObject* ScriptObject::GetCurrent() {
    return s_objectBeingInitialised;
}

// --- Member data ---

void ScriptObject::InitialiseData(const void* initRecord) {
    if (m_data != nullptr || m_type == nullptr) {
        return;
    }
    const ScriptImageHeader* image = ObjectImageOf(m_type);
    const uint32_t size = image != nullptr ? image->dataSize : 0;
    m_data = static_cast<uint8_t*>(::operator new(size != 0 ? size : 1));
    memset(m_data, 0, size != 0 ? size : 1);
    m_data[0] = 0;
    const InitRecord* record = static_cast<const InitRecord*>(initRecord);
    ScriptObject* previous = s_objectBeingInitialised;
    s_objectBeingInitialised = this;
    ObjectForEachMember(m_type, size, [&](const ScriptImageHeader* owner, const ScriptVarDesc& member) {
        uint8_t* address = m_data + member.offset;
        const void* override = nullptr;
        bool overridden = false;
        if (record != nullptr) {
            // The record names members by the CRC-32 of their name text.
            const char* text = nullptr;
            for (const ScriptMemberLookup& lookup : owner->memberLookup) {
                if (Symbol::FromIndex(lookup.name).IsEquivalent(Symbol::FromIndex(member.name))) {
                    text = lookup.text;
                    break;
                }
            }
            if (text != nullptr) {
                const uint32_t hash = Crc32(text, uint32_t(strlen(text)));
                for (uint32_t i = 0; i < record->count; ++i) {
                    if (record->Entries()[i].nameHash == hash) {
                        override = record->Entries()[i].value;
                        overridden = true;
                        break;
                    }
                }
            }
        }
        if (overridden && member.type.Kind() == ScriptKind_NativeValue) {
            if (NativeScriptType* native = ObjectNativeOf(member.type)) {
                native->ConstructValue(address, override);
            }
        } else if (overridden && override != nullptr) {
            ScriptValue::InitFromDefault(member.type, address, ObjectLoad<uint64_t>(override));
        } else {
            ScriptValue::InitVariable(member, m_data);
        }
    });
    s_objectBeingInitialised = previous;
}

void ScriptObject::DestroyData() {
    if (m_data == nullptr) {
        return;
    }
    const ScriptImageHeader* image = ObjectImageOf(m_type);
    const uint32_t size = image != nullptr ? image->dataSize : 0;
    ObjectForEachMember(m_type, size, [&](const ScriptImageHeader*, const ScriptVarDesc& member) {
        if (ScriptValue::NeedsDestruction(member.type)) {
            ScriptValue::Destroy(member.type, m_data + member.offset);
        }
    });
    ::operator delete(m_data);
    m_data = nullptr;
}

void ScriptObject::StopAndDestroyData() {
    if (m_data == nullptr) {
        return;
    }
    Stop();
    DestroyData();
}

// --- Collection ---

void ScriptObject::Trace() {
    GarbageCollector& collector = GetGarbageCollector();
    for (const ThreadNode* node = m_threads; node != nullptr; node = node->next) {
        collector.MarkGrey(node->sequence);
    }
    if (m_data == nullptr) {
        return;
    }
    const ScriptImageHeader* image = ObjectImageOf(m_type);
    ObjectForEachMember(m_type, image != nullptr ? image->dataSize : 0,
                        [&](const ScriptImageHeader*, const ScriptVarDesc& member) {
                            ScriptValue::Trace(member.type, m_data + member.offset);
                        });
}

void ScriptObject::OnUnreachable() {
    StopThreads();
    DestroyData();
    if (m_type != nullptr) {
        m_type->RemoveInstance(this);
    }
    if (ScriptManager* manager = ScriptManager::GetIfCreated()) {
        manager->RemoveObject(this);
    }
}

const char* ScriptObject::GetName() const {
    static char s_name[256];
    snprintf(s_name, sizeof(s_name), "Script: %s", m_type != nullptr ? m_type->GetName().GetName() : "");
    return s_name;
}

// --- Start, stop, states ---

void ScriptObject::Start() {
    if (m_data == nullptr || m_data[0] != 0) {
        return;
    }
    // Native members are attached to the object, and native values inside the members bound to it.
    const uint32_t size = ObjectImageOf(m_type) != nullptr ? ObjectImageOf(m_type)->dataSize : 0;
    ObjectWalkTypes(m_type, [&](const ScriptImageHeader* image) {
        for (const ScriptNativeEntry& entry : image->nativeMembers) {
            NativeScriptType* native = static_cast<NativeScriptType*>(const_cast<void*>(entry.type));
            if (native != nullptr && entry.offset < size) {
                native->AttachValue(m_data + entry.offset, this, nullptr);
            }
        }
        return true;
    });
    ObjectForEachMember(m_type, size, [&](const ScriptImageHeader* image, const ScriptVarDesc& member) {
        if (member.type.Kind() == ScriptKind_NativeValue) {
            for (const ScriptNativeEntry& entry : image->nativeMembers) {
                if (entry.offset == member.offset) {
                    return; // attached above
                }
            }
        }
        ScriptValue::Attach(member.type, m_data + member.offset, this, nullptr);
    });
    EnterState();
    if (m_threads != nullptr) {
        UpdateThreads(0.0f);
    }
}

void ScriptObject::Restart() {
    m_restart = 1;
    Start();
    m_restart = 0;
}

void ScriptObject::Stop() {
    StopThreads();
    if (m_data != nullptr) {
        m_data[0] = 0;
    }
}

void ScriptObject::Update(float seconds) {
    if (m_threads != nullptr) {
        UpdateThreads(seconds);
    }
}

void ScriptObject::OnStateChanged() {
    if (m_threads != nullptr) {
        UpdateThreads(0.0f);
    }
}

void ScriptObject::OnFirstThread() {}

void ScriptObject::OnInitialised() {
    if (m_companion != nullptr) {
        m_companion->OnObjectInitialised();
    }
}

void ScriptObject::Notify() {
    if (m_companion != nullptr) {
        m_companion->OnObjectNotify();
    }
}

void ScriptObject::EnterState() {
    const ScriptImageHeader* image = ObjectImageOf(m_type);
    if (m_data == nullptr || image == nullptr) {
        return;
    }
    const uint8_t state = m_data[0];
    if (state >= image->stateEntryCount || image->stateEntries == nullptr || image->stateEntries[state] == nullptr) {
        return;
    }
    const ScriptFunction* entry = image->stateEntries[state];
    ScriptSequence* thread = nullptr;
    if (entry->IsNative()) {
        if (entry->thunk != nullptr) {
            thread = static_cast<ScriptSequence*>(entry->thunk(this, 0, nullptr, nullptr));
        }
    } else {
        thread = ScriptExec::Create(this, entry, 0, nullptr, nullptr);
    }
    if (thread != nullptr) {
        AddThread(thread);
    }
}

void ScriptObject::GotoState(uint8_t n) {
    // Frames of this object that are running now end at their next check.
    for (ScriptExec* context : ScriptExec::UpdateStack()) {
        for (ScriptFrame* frame = context->TopFrame(); frame != nullptr; frame = frame->below) {
            if (frame->self == this) {
                frame->stop = 1;
            }
        }
    }
    StopThreads();
    if (m_threads != nullptr || m_data == nullptr) {
        return;
    }
    m_data[0] = n;
    EnterState();
    OnStateChanged();
}

void ScriptObject::Call(const ScriptFunction* f, uint32_t argc, uint64_t* args, void* resultFrame) {
    if (f == nullptr || m_data == nullptr) {
        return;
    }
    if (f->IsNative()) {
        if (f->thunk != nullptr) {
            f->thunk(this, argc, args, resultFrame);
        }
        return;
    }
    GarbageCollector& collector = GetGarbageCollector();
    ScriptExec* context = ScriptExec::Create(this, f, argc, args, resultFrame);
    collector.AddRoot(context);
    context->Update(0.0f);
    const bool running = context->IsRunning();
    if (running) {
        AddThread(context);
    }
    collector.RemoveRoot(context);
    if (!running) {
        ScriptExec::Release(context);
    }
}

// --- Threads ---

void ScriptObject::AddThread(ScriptSequence* thread) {
    if (thread == nullptr) {
        return;
    }
    const bool first = m_threads == nullptr;
    m_threads = new ThreadNode{m_threads, thread};
    GetGarbageCollector().WriteBarrier(thread);
    if (first) {
        OnFirstThread();
    }
}

uint32_t ScriptObject::ThreadCount() const {
    uint32_t count = 0;
    for (const ThreadNode* node = m_threads; node != nullptr; node = node->next) {
        ++count;
    }
    return count;
}

void ScriptObject::StopThreads() {
    ThreadNode* list = m_threads;
    m_threads = nullptr;
    m_threadsUpdating = 0;
    while (list != nullptr) {
        ThreadNode* node = list;
        list = node->next;
        ScriptSequence* thread = node->sequence;
        delete node;
        ScriptExec::Release(thread);
    }
}

void ScriptObject::UpdateThreads(float seconds) {
    m_threadsUpdating = 1;
    for (ThreadNode* node = m_threads; node != nullptr;) {
        // Threads added meanwhile go in front of the list and wait for the next update.
        ThreadNode* next = node->next;
        node->sequence->Update(seconds);
        if (m_threadsUpdating == 0) {
            return; // the threads were stopped from inside: the nodes are gone
        }
        node = next;
    }
    m_threadsUpdating = 0;
    for (ThreadNode** link = &m_threads; *link != nullptr;) {
        ThreadNode* node = *link;
        if (node->sequence->IsRunning()) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        ScriptSequence* thread = node->sequence;
        delete node;
        ScriptExec::Release(thread);
    }
    ScriptExec::ProcessDeferredReleases();
}

// --- Events ---

const ScriptFunction* ScriptObject::GetStateFunction(uint8_t state, uint32_t event) const {
    const ScriptImageHeader* image = ObjectImageOf(m_type);
    if (image == nullptr || image->eventHandlers == nullptr) {
        return nullptr;
    }
    // An event beyond the handler table has no handler.
    if (event >= image->EventHandlerCount() || image->eventHandlers[event] == nullptr) {
        return nullptr;
    }
    const ScriptEventHandlers* record = image->eventHandlers[event];
    if (record->count == 0) {
        return nullptr;
    }
    return record->Handlers()[state < record->count ? state : 0];
}

// --- Destruction ---

void ScriptObject::MarkForDestruction() {
    if (m_pendingDestruction != 0) {
        return; // queued once
    }
    m_pendingDestruction = 1;
    GetGarbageCollector().Pin(GetIndex());
    ScriptManager::Get().QueueDestruction(GetIndex());
}

// --- Look-ups ---

const ScriptFunction* ScriptObject::FindFunction(const ScriptType* type, Symbol name) {
    const ScriptFunction* found = nullptr;
    ObjectWalkTypes(type, [&](const ScriptImageHeader* image) {
        for (const ScriptFunctionLookup& lookup : image->functionLookup) {
            if (Symbol::FromIndex(lookup.name).IsEquivalent(name) && lookup.function < image->functions.Count()) {
                found = &image->functions[lookup.function];
                return false;
            }
        }
        return true;
    });
    return found;
}

const ScriptMemberLookup* ScriptObject::FindMember(const ScriptType* type, Symbol name) {
    const ScriptMemberLookup* found = nullptr;
    ObjectWalkTypes(type, [&](const ScriptImageHeader* image) {
        for (const ScriptMemberLookup& lookup : image->memberLookup) {
            if (Symbol::FromIndex(lookup.name).IsEquivalent(name)) {
                found = &lookup;
                return false;
            }
        }
        return true;
    });
    return found;
}

const ScriptVarDesc* ScriptObject::FindMemberByName(const ScriptType* type, const char* name) {
    const ScriptVarDesc* found = nullptr;
    if (name == nullptr) {
        return nullptr;
    }
    ObjectWalkTypes(type, [&](const ScriptImageHeader* image) {
        for (const ScriptMemberLookup& lookup : image->memberLookup) {
            if (lookup.text != nullptr && strcasecmp(lookup.text, name) == 0 &&
                lookup.variable < image->members.Count()) {
                found = &image->members[lookup.variable];
                return false;
            }
        }
        return true;
    });
    return found;
}

bool ScriptObject::IsOfType(Symbol package, Symbol name) const {
    return ScriptType::IsOfType(m_type, package, name);
}

bool ScriptObject::IsOfTypeName(Symbol name) const {
    return ScriptType::IsOfTypeName(m_type, name);
}

// --- Member access by name ---

namespace {

// The member of the name inside the object's data block, or null.
const ScriptVarDesc* ObjectMemberIn(const ScriptObject* object, const char* name) {
    if (object->GetData() == nullptr) {
        return nullptr;
    }
    const ScriptVarDesc* member = ScriptObject::FindMemberByName(object->GetType(), name);
    const ScriptImageHeader* image = ObjectImageOf(object->GetType());
    if (member == nullptr || image == nullptr ||
        uint64_t(member->offset) + ScriptValue::Size(member->type) > image->dataSize) {
        return nullptr;
    }
    return member;
}

} // namespace

bool ScriptObject::GetMemberValue(const char* name, uint64_t* out) const {
    const ScriptVarDesc* member = ObjectMemberIn(this, name);
    if (member == nullptr || out == nullptr) {
        return false;
    }
    uint8_t* address = m_data + member->offset;
    *out = 0;
    switch (member->type.Kind()) {
    case ScriptKind_Bool:
        memcpy(out, address, 1);
        return true;
    case ScriptKind_Int:
    case ScriptKind_Float:
        memcpy(out, address, 4);
        return true;
    case ScriptKind_String:
        *out = uint64_t(uintptr_t(ScriptValue::CopyString(ObjectLoad<const char*>(address))));
        return true;
    case ScriptKind_ObjectRef:
        memcpy(out, address, 8);
        return true;
    default:
        *out = uint64_t(uintptr_t(address));
        return true;
    }
}

bool ScriptObject::SetMemberValue(const char* name, const uint64_t* value) {
    const ScriptVarDesc* member = ObjectMemberIn(this, name);
    if (member == nullptr || value == nullptr) {
        return false;
    }
    switch (member->type.Kind()) {
    case ScriptKind_Bool:
    case ScriptKind_Int:
    case ScriptKind_Float:
    case ScriptKind_String:
        ScriptValue::Assign(member->type, m_data + member->offset, value);
        return true;
    default:
        return false;
    }
}

bool ScriptObject::SetMemberBytes(const char* name, const void* bytes, uint32_t length) {
    const ScriptVarDesc* member = ObjectMemberIn(this, name);
    if (member == nullptr || bytes == nullptr || ScriptValue::NeedsDestruction(member->type) ||
        ScriptValue::IsTraced(member->type)) {
        return false; // raw bytes would leak or hide what the member owns or references
    }
    const uint32_t size = ScriptValue::Size(member->type);
    memcpy(m_data + member->offset, bytes, length < size ? length : size);
    return true;
}

} // namespace qel
