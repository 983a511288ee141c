#include "game/save/LocalPlayerProfileData.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalPlayerProfileDataTest, ActiveProfileAndReleasedContentCount) {
    EXPECT_EQ(GetActiveLocalPlayerProfile(), nullptr);
    EXPECT_EQ(LocalPlayerProfileData::GetReleasedContentCount(GetActiveLocalPlayerProfile()), 0);

    LocalPlayerProfileData profile;
    SetActiveLocalPlayerProfile(&profile);
    EXPECT_EQ(GetActiveLocalPlayerProfile(), &profile);
    EXPECT_EQ(LocalPlayerProfileData::GetReleasedContentCount(&profile), 0);

    struct Case {
        int32_t setting;
        int32_t count;
    };
    for (const Case& c : {Case{3, 5}, Case{1, 3}, Case{0, 0}, Case{-1, -1}}) {
        profile.SetReleasedContentFromFeatureSetting(c.setting);
        EXPECT_EQ(LocalPlayerProfileData::GetReleasedContentCount(GetActiveLocalPlayerProfile()), c.count)
            << c.setting;
    }
    SetActiveLocalPlayerProfile(nullptr);
}

} // namespace
