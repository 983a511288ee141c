#include "engine/object/HashTypeName.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(HashTypeNameTest, MatchesTheReferenceValues) {
    struct Case {
        const char* name;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0x00000000u},         {"a", 0x00000061u},      {"abc", 0x0001AFFAu},
        {"fx", 0x00000D37u},       {"unit", 0x00419355u},   {"object", 0xE447306Bu},
        {"drawable", 0x783A7FBAu}, {"health", 0xD132F59Eu}, {"zonemarker", 0x6A21814Eu},
        {"Object", 0xA2E57F9Du},   {"\xFF", 0xFFFFFFFFu},   {"\x80", 0xFFFFFF80u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::HashTypeName(c.name), c.hash) << '"' << c.name << '"';
    }
    EXPECT_EQ(qel::HashTypeName(nullptr), 0u);
    static_assert(qel::HashTypeName("object") == 0xE447306Bu, "usable at compile time");
}

TEST(HashTypeNameTest, ConstantsHoldTheHashOfTheirNames) {
    EXPECT_EQ(qel::TypeName_object, 0xE447306Bu);
    EXPECT_EQ(qel::TypeName_unit, 0x00419355u);
    EXPECT_EQ(qel::TypeName_drawable, 0x783A7FBAu);
    EXPECT_EQ(qel::TypeName_health, 0xD132F59Eu);
    EXPECT_EQ(qel::TypeName_zonemarker, 0x6A21814Eu);
    EXPECT_EQ(qel::TypeName_fx, 0x00000D37u);

    // The list starts with the two zone kinds, the record-list run ends at "wwiseareaspeaker" (2 + 49) and
    // the type-data run runs from "adrenalinemode" to "pointofinterests" (152).
    ASSERT_EQ(qel::TypeNameCount, 203u);
    EXPECT_STREQ(qel::TypeNames[0].name, "object");
    EXPECT_STREQ(qel::TypeNames[1].name, "unit");
    EXPECT_STREQ(qel::TypeNames[2].name, "actiongraphs");
    EXPECT_STREQ(qel::TypeNames[50].name, "wwiseareaspeaker");
    EXPECT_STREQ(qel::TypeNames[51].name, "adrenalinemode");
    EXPECT_STREQ(qel::TypeNames[202].name, "pointofinterests");

    std::set<std::string> names;
    std::set<uint32_t> hashes;
    for (const qel::TypeNameEntry& entry : qel::TypeNames) {
        EXPECT_EQ(entry.hash, qel::HashTypeName(entry.name)) << entry.name;
        EXPECT_NE(entry.hash, 0u) << entry.name;
        for (const char* p = entry.name; *p != '\0'; ++p) {
            EXPECT_TRUE((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) << entry.name;
        }
        names.insert(entry.name);
        hashes.insert(entry.hash);
    }
    EXPECT_EQ(names.size(), 203u);
    EXPECT_EQ(hashes.size(), 203u);
    // The alphabetical vocabulary's first and last entries are in the list.
    EXPECT_EQ(*names.begin(), "actiongraphs");
    EXPECT_EQ(*names.rbegin(), "zonemarker");
}

} // namespace
