#include "engine/script/HashedID.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(HashedIDTest, KnownIdsAndCaseFolding) {
    struct Case {
        const char* type;
        const char* value;
        uint32_t hashNames;
    };
    const Case cases[] = {
        {"a", "b", 0x0001A9FFu},
        {"A", "B", 0x0001A9FFu},
        {"a", "", 0x000018E8u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::HashedID::HashNames(c.type, c.value), c.hashNames) << c.type << ":" << c.value;
    }
    EXPECT_EQ(qel::HashedID::FromNames("event", "evObjectBulletStrike"), 0x42DC5DF4u);
    EXPECT_EQ(qel::HashedID::FromNames("EVENT", "EVOBJECTBULLETSTRIKE"), 0x42DC5DF4u);
    EXPECT_EQ(qel::HashedID::FromNames("event", "evObjectBulletStrike"),
              qel::HashedID::HashNames("event", "evObjectBulletStrike"));
}

TEST(HashedIDTest, EmptyValueNameIsTheNoneIdOnlyForFromNames) {
    uint32_t id = 7;
    qel::HashedID::FromNames(id, "event", "");
    EXPECT_EQ(id, qel::HashedID::kNone);
    qel::HashedID::FromNames(id, "event", nullptr);
    EXPECT_EQ(id, qel::HashedID::kNone);
    EXPECT_NE(qel::HashedID::HashNames("event", ""), qel::HashedID::kNone);
}

TEST(HashedIDTest, FromValueKeepsTheNumber) {
    uint32_t id = 1;
    qel::HashedID::FromValue(id, 0xb2d1ca46u, "event");
    EXPECT_EQ(id, 0xb2d1ca46u);
    qel::HashedID::FromValue(id, 0, "event");
    EXPECT_EQ(id, qel::HashedID::kNone);
}

// The prefix and the decimal number form the value name; a name beyond 511 characters is refused, not cut.
TEST(HashedIDTest, FromNumberedNameHashesPrefixAndNumber) {
    EXPECT_EQ(qel::HashedID::FromNumberedName("item", "slot", 12), 0x59D7C190u);
    EXPECT_EQ(qel::HashedID::FromNumberedName("item", "slot", -3), qel::HashedID::FromNames("item", "slot-3"));
    EXPECT_EQ(qel::HashedID::FromNumberedName("item", nullptr, 7), qel::HashedID::FromNames("item", "7"));

    const std::string fits(509, 'x'); // + "12" = 511 characters
    uint32_t id = 1;
    qel::HashedID::FromNumberedName(id, "item", fits.c_str(), 12);
    EXPECT_EQ(id, qel::HashedID::FromNames("item", (fits + "12").c_str()));
    qel::HashedID::FromNumberedName(id, "item", fits.c_str(), 123);
    EXPECT_EQ(id, qel::HashedID::kNone);
    const std::string huge(100000, 'y');
    EXPECT_EQ(qel::HashedID::FromNumberedName("item", huge.c_str(), 1), qel::HashedID::kNone);
}

TEST(HashedIDTest, HighBytesFoldAsSignedValues) {
    // 0xE9 folds as -23: with an empty type name C = 0 + (0 ^ ':') = 58, D = 58 ^ (58 * 32 + 58 / 4 - 23).
    const char text[] = {char(0xE9), 0};
    const uint32_t c = 58;
    const uint32_t asSigned = c + (c ^ (c * 32u + c / 4u - 23u));
    EXPECT_EQ(qel::HashedID::HashNames("", text), asSigned);
}

} // namespace
