#include "game/shell/YvLocalizationEngine.h"

#include "engine/files/lang/ArabicText.h"
#include "engine/files/lang/Language.h"
#include "engine/files/lang/LocalizationTable.h"
#include "platform/app/YvComponents.h"

namespace {

// The text as the player sees it: Arabic reads right to left, so it is turned into its display order.
void SetLocalizationEngineText(yv::String& out, const char* text) {
    if (qel::GetTextLanguage() != qel::LanguageArabic) {
        out = text;
        return;
    }
    char* visual = qel::ArabicToVisual(text, false);
    out = visual != nullptr ? visual : text;
    delete[] visual;
}

} // namespace

bool YvLocalizationEngine::GetTextByKey(yv::String& out, int category, const char* key) {
    if (category != CategoryText && category != CategoryLauncher) {
        return false;
    }
    uint8_t found = 0;
    const char* text = qel::LocalizeString(key != nullptr ? key : "", &found);
    SetLocalizationEngineText(out, text != nullptr ? text : "");
    return found != 0;
}

bool YvLocalizationEngine::GetTextByNumber(yv::String& out, int category, int) {
    if (category != CategoryInputType) {
        return false;
    }
    SetLocalizationEngineText(out, "Unsupported input type");
    return true;
}

void RegisterYvLocalizationEngine(YvLocalizationEngine* engine) {
    if (yv::IYvLocalization* localization = yv::GetLocalization()) {
        localization->RegisterGameInterface(engine);
    }
}
