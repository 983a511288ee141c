// A player's progress record, as far as downloadable content reaches it so far: the items, traits (of the
// purchased-DLC kind) and collectibles that depend on a DLC feature, and which of them the player holds.
//
// The game's tables name each feature-dependent entry with the id of its feature; the Refresh operations
// grant every entry whose feature is present (the DLC manager's count of it is above 0; with no manager
// nothing is present) and withdraw every entry whose feature is gone. Entries that do not depend on a
// feature are never touched here. Main thread only; nothing fails.
#pragma once

#include <cstdint>
#include <vector>

class PlayerProgressData {
public:
    enum FeatureContentKind : uint32_t {
        FeatureContent_Item = 0,
        FeatureContent_Trait = 1,
        FeatureContent_Collectible = 2,
        FeatureContent_Count = 3,
    };
    struct FeatureContent {
        uint32_t id;
        uint32_t featureId;
    };

    // The game's table of feature-dependent entries of one kind.
    void SetFeatureContent(FeatureContentKind kind, std::vector<FeatureContent> entries);

    void RefreshFeatureItems() { Refresh(FeatureContent_Item); }
    void RefreshFeatureTraits() { Refresh(FeatureContent_Trait); }
    void RefreshFeatureCollectibles() { Refresh(FeatureContent_Collectible); }

    bool HasItem(uint32_t id) const { return Holds(FeatureContent_Item, id); }
    bool HasTrait(uint32_t id) const { return Holds(FeatureContent_Trait, id); }
    bool HasCollectible(uint32_t id) const { return Holds(FeatureContent_Collectible, id); }
    // Grants an entry of any kind directly (rewards, purchases).
    void Grant(FeatureContentKind kind, uint32_t id);

private:
    void Refresh(FeatureContentKind kind);
    bool Holds(FeatureContentKind kind, uint32_t id) const;
    void Withdraw(FeatureContentKind kind, uint32_t id);

    std::vector<FeatureContent> m_featureContent[FeatureContent_Count];
    std::vector<uint32_t> m_held[FeatureContent_Count];
};
