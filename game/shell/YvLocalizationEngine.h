// The game's side of the platform's localized texts (yv::Localization::GameInterface): texts by key come
// from the engine's localization table, in their display form while the text language is Arabic.
// Registered with the localization service by the process entry (RegisterYvLocalizationEngine); lives as
// long as the process. Main thread (the table is read without locks).
#pragma once

#include "platform/app/IYvLocalization.h"

class YvLocalizationEngine : public yv::Localization::GameInterface {
public:
    // The categories this object answers: texts of the localization table, and the input-type text.
    static constexpr int CategoryText = 0;
    static constexpr int CategoryInputType = 1;
    static constexpr int CategoryLauncher = 2;

    // Categories 0 and 2 only (else false, out untouched): the table's text (the empty missing text when
    // the key is absent); true when the key was found.
    bool GetTextByKey(yv::String& out, int category, const char* key) override;
    // Category 1 only (else false, out untouched): "Unsupported input type" for every id.
    bool GetTextByNumber(yv::String& out, int category, int id) override;
};

// Hands the object to the localization service once the component table exists; null unregisters.
void RegisterYvLocalizationEngine(YvLocalizationEngine* engine);
