#include "tools/ashdata/ScriptAssembler.h"

#include "engine/script/ScriptImage.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptOpcodes.h"
#include "testing/TempDir.h"
#include "tools/ashdata/tests/AshdataTestSupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace ashdata {
namespace {

const char* const DoorListing = "type Door section=40 package=Game data=16 order=1\n"
                                "  depends Lock\n"
                                "  member open bool offset=8 default=1\n"
                                "  state closed entry=Wait\n"
                                "  state opening\n"
                                "  event 0 OnUse -\n"
                                "  function Wait locals=8 stack=2\n"
                                "  again:\n"
                                "    PushWord 0.5\n"
                                "    Wait\n"
                                "    Jump again\n"
                                "  end\n"
                                "  function OnUse locals=8 stack=2\n"
                                "    PushSelf\n"
                                "    CallNative Lock.Test\n"
                                "    PushByte 1\n"
                                "    GotoState\n"
                                "  end\n"
                                "type Lock section=41 package=Game\n"
                                "  function Test native\n"
                                "  end\n";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The listing goes through `ashdata drm` into a set: `ls` names its script sections, `verify` loads them
// through the resolve system (the runtime's image check included).
TEST(ScriptAssemblerTest, ListingsBecomeScriptSectionsThatListAndVerify) {
    ash::testing::TempDir dir;
    WriteText(dir / "door.txt", DoorListing);
    WriteText(dir / "broken.txt", "type Old section=50 package=Game version=3\n");
    WriteText(dir / "set.txt", "resource data\\doors.drm\nscript door.txt\n"
                               "resource data\\old.drm\nscript broken.txt\n");
    const CommandResult built = RunCommand({"drm", dir / "set.txt", dir / "bigfile.000"});
    ASSERT_EQ(built.code, 0) << built.err;

    const CommandResult listed = RunCommand({"ls", dir / "bigfile.000"});
    EXPECT_NE(listed.out.find("data\\doors.drm script 40 Door script 41 Lock\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("data\\old.drm script 50 Old\n"), std::string::npos) << listed.out;

    const CommandResult good = RunCommand({"verify", dir.Path(), "data\\doors.drm"});
    EXPECT_EQ(good.code, 0) << good.err;
    EXPECT_NE(good.out.find("ok data\\doors.drm (2 sections"), std::string::npos) << good.out;
    const CommandResult bad = RunCommand({"verify", dir.Path(), "data\\old.drm"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("Invalid script type version; try rebuilding resources"), std::string::npos) << bad.err;
    qel::ScriptManager::Shutdown();
}

TEST(ScriptAssemblerTest, TheScriptCommandWritesEachClassesSectionBytes) {
    ash::testing::TempDir dir;
    WriteText(dir / "door.txt", DoorListing);
    const CommandResult result = RunCommand({"script", dir / "door.txt", dir / "out"});
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<AssembledScript> scripts;
    std::string error;
    ASSERT_TRUE(AssembleScriptListing(DoorListing, ProcessSymbolResolver(), &scripts, &error)) << error;
    EXPECT_EQ(result.out, "40 Door " + std::to_string(scripts[0].payload.StoredBytes().size()) + "\n41 Lock " +
                              std::to_string(scripts[1].payload.StoredBytes().size()) + "\n");
    std::ifstream file(dir / "out/41.section", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, scripts[1].payload.StoredBytes());
    EXPECT_EQ(ReadScriptSectionName(stored), "Lock");
    EXPECT_EQ(ReadScriptSectionName("short"), "");
}

// The image follows ScriptImage.h: header fields, the code words with their operands and immediates, and a
// relocation record for every pointer.
TEST(ScriptAssemblerTest, TheImageHoldsTheHeaderCodeAndARecordForEveryPointer) {
    std::vector<AssembledScript> scripts;
    std::string error;
    ASSERT_TRUE(AssembleScriptListing(DoorListing, [](const std::string& name) { return uint16_t(name.size()); },
                                      &scripts, &error))
        << error;
    const AssembledScript& door = scripts[0];
    const std::string& image = door.payload.Data();
    qel::ScriptImageHeader header;
    memcpy(&header, image.data(), sizeof(header));
    EXPECT_EQ(header.version, 4u);
    EXPECT_EQ(header.name, 4u) << "the resolver's symbol of \"Door\"";
    EXPECT_EQ(header.package, 4u);
    EXPECT_EQ(header.dataSize, 16u);
    EXPECT_EQ(header.linkOrder, 1u);
    EXPECT_EQ(header.stateEntryCount, 2u);
    auto local = [&](uint32_t offset) {
        for (const auto& [at, target] : door.localPointers) {
            if (at == offset) {
                return int64_t(target);
            }
        }
        return int64_t(-1);
    };
    auto typeOf = [&](uint32_t offset) {
        for (const auto& [at, id] : door.typePointers) {
            if (at == offset) {
                return int64_t(id);
            }
        }
        return int64_t(-1);
    };
    EXPECT_EQ(typeOf(offsetof(qel::ScriptImageHeader, owner)), 40);
    const int64_t deps = local(offsetof(qel::ScriptImageHeader, dependencies));
    ASSERT_GT(deps, 0);
    EXPECT_EQ(typeOf(uint32_t(deps)), 41);
    const int64_t functions = local(offsetof(qel::ScriptImageHeader, functions));
    ASSERT_GT(functions, 0);
    uint32_t count;
    memcpy(&count, &image[size_t(functions) - 4], 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(functions % 8, 0);
    // Wait: PushWord 0.5 (2 words), Wait, Jump back to word 0 (distance -4 from the word after it).
    const int64_t code = local(uint32_t(functions) + offsetof(qel::ScriptFunction, code));
    ASSERT_GT(code, 0);
    uint32_t words[4];
    memcpy(words, &image[size_t(code)], sizeof(words));
    EXPECT_EQ(words[0], qel::MakeScriptInstruction(qel::Op_PushWord, 0));
    float half;
    memcpy(&half, &words[1], 4);
    EXPECT_EQ(half, 0.5f);
    EXPECT_EQ(words[2], qel::MakeScriptInstruction(qel::Op_Wait, 0));
    EXPECT_EQ(qel::ScriptSignedOperandOf(words[3]), -4);
    // OnUse calls Lock's native through a storage pointer into Lock's function array.
    ASSERT_EQ(door.storagePointers.size(), 1u);
    EXPECT_EQ(door.storagePointers[0].sectionId, 41u);
    const int64_t lockFunctions = [&] {
        for (const auto& [at, target] : scripts[1].localPointers) {
            if (at == offsetof(qel::ScriptImageHeader, functions)) {
                return int64_t(target);
            }
        }
        return int64_t(-1);
    }();
    EXPECT_EQ(door.storagePointers[0].addend, uint32_t(lockFunctions));
}

TEST(ScriptAssemblerTest, BrokenListingsNameTheirLine) {
    struct Case {
        const char* listing;
        const char* error;
    };
    const Case cases[] = {
        {"member a int offset=0\n", "line 1: 'member' before the first type line"},
        {"type A package=P\n", "line 1: type needs section="},
        {"type A section=1 package=P\ntype A section=2 package=P\n", "line 2: type A repeats"},
        {"type A section=1 package=P\n  function F\n    Bogus\n  end\n", "line 3: unknown instruction Bogus"},
        {"type A section=1 package=P\n  function F\n    End\n", "missing end"},
        {"type A section=1 package=P\n  function F\n    Jump nowhere\n  end\n", "line 3: bad operand nowhere"},
        {"type A section=1 package=P\n  function F\n    PushInt24 99999999\n  end\n", "bad operand 99999999"},
        {"type A section=1 package=P\n  function F\n    CallNative\n  end\n", "takes [operand] <immediate>"},
        {"type A section=1 package=P\n  function F\n    NewObject Ghost\n  end\n", "unknown type Ghost"},
        {"type A section=1 package=P\n  function F\n    CallNative G\n  end\n", "unknown function G of A"},
        {"type A section=1 package=P\n  member m list offset=0\n", "line 2: unknown type list"},
        {"type A section=1 package=P\n  member m int offset=70000\n", "offset=<0-65535>"},
        {"type A section=1 package=P\n  function F native\n    End\n  end\n", "a native function has no code"},
        {"type A section=1 package=P\n  function F\n  x:\n  x:\n  end\n", "label x is defined twice"},
    };
    for (const Case& c : cases) {
        std::vector<AssembledScript> scripts;
        std::string error;
        EXPECT_FALSE(AssembleScriptListing(c.listing, ProcessSymbolResolver(), &scripts, &error)) << c.listing;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.listing << " gave: " << error;
    }
}

} // namespace
} // namespace ashdata
