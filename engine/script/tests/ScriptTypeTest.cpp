#include "engine/script/ScriptType.h"

#include "engine/script/NativeBuiltIn.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/Package.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/tests/ScriptImageTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qel::ScriptManager;
using qel::ScriptType;
using qel::Symbol;
using scriptimage::LoadedScripts;

// A native type that notes the order in which it is bound.
class JournalNative : public qel::NativeScriptType {
public:
    JournalNative(const char* package, const char* name, std::vector<std::string>* journal)
        : NativeScriptType(package, name), m_journal(journal) {}
    bool Bind(ScriptType* type) override {
        m_journal->push_back(GetTypeName());
        return NativeScriptType::Bind(type);
    }

private:
    std::vector<std::string>* m_journal;
};

// Built-ins with ten natives in group 1 and none elsewhere.
class GroupOneBuiltIns : public qel::NativeBuiltIn {
public:
    GroupOneBuiltIns() {
        m_storage.count = 10;
        for (qel::ScriptFunction& function : m_storage.functions) {
            function.flags = qel::ScriptFunction::Flag_Native;
        }
    }
    qel::ScriptArray<qel::ScriptFunction> GetGroup(uint32_t group) const override {
        return {group == 1 ? const_cast<qel::ScriptFunction*>(m_storage.functions) : nullptr};
    }
    bool FindNative(const qel::ScriptFunction*, uint32_t*, uint32_t*) const override { return false; }
    const qel::ScriptFunction* Entry(uint32_t index) const { return &m_storage.functions[index]; }

private:
    struct Storage {
        uint32_t pad = 0;
        uint32_t count = 0;
        qel::ScriptFunction functions[10] = {};
    } m_storage;
};

uint64_t Immediate(const qel::ScriptFunction& function, uint32_t word) {
    uint64_t value;
    memcpy(&value, &function.code[word], sizeof(value));
    return value;
}

using ScriptTypeTest = scriptimage::ScriptManagerFixture;

TEST_F(ScriptTypeTest, QueuedTypesLinkInAscendingLinkOrderAndBindTheirRegisteredNativeTypes) {
    std::vector<std::string> journal;
    auto* first = new JournalNative("test", "first", &journal);
    auto* second = new JournalNative("test", "second", &journal);
    ScriptManager::Get().RegisterNativeType(first);
    ScriptManager::Get().RegisterNativeType(second);
    LoadedScripts scripts("type First section=1 package=Test native=test/first order=5\n"
                          "type Second section=2 package=Test native=test/second order=2\n"
                          "type Third section=3 package=Test native=test/first order=5\n");
    ASSERT_TRUE(scripts.Register({"First", "Second", "Third"}));
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 3u);
    EXPECT_FALSE(scripts["First"]->IsLinked());

    ScriptManager::Get().LinkQueuedTypes();
    // Equal orders keep their queue order.
    EXPECT_EQ(journal, (std::vector<std::string>{"second", "first", "first"}));
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 0u);
    EXPECT_EQ(scripts.Image("First")->linkState, qel::ScriptImageHeader::LinkState_Complete);
    EXPECT_EQ(scripts["First"]->GetNativeType(), first);
    EXPECT_EQ(scripts["Second"]->GetNativeType(), second);
}

TEST_F(ScriptTypeTest, ATypeWithoutARegisteredNativeTypeTakesItsParentsOrTheDefaultOfItsKind) {
    ScriptManager::Get().RegisterNativeType(new qel::NativeScriptType("test", "base"));
    LoadedScripts scripts("type Base section=1 package=Test native=test/base\n"
                          "type Child section=2 package=Test parent=Base native=test/missing order=1\n"
                          "type Plain section=3 package=Test\n"
                          "type Value section=4 package=Test flags=4\n"
                          "type Orphan section=5 package=Test parent=Plain native=nothing/here order=1\n");
    ASSERT_TRUE(scripts.Register({"Child", "Base", "Plain", "Value", "Orphan"}));
    ScriptManager::Get().LinkQueuedTypes();
    ScriptManager& manager = ScriptManager::Get();
    EXPECT_EQ(scripts["Child"]->GetNativeType(), manager.FindNativeType("test", "base"));
    EXPECT_EQ(scripts["Plain"]->GetNativeType(), manager.GetDefaultObjectType());
    EXPECT_EQ(scripts["Value"]->GetNativeType(), manager.GetDefaultValueType());
    EXPECT_TRUE(scripts["Value"]->IsValueType());
    EXPECT_EQ(scripts["Orphan"]->GetNativeType(), manager.GetDefaultObjectType()) << "the parent's default";
}

// The walk patches the immediates of StoreNative and of CallNative naming a built-in (byte 1 the group,
// the upper 16 bits the index); an undefined opcode above 121 is one word long; native member and native
// local entries become native types; other immediates stay as relocated.
TEST_F(ScriptTypeTest, LinkingPatchesNativeImmediatesBuiltInsAndNativeEntries) {
    auto builtIns = std::make_unique<GroupOneBuiltIns>();
    const GroupOneBuiltIns* table = builtIns.get();
    ScriptManager::Get().ExchangeBuiltIns(std::move(builtIns));
    auto* valueNative = new qel::NativeScriptType("test", "value", 8, 8, false);
    ScriptManager::Get().RegisterNativeType(valueNative);
    LoadedScripts scripts("type Value section=1 package=Test flags=4 native=test/value\n"
                          "type Caller section=2 package=Test order=1 data=16\n"
                          "  native Value offset=8\n"
                          "  function Run locals=16 stack=4\n"
                          "    nativelocal Value offset=8\n"
                          "    op200\n"
                          "    CallNative builtin:1:7\n"
                          "    StoreNative Value\n"
                          "    CallNative Helper\n"
                          "    End\n"
                          "  end\n"
                          "  function Helper native\n"
                          "  end\n");
    ASSERT_TRUE(scripts.Register({"Caller", "Value"}));
    const qel::ScriptFunction& run = scripts.Image("Caller")->functions[0];
    const qel::ScriptFunction* helper = &scripts.Image("Caller")->functions[1];
    EXPECT_EQ(Immediate(run, 5), uint64_t(uintptr_t(scripts["Value"])));
    ScriptManager::Get().LinkQueuedTypes();

    EXPECT_EQ(Immediate(run, 2), uint64_t(uintptr_t(table->Entry(7)))) << "the eighth descriptor of group 1";
    EXPECT_EQ(Immediate(run, 5), uint64_t(uintptr_t(valueNative)));
    EXPECT_EQ(Immediate(run, 8), uint64_t(uintptr_t(helper)));
    EXPECT_EQ(scripts.Image("Caller")->nativeMembers[0].type, valueNative);
    EXPECT_EQ(run.nativeLocals[0].type, valueNative);
}

TEST_F(ScriptTypeTest, AnUnloadKeepsATypeThatAStayingTypeDependsOnAndTakesItLaterWithItsDependent) {
    const Symbol test = Symbol::FromName("Test");
    auto scripts = std::make_unique<LoadedScripts>("type Lib section=1 package=Test\n"
                                                   "type User section=2 package=Test\n"
                                                   "  depends Lib\n");
    ASSERT_TRUE(scripts->Register({"Lib", "User"}));
    ScriptManager::Get().LinkQueuedTypes();
    ScriptType* lib = (*scripts)["Lib"];
    ScriptType* user = (*scripts)["User"];
    EXPECT_EQ(lib->GetDependents(), std::vector<ScriptType*>{user});

    scripts->Release("Lib");
    ASSERT_TRUE(ScriptType::IsLiveType(lib)) << "the user still depends on it";
    EXPECT_EQ(lib->GetRefCount(), 0u);
    EXPECT_TRUE(lib->IsLinked());
    EXPECT_EQ(ScriptManager::Get().FindType(test, Symbol::FromName("Lib")), lib);

    scripts->Release("User");
    EXPECT_FALSE(ScriptType::IsLiveType(user));
    EXPECT_FALSE(ScriptType::IsLiveType(lib)) << "nobody references it any more";
    EXPECT_EQ(ScriptManager::Get().FindPackage(test), nullptr) << "the package goes with its last type";
}

TEST_F(ScriptTypeTest, ADependencyThatIsStillReferencedStaysWhenItsDependentGoes) {
    LoadedScripts scripts("type Lib section=1 package=Test\n"
                          "type User section=2 package=Test\n"
                          "  depends Lib\n");
    ASSERT_TRUE(scripts.Register({"Lib", "User"}));
    ScriptType* lib = scripts["Lib"];
    scripts.Release("User");
    ASSERT_TRUE(ScriptType::IsLiveType(lib));
    EXPECT_TRUE(lib->GetDependents().empty()) << "a type that went leaves its dependencies' lists";
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 1u) << "the type that went left the link queue";
}

TEST_F(ScriptTypeTest, ATypeEnteredUnderAKeyAlreadyTakenReplacesTheEntry) {
    const Symbol test = Symbol::FromName("Test");
    const Symbol door = Symbol::FromName("Door");
    LoadedScripts older("type Door section=1 package=Test\n");
    LoadedScripts newer("type Door section=2 package=Test\n");
    ASSERT_TRUE(older.Register({"Door"}));
    ASSERT_TRUE(newer.Register({"Door"}));
    EXPECT_EQ(ScriptManager::Get().FindType(test, door), newer["Door"]);
    EXPECT_EQ(ScriptManager::Get().FindPackage(test)->GetTypes().size(), 1u);
    older.Release("Door");
    EXPECT_EQ(ScriptManager::Get().FindType(test, door), newer["Door"]);
}

TEST_F(ScriptTypeTest, IsOfTypeWalksTheParentsAndPlaceholdersAnswerOnlyToTheirOwnName) {
    LoadedScripts scripts("type Base section=1 package=Core\n"
                          "type Child section=2 package=Game parent=Base\n");
    ASSERT_TRUE(scripts.Register({"Base", "Child"}));
    const ScriptType* child = scripts["Child"];
    EXPECT_TRUE(ScriptType::IsOfType(child, Symbol::FromName("Core"), Symbol::FromName("Base")));
    EXPECT_TRUE(ScriptType::IsOfType(child, Symbol::FromName("Game"), Symbol::FromName("Child")));
    EXPECT_FALSE(ScriptType::IsOfType(child, Symbol::FromName("Game"), Symbol::FromName("Base")));
    EXPECT_TRUE(ScriptType::IsOfTypeName(child, Symbol::FromName("Base")));
    EXPECT_FALSE(ScriptType::IsOfTypeName(scripts["Base"], Symbol::FromName("Child")));

    ScriptType* placeholder = ScriptManager::CreateType(sizeof(qel::ScriptImageHeader));
    placeholder->AddRef();
    char expected[48];
    snprintf(expected, sizeof(expected), "NotLoaded(0x%llx)",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(placeholder)));
    EXPECT_STREQ(placeholder->GetName().GetName(), expected);
    EXPECT_EQ(placeholder->GetSecondName().index, placeholder->GetName().index);
    EXPECT_TRUE(ScriptType::IsOfTypeName(placeholder, Symbol::FromName(expected)));
    EXPECT_FALSE(ScriptType::IsOfTypeName(placeholder, Symbol::FromIndex(0)));
    placeholder->Release();
    EXPECT_FALSE(ScriptType::IsLiveType(placeholder));
}

TEST_F(ScriptTypeTest, AnImageOfAnotherVersionIsAFatalErrorAndIsNeitherEnteredNorQueued) {
    ash::testing::FatalErrorRecorder recorder;
    LoadedScripts scripts("type Old section=1 package=Test version=3\n");
    EXPECT_FALSE(scripts.Register({"Old"}));
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("Invalid script type version; try rebuilding resources\n"),
              std::string::npos)
        << recorder.Dialogs()[0].message;
    EXPECT_FALSE(scripts["Old"]->IsRegistered());
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 0u);
    EXPECT_EQ(ScriptManager::Get().FindPackage(Symbol::FromName("Test")), nullptr);
}

qel::ScriptObject* const s_madeObject = reinterpret_cast<qel::ScriptObject*>(uintptr_t(0x1000));

TEST_F(ScriptTypeTest, CreateObjectByNameMakesObjectsOnlyOfLinkedClasses) {
    qel::ScriptObjectHooks hooks;
    hooks.createObject = [](ScriptType*) { return s_madeObject; };
    ScriptManager::SetObjectHooks(hooks);
    LoadedScripts scripts("type Door section=1 package=Test\n"
                          "type Value section=2 package=Test flags=4\n");
    ASSERT_TRUE(scripts.Register({"Door", "Value"}));
    const Symbol test = Symbol::FromName("Test");
    ScriptManager& manager = ScriptManager::Get();
    EXPECT_EQ(manager.CreateObjectByName(test, Symbol::FromName("Door")), nullptr) << "not linked yet";
    manager.LinkQueuedTypes();
    EXPECT_EQ(manager.CreateObjectByName(test, Symbol::FromName("Door")), s_madeObject);
    EXPECT_EQ(manager.CreateObjectByName(test, Symbol::FromName("Value")), nullptr);
    EXPECT_EQ(manager.CreateObjectByName(test, Symbol::FromName("Window")), nullptr);
    EXPECT_EQ(manager.CreateObjectByName(Symbol::FromName("Elsewhere"), Symbol::FromName("Door")), nullptr);
    ScriptManager::SetObjectHooks(qel::ScriptObjectHooks());
}

} // namespace
