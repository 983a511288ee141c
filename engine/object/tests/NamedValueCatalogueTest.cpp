// The named-value catalogue: its size, uniqueness and order, and the NamedEnum reads it answers.
#include "engine/object/NamedValueCatalogue.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using qel::NamedEnum;
using qel::NamedValueCatalogue;

TEST(NamedValueCatalogueTest, HoldsSixHundredThirtyFourUniqueNamesBuiltOnce) {
    const NamedEnum& catalogue = NamedValueCatalogue::Get();
    EXPECT_EQ(&catalogue, &qel::GetNamedValueCatalogue());
    EXPECT_STREQ(catalogue.name, "kNamedValueValue");
    ASSERT_NE(catalogue.values, nullptr);
    EXPECT_EQ(catalogue.values->GetCount(), NamedValueCatalogue::Count);
    std::set<std::string> names;
    for (uint32_t index = 0; index < NamedValueCatalogue::Count; ++index) {
        const char* name = catalogue.GetName(index);
        ASSERT_NE(name, nullptr) << index;
        EXPECT_GT(std::strlen(name), 0u) << index;
        names.insert(name);
        // Each name leads back to its own index.
        uint64_t found = 0;
        EXPECT_TRUE(catalogue.FindValue(name, &found)) << name;
        EXPECT_EQ(found, index) << name;
    }
    EXPECT_EQ(names.size(), size_t(NamedValueCatalogue::Count));
    // A second call neither rebuilds nor adds.
    NamedValueCatalogue::Get();
    EXPECT_EQ(catalogue.values->GetCount(), NamedValueCatalogue::Count);
}

TEST(NamedValueCatalogueTest, AnchorsAndTheFirstNameOfEveryTenAreInPlace) {
    const NamedEnum& catalogue = NamedValueCatalogue::Get();
    EXPECT_STREQ(catalogue.GetName(531), "team");
    EXPECT_STREQ(NamedValueCatalogue::GetName(NamedValueCatalogue::Index_Team), "team");
    EXPECT_STREQ(catalogue.GetName(633), "player_arms_muscle_relaxation_photomode");
    EXPECT_EQ(catalogue.GetName(634), nullptr);
    uint64_t value = 0;
    EXPECT_TRUE(catalogue.FindValue("team", &value));
    EXPECT_EQ(value, 531u);
    value = 77;
    EXPECT_FALSE(catalogue.FindValue("Team", &value));
    EXPECT_EQ(value, 77u);
    EXPECT_FALSE(catalogue.FindValue(nullptr, &value));

    // The first name of every ten entries: an entry inserted, dropped or moved shifts one of them.
    const struct {
        uint32_t index;
        const char* name;
    } firsts[] = {
        {0, "__SELECT_OR_USE_NAMEDVALUE"},
        {10, "animtarget_isusertransform"},
        {20, "arrest_restraining"},
        {30, "combat_camera_use_customstate"},
        {40, "cover_standing_exploration"},
        {50, "coverpositionleft"},
        {60, "discovered"},
        {70, "fFloatZPerFrame"},
        {80, "gravity_leftright"},
        {90, "headtracking_target_available"},
        {100, "inc_blame_instance"},
        {110, "is_in_dialogue"},
        {120, "has_camouflage"},
        {130, "markup_currentrnodediff"},
        {140, "mp_skip_synchronization"},
        {150, "npc_ally_blocking_me"},
        {160, "npc_should_use_animated_turn"},
        {170, "npc_armordestroyed"},
        {180, "npc_chain_attack_in_progress"},
        {190, "npc_custom_nav_helper_pre_orient_pos"},
        {200, "npc_isrunning"},
        {210, "npc_distance_before_stop"},
        {220, "npc_gathering"},
        {230, "npc_incombat"},
        {240, "npc_interaction_index"},
        {250, "npc_interaction_synchronized"},
        {260, "npc_stunned_action_completed"},
        {270, "npc_ledge_climb_up_position"},
        {280, "npc_moveblend_forward"},
        {290, "npc_stop_pos"},
        {300, "npc_player_is_glimpsed"},
        {310, "npc_sideways_velocity"},
        {320, "npc_turnangle_initial"},
        {330, "npc_usingorientedmovement"},
        {340, "npcheadtrack_timesincemajoryawchange"},
        {350, "npc_stair_direction"},
        {360, "character_hands_reaction_on"},
        {370, "player_cinematic_is_submerged"},
        {380, "player_combat_status_close_lowalert_enemy_count"},
        {390, "player_combat_status_is_in_cine"},
        {400, "player_combat_additional_damage_ratio"},
        {410, "player_concealmenttype_aquaticplant"},
        {420, "player_death_physics_disabled"},
        {430, "player_ledge_pullup_to_ground_elevation"},
        {440, "player_puzzle_area_count"},
        {450, "player_water_current_angle"},
        {460, "playerropearrowhitenemy"},
        {470, "quickturn_pitchangle"},
        {480, "seize_attack_active_id"},
        {490, "spawn_equip_weap"},
        {500, "swing_angle"},
        {510, "sync_anim_time_rot"},
        {520, "synchronized_melee_move_other_instance_start_pos"},
        {530, "targetrecognition_vectortotarget"},
        {540, "tutorial_active"},
        {550, "touchpoint_found"},
        {560, "global_audio_weather_intensity_override"},
        {570, "cinematic_in_interactable_blend_weight"},
        {580, "merchant_transaction_fail_notenoughresources"},
        {590, "npc_vertical_angle_to_lookatpos"},
        {600, "player_reticle_widget_id"},
        {610, "wolf_seize_time_mult"},
        {620, "player_grapplewallrun_braking"},
        {630, "player_swim_recentlyavoidedcollision"},
    };
    for (const auto& first : firsts) {
        EXPECT_STREQ(catalogue.GetName(first.index), first.name) << first.index;
    }
    // The reserved entries carry names of their own.
    EXPECT_NE(catalogue.GetName(565), nullptr);
    EXPECT_NE(catalogue.GetName(599), nullptr);
    EXPECT_STRNE(catalogue.GetName(565), catalogue.GetName(599));
    // Neighbours of the reserved entries.
    EXPECT_STREQ(catalogue.GetName(564), "player_paraglide_brake");
    EXPECT_STREQ(catalogue.GetName(566), "clothing_is_priest");
    EXPECT_STREQ(catalogue.GetName(598), "ui_is_displaying_emote_wheel");
    EXPECT_STREQ(catalogue.GetName(600), "player_reticle_widget_id");
}

TEST(NamedEnumTest, NamesAreReadWithASkipAndAnEmptyEnumerationAnswersNothing) {
    NamedEnum::ValueMap map;
    map.Insert(3, "DamageType_Fire");
    map.Insert(1ull << 40, "DamageType_Fall");
    const NamedEnum damage{"DamageType", &map};
    EXPECT_STREQ(damage.GetName(3, 11), "Fire");
    EXPECT_STREQ(damage.GetName(1ull << 40), "DamageType_Fall");
    EXPECT_STREQ(damage.GetName(3, 99), "");
    EXPECT_EQ(damage.GetName(4), nullptr);
    uint64_t value = 0;
    EXPECT_TRUE(damage.FindValue("DamageType_Fall", &value));
    EXPECT_EQ(value, 1ull << 40);

    const NamedEnum none{"None", nullptr};
    EXPECT_EQ(none.GetName(0), nullptr);
    EXPECT_FALSE(none.FindValue("x", &value));
    NamedEnum::ValueMap emptyMap;
    const NamedEnum empty{"Empty", &emptyMap};
    EXPECT_EQ(empty.GetName(0), nullptr);
}

} // namespace
