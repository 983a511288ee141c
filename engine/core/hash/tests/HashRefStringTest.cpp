#include "engine/core/hash/HashRefString.h"

#include "engine/core/string/RefString.h"

#include <gtest/gtest.h>

TEST(HashRefStringTest, ShiftAddXorOverSignedBytes) {
    EXPECT_EQ(qel::HashRefString(qel::RefString()), 0u);
    EXPECT_EQ(qel::HashRefString(qel::RefString("a")), 97u);
    // "ab": 97 ^ ((97 << 5) + (97 >> 2) + 98) = 97 ^ 3226
    EXPECT_EQ(qel::HashRefString(qel::RefString("ab")), uint64_t(97 ^ 3226));
    // A byte above 0x7F counts as negative: 0 ^ (0 + 0 + -1).
    EXPECT_EQ(qel::HashRefString(qel::RefString("\xFF")), 0xFFFFFFFFFFFFFFFFull);
}
