#include "engine/files/resolve/ScriptSection.h"

#include "engine/files/resolve/tests/EngineSectionWorld.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptType.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/DrmBuilder.h"
#include "tools/ashdata/ScriptAssembler.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qel {
namespace {

// A bare image of the given version: every array empty, no pointer.
std::string BareImage(uint32_t version, uint16_t name) {
    std::string image(sizeof(ScriptImageHeader), '\0');
    memcpy(&image[offsetof(ScriptImageHeader, version)], &version, 4);
    memcpy(&image[offsetof(ScriptImageHeader, name)], &name, 2);
    return image;
}

void WriteScript(ScriptSection& scripts, int32_t id, const std::string& image) {
    scripts.WriteData(id, reinterpret_cast<const uint8_t*>(image.data()), uint32_t(image.size()), 0);
}

class ScriptSectionTest : public ::testing::Test {
protected:
    void TearDown() override { ScriptManager::Shutdown(); }
};

TEST_F(ScriptSectionTest, TypesRegisterOnceAndGoWithTheirLastReference) {
    ScriptSection scripts;
    bool existed = true;
    ASSERT_EQ(scripts.Create(4, 0, sizeof(ScriptImageHeader), &existed), 4);
    EXPECT_FALSE(existed);
    WriteScript(scripts, 4, BareImage(4, Symbol::FromName("Four").index));
    EXPECT_EQ(scripts.Create(4, 0, sizeof(ScriptImageHeader), &existed), 4);
    EXPECT_TRUE(existed);
    EXPECT_EQ(scripts.GetRefCount(4), 2u);
    EXPECT_EQ(scripts.GetSize(4), sizeof(ScriptImageHeader)) << "relocations are bounded by the image";

    ScriptType* four = scripts.FindType(4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(scripts.GetObject(4), four);
    EXPECT_EQ(scripts.GetStorage(4), four->GetData());
    EXPECT_EQ(four->GetId(), 4);
    scripts.Resolve(4, SectionDescriptor{});
    scripts.Resolve(4, SectionDescriptor{});
    EXPECT_TRUE(four->IsLoaded());
    EXPECT_TRUE(four->IsRegistered());
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 1u) << "registered and queued once";
    EXPECT_EQ(scripts.FindNamedType(4, Symbol::FromName("Four").index), four);
    EXPECT_EQ(scripts.FindNamedType(4, Symbol::FromName("Five").index), nullptr);
    EXPECT_EQ(scripts.FindNamedType(4, 0), four);

    scripts.Release(4);
    EXPECT_EQ(scripts.FindId(4), 4);
    scripts.Discard(4);
    EXPECT_EQ(scripts.FindId(4), -1);
    EXPECT_FALSE(ScriptType::IsLiveType(four));
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 0u) << "a type that went is taken off the link queue";
}

TEST_F(ScriptSectionTest, AnImageOfAnotherVersionIsRefusedAndNeverQueued) {
    ash::testing::FatalErrorRecorder recorder;
    ScriptSection scripts;
    bool existed = false;
    ASSERT_EQ(scripts.Create(7, 0, sizeof(ScriptImageHeader), &existed), 7);
    WriteScript(scripts, 7, BareImage(3, 0));
    scripts.Resolve(7, SectionDescriptor{});
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("Invalid script type version; try rebuilding resources\n"),
              std::string::npos);
    EXPECT_FALSE(scripts.FindType(7)->IsRegistered());
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 0u);
    scripts.Release(7);
    EXPECT_EQ(scripts.FindId(7), -1);
}

// An assembled listing goes through a .drm description into script sections, is relocated and resolved by
// the resolve system (references to other sections' types and functions included) and linked when the batch
// completes; releasing the file unloads both types.
TEST_F(ScriptSectionTest, AnAssembledListingLoadsRelocatesAndLinksThroughTheResolveSystem) {
    using namespace sectiontest;
    const std::string listing = "type Base section=31 package=Test native=test/base order=0 data=8\n"
                                "  function Greet native returns=int\n"
                                "  end\n"
                                "type Door section=32 package=Test parent=Base order=1 data=16\n"
                                "  depends Base\n"
                                "  member open bool offset=8 default=1\n"
                                "  state idle entry=Run\n"
                                "  function Run locals=16 stack=2\n"
                                "    LocalAddr 8\n"
                                "    PushSelf\n"
                                "    CallNative Base.Greet\n"
                                "    CastObject Base\n"
                                "    End\n"
                                "  end\n";
    std::vector<ashdata::AssembledScript> scripts;
    std::string error;
    ASSERT_TRUE(ashdata::AssembleScriptListing(listing, ashdata::ProcessSymbolResolver(), &scripts, &error))
        << error;
    ASSERT_EQ(scripts.size(), 2u);
    ashdata::DrmBuilder drm;
    for (const ashdata::AssembledScript& script : scripts) {
        drm.AddSection(SectionType_Script, script.sectionId, script.payload);
    }
    ASSERT_EQ(drm.GetSections().size(), 2u);
    EXPECT_EQ(drm.GetSections()[1].stored, scripts[1].payload.StoredBytes());

    EngineSectionWorld world;
    auto* native = new NativeScriptType("test", "base");
    ScriptManager::Get().RegisterNativeType(native);
    EngineRequester requester;
    requester.Request({world.Place(SectionType_Script, 31, scripts[0].payload),
                       world.Place(SectionType_Script, 32, scripts[1].payload)});
    world.Pump();
    ASSERT_EQ(requester.owner.resolvedCalls, 1);
    // The resolve receiver of a .drm file links once its batch is resolved; the bare loader leaves it to us.
    EXPECT_EQ(ScriptManager::Get().GetQueuedCount(), 2u);
    ScriptManager::LinkPendingTypes();
    auto* section = static_cast<ScriptSection*>(GetSectionType(SectionType_Script));
    ScriptType* base = section->FindType(31);
    ScriptType* door = section->FindType(32);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->IsLinked());
    EXPECT_EQ(door->GetParent(), base);
    EXPECT_EQ(door->GetImage()->owner, door);
    EXPECT_EQ(door->GetNativeType(), native) << "the parent's native type";
    EXPECT_EQ(base->GetDependents(), std::vector<ScriptType*>{door});
    EXPECT_STREQ(door->GetImage()->memberLookup[0].text, "open");
    const ScriptFunction& run = door->GetImage()->functions[0];
    EXPECT_EQ(door->GetImage()->stateEntries[0], &run);
    uint64_t callee;
    memcpy(&callee, &run.code[3], 8);
    EXPECT_EQ(callee, uint64_t(uintptr_t(&base->GetImage()->functions[0])));
    uint64_t cast;
    memcpy(&cast, &run.code[6], 8);
    EXPECT_EQ(cast, uint64_t(uintptr_t(base)));
    EXPECT_EQ(section->FindNamedType(32, Symbol::FromName("Base").index), door);
    EXPECT_EQ(ScriptManager::Get().FindType(Symbol::FromName("Test"), Symbol::FromName("Door")), door);

    requester.loader.ReleaseSections();
    EXPECT_EQ(section->FindId(31), -1);
    EXPECT_EQ(section->FindId(32), -1);
    EXPECT_FALSE(ScriptType::IsLiveType(base));
    EXPECT_EQ(ScriptManager::Get().FindPackage(Symbol::FromName("Test")), nullptr);
}

} // namespace
} // namespace qel
