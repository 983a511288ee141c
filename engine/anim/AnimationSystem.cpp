#include "engine/anim/AnimationSystem.h"

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/AnimLibSection.h"

namespace qel {

namespace {

HashMap<uint32_t, void*>& AnimLibMap() {
    static HashMap<uint32_t, void*> libraries;
    return libraries;
}

void RegisterAnimLibHook(uint32_t libraryId, void* library) {
    AnimationSystem::RegisterAnimLib(libraryId, library);
}

} // namespace

void** AnimationSystem::RegisterAnimLib(uint32_t libraryId, void* library) {
    void** slot = AnimLibMap().FindOrAdd(libraryId);
    if (slot != nullptr) {
        *slot = library;
    }
    return slot;
}

void AnimationSystem::UnregisterAnimLib(uint32_t libraryId) {
    AnimLibMap().EraseKey(libraryId);
}

void* AnimationSystem::FindAnimLib(uint32_t libraryId) {
    auto it = AnimLibMap().Find(libraryId);
    return it.IsEnd() ? nullptr : it->value;
}

uint32_t AnimationSystem::GetAnimLibCount() {
    return uint32_t(AnimLibMap().GetCount());
}

void InstallAnimResolveHooks() {
    AnimLibSectionHooks hooks;
    hooks.registerAnimLib = &RegisterAnimLibHook;
    hooks.unregisterAnimLib = &AnimationSystem::UnregisterAnimLib;
    AnimLibSection::SetHooks(hooks);
}

} // namespace qel
