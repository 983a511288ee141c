#include "engine/files/lang/LanguageServices.h"

namespace qel {

namespace {

struct LanguageServiceHooks {
    LanguageSoundHooks sound;
    LanguageInputHooks input;
    LanguageUIHooks ui;
};

LanguageServiceHooks& LanguageHookState() {
    static LanguageServiceHooks hooks;
    return hooks;
}

} // namespace

void SetLanguageSoundHooks(const LanguageSoundHooks& hooks) {
    LanguageHookState().sound = hooks;
}

void SetLanguageInputHooks(const LanguageInputHooks& hooks) {
    LanguageHookState().input = hooks;
}

void SetLanguageUIHooks(const LanguageUIHooks& hooks) {
    LanguageHookState().ui = hooks;
}

const LanguageSoundHooks& GetLanguageSoundHooks() {
    return LanguageHookState().sound;
}

const LanguageInputHooks& GetLanguageInputHooks() {
    return LanguageHookState().input;
}

const LanguageUIHooks& GetLanguageUIHooks() {
    return LanguageHookState().ui;
}

} // namespace qel
