#include "engine/script/ScriptImageValidator.h"

#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptType.h"
#include "engine/script/tests/ScriptImageTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using qel::ScriptImageHeader;
using qel::ScriptManager;
using qel::ScriptType;

const char* const GoodListing = "type Good section=1 package=Test data=16\n"
                                "  member count int offset=4 default=3\n"
                                "  member label string offset=8 default=hello\n"
                                "  state idle entry=Run\n"
                                "  event 0 Run\n"
                                "  function Run locals=16 stack=2\n"
                                "    local x int offset=8\n"
                                "  top:\n"
                                "    PushInt24 1\n"
                                "    JumpIfFalse top\n"
                                "    LocalInt 8\n"
                                "    SelfInt 4\n"
                                "    End\n"
                                "  end\n";

// The listing of a one-class type whose only function has the given code.
std::string WithCode(const std::string& code, const std::string& extra = "") {
    return "type Good section=1 package=Test data=16\n" + extra + "  function Run locals=16 stack=2\n" +
           code + "  end\n  function Native native\n  end\n";
}

template <class T> void SetPointer(T*& field, const void* value) {
    field = static_cast<T*>(const_cast<void*>(value));
}

using ScriptImageValidatorTest = scriptimage::ScriptManagerFixture;

TEST_F(ScriptImageValidatorTest, AnImageAssembledFromAListingPassesAndRegisters) {
    ash::testing::FatalErrorRecorder recorder;
    scriptimage::LoadedScripts scripts(GoodListing);
    EXPECT_TRUE(scripts.Register({"Good"}));
    EXPECT_TRUE(recorder.Dialogs().empty());
}

// Every broken image is refused through the fatal path with its reason, and is neither entered nor queued.
TEST_F(ScriptImageValidatorTest, BrokenImagesAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string listing;
        std::function<void(ScriptImageHeader&, ScriptType&)> mutate;
        const char* reason;
    };
    auto none = [](ScriptImageHeader&, ScriptType&) {};
    const Case cases[] = {
        {"jump outside the code", WithCode("    Jump 5\n    End\n"), none, "goes to word 6"},
        {"jump into an immediate", WithCode("    Jump 1\n    PushWord 7\n    End\n"), none, "goes to word 2"},
        {"fork skip outside the code", WithCode("    Fork 9\n    End\n"), none, "not an instruction"},
        {"instruction past the code", WithCode("    End\n    PushQword 5\n"),
         [](ScriptImageHeader& h, ScriptType&) {
             reinterpret_cast<uint32_t*>(h.functions[0].code.data)[-1] = 3;
         },
         "runs past its code"},
        {"code that falls off its end", WithCode("    PushInt24 1\n"), none, "would run past the end"},
        {"local read beyond the locals", WithCode("    LocalInt 14\n    End\n"), none, "of its locals"},
        {"member read beyond the data", WithCode("    SelfQword 12\n    End\n"), none, "of its member data"},
        {"built-in that does not exist", WithCode("    CallNative builtin:9:0\n    End\n"), none,
         "does not exist"},
        {"script function called as a native", WithCode("    CallNative Run\n    End\n"), none, "is not one"},
        {"type immediate that is not a type", WithCode("    NewObject Good\n    End\n"),
         [](ScriptImageHeader& h, ScriptType&) {
             const uint64_t bogus = 0x1234;
             memcpy(&h.functions[0].code[1], &bogus, 8);
         },
         "is not a script type"},
        {"dependency that is not loaded", std::string(GoodListing) + "  depends @99\n", none, "missing type"},
        {"member beyond the data", WithCode("    End\n", "  member n int offset=14\n"), none, "does not fit"},
        {"member lookup index", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) { h.memberLookup[0].variable = 5; }, "names member 5"},
        {"function lookup index", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) { h.functionLookup[0].function = 3; }, "names function 3"},
        {"array outside the image", GoodListing,
         [](ScriptImageHeader& h, ScriptType& t) {
             SetPointer(h.members.data, t.GetData() + t.GetSize() + 64);
         },
         "outside the image"},
        {"count beyond the image", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) {
             reinterpret_cast<uint32_t*>(h.functions.data)[-1] = 100000;
         },
         "outside the image"},
        {"misaligned records", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) {
             SetPointer(h.members.data, reinterpret_cast<uint8_t*>(h.members.data) + 4);
         },
         "not aligned"},
        {"text running off the image", GoodListing,
         [](ScriptImageHeader& h, ScriptType& t) {
             t.GetData()[t.GetSize() - 1] = 'x';
             SetPointer(h.nativePackage, t.GetData() + t.GetSize() - 1);
             SetPointer(h.nativeType, t.GetData() + t.GetSize() - 1);
         },
         "does not end inside the image"},
        {"thunk set in the file", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) {
             h.functions[0].thunk = [](void*, uint32_t, uint64_t*, void*) -> void* { return nullptr; };
         },
         "native thunk"},
        {"parent that is not a type", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) {
             h.parent = reinterpret_cast<ScriptType*>(uintptr_t(0x1234));
         },
         "parent: 0x1234 is not a script type"},
        {"its own parent", GoodListing, [](ScriptImageHeader& h, ScriptType& t) { h.parent = &t; },
         "its own ancestor"},
        {"owner that is another type", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) { h.owner = reinterpret_cast<ScriptType*>(uintptr_t(8)); },
         "owner"},
        {"state entry that is not a function", GoodListing,
         [](ScriptImageHeader& h, ScriptType& t) {
             const_cast<const qel::ScriptFunction**>(h.stateEntries)[0] =
                 reinterpret_cast<const qel::ScriptFunction*>(t.GetData() + 8);
         },
         "is not a function of the image"},
        {"event table count beyond the image", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) {
             const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(h.eventHandlers))[-1] = 0x10000000;
         },
         "event handler table"},
        {"type references that loop", WithCode("    End\n", "  member list dynarray:int offset=8\n"),
         [](ScriptImageHeader& h, ScriptType&) { h.members[0].type.target = &h.members[0].type; },
         "nest deeper"},
        {"default text outside the image", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) { h.members[1].defaultValue = 0x10; }, "outside the image"},
        // A string default's text gives in-image room for a fixed-array default record whose only entry
        // names the element one past the array's last.
        {"fixed-array default past its last element",
         WithCode("    End\n",
                  "  member pair array:2:int offset=0\n"
                  "  member spare string offset=8 default=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdef\n"),
         [](ScriptImageHeader& h, ScriptType&) {
             const uintptr_t text = uintptr_t(h.members[1].defaultValue);
             auto* record = reinterpret_cast<qel::ScriptDefaultRecord*>((text + 7) & ~uintptr_t(7));
             *record = {1, 0};
             *const_cast<qel::ScriptDefaultEntry*>(record->Entries<qel::ScriptDefaultEntry>()) = {2, 0, 0};
             h.members[0].defaultValue = uint64_t(uintptr_t(record));
         },
         "default for element 2 of an array of 2"},
        {"function kind", GoodListing,
         [](ScriptImageHeader& h, ScriptType&) {
             const_cast<qel::ScriptPrototype*>(h.functions[0].prototype)->kind = 7;
         },
         "function kind 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ash::testing::FatalErrorRecorder recorder;
        scriptimage::LoadedScripts scripts(c.listing);
        ASSERT_TRUE(scripts.assembled);
        c.mutate(*scripts.Image("Good"), *scripts["Good"]);
        EXPECT_FALSE(scripts.Register({"Good"}));
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_NE(recorder.Dialogs()[0].message.find("Script type of section 1 refused: "), std::string::npos)
            << recorder.Dialogs()[0].message;
        EXPECT_NE(recorder.Dialogs()[0].message.find(c.reason), std::string::npos)
            << recorder.Dialogs()[0].message;
        EXPECT_FALSE(scripts["Good"]->IsRegistered());
        EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 0u);
    }
}

TEST_F(ScriptImageValidatorTest, AnImageShorterThanItsHeaderIsRefused) {
    ash::testing::FatalErrorRecorder recorder;
    ScriptType* type = ScriptManager::CreateType(64);
    type->AddRef();
    type->GetData()[0] = 4;
    EXPECT_FALSE(ScriptManager::Get().RegisterType(type));
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("shorter than its 168-byte header"), std::string::npos);
    type->Release();
}

// A function of another class is checked once every class of the batch is registered: an element of a
// registered class's function array links, anything else is refused before the type is linked.
TEST_F(ScriptImageValidatorTest, FunctionsOfOtherClassesAreCheckedBeforeLinking) {
    ash::testing::FatalErrorRecorder recorder;
    scriptimage::LoadedScripts scripts("type User section=1 package=Test\n"
                                       "  state idle entry=Lib.Entry\n"
                                       "  function Run locals=8 stack=1\n"
                                       "    CallNative Lib.Helper\n"
                                       "    End\n"
                                       "  end\n"
                                       "type Lib section=2 package=Test\n"
                                       "  function Entry locals=8\n"
                                       "    End\n"
                                       "  end\n"
                                       "  function Helper native\n"
                                       "  end\n");
    ASSERT_TRUE(scripts.Register({"User", "Lib"}));
    ScriptManager::Get().LinkQueuedTypes();
    EXPECT_TRUE(recorder.Dialogs().empty());
    EXPECT_TRUE(scripts["User"]->IsLinked());

    scriptimage::LoadedScripts broken("type Stray section=3 package=Test\n"
                                      "  state idle entry=Entry\n"
                                      "  function Entry locals=8\n"
                                      "    End\n"
                                      "  end\n");
    static const qel::ScriptFunction outside = {};
    const_cast<const qel::ScriptFunction**>(broken.Image("Stray")->stateEntries)[0] = &outside;
    ASSERT_TRUE(broken.Register({"Stray"}));
    ScriptManager::Get().LinkQueuedTypes();
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("is not a function of a registered script type"),
              std::string::npos)
        << recorder.Dialogs()[0].message;
    EXPECT_FALSE(broken["Stray"]->IsLinked());
}

} // namespace
