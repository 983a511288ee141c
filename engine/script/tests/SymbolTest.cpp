#include "engine/script/Symbol.h"

#include "engine/script/SymbolManager.h"

#include <gtest/gtest.h>

namespace {

using qel::Symbol;

// Each test runs on a fresh process-wide table and puts the previous one back.
class SymbolTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = qel::SymbolManager::Exchange(new qel::SymbolManager); }
    void TearDown() override {
        qel::SymbolManager::Exchange(m_saved)->Release();
        if (m_saved != nullptr) {
            m_saved->Release(); // Exchange took its own reference
        }
    }

    qel::SymbolManager* m_saved = nullptr;
};

TEST_F(SymbolTest, FromNameFindsAddsAndNamesSymbols) {
    Symbol out = Symbol::FromIndex(9);
    EXPECT_EQ(Symbol::FromName(&out, "", true).index, 0);
    EXPECT_EQ(out.index, 0);
    EXPECT_EQ(Symbol::FromName(nullptr).index, 0);
    EXPECT_EQ(qel::SymbolManager::Get().GetCount(), 1u);

    const Symbol door = Symbol::FromName("door");
    EXPECT_EQ(Symbol::FromName(&out, "door", true), door);
    EXPECT_EQ(out.index, door.index);
    EXPECT_STREQ(door.GetName(), "door");
    static const char kWindow[] = "window";
    const Symbol window = Symbol::FromName(nullptr, kWindow, false);
    EXPECT_EQ(window.GetName(), kWindow);
    EXPECT_NE(door, window);
    EXPECT_STREQ(Symbol::FromIndex(0).GetName(), "");
    EXPECT_STREQ(Symbol::FromIndex(Symbol::None).GetName(), "");
    EXPECT_NE(Symbol::FromIndex(Symbol::None), Symbol::FromIndex(0));
}

// A dynamic symbol given a static index by a later table keeps comparing equal to it.
TEST_F(SymbolTest, EqualityFollowsTheCanonicalIndex) {
    const char* const base[] = {"a", "b", "c"};
    qel::SymbolManager::LoadStaticSymbols(base, 3);
    const Symbol late = Symbol::FromName("late");
    EXPECT_EQ(late.index, 3003);
    const char* const content[] = {"a", "b", "c", "late"};
    qel::SymbolManager::LoadStaticSymbols(content, 4);
    const Symbol fixed = Symbol::FromName("late");
    EXPECT_EQ(fixed.index, 4);
    EXPECT_EQ(late, fixed);
    EXPECT_EQ(late, Symbol::FromIndex(4));
    EXPECT_NE(late, Symbol::FromName("c"));
    EXPECT_STREQ(late.GetName(), "late");
}

} // namespace
