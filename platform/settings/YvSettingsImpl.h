// The one implementation of yv::IYvSettings, over the user settings store of platform/os (one file per
// application key, see platform/os/Registry.h). The application key is the registry key path of the
// application's configuration record; without one every read and write fails.
#pragma once

#include "platform/settings/IYvSettings.h"

#include <map>

namespace yv::os {
class Registry;
}

namespace yv {

class YvSettingsImpl : public IYvSettings {
public:
    static constexpr int GroupCount = 6;
    static constexpr uint32_t PresetCount = 5;
    static constexpr uint32_t CustomPreset = 5;

    // Creating the component sends the settings store's own lines (a corrupt file) to the platform log.
    YvSettingsImpl();
    ~YvSettingsImpl() override;

    bool Initialize() override;
    bool GetStringOrDefault(const char* name, int group, String& out, const char* defaultValue) override;
    bool GetString(const char* name, int group, String& out) override;
    bool GetBoolOrDefault(const char* name, int group, bool& out, const bool* defaultValue) override;
    bool GetBool(const char* name, int group, bool& out) override;
    bool GetFloatOrDefault(const char* name, int group, float& out, const float* defaultValue) override;
    bool GetFloat(const char* name, int group, float& out) override;
    bool GetUIntOrDefault(const char* name, int group, uint32_t& out, const uint32_t* defaultValue) override;
    bool GetUInt(const char* name, int group, uint32_t& out) override;
    bool GetIntOrDefault(const char* name, int group, int32_t& out, const int32_t* defaultValue) override;
    bool GetInt(const char* name, int group, int32_t& out) override;
    bool ReadDisplaySettings(DisplaySettings& settings, bool headMounted) override;
    bool SetString(const char* name, int group, const char* value) override;
    bool SetBool(const char* name, int group, bool value) override;
    bool SetFloat(const char* name, int group, float value) override;
    bool SetUInt(const char* name, int group, uint32_t value) override;
    bool SetInt(const char* name, int group, int32_t value) override;
    bool WriteDisplaySettings(const DisplaySettings& settings, bool headMounted) override;
    uint32_t FindPreset(const DisplaySettings& settings) override;
    void ApplyPreset(uint32_t index, DisplaySettings& settings) override;
    const SettingDescriptor* FindSetting(const char* name) override;
    bool ExportText(const DisplaySettings& settings, String& out) override;
    bool ImportText(DisplaySettings& out, const char* text, String* error) override;
    void BeginWriteGathering() override;
    bool EndWriteGathering() override;

    const Vector<SettingDescriptor>& GetDescriptors() const { return m_descriptors; }

private:
    struct CacheEntry {
        int32_t integer = 0;
        String text;
    };
    using Cache = std::map<String, CacheEntry, std::less<>,
                           Allocator::YvStlAllocator<std::pair<const String, CacheEntry>>>;

    void BuildDescriptors();
    void InitializePresets();
    // The registry path of a group's key in a buffer of the given size; false when it does not fit.
    bool BuildKeyPath(int group, size_t bufferSize, String& path) const;
    static bool BuildCacheKey(const char* name, int group, String& key);
    bool ReadField(const SettingDescriptor& descriptor, int group, DisplaySettings& settings);
    bool WriteField(const SettingDescriptor& descriptor, int group, const DisplaySettings& settings);

    bool m_descriptorsBuilt = false;
    Vector<SettingDescriptor> m_descriptors;
    Cache m_cache;
    DisplaySettings m_presets[PresetCount];
    bool m_presetsInitialized = false;
    os::Registry* m_gatheringStore = nullptr; // the store whose writes are held back, while gathering
};

} // namespace yv
