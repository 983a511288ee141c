#include "engine/script/ScriptMapImpl.h"

#include "engine/script/ScriptValue.h"
#include "engine/script/tests/ScriptTestTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qel;
using scripttest::Ref;

namespace {

using ScriptMapImplTest = scripttest::ContainerTest;

std::vector<std::string> KeysOf(const ScriptMapImpl& map) {
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < map.Size(); ++i) {
        keys.push_back(map.KeyAt(int32_t(i)));
    }
    return keys;
}

void SetInt(ScriptMapImpl& map, const char* key, int32_t value) {
    *static_cast<int32_t*>(map.FindOrInsert(key)) = value;
}

int32_t IntAt(ScriptMapImpl& map, int32_t n) {
    return *static_cast<int32_t*>(map.At(n));
}


TEST_F(ScriptMapImplTest, EntriesAreKeptInKeyOrder) {
    ScriptMapImpl* map = new ScriptMapImpl(intRef);
    for (const char* key : {"delta", "alpha", "charlie", "Bravo", "alpha2", "", "echo"}) {
        SetInt(*map, key, int32_t(strlen(key)));
    }
    EXPECT_EQ(KeysOf(*map), (std::vector<std::string>{"", "Bravo", "alpha", "alpha2", "charlie", "delta", "echo"}));
    ASSERT_NE(map->Find("charlie"), nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(map->Find("charlie")), 7);
    EXPECT_EQ(map->Find("alph"), nullptr);
    EXPECT_EQ(map->Find(nullptr), map->Find("")); // a null key is the empty text

    map->Erase("zulu"); // absent: nothing changes
    EXPECT_EQ(map->Size(), 7u);
    map->Erase("alpha");
    map->Erase(nullptr);
    EXPECT_EQ(KeysOf(*map), (std::vector<std::string>{"Bravo", "alpha2", "charlie", "delta", "echo"}));
}

// At walks a cursor forward from the last position; a lower position restarts from the first entry, as do
// inserting a new key and erasing one.
TEST_F(ScriptMapImplTest, PositionalAccessUsesTheCursor) {
    ScriptMapImpl* map = new ScriptMapImpl(intRef);
    SetInt(*map, "c", 3);
    SetInt(*map, "a", 1);
    SetInt(*map, "b", 2);
    SetInt(*map, "d", 4);
    EXPECT_EQ(map->At(-1), nullptr);
    EXPECT_EQ(map->At(4), nullptr);

    const std::vector<std::pair<int32_t, int32_t>> walk = {{0, 1}, {1, 2}, {2, 3}, {1, 2}, {3, 4}};
    for (const auto& [position, value] : walk) {
        EXPECT_EQ(IntAt(*map, position), value) << position;
        EXPECT_EQ(map->GetCursorIndex(), uint32_t(position));
    }
    map->FindOrInsert("a"); // present: the cursor stays
    EXPECT_EQ(map->GetCursorIndex(), 3u);
    map->FindOrInsert("bb"); // inserted: the cursor goes back to the first entry
    EXPECT_EQ(map->GetCursorIndex(), 0u);
    EXPECT_EQ(IntAt(*map, 2), 0); // the new default value
    EXPECT_EQ(IntAt(*map, 4), 4);
    map->Erase("a");
    EXPECT_EQ(map->GetCursorIndex(), 0u);
    EXPECT_EQ(IntAt(*map, 0), 2);
}

TEST_F(ScriptMapImplTest, AssignAndCopyDuplicateOwnedValues) {
    ScriptMapImpl* source = new ScriptMapImpl(stringRef);
    for (const char* key : {"one", "two", "three"}) {
        const char* text = key;
        ScriptValue::Assign(stringRef, source->FindOrInsert(key), &text);
    }
    ScriptMapImpl* copy = ScriptMapImpl::CreateCopy(*source);
    source->Clear();
    EXPECT_EQ(source->Size(), 0u);
    EXPECT_EQ(KeysOf(*copy), (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_STREQ(*static_cast<char**>(copy->Find("two")), "two");

    ScriptMapImpl* ints = new ScriptMapImpl(intRef);
    SetInt(*ints, "kept", 1);
    ints->Assign(*copy); // string values into an int map: refused
    EXPECT_EQ(KeysOf(*ints), (std::vector<std::string>{"kept"}));

    ScriptMapImpl* untyped = new ScriptMapImpl(Ref(ScriptKind_Void));
    untyped->Assign(*copy);
    EXPECT_EQ(untyped->ValueType().Kind(), ScriptKind_String);
    EXPECT_EQ(KeysOf(*untyped), (std::vector<std::string>{"one", "three", "two"}));

    copy->Assign(*source); // a typed map takes the (now empty) source's entries
    EXPECT_EQ(copy->Size(), 0u);
}

TEST_F(ScriptMapImplTest, DefaultRecordInsertsEveryKey) {
    const ScriptTypeRef type = Ref(ScriptKind_Map, &stringRef);
    const scripttest::DefaultRecord<ScriptMapDefaultEntry> record(
        {{"b", scripttest::PointerField("B")}, {"a", scripttest::PointerField("A")}, {"b", 0}});
    ScriptMapImpl* map = nullptr;
    ScriptValue::InitFromDefault(type, &map, record.Field());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(KeysOf(*map), (std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(*static_cast<char**>(map->Find("a")), "A");
    EXPECT_EQ(*static_cast<char**>(map->Find("b")), nullptr); // the later entry for "b" wins
}

} // namespace
