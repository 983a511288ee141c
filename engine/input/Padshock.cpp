#include "engine/input/Padshock.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace qel {

namespace {

// Library file layout.
constexpr size_t PadshockCountOffset = 4;
constexpr size_t PadshockTableOffset = 16;
constexpr size_t PadshockTableStride = 16;
constexpr size_t PadshockNameOffset = 8;
constexpr size_t PadshockNameSize = 64;
constexpr size_t PadshockChannelCountOffset = 72;
constexpr size_t PadshockLoopModeOffset = 76;
constexpr size_t PadshockLoopStartOffset = 80;
constexpr size_t PadshockLoopEndOffset = 84;
constexpr size_t PadshockChannelsOffset = 96;
constexpr size_t PadshockChannelHeaderSize = 20;
constexpr size_t PadshockKeySize = 8;
constexpr float PadshockLevelScale = 0.003921569f;

struct PadshockChannel {
    int32_t kind = 0;
    float offset = 0.0f;
    float scale = 1.0f;
    std::vector<float> times;
    std::vector<float> values;
};

struct PadshockPattern {
    std::string name;
    int32_t loopMode = 0;
    float loopStart = 0.0f;
    float loopEnd = 0.0f;
    std::vector<PadshockChannel> channels;
};

struct PadshockPlayer {
    const PadshockPattern* pattern = nullptr;
    bool active = false;
    bool playing = false;
    bool releasing = false;
    float time = 0.0f;
    float previousTime = 0.0f;
    float elapsed = 0.0f;
    float rate = 1.0f;
    float scale = 1.0f;
    int32_t priority = -1;
    int32_t id = 0;
};

struct PadshockSlot {
    float time[4] = {};
    float strength[4] = {};
    const void* owner = nullptr;
};

struct PadshockPad {
    PadshockPlayer players[Padshock::PlayersPerPad];
    PadshockSlot slots[Padshock::SlotsPerPad];
    PadshockSlot saved[Padshock::SlotsPerPad];
};

struct PadshockState {
    std::vector<PadshockPattern> library; // sorted by name without regard to case
    PadshockPad pads[Padshock::PadCount];
    int32_t nextId = 1;
    bool vibrationEnabled = false;
    float frameSeconds = 1.0f / 30.0f;
    Padshock::GamepadActiveQuery gamepadActive = nullptr;
};

PadshockState& Padshocks() {
    static PadshockState state;
    return state;
}

template <typename T> bool PadshockRead(const uint8_t* data, size_t size, size_t offset, T* out) {
    if (offset > size || size - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(out, data + offset, sizeof(T));
    return true;
}

bool PadshockParsePattern(const uint8_t* data, size_t size, size_t at, PadshockPattern* pattern) {
    if (at > size || size - at < PadshockChannelsOffset) {
        return false;
    }
    const char* name = reinterpret_cast<const char*>(data + at + PadshockNameOffset);
    const void* end = std::memchr(name, '\0', PadshockNameSize);
    if (end == nullptr) {
        return false;
    }
    pattern->name.assign(name, static_cast<const char*>(end) - name);
    int32_t channelCount = 0;
    PadshockRead(data, size, at + PadshockChannelCountOffset, &channelCount);
    PadshockRead(data, size, at + PadshockLoopModeOffset, &pattern->loopMode);
    PadshockRead(data, size, at + PadshockLoopStartOffset, &pattern->loopStart);
    PadshockRead(data, size, at + PadshockLoopEndOffset, &pattern->loopEnd);
    if (channelCount < 0 || channelCount > static_cast<int32_t>(Padshock::MaxChannels)) {
        return false;
    }
    size_t cursor = at + PadshockChannelsOffset;
    for (int32_t c = 0; c < channelCount; ++c) {
        PadshockChannel channel;
        int32_t keyCount = 0;
        if (!PadshockRead(data, size, cursor, &keyCount) || keyCount < 1 ||
            !PadshockRead(data, size, cursor + 4, &channel.kind) ||
            !PadshockRead(data, size, cursor + 12, &channel.offset) ||
            !PadshockRead(data, size, cursor + 16, &channel.scale)) {
            return false;
        }
        const size_t keys = cursor + PadshockChannelHeaderSize;
        if (keys > size || (size - keys) / PadshockKeySize < static_cast<size_t>(keyCount)) {
            return false;
        }
        for (int32_t k = 0; k < keyCount; ++k) {
            float time = 0.0f;
            float value = 0.0f;
            PadshockRead(data, size, keys + k * PadshockKeySize, &time);
            PadshockRead(data, size, keys + k * PadshockKeySize + 4, &value);
            channel.times.push_back(time);
            channel.values.push_back(value);
        }
        pattern->channels.push_back(std::move(channel));
        cursor = keys + static_cast<size_t>(keyCount) * PadshockKeySize;
    }
    return true;
}

void PadshockClearPlayer(PadshockPlayer& player) {
    const int32_t priority = player.priority;
    player = PadshockPlayer();
    player.priority = priority;
}

PadshockPlayer* PadshockFindActive(int32_t id, uint32_t* padOut) {
    if (id == 0) {
        return nullptr;
    }
    for (uint32_t pad = 0; pad < Padshock::PadCount; ++pad) {
        for (PadshockPlayer& player : Padshocks().pads[pad].players) {
            if (player.active && player.id == id) {
                if (padOut != nullptr) {
                    *padOut = pad;
                }
                return &player;
            }
        }
    }
    return nullptr;
}

bool PadshockGamepadActive(uint32_t pad) {
    const Padshock::GamepadActiveQuery query = Padshocks().gamepadActive;
    return query != nullptr && query(pad);
}

PadshockSlot* PadshockChooseSlot(uint32_t pad) {
    PadshockSlot* slots = Padshocks().pads[pad].slots;
    for (uint32_t i = 0; i < Padshock::SlotsPerPad; ++i) {
        const float* t = slots[i].time;
        if (t[0] == 0.0f && t[1] == 0.0f && t[2] == 0.0f && t[3] == 0.0f) {
            return &slots[i];
        }
    }
    PadshockSlot* best = &slots[0];
    float bestLargest = 0.0f;
    for (uint32_t i = 0; i < Padshock::SlotsPerPad; ++i) {
        const float largest = *std::max_element(slots[i].time, slots[i].time + 4);
        if (i == 0 || largest < bestLargest) {
            best = &slots[i];
            bestLargest = largest;
        }
    }
    return best;
}

void PadshockSetSlot(uint32_t pad, uint32_t channel, float strength, float duration) {
    PadshockSlot* slot = PadshockChooseSlot(pad);
    *slot = PadshockSlot();
    slot->strength[channel] = strength;
    slot->time[channel] = duration * Padshocks().frameSeconds;
}

} // namespace

bool Padshock::LoadLibrary(const uint8_t* data, size_t size) {
    int32_t count = 0;
    if (data == nullptr || !PadshockRead(data, size, PadshockCountOffset, &count) || count < 0) {
        return false;
    }
    if (size < PadshockTableOffset ||
        (size - PadshockTableOffset) / PadshockTableStride < static_cast<size_t>(count)) {
        return false;
    }
    std::vector<PadshockPattern> library(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint64_t offset = 0;
        PadshockRead(data, size, PadshockTableOffset + PadshockTableStride * i, &offset);
        if (offset > size || !PadshockParsePattern(data, size, static_cast<size_t>(offset), &library[i])) {
            return false;
        }
    }
    std::stable_sort(library.begin(), library.end(), [](const PadshockPattern& a, const PadshockPattern& b) {
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    // Players refer to the old library's patterns: they end with it (the simple rumbles stay).
    for (PadshockPad& pad : Padshocks().pads) {
        for (PadshockPlayer& player : pad.players) {
            PadshockClearPlayer(player);
        }
    }
    Padshocks().library = std::move(library);
    return true;
}

uint32_t Padshock::GetPatternCount() {
    return static_cast<uint32_t>(Padshocks().library.size());
}

void Padshock::Reset() {
    for (PadshockPad& pad : Padshocks().pads) {
        for (PadshockPlayer& player : pad.players) {
            player = PadshockPlayer();
        }
    }
    for (uint32_t pad = 0; pad < PadCount; ++pad) {
        ResetPad(pad);
    }
}

void Padshock::ResetPad(uint32_t pad) {
    if (pad >= PadCount) {
        return;
    }
    for (uint32_t i = 0; i < SlotsPerPad; ++i) {
        Padshocks().pads[pad].slots[i] = PadshockSlot();
        Padshocks().pads[pad].saved[i] = PadshockSlot();
    }
}

int32_t Padshock::PlayPattern(uint32_t pad, const char* name) {
    PadshockState& state = Padshocks();
    if (pad >= PadCount || name == nullptr) {
        return 0;
    }
    const auto found = std::lower_bound(state.library.begin(), state.library.end(), name,
                                        [](const PadshockPattern& pattern, const char* key) {
                                            return strcasecmp(pattern.name.c_str(), key) < 0;
                                        });
    if (found == state.library.end() || strcasecmp(found->name.c_str(), name) != 0) {
        return 0;
    }
    PadshockPlayer* players = state.pads[pad].players;
    PadshockPlayer* chosen = nullptr;
    for (uint32_t i = 0; i < PlayersPerPad && chosen == nullptr; ++i) {
        if (!players[i].active) {
            chosen = &players[i];
        }
    }
    if (chosen == nullptr) {
        chosen = &players[0];
        for (uint32_t i = 1; i < PlayersPerPad; ++i) {
            if (players[i].priority < chosen->priority) {
                chosen = &players[i];
            }
        }
    }
    *chosen = PadshockPlayer();
    chosen->pattern = &*found;
    chosen->active = true;
    chosen->priority = StartedPriority;
    chosen->id = state.nextId;
    state.nextId += 2;
    return chosen->id;
}

void Padshock::ResumePattern(int32_t id) {
    uint32_t pad = 0;
    PadshockPlayer* player = PadshockFindActive(id, &pad);
    if (player != nullptr && !player->playing && PadshockGamepadActive(pad)) {
        player->playing = true;
    }
}

void Padshock::StopPattern(int32_t id, bool release) {
    PadshockPlayer* player = PadshockFindActive(id, nullptr);
    if (player == nullptr) {
        return;
    }
    if (!release) {
        PadshockClearPlayer(*player);
    } else if (player->pattern->loopMode != 0) {
        player->releasing = true;
    }
}

bool Padshock::IsPatternActive(int32_t id) {
    return PadshockFindActive(id, nullptr) != nullptr;
}

bool Padshock::IsPatternPlaying(int32_t id) {
    const PadshockPlayer* player = PadshockFindActive(id, nullptr);
    return player != nullptr && player->playing;
}

bool Padshock::IsPatternReleasing(int32_t id) {
    const PadshockPlayer* player = PadshockFindActive(id, nullptr);
    return player != nullptr && player->releasing;
}

void Padshock::PauseAll() {
    for (PadshockPad& pad : Padshocks().pads) {
        for (PadshockPlayer& player : pad.players) {
            player.playing = false;
        }
    }
}

void Padshock::ResumeAll() {
    for (uint32_t pad = 0; pad < PadCount; ++pad) {
        if (!PadshockGamepadActive(pad)) {
            continue;
        }
        for (PadshockPlayer& player : Padshocks().pads[pad].players) {
            if (player.active) {
                player.playing = true;
            }
        }
    }
}

void Padshock::StopAll(bool release) {
    for (uint32_t pad = 0; pad < PadCount; ++pad) {
        for (PadshockPlayer& player : Padshocks().pads[pad].players) {
            if (!release) {
                PadshockClearPlayer(player);
            } else if (player.active && player.pattern->loopMode != 0) {
                player.releasing = true;
            }
        }
        if (!release) {
            ResetPad(pad);
        }
    }
}

void Padshock::RumbleOnOff(uint32_t pad, bool on, float duration) {
    if (pad < PadCount) {
        PadshockSetSlot(pad, 0, on ? 1.0f : 0.0f, duration);
    }
}

void Padshock::RumbleLevel(uint32_t pad, uint8_t level, float duration) {
    if (pad < PadCount) {
        PadshockSetSlot(pad, 1, static_cast<float>(level) * PadshockLevelScale, duration);
    }
}

float Padshock::GetSlotStrength(uint32_t pad, uint32_t slot, uint32_t channel) {
    if (pad >= PadCount || slot >= SlotsPerPad || channel >= 4) {
        return 0.0f;
    }
    return Padshocks().pads[pad].slots[slot].strength[channel];
}

float Padshock::GetSlotTime(uint32_t pad, uint32_t slot, uint32_t channel) {
    if (pad >= PadCount || slot >= SlotsPerPad || channel >= 4) {
        return 0.0f;
    }
    return Padshocks().pads[pad].slots[slot].time[channel];
}

void Padshock::SetFrameSeconds(float seconds) {
    Padshocks().frameSeconds = seconds;
}

void Padshock::SaveState() {
    for (PadshockPad& pad : Padshocks().pads) {
        for (uint32_t i = 0; i < SlotsPerPad; ++i) {
            pad.saved[i] = pad.slots[i];
            pad.slots[i] = PadshockSlot();
        }
    }
}

void Padshock::RestoreState() {
    for (PadshockPad& pad : Padshocks().pads) {
        for (uint32_t i = 0; i < SlotsPerPad; ++i) {
            pad.slots[i] = pad.saved[i];
        }
    }
}

void Padshock::EnableVibration() {
    Padshocks().vibrationEnabled = true;
}

void Padshock::DisableVibration() {
    Padshocks().vibrationEnabled = false;
}

bool Padshock::IsVibrationEnabled() {
    return Padshocks().vibrationEnabled;
}

void Padshock::SetGamepadActiveQuery(GamepadActiveQuery query) {
    Padshocks().gamepadActive = query;
}

} // namespace qel
