#include "engine/stream/Runnables.h"

#include "engine/core/PlatformLog.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/object/NamedValue.h"
#include "engine/object/NamedValueRef.h"
#include "engine/script/SymbolManager.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/tests/StreamTestSupport.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

TEST(RunnablesTest, ARunnableWithoutItsFileLoadsWithoutDataAndTheLevelStillLoads) {
    streamtest::SampleStreamWorld world;
    Runnables& runnable = GetRunnables();
    runnable.SetName("first");
    runnable.SetName("intro_runnable");
    EXPECT_STREQ(runnable.GetPreviousName(), "first");
    char path[300];
    Runnables::BuildPath(path, sizeof(path), runnable.GetName());
    EXPECT_STREQ(path, "data\\Design\\Runnables\\intro_runnable.drm");
    // The level load loads the runnable first; without its file the level still loads.
    ASSERT_NE(STREAM_LevelLoadAndInit("zyx_main_menu", 0), nullptr);
    EXPECT_EQ(runnable.GetData(), nullptr);
    EXPECT_FALSE(IsLevelDataMissing());
    runnable.Clear();
    EXPECT_STREQ(runnable.GetName(), "");
    EXPECT_STREQ(runnable.GetPreviousName(), "");
}

TEST(RunnablesTest, ANamedRunnableLoadsItsRecordAndReleasesItWithTheNextLoad) {
    // The runnable's file comes with a patch set over the sample set.
    streamtest::SampleStreamWorld world([](const std::string& folder) {
        ashdata::DrmResource runnable;
        runnable.path = "data\\Design\\Runnables\\intro_runnable.drm";
        runnable.builder.AddSection(SectionType_RIRData, 2000,
                                    ashdata::SectionPayloadBuilder("intro record"));
        runnable.builder.SetPrimarySection(0);
        ashdata::ArchiveBuilder patch;
        patch.SetNumbers(0, 1);
        std::string error;
        ASSERT_TRUE(ashdata::WriteResourceArchive(patch, "data", {runnable}, folder + "/PATCH1.000", &error))
            << error;
    });
    Runnables& runnable = GetRunnables();
    runnable.SetName("intro_runnable");
    runnable.Load();
    ASSERT_NE(runnable.GetData(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(runnable.GetData()), 12), "intro record");
    EXPECT_EQ(GetResolveEntryCount(), 1u);
    runnable.SetName("");
    runnable.Load();
    EXPECT_EQ(runnable.GetData(), nullptr);
    EXPECT_EQ(GetResolveEntryCount(), 0u);
    EXPECT_STREQ(runnable.GetPreviousName(), "intro_runnable");
}

// A whole runnable record is laid over the main unit when it arrives: its start value (meant for this unit),
// its settings and its no-signals flag; its display name is the load screen's. A record too short to be
// whole overrides nothing.
TEST(RunnablesTest, AWholeRecordOverridesTheMainUnitsStartDataAndAShortOneNothing) {
    streamtest::SampleStreamWorld world([](const std::string& folder) {
        RunnableRecord record{};
        record.unitId = 2;
        record.startValue = 7;
        record.flagB = 1;
        record.valueB = 33;
        record.noSignals = 1;
        std::string bytes(reinterpret_cast<const char*>(&record), sizeof(record));
        const auto nameAt = uint32_t(bytes.size());
        bytes += std::string("Lantern night") + '\0';
        ashdata::SectionPayloadBuilder whole(bytes);
        whole.AddLocalPointer(offsetof(RunnableRecord, displayName), nameAt);
        ashdata::DrmResource night;
        night.path = "data\\Design\\Runnables\\night_runnable.drm";
        night.builder.AddSection(SectionType_RIRData, 2001, whole);
        night.builder.SetPrimarySection(0);
        ashdata::DrmResource shortOne;
        shortOne.path = "data\\Design\\Runnables\\short_runnable.drm";
        shortOne.builder.AddSection(SectionType_RIRData, 2002,
                                    ashdata::SectionPayloadBuilder(std::string(40, '\x7f')));
        shortOne.builder.SetPrimarySection(0);
        ashdata::ArchiveBuilder patch;
        patch.SetNumbers(0, 1);
        std::string error;
        ASSERT_TRUE(
            ashdata::WriteResourceArchive(patch, "data", {night, shortOne}, folder + "/PATCH1.000", &error))
            << error;
    });
    Runnables& runnables = GetRunnables();
    SetStringKeepPrevious(runnables, "night_runnable");
    StreamUnit* level = STREAM_LevelLoadAndInit("dd_lantern_festival_010_benchmark", 0);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(runnables.GetRecord(), nullptr);
    EXPECT_STREQ(runnables.GetDisplayName(), "Lantern night");
    const UnitLevelData* data = level->GetLevelData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->startRecord.startValue, 7);
    EXPECT_EQ(data->startRecord.flagB, 1);
    EXPECT_EQ(data->startRecord.valueB, 33);
    EXPECT_EQ(data->startRecord.flagA, 0) << "a setting whose flag is clear stays the level's";
    EXPECT_EQ(data->signalCount, 0u);

    // The menus' unit with a short record: the data are there, the record is not, nothing changes.
    SetStringKeepPrevious(runnables, "short_runnable");
    EXPECT_STREQ(runnables.GetPreviousName(), "night_runnable");
    StreamUnit* menu = STREAM_LevelLoadAndInit("zyx_main_menu", 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(runnables.GetData(), nullptr);
    EXPECT_EQ(runnables.GetRecord(), nullptr);
    EXPECT_STREQ(runnables.GetDisplayName(), "");
    ASSERT_NE(menu->GetLevelData(), nullptr);
    EXPECT_EQ(menu->GetLevelData()->startRecord.startValue, 0);
}

// The start lists as named values: a level whose data hold two start lists, written into the global
// named values when either apply flag is set. Each test gets its own symbol table and global table, and
// the log lines of the stream system are kept for the test to read.
class RunnablesStartListTest : public ::testing::Test {
protected:
    // Level data in one block: the header, the two list headers, then room for the global assignments.
    static constexpr uint32_t ListsAt = UnitLevelDataSize;
    static constexpr uint32_t GlobalsAt = ListsAt + 2 * sizeof(UnitStartList);
    static constexpr uint32_t MaxGlobals = 8;
    static constexpr uint32_t BlockSize = GlobalsAt + MaxGlobals * sizeof(UnitGlobalAssignment);

    void SetUp() override {
        m_savedSymbols = SymbolManager::Exchange(new SymbolManager);
        m_hadGlobal = NamedValueMap::GetGlobal() != nullptr;
        NamedValueMap::CreateGlobal();
        Lines().clear();
        m_savedSink = SetPlatformLogSink([](const char* tag, const char* text) {
            if (strcmp(tag, "Stream") == 0) {
                Lines().emplace_back(text);
            }
        });
        m_block.assign(BlockSize / sizeof(uint64_t) + 1, 0);
        m_level.levelData = Data();
        m_level.levelDataSize = BlockSize;
    }

    void TearDown() override {
        SetPlatformLogSink(m_savedSink);
        NamedValueMap::DestroyGlobal();
        if (m_hadGlobal) {
            NamedValueMap::CreateGlobal();
        }
        SymbolManager::Exchange(m_savedSymbols)->Release();
        if (m_savedSymbols != nullptr) {
            m_savedSymbols->Release();
        }
    }

    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_block.data()); }
    UnitLevelData* Data() { return reinterpret_cast<UnitLevelData*>(Bytes()); }
    UnitStartList* List(uint32_t which) {
        return reinterpret_cast<UnitStartList*>(Bytes() + ListsAt + which * sizeof(UnitStartList));
    }
    UnitGlobalAssignment* Global(uint32_t index) {
        return reinterpret_cast<UnitGlobalAssignment*>(Bytes() + GlobalsAt +
                                                       index * sizeof(UnitGlobalAssignment));
    }

    static UnitGlobalAssignment Assign(const char* name, uint8_t kind, uint32_t bits) {
        UnitGlobalAssignment record{};
        record.symbol = Symbol::FromName(name).index;
        record.kind = kind;
        record.value = bits;
        return record;
    }
    static uint32_t FloatBits(float f) {
        uint32_t bits;
        memcpy(&bits, &f, sizeof(bits));
        return bits;
    }

    // The level's first list holds globals [0, split), its second [split, count).
    void SetLists(const std::vector<UnitGlobalAssignment>& records, uint32_t split) {
        ASSERT_LE(records.size(), MaxGlobals);
        for (uint32_t i = 0; i < records.size(); ++i) {
            *Global(i) = records[i];
        }
        *List(0) = UnitStartList{split, 0, Global(0), nullptr};
        *List(1) = UnitStartList{uint32_t(records.size()) - split, 0, Global(split), nullptr};
        Data()->startLists[0] = List(0);
        Data()->startLists[1] = List(1);
    }

    static const NamedValue* Value(const char* name) {
        NamedValueRef ref;
        ref.Init(NamedValueRef::Kind_Global, Symbol::FromName(name), 0);
        return ref.Resolve();
    }

    bool AnyLineHas(const char* text) const {
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    SymbolManager* m_savedSymbols = nullptr;
    bool m_hadGlobal = false;
    PlatformLogSink m_savedSink = nullptr;
    std::vector<uint64_t> m_block;
    StreamLevelRecord m_level;
};

// Either flag (or both) writes both lists and clears both flags; with neither set nothing is written.
TEST_F(RunnablesStartListTest, EitherApplyFlagWritesBothListsAndClearsBothFlags) {
    const struct {
        const char* name;
        bool applyValues;
        bool gameApplyValues;
        bool written;
    } rows[] = {
        {"runnable flag", true, false, true},
        {"game flag", false, true, true},
        {"both flags", true, true, true},
        {"neither flag", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NamedValueMap::CreateGlobal(); // forgets the previous row's values
        SetLists({Assign("door_open", 0, 1), Assign("keys_held", 1, uint32_t(-3)),
                  Assign("alarm_level", 2, FloatBits(2.5f))},
                 2);
        Runnables runnables;
        runnables.SetApplyValues(row.applyValues);
        runnables.SetGameApplyValues(row.gameApplyValues);
        runnables.ApplyToLevel(&m_level);

        EXPECT_EQ(m_level.activeStartLists[0], List(0));
        EXPECT_EQ(m_level.activeStartLists[1], List(1));
        EXPECT_FALSE(runnables.GetApplyValues());
        EXPECT_FALSE(runnables.GetGameApplyValues());
        if (!row.written) {
            EXPECT_EQ(Value("door_open"), nullptr);
            EXPECT_EQ(Value("keys_held"), nullptr);
            EXPECT_EQ(Value("alarm_level"), nullptr);
            continue;
        }
        ASSERT_NE(Value("door_open"), nullptr);
        EXPECT_EQ(Value("door_open")->tag, NamedValue::Tag_Bool);
        EXPECT_TRUE(Value("door_open")->GetBool());
        ASSERT_NE(Value("keys_held"), nullptr) << "the rest of the first list";
        EXPECT_EQ(Value("keys_held")->tag, NamedValue::Tag_Int);
        EXPECT_EQ(Value("keys_held")->GetInt(), -3);
        ASSERT_NE(Value("alarm_level"), nullptr) << "the second list";
        EXPECT_EQ(Value("alarm_level")->tag, NamedValue::Tag_Float);
        EXPECT_FLOAT_EQ(Value("alarm_level")->GetFloat(), 2.5f);
        // The value reads the same through a scoped reference.
        NamedValueRef scoped;
        scoped.Parse("global.alarm_level");
        EXPECT_FLOAT_EQ(scoped.GetFloat(), 2.5f);
        EXPECT_TRUE(Lines().empty()) << Lines().front();
    }
}

// A list that runs past the level data writes what lies inside, logs the break and writes nothing after
// it; a record of a kind the lists do not use is skipped with a line and the rest still written.
TEST_F(RunnablesStartListTest, AListRunningPastItsDataStopsAtTheBreak) {
    const struct {
        const char* name;
        uint64_t dataSize;   // the level data's size as the level record knows it
        bool nullGlobals;    // the second list's records pointer is null
        uint8_t secondKind;  // the kind of the second list's first record
        const char* written; // one letter per value a..d: 1 written, 0 not
        const char* line;    // a text the log must hold ("" for no line)
    } rows[] = {
        {"whole", BlockSize, false, 1, "1111", ""},
        {"second list's last record cut off", GlobalsAt + 3 * sizeof(UnitGlobalAssignment) + 4, false, 1,
         "1110", "global assignment 1 of 2 runs past"},
        {"second list's records all outside", GlobalsAt + 2 * sizeof(UnitGlobalAssignment), false, 1, "1100",
         "global assignment 0 of 2 runs past"},
        {"second list's header outside", ListsAt + sizeof(UnitStartList) + 8, false, 1, "0000",
         "start list lies outside"},
        {"records pointer null", BlockSize, true, 1, "1100", "global assignment 0 of 2 runs past"},
        {"unknown kind skipped", BlockSize, false, 3, "1101", "is no bool, int or float value; skipped"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NamedValueMap::CreateGlobal();
        Lines().clear();
        SetLists({Assign("a", 1, 1), Assign("b", 1, 2), Assign("c", row.secondKind, 3), Assign("d", 1, 4)},
                 2);
        if (row.nullGlobals) {
            List(1)->globals = nullptr;
        }
        m_level.levelDataSize = row.dataSize;
        Runnables runnables;
        runnables.SetGameApplyValues(true);
        runnables.ApplyToLevel(&m_level);

        EXPECT_FALSE(runnables.GetGameApplyValues());
        const char* names[] = {"a", "b", "c", "d"};
        for (uint32_t i = 0; i < 4; ++i) {
            const NamedValue* value = Value(names[i]);
            if (row.written[i] == '1') {
                ASSERT_NE(value, nullptr) << names[i];
                EXPECT_EQ(value->GetInt(), int32_t(i + 1)) << names[i];
            } else {
                EXPECT_EQ(value, nullptr) << names[i] << " lies past the break";
            }
        }
        if (row.line[0] == '\0') {
            EXPECT_TRUE(Lines().empty());
        } else {
            EXPECT_TRUE(AnyLineHas(row.line)) << (Lines().empty() ? "no line" : Lines().front());
        }
    }
}

// Through the level load: a runnable whose record overrides the first start list, with the apply flag set,
// writes the override's values (read inside the runnable's own data) when the main unit arrives.
TEST_F(RunnablesStartListTest, TheLevelLoadWritesARunnablesOverrideList) {
    streamtest::SampleStreamWorld world([](const std::string& folder) {
        RunnableRecord record{};
        std::string bytes(reinterpret_cast<const char*>(&record), sizeof(record));
        const auto listAt = uint32_t(bytes.size());
        const UnitStartList list{2, 0, nullptr, nullptr};
        bytes.append(reinterpret_cast<const char*>(&list), sizeof(list));
        const auto globalsAt = uint32_t(bytes.size());
        const UnitGlobalAssignment globals[] = {Assign("festival_lit", 0, 1), Assign("lantern_count", 1, 12)};
        bytes.append(reinterpret_cast<const char*>(globals), sizeof(globals));
        ashdata::SectionPayloadBuilder payload(bytes);
        payload.AddLocalPointer(offsetof(RunnableRecord, startListOverrides), listAt);
        payload.AddLocalPointer(listAt + offsetof(UnitStartList, globals), globalsAt);
        ashdata::DrmResource lit;
        lit.path = "data\\Design\\Runnables\\lit_runnable.drm";
        lit.builder.AddSection(SectionType_RIRData, 2003, payload);
        lit.builder.SetPrimarySection(0);
        ashdata::ArchiveBuilder patch;
        patch.SetNumbers(0, 1);
        std::string error;
        ASSERT_TRUE(ashdata::WriteResourceArchive(patch, "data", {lit}, folder + "/PATCH1.000", &error))
            << error;
    });
    Runnables& runnables = GetRunnables();
    SetStringKeepPrevious(runnables, "lit_runnable");
    runnables.SetApplyValues(true);
    StreamUnit* level = STREAM_LevelLoadAndInit("dd_lantern_festival_010_benchmark", 0);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(runnables.GetRecord(), nullptr);
    EXPECT_FALSE(runnables.GetApplyValues());
    ASSERT_NE(Value("festival_lit"), nullptr);
    EXPECT_TRUE(Value("festival_lit")->GetBool());
    ASSERT_NE(Value("lantern_count"), nullptr);
    EXPECT_EQ(Value("lantern_count")->GetInt(), 12);
    ASSERT_NE(level->GetLevelRecord(), nullptr);
    EXPECT_GE(level->GetLevelRecord()->levelDataSize, uint64_t(UnitLevelDataSize))
        << "the level record knows how far its level data reach";
}

} // namespace
} // namespace qel
