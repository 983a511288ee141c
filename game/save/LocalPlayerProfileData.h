// The active local player's profile data, as far as the engine's services ask for it: the count of released
// free content, which the online layer sets from its feature settings.
//
// One process-wide active profile pointer, owned by whoever installs it (the user manager; tests install
// their own); null until a profile is active. Main thread only. No operation fails.
#pragma once

#include <cstdint>

class LocalPlayerProfileData {
public:
    // The profile's released-content count; 0 for a null profile.
    static int32_t GetReleasedContentCount(const LocalPlayerProfileData* profile);

    void SetReleasedContentCount(int32_t count) { m_releasedContentCount = count; }
    // Takes the feature setting "new_currentFreeContentReleased": a positive value counts two more.
    void SetReleasedContentFromFeatureSetting(int32_t value);

private:
    int32_t m_releasedContentCount = 0;
};

// The active local player's profile data, or null.
LocalPlayerProfileData* GetActiveLocalPlayerProfile();
void SetActiveLocalPlayerProfile(LocalPlayerProfileData* profile);
