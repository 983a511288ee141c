#include "platform/settings/YvSettingsImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"
#include "platform/os/Registry.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace yv {

namespace {

// Sub-key names by group number.
constexpr const char* GroupKeyNames[YvSettingsImpl::GroupCount] = {"",      "Graphics",    "VR",
                                                                   "Input", "Eyetracking", "TressFX"};

// Path buffers of the registry calls: integer reads use the smaller one.
constexpr size_t IntegerPathBuffer = 256;
constexpr size_t PathBuffer = 260;

bool IsValidSettingsGroup(int group) {
    return group >= 0 && group < YvSettingsImpl::GroupCount;
}

String SettingsApplicationKey() {
    const IYvApp* app = GetApp();
    return app != nullptr ? app->GetConfig().registryKey : String();
}

os::Registry& SettingsStore() {
    const String key = SettingsApplicationKey();
    return os::Registry::ForApplication(std::string_view(key.data(), key.size()));
}

std::string_view RegistryView(const String& text) {
    return std::string_view(text.data(), text.size());
}

// Thousandths, truncated toward zero; values outside the 32-bit range are clamped and NaN stores 0.
int32_t FloatToThousandths(float value) {
    const float scaled = value * 1000.0f;
    if (std::isnan(scaled)) {
        return 0;
    }
    if (scaled >= 2147483647.0f) {
        return INT32_MAX;
    }
    if (scaled <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(scaled);
}

// The value part of an imported line: "= %d"-style scans from the equals sign.
const char* SkipEqualsAndSpace(const char* equals) {
    const char* p = equals + 1;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

bool ScanInteger(const char* equals, int64_t low, int64_t high, int64_t& out) {
    const char* start = SkipEqualsAndSpace(equals);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool ScanFloat(const char* equals, float& out) {
    const char* start = SkipEqualsAndSpace(equals);
    char* end = nullptr;
    const float value = std::strtof(start, &end);
    if (end == start) {
        return false;
    }
    out = value;
    return true;
}

void AppendLineMessage(String* error, const char* message, const char* lineStart, const char* lineEnd) {
    if (error == nullptr) {
        return;
    }
    *error += message;
    *error += '"';
    error->append(lineStart, lineEnd);
    *error += "\".";
}

// The settings store reports its own problems (a corrupt file); its lines go to the platform log.
void ForwardRegistryLine(const char* tag, const char* text) {
    IYvLog* log = detail::g_componentTable != nullptr ? detail::g_componentTable->log : nullptr;
    if (log != nullptr) {
        log->Log(tag, "%s", text);
    }
}

} // namespace

YvSettingsImpl::YvSettingsImpl() {
    os::Registry::SetLogSink(&ForwardRegistryLine);
    for (DisplaySettings& preset : m_presets) {
        MakeDefaultDisplaySettings(preset);
    }
}

YvSettingsImpl::~YvSettingsImpl() {
    // What a gathering still holds is written while the store's reports can still reach the log.
    EndWriteGathering();
    // Only our own forwarding is taken away.
    const os::Registry::LogSink previous = os::Registry::SetLogSink(nullptr);
    if (previous != &ForwardRegistryLine) {
        os::Registry::SetLogSink(previous);
    }
}

void YvSettingsImpl::BeginWriteGathering() {
    if (m_gatheringStore != nullptr) {
        return;
    }
    m_gatheringStore = &SettingsStore();
    m_gatheringStore->BeginDeferredWrites();
}

bool YvSettingsImpl::EndWriteGathering() {
    os::Registry* store = m_gatheringStore;
    if (store == nullptr) {
        return true;
    }
    m_gatheringStore = nullptr;
    return store->EndDeferredWrites() == os::RegSuccess;
}

bool YvSettingsImpl::Initialize() {
    BuildDescriptors();
    InitializePresets();
    return true;
}

void YvSettingsImpl::BuildDescriptors() {
    if (m_descriptorsBuilt) {
        return;
    }
    m_descriptors.clear();
#define YV_SETTING_DESCRIPTOR(field, valueName, type)                                                        \
    m_descriptors.push_back(SettingDescriptor{SettingType::type, valueName,                                  \
                                              static_cast<uint32_t>(sizeof(valueName) - 1),                  \
                                              offsetof(DisplaySettings, field), false});
    YV_DISPLAY_SETTING_LIST(YV_SETTING_DESCRIPTOR)
#undef YV_SETTING_DESCRIPTOR
    m_descriptorsBuilt = true;
}

void YvSettingsImpl::InitializePresets() {
    if (m_presetsInitialized) {
        return;
    }
    struct Quality {
        uint32_t texture, filtering, shadow, dof, ambientOcclusion;
        bool motionBlur, bloom;
        uint32_t levelOfDetail;
        bool tessellation, reflections;
        uint32_t tressFX, specular, contactShadows, translucency;
        bool volumetric;
        uint32_t dlss;
    };
    static constexpr Quality Presets[PresetCount] = {
        {0, 0, 0, 0, 0, false, false, 0, false, false, 0, 0, 0, 1, false, 0},
        {0, 0, 1, 0, 0, false, true, 1, false, false, 0, 0, 0, 1, true, 0},
        {1, 1, 1, 1, 1, true, true, 2, false, true, 1, 0, 0, 1, true, 0},
        {2, 2, 2, 1, 1, true, true, 2, true, true, 1, 0, 0, 1, true, 0},
        {3, 3, 3, 2, 2, true, true, 3, true, true, 1, 0, 1, 1, true, 0},
    };
    for (uint32_t i = 0; i < PresetCount; ++i) {
        const Quality& q = Presets[i];
        DisplaySettings& p = m_presets[i];
        p.TextureQuality = q.texture;
        p.TextureFiltering = q.filtering;
        p.ShadowQuality = q.shadow;
        p.DOFQuality = q.dof;
        p.AmbientOcclusionQuality = q.ambientOcclusion;
        p.MotionBlur = q.motionBlur;
        p.Bloom = q.bloom;
        p.LevelOfDetail = q.levelOfDetail;
        p.Tessellation = q.tessellation;
        p.ScreenSpaceReflections = q.reflections;
        p.TressFX = q.tressFX;
        p.SpecularReflectionQuality = q.specular;
        p.ScreenSpaceContactShadows = q.contactShadows;
        p.TranslucencyQuality = q.translucency;
        p.VolumetricLighting = q.volumetric;
        p.DLSS = q.dlss;
    }
    m_presetsInitialized = true;
}

bool YvSettingsImpl::BuildKeyPath(int group, size_t bufferSize, String& path) const {
    if (!IsValidSettingsGroup(group)) {
        return false;
    }
    path = SettingsApplicationKey();
    path += '\\';
    path += GroupKeyNames[group];
    if (path.size() + 1 > bufferSize) {
        return false; // the key path and the group name must fit the path buffer
    }
    // Group 0 names the application key with a trailing separator; the store takes the key without it.
    if (path.back() == '\\') {
        path.pop_back();
    }
    return true;
}

bool YvSettingsImpl::BuildCacheKey(const char* name, int group, String& key) {
    if (name == nullptr || !IsValidSettingsGroup(group)) {
        return false;
    }
    key = GroupKeyNames[group];
    key += '\\';
    key += name;
    return true;
}

bool YvSettingsImpl::GetInt(const char* name, int group, int32_t& out) {
    String cacheKey;
    if (!BuildCacheKey(name, group, cacheKey)) {
        return false;
    }
    if (const auto cached = m_cache.find(cacheKey); cached != m_cache.end()) {
        out = cached->second.integer;
        return true;
    }
    String path;
    if (!BuildKeyPath(group, IntegerPathBuffer, path)) {
        return false;
    }
    os::Registry& store = SettingsStore();
    if (store.OpenKey(RegistryView(path)) != os::RegSuccess) {
        return false;
    }
    // Up to 4 bytes of the value, whatever its type.
    uint8_t buffer[4] = {};
    uint32_t size = sizeof(buffer);
    if (store.QueryValue(RegistryView(path), name, nullptr, buffer, &size) != os::RegSuccess) {
        return false;
    }
    int32_t value;
    std::memcpy(&value, buffer, sizeof(value));
    out = value;
    m_cache[cacheKey].integer = value;
    return true;
}

bool YvSettingsImpl::GetString(const char* name, int group, String& out) {
    String cacheKey;
    if (!BuildCacheKey(name, group, cacheKey)) {
        return false;
    }
    if (const auto cached = m_cache.find(cacheKey); cached != m_cache.end()) {
        out = cached->second.text;
        return true;
    }
    String path;
    if (!BuildKeyPath(group, PathBuffer, path)) {
        return false;
    }
    os::Registry& store = SettingsStore();
    if (store.OpenKey(RegistryView(path)) != os::RegSuccess) {
        return false;
    }
    uint32_t type = 0;
    uint32_t size = 0;
    if (store.QueryValue(RegistryView(path), name, &type, nullptr, &size) != os::RegSuccess ||
        type != os::RegSz) {
        return false;
    }
    Vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    if (store.QueryValue(RegistryView(path), name, nullptr, buffer.data(), &size) != os::RegSuccess) {
        return false;
    }
    out = buffer.data();
    m_cache[cacheKey].text = out;
    return true;
}

bool YvSettingsImpl::GetBool(const char* name, int group, bool& out) {
    int32_t value;
    if (!GetInt(name, group, value)) {
        return false;
    }
    out = value != 0;
    return true;
}

bool YvSettingsImpl::GetFloat(const char* name, int group, float& out) {
    int32_t value;
    if (!GetInt(name, group, value)) {
        return false;
    }
    out = static_cast<float>(value) * 0.001f;
    return true;
}

bool YvSettingsImpl::GetUInt(const char* name, int group, uint32_t& out) {
    int32_t value;
    if (!GetInt(name, group, value)) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool YvSettingsImpl::SetInt(const char* name, int group, int32_t value) {
    String cacheKey;
    String path;
    if (!BuildCacheKey(name, group, cacheKey) || !BuildKeyPath(group, PathBuffer, path)) {
        return false;
    }
    os::Registry& store = SettingsStore();
    if (store.CreateKey(RegistryView(path)) != os::RegSuccess) {
        return false;
    }
    // The cache takes the value whether or not the store could write it.
    store.SetValue(RegistryView(path), name, os::RegDword, &value, sizeof(value));
    m_cache[cacheKey].integer = value;
    return true;
}

bool YvSettingsImpl::SetString(const char* name, int group, const char* value) {
    String cacheKey;
    String path;
    if (!BuildCacheKey(name, group, cacheKey) || !BuildKeyPath(group, PathBuffer, path)) {
        return false;
    }
    if (value == nullptr) {
        value = "";
    }
    os::Registry& store = SettingsStore();
    if (store.CreateKey(RegistryView(path)) != os::RegSuccess) {
        return false;
    }
    store.SetValue(RegistryView(path), name, os::RegSz, value, static_cast<uint32_t>(std::strlen(value) + 1));
    m_cache[cacheKey].text = value;
    return true;
}

bool YvSettingsImpl::SetBool(const char* name, int group, bool value) {
    return SetInt(name, group, value ? 1 : 0);
}

bool YvSettingsImpl::SetFloat(const char* name, int group, float value) {
    return SetInt(name, group, FloatToThousandths(value));
}

bool YvSettingsImpl::SetUInt(const char* name, int group, uint32_t value) {
    return SetInt(name, group, static_cast<int32_t>(value));
}

bool YvSettingsImpl::GetStringOrDefault(const char* name, int group, String& out, const char* defaultValue) {
    if (GetString(name, group, out)) {
        return true;
    }
    if (defaultValue == nullptr) {
        return false;
    }
    out = defaultValue;
    return SetString(name, group, defaultValue);
}

bool YvSettingsImpl::GetBoolOrDefault(const char* name, int group, bool& out, const bool* defaultValue) {
    if (GetBool(name, group, out)) {
        return true;
    }
    if (defaultValue == nullptr) {
        return false;
    }
    out = *defaultValue;
    return SetBool(name, group, *defaultValue);
}

bool YvSettingsImpl::GetFloatOrDefault(const char* name, int group, float& out, const float* defaultValue) {
    if (GetFloat(name, group, out)) {
        return true;
    }
    if (defaultValue == nullptr) {
        return false;
    }
    out = *defaultValue;
    return SetFloat(name, group, *defaultValue);
}

bool YvSettingsImpl::GetUIntOrDefault(const char* name, int group, uint32_t& out,
                                      const uint32_t* defaultValue) {
    if (GetUInt(name, group, out)) {
        return true;
    }
    if (defaultValue == nullptr) {
        return false;
    }
    out = *defaultValue;
    return SetUInt(name, group, *defaultValue);
}

bool YvSettingsImpl::GetIntOrDefault(const char* name, int group, int32_t& out, const int32_t* defaultValue) {
    if (GetInt(name, group, out)) {
        return true;
    }
    if (defaultValue == nullptr) {
        return false;
    }
    out = *defaultValue;
    return SetInt(name, group, *defaultValue);
}

bool YvSettingsImpl::ReadField(const SettingDescriptor& descriptor, int group, DisplaySettings& settings) {
    char* field = reinterpret_cast<char*>(&settings) + descriptor.offset;
    switch (descriptor.type) {
    case SettingType::Bool: {
        bool value;
        if (!GetBool(descriptor.name, group, value)) {
            return false;
        }
        std::memcpy(field, &value, sizeof(value));
        return true;
    }
    case SettingType::Int: {
        int32_t value;
        if (!GetInt(descriptor.name, group, value)) {
            return false;
        }
        std::memcpy(field, &value, sizeof(value));
        return true;
    }
    case SettingType::UInt: {
        uint32_t value; // also the raw bits of a float stored as unsigned
        if (!GetUInt(descriptor.name, group, value)) {
            return false;
        }
        std::memcpy(field, &value, sizeof(value));
        return true;
    }
    case SettingType::Float: {
        float value;
        if (!GetFloat(descriptor.name, group, value)) {
            return false;
        }
        std::memcpy(field, &value, sizeof(value));
        return true;
    }
    }
    return false;
}

bool YvSettingsImpl::WriteField(const SettingDescriptor& descriptor, int group,
                                const DisplaySettings& settings) {
    const char* field = reinterpret_cast<const char*>(&settings) + descriptor.offset;
    switch (descriptor.type) {
    case SettingType::Bool: {
        bool value;
        std::memcpy(&value, field, sizeof(value));
        return SetBool(descriptor.name, group, value);
    }
    case SettingType::Int: {
        int32_t value;
        std::memcpy(&value, field, sizeof(value));
        return SetInt(descriptor.name, group, value);
    }
    case SettingType::UInt: {
        uint32_t value;
        std::memcpy(&value, field, sizeof(value));
        return SetUInt(descriptor.name, group, value);
    }
    case SettingType::Float: {
        float value;
        std::memcpy(&value, field, sizeof(value));
        return SetFloat(descriptor.name, group, value);
    }
    }
    return false;
}

bool YvSettingsImpl::ReadDisplaySettings(DisplaySettings& settings, bool headMounted) {
    const int group = headMounted ? SettingsGroupVR : SettingsGroupGraphics;
    bool all = true;
    for (const SettingDescriptor& descriptor : m_descriptors) {
        if (descriptor.headMountedOnly && !headMounted) {
            continue;
        }
        all = ReadField(descriptor, group, settings) && all;
    }
    return all;
}

bool YvSettingsImpl::WriteDisplaySettings(const DisplaySettings& settings, bool headMounted) {
    const int group = headMounted ? SettingsGroupVR : SettingsGroupGraphics;
    bool all = true;
    for (const SettingDescriptor& descriptor : m_descriptors) {
        if (descriptor.headMountedOnly && !headMounted) {
            continue;
        }
        all = WriteField(descriptor, group, settings) && all;
    }
    return all;
}

uint32_t YvSettingsImpl::FindPreset(const DisplaySettings& s) {
    InitializePresets();
    IYvApp* app = GetApp();
    for (uint32_t i = 0; i < PresetCount; ++i) {
        DisplaySettings p = m_presets[i];
        if (app != nullptr) {
            app->ValidateDisplaySettings(p, m_presets[i]);
        }
        bool match =
            p.TextureQuality == s.TextureQuality && p.TextureFiltering == s.TextureFiltering &&
            p.ShadowQuality == s.ShadowQuality && p.LevelOfDetail == s.LevelOfDetail &&
            p.ScreenSpaceReflections == s.ScreenSpaceReflections && p.Tessellation == s.Tessellation &&
            p.SpecularReflectionQuality == s.SpecularReflectionQuality &&
            p.ScreenSpaceContactShadows == s.ScreenSpaceContactShadows &&
            p.TranslucencyQuality == s.TranslucencyQuality && p.VolumetricLighting == s.VolumetricLighting;
        if (match && s.Stereoscopic3DMode != 3) {
            match = p.TressFX == s.TressFX && p.Bloom == s.Bloom && p.MotionBlur == s.MotionBlur &&
                    p.AmbientOcclusionQuality == s.AmbientOcclusionQuality && p.DOFQuality == s.DOFQuality;
        }
        if (match) {
            return i;
        }
    }
    return CustomPreset;
}

void YvSettingsImpl::ApplyPreset(uint32_t index, DisplaySettings& s) {
    InitializePresets();
    if (index >= PresetCount) {
        return;
    }
    const DisplaySettings& p = m_presets[index];
    s.TextureQuality = p.TextureQuality;
    s.TextureFiltering = p.TextureFiltering;
    s.ShadowQuality = p.ShadowQuality;
    s.DOFQuality = p.DOFQuality;
    s.MotionBlur = p.MotionBlur;
    s.AmbientOcclusionQuality = p.AmbientOcclusionQuality;
    s.Bloom = p.Bloom;
    s.LevelOfDetail = p.LevelOfDetail;
    s.Tessellation = p.Tessellation;
    s.ScreenSpaceReflections = p.ScreenSpaceReflections;
    s.TressFX = p.TressFX;
    s.SpecularReflectionQuality = p.SpecularReflectionQuality;
    s.TranslucencyQuality = p.TranslucencyQuality;
    s.ScreenSpaceContactShadows = p.ScreenSpaceContactShadows;
    s.VolumetricLighting = p.VolumetricLighting;
    s.RayTracing = 0;
}

const SettingDescriptor* YvSettingsImpl::FindSetting(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const SettingDescriptor& descriptor : m_descriptors) {
        if (std::strcmp(descriptor.name, name) == 0) {
            return &descriptor;
        }
    }
    return nullptr;
}

bool YvSettingsImpl::ExportText(const DisplaySettings& settings, String& out) {
    out.clear();
    for (const SettingDescriptor& descriptor : m_descriptors) {
        const char* field = reinterpret_cast<const char*>(&settings) + descriptor.offset;
        char value[64];
        switch (descriptor.type) {
        case SettingType::Bool: {
            bool flag;
            std::memcpy(&flag, field, sizeof(flag));
            std::snprintf(value, sizeof(value), "%s", flag ? "true" : "false");
            break;
        }
        case SettingType::Int: {
            int32_t number;
            std::memcpy(&number, field, sizeof(number));
            std::snprintf(value, sizeof(value), "%d", number);
            break;
        }
        case SettingType::UInt: {
            uint32_t number;
            std::memcpy(&number, field, sizeof(number));
            std::snprintf(value, sizeof(value), "%u", number);
            break;
        }
        case SettingType::Float: {
            float number;
            std::memcpy(&number, field, sizeof(number));
            std::snprintf(value, sizeof(value), "%f", static_cast<double>(number));
            break;
        }
        }
        out += std::strcmp(descriptor.name, "TressFX") == 0 ? "HairQuality" : descriptor.name;
        out += '=';
        out += value;
        out += "\r\n";
    }
    return true;
}

bool YvSettingsImpl::ImportText(DisplaySettings& out, const char* text, String* error) {
    DisplaySettings record;
    MakeDefaultDisplaySettings(record);
    if (text == nullptr) {
        out = record;
        return true;
    }
    const char* line = text;
    while (*line != '\0') {
        const char* lineEnd = line + std::strcspn(line, "\r\n");
        const char* equals = std::strchr(line, '=');
        if (equals == nullptr) {
            AppendLineMessage(error, "Missing equality sign in: ", line, lineEnd);
            return false;
        }
        const String name(line, equals);
        const SettingDescriptor* descriptor = FindSetting(name.c_str());
        if (descriptor == nullptr) {
            AppendLineMessage(error, "Unknown parameter found: ", line, lineEnd);
            return false;
        }
        char* field = reinterpret_cast<char*>(&record) + descriptor->offset;
        bool read = false;
        switch (descriptor->type) {
        case SettingType::Bool: {
            const char* word = std::strpbrk(equals + 1, "tf");
            if (word != nullptr &&
                (std::strncmp(word, "true", 4) == 0 || std::strncmp(word, "false", 5) == 0)) {
                const bool value = word[0] == 't';
                std::memcpy(field, &value, sizeof(value));
                read = true;
            }
            break;
        }
        case SettingType::Int: {
            int64_t value;
            if (ScanInteger(equals, INT32_MIN, INT32_MAX, value)) {
                const int32_t number = static_cast<int32_t>(value);
                std::memcpy(field, &number, sizeof(number));
                read = true;
            }
            break;
        }
        case SettingType::UInt: {
            int64_t value;
            if (ScanInteger(equals, INT32_MIN, UINT32_MAX, value)) {
                const uint32_t number = static_cast<uint32_t>(value);
                std::memcpy(field, &number, sizeof(number));
                read = true;
            }
            break;
        }
        case SettingType::Float: {
            float value;
            if (ScanFloat(equals, value)) {
                std::memcpy(field, &value, sizeof(value));
                read = true;
            }
            break;
        }
        }
        if (!read) {
            AppendLineMessage(error, "Error while reading ", line, lineEnd);
            return false;
        }
        line = lineEnd;
        while (*line == '\r' || *line == '\n') {
            ++line;
        }
    }
    out = record;
    return true;
}

bool ExportDisplaySettingsText(const DisplaySettings& settings, String& out) {
    IYvSettings* settingsComponent = GetSettings();
    return settingsComponent != nullptr && settingsComponent->ExportText(settings, out);
}

} // namespace yv
