#include "game/save/LocalPlayerProfileData.h"

namespace {
LocalPlayerProfileData* g_activeLocalPlayerProfile = nullptr;
} // namespace

int32_t LocalPlayerProfileData::GetReleasedContentCount(const LocalPlayerProfileData* profile) {
    return profile != nullptr ? profile->m_releasedContentCount : 0;
}

void LocalPlayerProfileData::SetReleasedContentFromFeatureSetting(int32_t value) {
    m_releasedContentCount = value > 0 ? value + 2 : value;
}

LocalPlayerProfileData* GetActiveLocalPlayerProfile() {
    return g_activeLocalPlayerProfile;
}

void SetActiveLocalPlayerProfile(LocalPlayerProfileData* profile) {
    g_activeLocalPlayerProfile = profile;
}
