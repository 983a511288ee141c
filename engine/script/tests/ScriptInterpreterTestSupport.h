// Support for the interpreter and end-to-end script tests: script classes assembled from listings,
// registered and linked through the script manager, bound to a test native type whose natives are plain
// functions installed by name; a recorder of the native calls and a recorded adding native; a fixture that
// links a listing and makes an object of it; and a runner that executes one function of an object once
// through the interpreter and shows its value stack.
#pragma once

#include "engine/script/GarbageCollector.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptExec.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"
#include "engine/script/tests/ScriptImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scriptrun {

// A native type whose natives are installed by function name when the type binds.
class TestNativeType : public qel::NativeScriptType {
public:
    TestNativeType(const char* package, const char* name, std::map<std::string, qel::ScriptNativeThunk> thunks)
        : NativeScriptType(package, name), m_thunks(std::move(thunks)) {}

    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        for (const qel::ScriptFunctionLookup& entry : type->GetImage()->functionLookup) {
            auto it = m_thunks.find(qel::Symbol::FromIndex(entry.name).GetName());
            if (it != m_thunks.end()) {
                SetNative(entry.function, it->second);
            }
        }
        return true;
    }

private:
    std::map<std::string, qel::ScriptNativeThunk> m_thunks;
};

// One call of a test native, as the thunk received it.
struct NativeCall {
    std::string name;
    void* object;
    std::vector<uint64_t> args;
    void* fourth;
};

inline std::vector<NativeCall>& NativeCalls() {
    static std::vector<NativeCall> calls;
    return calls;
}

inline void RecordNative(const char* name, void* object, uint32_t argc, const uint64_t* args, void* fourth) {
    NativeCalls().push_back({name, object, std::vector<uint64_t>(args, args + argc), fourth});
}

inline int32_t IntArg(const uint64_t* args, uint32_t i) {
    return int32_t(uint32_t(args[i]));
}

// The listing declaration of NatAdd(a, b), a native answering a + b, and its thunk, which records the
// call and writes the sum to the result address.
inline const char* const kNatAddDeclaration = R"(function NatAdd native returns=int
  param a int offset=0
  param b int offset=4
end
)";

inline void* NatAdd(void* object, uint32_t argc, uint64_t* args, void* result) {
    RecordNative("NatAdd", object, argc, args, result);
    const int32_t sum = IntArg(args, 0) + IntArg(args, 1);
    memcpy(result, &sum, 4);
    return nullptr;
}

// Classes of one listing, registered and linked; natives of the classes bound to the given native types
// (each registered with the manager by its package and name).
class LinkedScripts {
public:
    LinkedScripts(const std::string& listing, const std::vector<qel::NativeScriptType*>& natives) {
        for (qel::NativeScriptType* native : natives) {
            qel::ScriptManager::Get().RegisterNativeType(native);
        }
        m_loaded = std::make_unique<scriptimage::LoadedScripts>(listing);
        ok = m_loaded->assembled;
        if (!ok) {
            return;
        }
        std::vector<std::string> names;
        for (const std::string& name : Names(listing)) {
            names.push_back(name);
        }
        ok = m_loaded->Register(names);
        qel::ScriptManager::Get().LinkQueuedTypes();
        for (const std::string& name : names) {
            ok = ok && (*m_loaded)[name]->IsLinked();
        }
    }

    qel::ScriptType* Type(const std::string& name) const { return (*m_loaded)[name]; }

    static const qel::ScriptFunction* Function(const qel::ScriptType* type, const char* name) {
        return qel::ScriptObject::FindFunction(type, qel::Symbol::FromName(name));
    }

    bool ok = false;

private:
    static std::vector<std::string> Names(const std::string& listing) {
        std::vector<std::string> names;
        size_t at = 0;
        while ((at = listing.find("type ", at)) != std::string::npos) {
            if (at == 0 || listing[at - 1] == '\n' || listing[at - 1] == ' ') {
                const size_t end = listing.find_first_of(" \n", at + 5);
                names.push_back(listing.substr(at + 5, end - at - 5));
            }
            at += 5;
        }
        return names;
    }

    std::unique_ptr<scriptimage::LoadedScripts> m_loaded;
};

// One function of an object run once through the interpreter, outside any update: an ordinary function
// gets a call frame whose value stack exists from its creation, so the stack can be read afterwards.
class OneShot {
public:
    OneShot(qel::ScriptObject* object, const char* function) {
        const qel::ScriptFunction* f = LinkedScripts::Function(object->GetType(), function);
        EXPECT_NE(f, nullptr) << function;
        context = qel::ScriptExec::Create(object, f, 0, nullptr, nullptr);
        frame = context->TopFrame();
        if (frame != nullptr) {
            result = qel::ScriptExec::Execute(context);
        }
    }
    ~OneShot() { qel::ScriptExec::Release(context); }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    std::vector<uint64_t> Stack() const {
        return std::vector<uint64_t>(frame->stack, frame->stack + (frame->stackIndex + 1));
    }
    // The word index of the frame's next instruction.
    int64_t WordIndex() const { return frame->ip - frame->function->code.data; }

    qel::ScriptExec* context = nullptr;
    qel::ScriptFrame* frame = nullptr;
    bool result = false;
};

// Leaves no objects, contexts or manager behind a test.
class ScriptRunFixture : public ::testing::Test {
protected:
    void SetUp() override { NativeCalls().clear(); }
    void TearDown() override {
        qel::ScriptExec::ProcessDeferredReleases();
        for (qel::ScriptObject* object : m_rooted) {
            qel::GetGarbageCollector().RemoveRoot(object);
        }
        m_rooted.clear();
        qel::GetGarbageCollector().CollectUntilStable();
        qel::ScriptManager::Shutdown();
        NativeCalls().clear();
    }

    // Links the listing's classes with the given native types and answers a new rooted object of the named
    // class (null when linking failed); the classes stay in m_scripts for the rest of the test.
    qel::ScriptObject* LinkAndMake(const std::string& listing, const std::vector<qel::NativeScriptType*>& natives,
                                   const std::string& typeName) {
        m_scripts = std::make_unique<LinkedScripts>(listing, natives);
        EXPECT_TRUE(m_scripts->ok);
        return m_scripts->ok ? Make(m_scripts->Type(typeName)) : nullptr;
    }

    // A new object of the type, rooted for the test.
    qel::ScriptObject* Make(qel::ScriptType* type) {
        qel::ScriptObject* object = qel::ScriptObject::Create(type, nullptr);
        if (object != nullptr) {
            qel::GetGarbageCollector().AddRoot(object);
            m_rooted.push_back(object);
        }
        return object;
    }

    template <class T> static T Member(const qel::ScriptObject* object, uint32_t offset) {
        T value;
        memcpy(&value, object->GetData() + offset, sizeof(T));
        return value;
    }

    std::unique_ptr<LinkedScripts> m_scripts;

private:
    std::vector<qel::ScriptObject*> m_rooted;
};

} // namespace scriptrun
