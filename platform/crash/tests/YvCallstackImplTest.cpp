#include "platform/crash/YvCallstackImpl.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace yv {
namespace {

// Kept out of line so that each shows up as a frame of its own.
__attribute__((noinline)) void
CaptureFromInnerCallstackFunction(YvCallstackImpl& callstack, Vector<CallstackFrame>& frames, uint32_t skip) {
    callstack.Capture(frames, nullptr, 32, skip);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void
CaptureFromOuterCallstackFunction(YvCallstackImpl& callstack, Vector<CallstackFrame>& frames, uint32_t skip) {
    CaptureFromInnerCallstackFunction(callstack, frames, skip);
    asm volatile("" ::: "memory");
}

size_t FindFrame(const Vector<CallstackFrame>& frames, const char* symbolPart) {
    for (size_t i = 0; i < frames.size(); ++i) {
        if (std::strstr(frames[i].symbol, symbolPart) != nullptr) {
            return i;
        }
    }
    return frames.size();
}

TEST(YvCallstackImplTest, CaptureBeforeInitializeIsEmpty) {
    YvCallstackImpl callstack;
    Vector<CallstackFrame> frames(3);
    callstack.Capture(frames, nullptr, 16, 0);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(callstack.GetModules(), nullptr);
    String text = "stale";
    callstack.CaptureText(text, nullptr, 16, 0);
    EXPECT_EQ(text, "");
}

TEST(YvCallstackImplTest, FramesNameTheirFunctionsFilesAndLinesInCallOrder) {
    YvCallstackImpl callstack;
    callstack.Initialize();
    ASSERT_NE(callstack.GetModules(), nullptr);
    bool sawTestBinary = false;
    for (const CallstackModule& module : *callstack.GetModules()) {
        sawTestBinary = sawTestBinary || std::string(module.baseName) == "yv_crash_tests";
    }
    EXPECT_TRUE(sawTestBinary);

    Vector<CallstackFrame> frames;
    CaptureFromOuterCallstackFunction(callstack, frames, 0);
    const size_t inner = FindFrame(frames, "CaptureFromInnerCallstackFunction");
    const size_t outer = FindFrame(frames, "CaptureFromOuterCallstackFunction");
    ASSERT_LT(inner, frames.size());
    ASSERT_LT(outer, frames.size());
    EXPECT_EQ(outer, inner + 1);
    const CallstackFrame& frame = frames[inner];
    EXPECT_EQ(frame.index, inner);
    EXPECT_NE(frame.address, 0u);
    EXPECT_GT(frame.displacement, 0u);
    EXPECT_NE(std::strstr(frame.sourceFile, "YvCallstackImplTest.cpp"), nullptr) << frame.sourceFile;
    EXPECT_GT(frame.line, 0);
    EXPECT_NE(std::strstr(frame.module, "yv_crash_tests("), nullptr) << frame.module;

    // Skipping renumbers from 0.
    Vector<CallstackFrame> skipped;
    CaptureFromOuterCallstackFunction(callstack, skipped, static_cast<uint32_t>(outer));
    ASSERT_FALSE(skipped.empty());
    EXPECT_EQ(skipped[0].index, 0u);
    EXPECT_NE(std::strstr(skipped[0].symbol, "CaptureFromOuterCallstackFunction"), nullptr)
        << skipped[0].symbol;
}

TEST(YvCallstackImplTest, FramesToTextUsesTheLineOrTheBarForm) {
    Vector<CallstackFrame> frames(2);
    std::strcpy(frames[0].module, "/opt/game/bin/ashgrove(0000555500000000)");
    std::strcpy(frames[0].symbol, "Game::Tick()");
    std::strcpy(frames[0].sourceFile, "/src/game/Tick.cpp");
    frames[0].line = 42;
    frames[0].address = 0x5555000012ab;
    std::strcpy(frames[1].module, "C:\\Game\\libx.so(00007F0000000000)");
    std::strcpy(frames[1].symbol, "00007F0000001234");
    YvCallstackImpl callstack;
    String text;
    callstack.FramesToText(text, frames);
    EXPECT_EQ(text, "--- ashgrove(0000555500000000)!00005555000012AB!Game::Tick() (Tick.cpp:42)\r\n"
                    "--- libx.so(00007F0000000000)|!0000000000000000!00007F0000001234\r\n");
    callstack.FramesToText(text, Vector<CallstackFrame>());
    EXPECT_EQ(text, "");

    // A frame text is cut to 1020 characters.
    Vector<CallstackFrame> longFrame(1);
    std::memset(longFrame[0].symbol, 's', sizeof(longFrame[0].symbol) - 1);
    callstack.FramesToText(text, longFrame);
    EXPECT_EQ(text.size(), 4u + 1020u + 2u);
}

} // namespace
} // namespace yv
