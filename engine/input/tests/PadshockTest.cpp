#include "engine/input/Padshock.h"

#include "engine/input/PlayerInput.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

bool s_padshockTestGamepadActive = true;

struct PadshockTestPattern {
    std::string name;
    int32_t loopMode;
    std::vector<std::vector<float>> channels; // each: time, value, time, value, ...
};

template <typename T> void PadshockTestPut(std::vector<uint8_t>& bytes, size_t offset, T value) {
    if (bytes.size() < offset + sizeof(T)) {
        bytes.resize(offset + sizeof(T));
    }
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// A library file in the padshock layout: count at 4, the offset table from 16, the patterns after it.
std::vector<uint8_t> PadshockTestLibrary(const std::vector<PadshockTestPattern>& patterns) {
    std::vector<uint8_t> bytes(16 + 16 * patterns.size(), 0);
    PadshockTestPut<int32_t>(bytes, 4, static_cast<int32_t>(patterns.size()));
    for (size_t i = 0; i < patterns.size(); ++i) {
        const size_t at = bytes.size();
        PadshockTestPut<uint64_t>(bytes, 16 + 16 * i, at);
        bytes.resize(at + 96, 0);
        std::memcpy(bytes.data() + at + 8, patterns[i].name.c_str(), patterns[i].name.size() + 1);
        PadshockTestPut<int32_t>(bytes, at + 72, static_cast<int32_t>(patterns[i].channels.size()));
        PadshockTestPut<int32_t>(bytes, at + 76, patterns[i].loopMode);
        PadshockTestPut<float>(bytes, at + 80, 1.0f);
        PadshockTestPut<float>(bytes, at + 84, 2.0f);
        for (const std::vector<float>& keys : patterns[i].channels) {
            const size_t channel = bytes.size();
            PadshockTestPut<int32_t>(bytes, channel, static_cast<int32_t>(keys.size() / 2));
            PadshockTestPut<int32_t>(bytes, channel + 4, 1);
            PadshockTestPut<float>(bytes, channel + 12, 0.0f);
            PadshockTestPut<float>(bytes, channel + 16, 1.0f);
            for (size_t k = 0; k < keys.size(); ++k) {
                PadshockTestPut<float>(bytes, channel + 20 + 4 * k, keys[k]);
            }
        }
    }
    return bytes;
}

class PadshockTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_padshockTestGamepadActive = true;
        qel::Padshock::SetGamepadActiveQuery([](uint32_t) { return s_padshockTestGamepadActive; });
        const std::vector<uint8_t> library =
            PadshockTestLibrary({{"Rumble_Big", 1, {{0.0f, 0.0f, 1.0f, 1.0f, 3.0f, 0.0f}}},
                                 {"engine_idle", 0, {{0.0f, 0.5f, 0.5f, 0.0f}}},
                                 {"Alpha", 0, {{0.0f, 1.0f}}}});
        ASSERT_TRUE(qel::Padshock::LoadLibrary(library.data(), library.size()));
        qel::Padshock::Reset();
        qel::Padshock::SetFrameSeconds(1.0f / 30.0f);
    }
    void TearDown() override {
        qel::Padshock::Reset();
        qel::Padshock::SetGamepadActiveQuery(nullptr);
    }
};

// Names are found without regard to case; a started pattern is silent until resumed, and resumes only
// while its pad's game pad is active; ids are odd and grow by 2.
TEST_F(PadshockTest, PatternsStartSilentAndPlayWhenResumed) {
    EXPECT_EQ(qel::Padshock::GetPatternCount(), 3u);
    EXPECT_EQ(qel::Padshock::PlayPattern(0, "missing"), 0);
    EXPECT_EQ(qel::Padshock::PlayPattern(qel::Padshock::PadCount, "alpha"), 0);
    const int32_t first = qel::Padshock::PlayPattern(0, "ENGINE_IDLE");
    const int32_t second = qel::Padshock::PlayPattern(1, "rumble_big");
    ASSERT_NE(first, 0);
    EXPECT_EQ(first % 2, 1);
    EXPECT_EQ(second, first + 2);
    EXPECT_TRUE(qel::Padshock::IsPatternActive(first));
    EXPECT_FALSE(qel::Padshock::IsPatternPlaying(first));

    s_padshockTestGamepadActive = false;
    qel::Padshock::ResumePattern(first);
    EXPECT_FALSE(qel::Padshock::IsPatternPlaying(first));
    s_padshockTestGamepadActive = true;
    qel::Padshock::ResumePattern(first);
    qel::Padshock::ResumePattern(second);
    EXPECT_TRUE(qel::Padshock::IsPatternPlaying(first));

    // The pause holds every playing pattern; the resume lets them play on pads with an active game pad.
    qel::PausePadVibration();
    EXPECT_FALSE(qel::Padshock::IsPatternPlaying(first));
    EXPECT_FALSE(qel::Padshock::IsPatternPlaying(second));
    qel::ResumePadVibration();
    EXPECT_TRUE(qel::Padshock::IsPatternPlaying(first));

    // Stopping with release: only a looping pattern is released; the level exit's stop keeps them when
    // told to, and clears everything otherwise.
    qel::Padshock::StopPattern(first, true);
    EXPECT_FALSE(qel::Padshock::IsPatternReleasing(first));
    qel::StopPadVibration(true);
    EXPECT_TRUE(qel::Padshock::IsPatternReleasing(second));
    EXPECT_TRUE(qel::Padshock::IsPatternActive(first));
    qel::Padshock::StopPattern(first, false);
    EXPECT_FALSE(qel::Padshock::IsPatternActive(first));
    qel::StopPadVibration(false);
    EXPECT_FALSE(qel::Padshock::IsPatternActive(second));
}

// When all 16 players of a pad are busy, a new pattern replaces the player in slot 0.
TEST_F(PadshockTest, AFullPadReplacesItsFirstPlayer) {
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < qel::Padshock::PlayersPerPad; ++i) {
        ids.push_back(qel::Padshock::PlayPattern(2, "alpha"));
    }
    const int32_t extra = qel::Padshock::PlayPattern(2, "alpha");
    EXPECT_NE(extra, 0);
    EXPECT_FALSE(qel::Padshock::IsPatternActive(ids[0]));
    EXPECT_TRUE(qel::Padshock::IsPatternActive(ids[1]));
    EXPECT_TRUE(qel::Padshock::IsPatternActive(extra));
}

// Simple rumbles take a free slot, last their duration in frames of the current step, and the input
// layer's push saves and clears them while its pop brings them back.
TEST_F(PadshockTest, RumblesFillSlotsAndFollowThePushAndPop) {
    qel::Padshock::RumbleLevel(3, 180, 15.0f);
    EXPECT_FLOAT_EQ(qel::Padshock::GetSlotStrength(3, 0, 1), 180.0f * 0.003921569f);
    EXPECT_FLOAT_EQ(qel::Padshock::GetSlotTime(3, 0, 1), 0.5f);
    EXPECT_EQ(qel::Padshock::GetSlotTime(3, 0, 0), 0.0f);
    qel::Padshock::RumbleOnOff(3, true, 30.0f);
    EXPECT_EQ(qel::Padshock::GetSlotStrength(3, 1, 0), 1.0f);

    qel::PushInputState();
    EXPECT_EQ(qel::Padshock::GetSlotStrength(3, 1, 0), 0.0f);
    qel::PopInputState(); // the input layer has no players here: only the rumbles come back
    EXPECT_EQ(qel::Padshock::GetSlotStrength(3, 1, 0), 1.0f);
    EXPECT_FLOAT_EQ(qel::Padshock::GetSlotTime(3, 0, 1), 0.5f);

    qel::EnablePadVibration();
    EXPECT_TRUE(qel::Padshock::IsVibrationEnabled());
    qel::DisablePadVibration();
    EXPECT_FALSE(qel::Padshock::IsVibrationEnabled());
}

// Broken library files are refused as a whole and the loaded library stays.
TEST_F(PadshockTest, BrokenLibrariesAreRefused) {
    const std::vector<uint8_t> good = PadshockTestLibrary({{"one", 0, {{0.0f, 1.0f, 1.0f, 0.0f}}}});
    struct BrokenCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<BrokenCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"shorter than its table", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    cases.push_back({"cut inside a channel", std::vector<uint8_t>(good.begin(), good.end() - 4)});
    std::vector<uint8_t> negative = good;
    PadshockTestPut<int32_t>(negative, 4, -1);
    cases.push_back({"negative count", negative});
    std::vector<uint8_t> farOffset = good;
    PadshockTestPut<uint64_t>(farOffset, 16, 1u << 30);
    cases.push_back({"offset beyond the file", farOffset});
    std::vector<uint8_t> unterminated = good;
    std::memset(unterminated.data() + 32 + 8, 'x', 64);
    cases.push_back({"unterminated name", unterminated});
    std::vector<uint8_t> manyChannels = good;
    PadshockTestPut<int32_t>(manyChannels, 32 + 72, 9);
    cases.push_back({"nine channels", manyChannels});
    std::vector<uint8_t> noKeys = good;
    PadshockTestPut<int32_t>(noKeys, 32 + 96, 0);
    cases.push_back({"a channel without keys", noKeys});
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(qel::Padshock::LoadLibrary(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(qel::Padshock::GetPatternCount(), 3u);
    }
    EXPECT_TRUE(qel::Padshock::LoadLibrary(good.data(), good.size()));
    EXPECT_EQ(qel::Padshock::GetPatternCount(), 1u);
}

} // namespace
