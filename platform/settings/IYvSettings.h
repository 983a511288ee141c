// Typed user settings in groups under the application's settings key, and the display-settings record's
// persistence, presets and text form.
//
// Values are read and written one by one and cached in memory after the first access; the cache is
// never invalidated. Getters return false when the value cannot be read; the "OrDefault" getters then
// store the default in the out argument, write it, and return the write's result. The store logs
// nothing itself (the settings file's own reports, such as a damaged line, reach the platform log).
//
// Writes can be gathered (the application's start-up does): from BeginWriteGathering to
// EndWriteGathering every setter changes the values at once, and getters answer them, but the settings
// file is rewritten once, at the end, and not at all when nothing changed. Values gathered and not yet
// written are lost if the process dies first, so a gathering is kept short. It takes no lock: at most one
// thread uses it at a time (the main thread, the window's message thread, modal dialogs on those).
// Implemented once by yv::YvSettingsImpl, reached through yv::GetSettings.
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/settings/DisplaySettings.h"

#include <cstdint>

namespace yv {

// Groups: sub-keys of the application key.
enum SettingsGroup : int {
    SettingsGroupGeneral = 0, // the application key itself
    SettingsGroupGraphics = 1,
    SettingsGroupVR = 2,
    SettingsGroupInput = 3,
    SettingsGroupEyetracking = 4,
    SettingsGroupTressFX = 5,
};

class IYvSettings {
public:
    virtual ~IYvSettings() = default;

    // Builds the display-settings descriptor table and the presets; true.
    virtual bool Initialize() = 0;
    virtual bool GetStringOrDefault(const char* name, int group, String& out, const char* defaultValue) = 0;
    virtual bool GetString(const char* name, int group, String& out) = 0;
    virtual bool GetBoolOrDefault(const char* name, int group, bool& out, const bool* defaultValue) = 0;
    virtual bool GetBool(const char* name, int group, bool& out) = 0;
    virtual bool GetFloatOrDefault(const char* name, int group, float& out, const float* defaultValue) = 0;
    virtual bool GetFloat(const char* name, int group, float& out) = 0;
    virtual bool GetUIntOrDefault(const char* name, int group, uint32_t& out,
                                  const uint32_t* defaultValue) = 0;
    virtual bool GetUInt(const char* name, int group, uint32_t& out) = 0;
    virtual bool GetIntOrDefault(const char* name, int group, int32_t& out, const int32_t* defaultValue) = 0;
    virtual bool GetInt(const char* name, int group, int32_t& out) = 0;
    // Fields whose value is missing keep what the record held; true only when every value was found.
    virtual bool ReadDisplaySettings(DisplaySettings& settings, bool headMounted) = 0;
    virtual bool SetString(const char* name, int group, const char* value) = 0;
    virtual bool SetBool(const char* name, int group, bool value) = 0;
    // Stored as thousandths, truncated toward zero.
    virtual bool SetFloat(const char* name, int group, float value) = 0;
    virtual bool SetUInt(const char* name, int group, uint32_t value) = 0;
    virtual bool SetInt(const char* name, int group, int32_t value) = 0;
    virtual bool WriteDisplaySettings(const DisplaySettings& settings, bool headMounted) = 0;
    // The first quality preset (0 to 4) the record matches after validation for this machine; 5 (custom)
    // when none does.
    virtual uint32_t FindPreset(const DisplaySettings& settings) = 0;
    // Copies a preset's quality fields (0 to 4) into the record and turns ray tracing off; other indices
    // leave the record alone.
    virtual void ApplyPreset(uint32_t index, DisplaySettings& settings) = 0;
    // Exact, case-sensitive match of the whole value name; null when unknown.
    virtual const SettingDescriptor* FindSetting(const char* name) = 0;
    // One "name=value\r\n" line per persisted field ("TressFX" is written as "HairQuality").
    virtual bool ExportText(const DisplaySettings& settings, String& out) = 0;
    // Parses the text form onto a default record; on failure appends a message to error (when given),
    // returns false and leaves out unchanged.
    virtual bool ImportText(DisplaySettings& out, const char* text, String* error) = 0;
    // Starts gathering writes; does nothing while a gathering is open. A store without gathering (a test
    // double) writes at once.
    virtual void BeginWriteGathering() {}
    // Ends the gathering and writes what it held; false when that write failed (the values stay in
    // memory and the next write retries). Does nothing, and returns true, when no gathering is open. The
    // component's destruction ends a gathering still open.
    virtual bool EndWriteGathering() { return true; }
};

} // namespace yv
