#include "engine/files/lang/LanguageServices.h"

namespace qel {

namespace {

struct LanguageServiceHooks {
    LanguageRenderHooks render;
    LanguageSoundHooks sound;
    LanguageInputHooks input;
    LanguageUIHooks ui;
};

LanguageServiceHooks& LanguageHookState() {
    static LanguageServiceHooks hooks;
    return hooks;
}

} // namespace

void SetLanguageRenderHooks(const LanguageRenderHooks& hooks) {
    LanguageHookState().render = hooks;
}

void SetLanguageSoundHooks(const LanguageSoundHooks& hooks) {
    LanguageHookState().sound = hooks;
}

void SetLanguageInputHooks(const LanguageInputHooks& hooks) {
    LanguageHookState().input = hooks;
}

void SetLanguageUIHooks(const LanguageUIHooks& hooks) {
    LanguageHookState().ui = hooks;
}

const LanguageRenderHooks& GetLanguageRenderHooks() {
    return LanguageHookState().render;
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
