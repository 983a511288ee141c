#include "engine/anim/AnimationSharedState.h"

AnimationSharedState& AnimationSharedState::Get() {
    static AnimationSharedState state;
    return state;
}

void AnimationSharedState::StoreCallbackLock(qel::CriticalSection* lock) {
    Get().SetCallbackLock(lock);
}
