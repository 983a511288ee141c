// Private to the options dialog's sources: the tables of its quality lists and check boxes, the entry keys
// of its fixed lists, and text formatting.
#pragma once

#include "platform/launcher/ConfigDialogWindow.h"
#include "platform/settings/DisplaySettings.h"

#include <cstddef>
#include <cstdint>

namespace yv {

// A list whose position is the field's value and whose change refreshes the preset list.
struct ConfigQualityList {
    int list;
    int label;
    const char* labelKey;
    const char* const* keys;
    size_t count;
    uint32_t DisplaySettings::*field;
};

// A check box whose check mark is the field and whose change refreshes the preset list.
struct ConfigQualityBox {
    int id;
    const char* textKey;
    bool DisplaySettings::*field;
};

inline constexpr const char* ConfigTextureQualityKeys[] = {
    "PCGraphicsSettings_Low", "PCGraphicsSettings_Normal", "PCGraphicsSettings_High",
    "PCGraphicsSettings_Ultra"};
inline constexpr const char* ConfigTextureFilteringKeys[] = {
    "PCGraphicsSettings_Trilinear", "PCGraphicsSettings_2xAnisotropic", "PCGraphicsSettings_4xAnisotropic",
    "PCGraphicsSettings_8xAnisotropic", "PCGraphicsSettings_16xAnisotropic"};
inline constexpr const char* ConfigShadowQualityKeys[] = {
    "PCGraphicsSettings_Off", "PCGraphicsSettings_Low", "PCGraphicsSettings_Normal",
    "PCGraphicsSettings_High", "PCGraphicsSettings_Ultra"};
inline constexpr const char* ConfigRayTracingKeys[] = {"PCGraphicsSettings_Off", "PCGraphicsSettings_Medium",
                                                       "PCGraphicsSettings_High", "PCGraphicsSettings_Ultra"};
inline constexpr size_t ConfigRayTracingKeyCount = 4;
inline constexpr const char* ConfigDepthOfFieldKeys[] = {
    "PCGraphicsSettings_Off", "PCGraphicsSettings_Normal", "PCGraphicsSettings_High"};
inline constexpr const char* ConfigLevelOfDetailKeys[] = {
    "PCGraphicsSettings_Lowest", "PCGraphicsSettings_Low", "PCGraphicsSettings_Normal",
    "PCGraphicsSettings_High", "PCGraphicsSettings_Ultra"};
// The last entry (HBAO+) is offered only while stereoscopic 3D is off.
inline constexpr const char* ConfigAmbientOcclusionKeys[] = {
    "PCGraphicsSettings_Off", "PCGraphicsSettings_BTAO", "PCGraphicsSettings_HBAO+"};
inline constexpr const char* ConfigContactShadowsKeys[] = {
    "PCGraphicsSettings_Off", "PCGraphicsSettings_Normal", "PCGraphicsSettings_High"};
inline constexpr const char* ConfigHairKeys[] = {"PCGraphicsSettings_Low", "PCGraphicsSettings_Normal"};

inline constexpr const char* ConfigVSyncKeys[] = {"PCDisplaySettings_Off", "PCGraphicsSettings_On",
                                                  "PCDisplaySettings_Half"};
inline constexpr size_t ConfigVSyncKeyCount = 3;
inline constexpr const char* ConfigDlssKeys[] = {"PCDisplaySettings_Off", "PCDisplaySettings_Performance",
                                                 "PCDisplaySettings_Balanced", "PCDisplaySettings_Quality",
                                                 "PCDisplaySettings_UltraPerformance"};
inline constexpr size_t ConfigDlssKeyCount = 5;
inline constexpr const char* ConfigAntiAliasingKeys[] = {
    "PCGraphicsSettings_Off", "PCGraphicsSettings_SMAA", "PCGraphicsSettings_TAA",
    "PCGraphicsSettings_SMAAT2x", "PCGraphicsSettings_SMAA4x"};
inline constexpr size_t ConfigAntiAliasingKeyCount = 5;
// The five presets; "PCGraphicsSettings_Custom" follows while no preset matches.
inline constexpr const char* ConfigPresetKeys[] = {
    "PCGraphicsSettings_Lowest", "PCGraphicsSettings_Low",      "PCGraphicsSettings_Medium",
    "PCGraphicsSettings_High",   "PCGraphicsSettings_VeryHigh", "PCGraphicsSettings_Custom"};
inline constexpr uint32_t ConfigCustomPreset = 5;

#define YV_CONFIG_KEYS(keys) keys, sizeof(keys) / sizeof(keys[0])
inline constexpr ConfigQualityList ConfigQualityLists[] = {
    {ConfigControl::TextureQualityList, ConfigControl::TextureQualityLabel,
     "PCGraphicsSettings_TextureQuality_launcher", YV_CONFIG_KEYS(ConfigTextureQualityKeys),
     &DisplaySettings::TextureQuality},
    {ConfigControl::TextureFilteringList, ConfigControl::TextureFilteringLabel,
     "PCGraphicsSettings_TextureFiltering_launcher", YV_CONFIG_KEYS(ConfigTextureFilteringKeys),
     &DisplaySettings::TextureFiltering},
    {ConfigControl::ShadowQualityList, ConfigControl::ShadowQualityLabel,
     "PCGraphicsSettings_ShadowQuality_launcher", YV_CONFIG_KEYS(ConfigShadowQualityKeys),
     &DisplaySettings::ShadowQuality},
    {ConfigControl::DepthOfFieldList, ConfigControl::DepthOfFieldLabel,
     "PCGraphicsSettings_DepthOfField_launcher", YV_CONFIG_KEYS(ConfigDepthOfFieldKeys),
     &DisplaySettings::DOFQuality},
    {ConfigControl::LevelOfDetailList, ConfigControl::LevelOfDetailLabel,
     "PCGraphicsSettings_LevelOfDetail_launcher", YV_CONFIG_KEYS(ConfigLevelOfDetailKeys),
     &DisplaySettings::LevelOfDetail},
    {ConfigControl::AmbientOcclusionList, ConfigControl::AmbientOcclusionLabel,
     "PCGraphicsSettings_AO_launcher", YV_CONFIG_KEYS(ConfigAmbientOcclusionKeys),
     &DisplaySettings::AmbientOcclusionQuality},
    {ConfigControl::ContactShadowsList, ConfigControl::ContactShadowsLabel, "optionsmenu_sscs_launcher",
     YV_CONFIG_KEYS(ConfigContactShadowsKeys), &DisplaySettings::ScreenSpaceContactShadows},
    {ConfigControl::HairList, ConfigControl::HairLabel, "PCGraphicsSettings_TressFX_launcher",
     YV_CONFIG_KEYS(ConfigHairKeys), &DisplaySettings::TressFX},
};
#undef YV_CONFIG_KEYS

inline constexpr ConfigQualityBox ConfigQualityBoxes[] = {
    {ConfigControl::Bloom, "PCGraphicsSettings_Bloom_launcher", &DisplaySettings::Bloom},
    {ConfigControl::MotionBlur, "PCGraphicsSettings_MotionBlur_launcher", &DisplaySettings::MotionBlur},
    {ConfigControl::LensFlares, "PCGraphicsSettings_LensFlares_launcher", &DisplaySettings::LensFlares},
    {ConfigControl::ScreenEffects, "PCGraphicsSettings_ScreenEffects_launcher",
     &DisplaySettings::ScreenEffects},
    {ConfigControl::ScreenSpaceReflections, "PCGraphicsSettings_ScreenSpaceReflections_launcher",
     &DisplaySettings::ScreenSpaceReflections},
    {ConfigControl::Tessellation, "PCGraphicsSettings_Tessellation_launcher", &DisplaySettings::Tessellation},
    {ConfigControl::VolumetricLighting, "PCGraphicsSettings_VolumetricLighting_launcher",
     &DisplaySettings::VolumetricLighting},
};

// printf-style formatting into a String.
String ConfigFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace yv
