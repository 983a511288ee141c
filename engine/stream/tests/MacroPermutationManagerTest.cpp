#include "engine/stream/MacroPermutationManager.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(MacroPermutationManagerTest, ResetDropsThePermutationButKeepsTheCatalogueAndUpdateHandsOnTheRole) {
    MacroPermutationManager* manager = MacroPermutationManager::Get();
    manager->Register(41);
    manager->Register(42);
    manager->Register(41);
    EXPECT_TRUE(manager->IsRegistered(42));
    const uint32_t registered = manager->GetRegisteredCount();

    // A reset disables the manager only while disable-on-reset is set.
    manager->SetDisableOnReset(false);
    manager->SetEnabled(true);
    manager->ClearDataSetChanged();
    manager->Reset();
    EXPECT_TRUE(manager->IsEnabled());
    EXPECT_TRUE(manager->IsDataSetChanged());
    manager->SetDisableOnReset(true);
    manager->Reset();
    EXPECT_FALSE(manager->IsEnabled());
    EXPECT_FALSE(manager->IsActive());
    EXPECT_EQ(manager->GetMode(), 0);
    EXPECT_EQ(manager->GetRegisteredCount(), registered);

    static int32_t role = 3;
    MacroPermutationManager::SetNetworkRoleQuery([] { return role; });
    manager->Update();
    EXPECT_TRUE(manager->GetUnitsDataSetRole3());
    role = 1;
    manager->Update();
    EXPECT_FALSE(manager->GetUnitsDataSetRole3());
    MacroPermutationManager::SetNetworkRoleQuery(nullptr);
}

} // namespace
} // namespace qel
