#include "engine/fx/GlobalRamps.h"

namespace qel {

namespace {

struct GlobalRampTable {
    GlobalRamps::Entry entries[GlobalRamps::Count];
    bool wideBars = false;
};

GlobalRampTable& GlobalRampState() {
    static GlobalRampTable table;
    return table;
}

GlobalRamps::Entry* GlobalRampAt(int32_t index) {
    if (index < 0 || index >= GlobalRamps::Count) {
        return nullptr;
    }
    return &GlobalRampState().entries[index];
}

void GlobalRampStep(GlobalRamps::Entry& entry, float step) {
    if (entry.delay > 0.0f) {
        entry.delay -= step;
        return;
    }
    if (entry.value < entry.target) {
        entry.value += entry.step * step;
        if (entry.value > entry.target) {
            entry.value = entry.target;
        }
    } else if (entry.value > entry.target) {
        entry.value += entry.step * step;
        if (entry.value < entry.target) {
            entry.value = entry.target;
        }
    }
}

} // namespace

const GlobalRamps::Entry* GlobalRamps::GetEntry(int32_t index) {
    return GlobalRampAt(index);
}

bool GlobalRamps::GetWideBars() {
    return GlobalRampState().wideBars;
}

void GlobalRamps::SetWideBars(bool on) {
    GlobalRampState().wideBars = on;
}

void StartGlobalRamp(int32_t index, int32_t target, int32_t frames, int32_t delay) {
    GlobalRamps::Entry* entry = GlobalRampAt(index);
    if (entry == nullptr) {
        return;
    }
    const float goal = static_cast<float>(target);
    if (frames < 2) {
        entry->delay = 0.0f;
        entry->value = goal;
        entry->target = goal;
        return;
    }
    entry->target = goal;
    entry->step = (goal - entry->value) / static_cast<float>(frames);
    entry->delay = delay > 0 ? static_cast<float>(delay) : 0.0f;
}

void ResetGlobalRamp(int32_t index) {
    if (GlobalRamps::Entry* entry = GlobalRampAt(index)) {
        entry->value = 0.0f;
        entry->target = 0.0f;
        entry->delay = 0.0f;
    }
}

void ResetGlobalRamps() {
    for (int32_t index = 0; index < GlobalRamps::Count; ++index) {
        ResetGlobalRamp(index);
    }
    GlobalRampState().wideBars = false;
}

float GetGlobalRampValue(int32_t index) {
    const GlobalRamps::Entry* entry = GlobalRampAt(index);
    return entry != nullptr ? entry->value : 0.0f;
}

bool HasGlobalRampReachedTarget(int32_t index) {
    const GlobalRamps::Entry* entry = GlobalRampAt(index);
    return entry != nullptr && entry->value == entry->target;
}

bool IsGlobalRampActive(int32_t index) {
    const GlobalRamps::Entry* entry = GlobalRampAt(index);
    if (entry == nullptr) {
        return false;
    }
    if (entry->value != entry->target) {
        return entry->value < entry->target;
    }
    return entry->value != 0.0f;
}

bool IsScreenCovered() {
    for (const int32_t index : {11, 9, 10, 3, 4}) {
        if (GetGlobalRampValue(index) == 100.0f) {
            return true;
        }
    }
    return false;
}

void UpdateGlobalRamps(float step, uint8_t loopMode) {
    GlobalRampTable& table = GlobalRampState();
    if (loopMode == GlobalRamps::LoadingLoopMode) {
        GlobalRampStep(table.entries[GlobalRamps::LoadingFade], step);
        return;
    }
    for (GlobalRamps::Entry& entry : table.entries) {
        GlobalRampStep(entry, step);
    }
}

} // namespace qel
