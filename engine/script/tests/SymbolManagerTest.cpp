#include "engine/script/SymbolManager.h"

#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qel::SymbolManager;

// A table built from names; the pointers stay valid while the table lives.
struct SymbolManagerTestTable {
    explicit SymbolManagerTestTable(std::vector<std::string> list) : names(std::move(list)) {
        for (const std::string& name : names) {
            pointers.push_back(name.c_str());
        }
    }
    const char* const* Data() const { return pointers.data(); }
    uint32_t Count() const { return uint32_t(pointers.size()); }

    std::vector<std::string> names;
    std::vector<const char*> pointers;
};

SymbolManagerTestTable SymbolManagerTestNumbered(const char* prefix, uint32_t count) {
    std::vector<std::string> names;
    for (uint32_t i = 1; i <= count; ++i) {
        names.push_back(prefix + std::to_string(i));
    }
    return SymbolManagerTestTable(std::move(names));
}

std::vector<std::string> SymbolManagerTestDialogs(const ash::testing::FatalErrorRecorder& recorder) {
    std::vector<std::string> messages;
    for (const auto& dialog : recorder.Dialogs()) {
        messages.push_back(dialog.message);
    }
    return messages;
}

class SymbolManagerTest : public ::testing::Test {
protected:
    SymbolManager manager;
};

// Words are read little-endian and folded in 32-bit arithmetic (the 0xFF row wraps); the word holding the
// NUL adds the bytes before it. The text's alignment does not matter.
TEST_F(SymbolManagerTest, HashNameFoldsLittleEndianWords) {
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0}, {"a", 97}, {"abcd", 1429}, {"abcde", 1456}, {"\xff\xff\xff\xff\xff\xff\xff\xff", 4031},
        {"player", 6359},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SymbolManager::HashName(c.text), c.hash) << c.text;
    }
    char unaligned[16] = "xplayer";
    EXPECT_EQ(SymbolManager::HashName(unaligned + 1), 6359u);
}

// Names are found again at their canonical index; "" and null give 0 without an entry; with copy clear
// the caller's text is kept, and it replaces an existing heap copy.
TEST_F(SymbolManagerTest, FindOrAddCopiesOrKeepsTheCallersText) {
    const uint32_t start = manager.GetCount();
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(manager.FindOrAdd("", true), 0);
    EXPECT_EQ(manager.FindOrAdd(nullptr, true), 0);
    EXPECT_EQ(manager.GetCount(), start);

    std::string text = "player";
    const uint16_t player = manager.FindOrAdd(text.c_str(), true);
    EXPECT_EQ(player, 1);
    EXPECT_NE(manager.GetName(player), text.c_str()) << "a copy";
    text = "changed";
    EXPECT_STREQ(manager.GetName(player), "player");
    EXPECT_EQ(manager.FindOrAdd("player", true), player);

    static const char kStatic[] = "player";
    EXPECT_EQ(manager.FindOrAdd(kStatic, false), player);
    EXPECT_EQ(manager.GetName(player), kStatic) << "the static text replaces the copy";
    static const char kOther[] = "camera";
    const uint16_t camera = manager.FindOrAdd(kOther, false);
    EXPECT_EQ(manager.GetName(camera), kOther);
    EXPECT_EQ(manager.GetHighestIndex(), camera);
    EXPECT_FALSE(manager.HoldsOnlyEmptyName());
    EXPECT_TRUE(SymbolManager().HoldsOnlyEmptyName());
}

// A base table of 10 ids: they take indexes 1 to 10, 11 to 3009 are placeholders for content tables, and
// the first name made afterwards gets 3010. A content table that gives that name id 11 makes 11 its
// canonical index, and both indexes answer to it.
TEST_F(SymbolManagerTest, StaticTablesReserveAndRemapDynamicNames) {
    const auto base = SymbolManagerTestNumbered("base", 10);
    manager.LoadStaticTable(base.Data(), base.Count());
    EXPECT_EQ(manager.GetStaticCount(), 10u);
    EXPECT_EQ(manager.GetReservedEnd(), 3010);
    EXPECT_TRUE(manager.IsReserved());
    EXPECT_STREQ(manager.GetName(7), "base7");
    EXPECT_FALSE(manager.IsPlaceholder(10));
    EXPECT_TRUE(manager.IsPlaceholder(11));
    EXPECT_TRUE(manager.IsPlaceholder(3009));
    EXPECT_STREQ(manager.GetName(11), "");

    const uint16_t late = manager.FindOrAdd("late", true);
    EXPECT_EQ(late, 3010);

    std::vector<std::string> content;
    for (const std::string& name : base.names) {
        content.push_back(name);
    }
    content.push_back("late");
    content.push_back("extra");
    const SymbolManagerTestTable table(content);
    manager.LoadStaticTable(table.Data(), table.Count());
    EXPECT_EQ(manager.GetStaticCount(), 12u);
    EXPECT_EQ(manager.GetReservedEnd(), 3010) << "reserved once";
    EXPECT_EQ(manager.FindOrAdd("late", true), 11);
    EXPECT_EQ(manager.GetCanonical(3010), 11);
    EXPECT_TRUE(manager.AreEquivalent(3010, 11));
    EXPECT_FALSE(manager.AreEquivalent(3010, 12));
    EXPECT_STREQ(manager.GetName(3010), "late");
    EXPECT_STREQ(manager.GetName(12), "extra");
    EXPECT_EQ(manager.GetFreeHead(), SymbolManager::End);
    EXPECT_EQ(manager.FindOrAdd("after", true), 3011);
}

// Ids with an empty name stay placeholders; a later table may fill them.
TEST_F(SymbolManagerTest, EmptyNamesInATableStayPlaceholders) {
    const SymbolManagerTestTable base({"one", "", "three"});
    manager.LoadStaticTable(base.Data(), base.Count());
    EXPECT_TRUE(manager.IsPlaceholder(2));
    EXPECT_STREQ(manager.GetName(3), "three");
    EXPECT_EQ(manager.FindOrAdd("dynamic", true), 3003);

    const SymbolManagerTestTable content({"one", "two", "three", ""});
    manager.LoadStaticTable(content.Data(), content.Count());
    EXPECT_EQ(manager.FindOrAdd("two", true), 2);
    EXPECT_TRUE(manager.IsPlaceholder(4));
    EXPECT_EQ(manager.GetFreeHead(), SymbolManager::End);
}

// Conflicting tables stop with the two fatal errors; a table too long for the index range, and a table
// whose empty name would cover a live name, are refused too.
TEST_F(SymbolManagerTest, ConflictingTablesReportFatalErrors) {
    const auto base = SymbolManagerTestNumbered("base", 10);
    manager.LoadStaticTable(base.Data(), base.Count());
    {
        ash::testing::FatalErrorRecorder recorder;
        auto content = base.names;
        content[4] = "other";
        const SymbolManagerTestTable table(content);
        manager.LoadStaticTable(table.Data(), table.Count());
        EXPECT_EQ(SymbolManagerTestDialogs(recorder),
                  std::vector<std::string>{"Symbol mismatch original base5 vs. new other at index 5.  Did you build "
                                           "DLC with the wrong symbold.ids file?\n"});
        EXPECT_STREQ(manager.GetName(5), "base5");
    }
    {
        ash::testing::FatalErrorRecorder recorder;
        auto content = base.names;
        content.push_back("base3");
        const SymbolManagerTestTable table(content);
        manager.LoadStaticTable(table.Data(), table.Count());
        EXPECT_EQ(SymbolManagerTestDialogs(recorder),
                  std::vector<std::string>{"Symbol base3 found at multiple static indexes!  11 and 3.  Did you build "
                                           "DLC with the wrong symbold.ids file?\n"});
    }
    {
        ash::testing::FatalErrorRecorder recorder;
        auto content = base.names;
        content[6] = "";
        const SymbolManagerTestTable table(content);
        manager.LoadStaticTable(table.Data(), table.Count());
        EXPECT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_STREQ(manager.GetName(7), "base7") << "the live name keeps its entry";
        EXPECT_EQ(manager.FindOrAdd("base7", true), 7);
    }
    {
        ash::testing::FatalErrorRecorder recorder;
        const uint32_t count = manager.GetCount();
        const uint32_t staticCount = manager.GetStaticCount();
        manager.LoadStaticTable(base.Data(), 65534);
        manager.LoadStaticTable(nullptr, 3);
        EXPECT_EQ(recorder.Dialogs().size(), 2u);
        EXPECT_EQ(manager.GetCount(), count);
        EXPECT_EQ(manager.GetStaticCount(), staticCount);
    }
}

// A name made before the base table at an index the table uses stops the load.
TEST_F(SymbolManagerTest, NamesMadeBeforeTheBaseTableConflict) {
    ash::testing::FatalErrorRecorder recorder;
    manager.FindOrAdd("early", true);
    const auto base = SymbolManagerTestNumbered("base", 4);
    manager.LoadStaticTable(base.Data(), base.Count());
    EXPECT_EQ(SymbolManagerTestDialogs(recorder),
              std::vector<std::string>{"Symbol base1 found at multiple static indexes!  1 and 2.  Did you build DLC "
                                       "with the wrong symbold.ids file?\n"});
    EXPECT_EQ(manager.FindOrAdd("early", true), 1);
}

// The reserved range ends 3000 after the table, but never reaches 65534.
TEST_F(SymbolManagerTest, ReservedRangeStopsBelowTheLastIndex) {
    struct Case {
        uint32_t count;
        uint16_t reservedEnd;
    };
    for (const Case& c : {Case{62532, 65532}, Case{62534, 65533}, Case{65533, 65533}}) {
        SymbolManager table;
        const auto names = SymbolManagerTestNumbered("n", c.count);
        table.LoadStaticTable(names.Data(), names.Count());
        EXPECT_EQ(table.GetReservedEnd(), c.reservedEnd) << c.count;
        EXPECT_EQ(table.GetCount(), std::max<uint32_t>(c.count + 1, c.reservedEnd)) << c.count;
        EXPECT_EQ(table.GetCapacity(), SymbolManager::MaxEntries) << c.count;
    }
}

// The array grows by 4096 entries up to 65534; one name more is "Symbol Overflow!" and gives none.
TEST_F(SymbolManagerTest, OverflowIsFatal) {
    for (uint32_t i = 1; i < SymbolManager::InitialCapacity; ++i) {
        manager.FindOrAdd(("s" + std::to_string(i)).c_str(), true);
    }
    EXPECT_EQ(manager.GetCapacity(), SymbolManager::InitialCapacity);
    manager.FindOrAdd("grow", true);
    EXPECT_EQ(manager.GetCapacity(), SymbolManager::InitialCapacity + SymbolManager::CapacityStep);
    while (manager.GetCount() < SymbolManager::MaxEntries) {
        manager.FindOrAdd(("t" + std::to_string(manager.GetCount())).c_str(), true);
    }
    EXPECT_EQ(manager.GetCapacity(), SymbolManager::MaxEntries);
    ash::testing::FatalErrorRecorder recorder;
    EXPECT_EQ(manager.FindOrAdd("one too many", true), SymbolManager::End);
    EXPECT_EQ(SymbolManagerTestDialogs(recorder), std::vector<std::string>{"Symbol Overflow!"});
    EXPECT_EQ(manager.FindOrAdd("s5", true), 5) << "existing names still resolve";
}

} // namespace
