#include "engine/sound/SoundEngineState.h"

#include <unordered_map>

namespace {
struct SoundStateTable {
    std::unordered_map<uint32_t, uint32_t> states;
    uint32_t setCount = 0;
};
SoundStateTable& StateTable() {
    static SoundStateTable table;
    return table;
}
} // namespace

bool AK::SoundEngine::SetState(uint32_t group, uint32_t state) {
    StateTable().states[group] = state;
    ++StateTable().setCount;
    return true;
}

uint32_t qel::SoundEngineStates::Get(uint32_t group) {
    const auto it = StateTable().states.find(group);
    return it != StateTable().states.end() ? it->second : 0;
}

uint32_t qel::SoundEngineStates::GetSetCount() {
    return StateTable().setCount;
}

void qel::SoundEngineStates::Reset() {
    StateTable().states.clear();
    StateTable().setCount = 0;
}
