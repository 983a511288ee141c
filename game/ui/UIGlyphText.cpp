#include "game/ui/UIGlyphText.h"

#include "engine/files/lang/LanguageServices.h"
#include "engine/files/lang/LocalizationTable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct UIDeviceGlyphEntry {
    int32_t style;
    const std::string* text;
};

struct UIGlyphState {
    std::map<int32_t, std::string> bindings;
    std::string bindingBuffer;
    std::map<uint64_t, UIDeviceGlyphEntry> deviceCache;
    // Every text the cache built, kept until the cache is emptied: answered texts stay valid.
    std::vector<std::unique_ptr<std::string>> deviceTexts;
};

UIGlyphState& UIGlyphs() {
    static UIGlyphState state;
    return state;
}

int32_t UIActiveGlyphStyle() {
    const qel::LanguageInputHooks& input = qel::GetLanguageInputHooks();
    const int32_t type = input.getDeviceType != nullptr ? input.getDeviceType(0) : -1;
    return input.getGlyphStyle != nullptr ? input.getGlyphStyle(type) : -1;
}

// Button glyphs are the private-use code points U+E000 to U+E0FF (three UTF-8 bytes EE 80..83 xx).
bool UIIsGlyph(const char* p) {
    return uint8_t(p[0]) == 0xEE && uint8_t(p[1]) >= 0x80 && uint8_t(p[1]) <= 0x83 &&
           (uint8_t(p[2]) & 0xC0) == 0x80;
}

// The colour of a glyph: the face buttons keep their colours, others are white.
const char* UIGlyphColour(const char* p) {
    const uint32_t codePoint = 0xE000 | (uint32_t(uint8_t(p[1]) & 0x3F) << 6) | (uint8_t(p[2]) & 0x3F);
    switch (codePoint) {
    case 0xE014:
        return "#3C96E1";
    case 0xE015:
        return "#BE1E14";
    default:
        return "#FFFFFF";
    }
}

std::string UIBuildGlyphText(const char* text, int32_t style) {
    std::string out;
    for (const char* p = text; *p != '\0';) {
        if (UIIsGlyph(p)) {
            out += "<font color=\"";
            out += UIGlyphColour(p);
            out += "\" face=\"$buttoniconfont" + std::to_string(style) + "\">";
            out.append(p, 3);
            out += "</font>";
            p += 3;
        } else {
            out.push_back(*p++);
        }
    }
    return out;
}

} // namespace

void SetActionBinding(int32_t actionId, const char* keyName) {
    if (keyName == nullptr || *keyName == '\0') {
        UIGlyphs().bindings.erase(actionId);
    } else {
        UIGlyphs().bindings[actionId] = keyName;
    }
}

void ClearActionBindings() {
    UIGlyphs().bindings.clear();
}

const char* GetActionBindingText(int32_t actionId) {
    UIGlyphState& state = UIGlyphs();
    auto it = state.bindings.find(actionId);
    state.bindingBuffer = it != state.bindings.end() ? it->second : "?";
    return state.bindingBuffer.c_str();
}

const char* BuildDeviceGlyphText(uint64_t key) {
    UIGlyphState& state = UIGlyphs();
    const int32_t style = UIActiveGlyphStyle();
    auto it = state.deviceCache.find(key);
    if (it != state.deviceCache.end() && it->second.style == style) {
        return it->second.text->c_str();
    }
    const char* text = qel::GetLocalizationBaseText(key);
    state.deviceTexts.push_back(
        std::make_unique<std::string>(UIBuildGlyphText(text != nullptr ? text : "", style)));
    state.deviceCache[key] = {style, state.deviceTexts.back().get()};
    return state.deviceTexts.back()->c_str();
}

void ClearDeviceGlyphCache() {
    UIGlyphs().deviceCache.clear();
    UIGlyphs().deviceTexts.clear();
}

void InstallUILanguageHooks() {
    qel::LanguageUIHooks hooks;
    hooks.glyphFlag = &UIGlyphSettings::glyphFlag;
    hooks.glyphRefreshFlag = &UIGlyphSettings::glyphRefreshFlag;
    hooks.getActionBindingText = &GetActionBindingText;
    hooks.buildDeviceGlyphText = &BuildDeviceGlyphText;
    hooks.clearDeviceGlyphCache = &ClearDeviceGlyphCache;
    qel::SetLanguageUIHooks(hooks);
}

void RemoveUILanguageHooks() {
    qel::SetLanguageUIHooks({});
}
