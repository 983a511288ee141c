#include "platform/benchmark/YvBenchmarkImpl.h"

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvText.h"
#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/settings/YvSettingsImpl.h"
#include "testing/RecordingLog.h"
#include "testing/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace yv {
namespace {

using ash::testing::ReadFile;

// A benchmark on a clock the test moves, installed as its time source.
class ScriptedBenchmark : public YvBenchmarkImpl {
public:
    ScriptedBenchmark() {
        SetTimeSource([this] { return now.load(); });
    }
    std::atomic<uint64_t> now{1000000};

protected:
    os::LocalTime LocalNow() override { return {2026, 12, 17, 9, 5, 7, 0}; }
    String ComputerName() override { return "TESTPC"; }
};

class BenchmarkTestApp : public YvAppImpl {
public:
    const char* GetProductName() const override { return "Ashgrove"; }
    const wchar_t* GetDocumentsFolder() const override { return folder.c_str(); }
    uint32_t GetGpuCount() const override { return gpus; }

    WString folder;
    uint32_t gpus = 1;
};

class VideoMemoryD3D : public YvD3DImpl {
public:
    bool HasVideoMemoryInfo() const override { return true; }
};

class VideoMemoryDXGI : public YvDXGIImpl {
public:
    bool QueryVideoMemoryInfo(uint32_t, uint64_t& budget, uint64_t& currentUsage) override {
        budget = 512ull << 20;
        currentUsage = (100ull + queries++) << 20;
        return true;
    }
    uint64_t queries = 0;
};

// One render frame's timings in microseconds.
struct FrameTimes {
    uint64_t game, render, gpu, present;
};

class YvBenchmarkImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_app.folder = Utf8ToWide(m_dir.Path() + "/");
        m_table.app = &m_app;
        m_table.log = &m_log;
        m_table.d3d = &m_d3d;
        m_table.dxgi = &m_dxgi;
        m_table.settings = &m_settings;
        detail::g_componentTable = &m_table;
        m_settings.Initialize();
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    // Brackets the frame's timers as the game shell, render device and swap chain do, then steps Frame.
    void RunFrame(uint32_t frame, const FrameTimes& t) {
        m_benchmark.BeginGameTimer(frame);
        m_benchmark.now += t.game;
        m_benchmark.EndGameTimer();
        m_benchmark.BeginRenderTimer(frame);
        m_benchmark.now += t.render;
        m_benchmark.AddGpuTime(frame, t.gpu);
        m_benchmark.EndRenderTimer();
        m_benchmark.BeginPresentTimer(frame);
        m_benchmark.now += t.present;
        m_benchmark.EndPresentTimer();
        m_benchmark.Frame();
    }
    // Frames without timers, each interval microseconds after the previous one.
    void RunPlainFrames(int count, uint64_t interval) {
        for (int i = 0; i < count; ++i) {
            m_benchmark.now += interval;
            m_benchmark.Frame();
        }
    }
    // Frames with timers, each lasting the given microseconds (game, render and present time together).
    void RunTimedFrames(const std::vector<uint64_t>& lengths) {
        uint32_t frame = 1;
        for (const uint64_t length : lengths) {
            RunFrame(frame++, {length - 2000, 1000, 500, 1000});
        }
    }
    std::string ResultPath(const char* prefix) const {
        return m_dir.Path() + "/Ashgrove_benchmarkresults_TESTPC_" + prefix + "2026-12-17_09.05.07.txt";
    }

    ash::testing::TempDir m_dir;
    ash::testing::RecordingLog m_log;
    BenchmarkTestApp m_app;
    YvD3DImpl m_d3d;
    VideoMemoryDXGI m_dxgi;
    YvSettingsImpl m_settings;
    detail::ComponentTable m_table{};
    ScriptedBenchmark m_benchmark;
};

TEST(YvBenchmarkImplSeriesTest, SeriesStatisticsAndOneSecondRates) {
    BenchmarkSeriesStats stats;
    YvBenchmarkImpl::ComputeSeriesStats({}, stats);
    EXPECT_EQ(stats.minimum, 0u);
    EXPECT_EQ(stats.percentile95, 0u);
    EXPECT_EQ(stats.minimumRate, 0.0f);
    EXPECT_TRUE(stats.samples.empty());

    // Windows close at samples 2, 4 and 5 with 2, 3 and 2 frames per second.
    YvBenchmarkImpl::ComputeSeriesStats({500000, 500000, 250000, 250000, 1000000}, stats);
    EXPECT_EQ(stats.minimum, 250000u);
    EXPECT_EQ(stats.maximum, 1000000u);
    EXPECT_EQ(stats.average, 500000u);
    EXPECT_EQ(stats.percentile95, 1000000u);
    EXPECT_FLOAT_EQ(stats.minimumRate, 2.0f);
    EXPECT_FLOAT_EQ(stats.maximumRate, 3.0f);
    EXPECT_FLOAT_EQ(stats.averageRate, 2.0f);
    EXPECT_FLOAT_EQ(stats.percentile5Rate, 2.0f);
    EXPECT_EQ(stats.samples.size(), 5u);

    // Twenty samples: the 95th percentile is the element at index 19 of the sorted copy.
    Vector<uint64_t> ramp;
    for (uint64_t i = 20; i >= 1; --i) {
        ramp.push_back(i * 1000);
    }
    YvBenchmarkImpl::ComputeSeriesStats(ramp, stats);
    EXPECT_EQ(stats.percentile95, 20000u);
    EXPECT_EQ(stats.average, 10500u);
    // Shorter than a second: no window closes.
    EXPECT_EQ(stats.minimumRate, FLT_MAX);
    EXPECT_EQ(stats.averageRate, 0.0f);
    EXPECT_EQ(stats.percentile5Rate, 0.0f);
}

TEST_F(YvBenchmarkImplTest, RecordedRunWritesResultsAndFrameTimes) {
    m_benchmark.SetResultOptions(true, false);
    m_benchmark.Start(0.0f, 0, 0.0f);
    EXPECT_EQ(
        m_log.Texts("Benchmark"),
        (std::vector<std::string>{"Benchmark started.",
                                  "Benchmark delay expired (delay of 0); starting statistics capture."}));
    EXPECT_TRUE(m_benchmark.IsCapturing());
    EXPECT_EQ(m_benchmark.GetMinFps(), 0.0f); // no 20 ms window has closed yet

    // 21 frames of 10 ms; frame 4 has a game-time outlier, frames 1 to 5 are not GPU bound.
    for (uint32_t frame = 1; frame <= 21; ++frame) {
        FrameTimes t = {4000, 3000, frame <= 5 ? 2000u : 5000u, 3000};
        if (frame == 4) {
            t.game = 7000;
            t.present = 0;
        }
        RunFrame(frame, t);
    }
    EXPECT_FLOAT_EQ(m_benchmark.GetCurrentFps(), 100.0f);
    m_benchmark.Stop();
    EXPECT_FALSE(m_benchmark.IsRunning());
    EXPECT_FALSE(m_benchmark.IsPristine());
    EXPECT_TRUE(m_benchmark.AreResultsReady());

    // The outlier frame is dropped from every series' samples, the statistics stay as computed.
    EXPECT_EQ(m_benchmark.GetFrameCount(), 20u);
    const BenchmarkSeriesStats game = m_benchmark.GetGameStats();
    EXPECT_EQ(game.minimum, 4000u);
    EXPECT_EQ(game.maximum, 7000u);
    EXPECT_EQ(game.average, 87000u / 21);
    EXPECT_EQ(game.percentile95, 4000u);
    EXPECT_EQ(game.samples.size(), 20u);
    EXPECT_EQ(m_benchmark.GetPresentStats().samples.size(), 20u);
    EXPECT_EQ(m_benchmark.GetGpuStats().maximum, 5000u);
    EXPECT_FLOAT_EQ(m_benchmark.GetGpuBoundFraction(), 16.0f / 20.0f);

    // Windows close every third frame with 3 frames in 30 ms; the count is before pruning.
    const std::string results = ReadFile(ResultPath(""));
    ASSERT_FALSE(results.empty());
    const std::string expectedHead =
        "\r\nRaw Benchmark Statistics for 1 run:\r\n"
        "\r\n\tBenchmark Statistics (Run No. 1):\r\n\t\tMin FPS: 100.0\r\n"
        "\t\tMax FPS: 100.0\r\n\t\tAverage FPS: 100.0\r\n\t\tNum Frames: 21\r\n"
        "\r\nAverage Benchmark Statistics for 1 runs with 0 extremes excluded:"
        "\r\n\tMin FPS: 100.0\r\n\tMax FPS: 100.0\r\n\tAverage FPS: 100.0\r\n\r\n"
        "\r\nSettings:\r\n\r\n";
    EXPECT_EQ(results.substr(0, expectedHead.size()), expectedHead);
    EXPECT_EQ(results.find("Video Memory Budget"), std::string::npos);
    EXPECT_NE(results.find("\r\nSettings:\r\n\r\nFullscreen="), std::string::npos); // the text form follows

    const std::string frames = ReadFile(ResultPath("frametimes_"));
    ASSERT_FALSE(frames.empty());
    std::istringstream lines(frames);
    std::vector<std::string> rows;
    for (std::string row; std::getline(lines, row);) {
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 23u); // the heading, the start and one row per frame
    EXPECT_EQ(rows[0], "Frame, Time (ms), Delta (ms)");
    EXPECT_EQ(rows[1], "    1, 0.000, 0.000");
    EXPECT_EQ(rows[2], "    2,10.000,10.000");
    EXPECT_EQ(rows[22], "   22,210.000,10.000");
}

TEST_F(YvBenchmarkImplTest, RepeatedRunsAreWrittenTogetherWithTrimmedMeans) {
    // Each run: two frames of d, then two of 2d; every frame closes a window of its own, so max FPS = 1e6 /
    // d, min FPS = half of it and the average (4 frames over 6d) = two thirds of it.
    const uint64_t intervals[] = {25000, 50000, 40000, 100000, 80000};
    m_benchmark.SetRepeat(true, 5);
    m_benchmark.SetResultOptions(true, false);
    for (const uint64_t d : intervals) {
        m_benchmark.Start(0.0f, 0, 0.0f);
        RunPlainFrames(2, d);
        RunPlainFrames(2, 2 * d);
        m_benchmark.Stop();
    }
    EXPECT_FALSE(m_benchmark.IsRepeating());
    EXPECT_EQ(m_benchmark.GetRepeatsLeft(), 0);
    const std::string results = ReadFile(ResultPath(""));
    EXPECT_NE(results.find("Raw Benchmark Statistics for 5 runs:"), std::string::npos);
    EXPECT_NE(results.find("(Run No. 4):\r\n\t\tMin FPS: 5.0\r\n\t\tMax FPS: 10.0\r\n\t\tAverage FPS: 6.7\r\n"
                           "\t\tNum Frames: 0\r\n"),
              std::string::npos)
        << results;
    // Maxima 10, 12.5, 20, 25, 40 lose one extreme at each end (19.17), as do the minima and the averages.
    EXPECT_NE(
        results.find("Average Benchmark Statistics for 5 runs with 2 extremes excluded:\r\n\tMin FPS: 9.6\r\n"
                     "\tMax FPS: 19.2\r\n\tAverage FPS: 12.8\r\n"),
        std::string::npos)
        << results;
}

TEST_F(YvBenchmarkImplTest, DelayMinimumFramesPausesAndDuration) {
    m_benchmark.Start(0.05f, 3, 0.1f);
    EXPECT_FALSE(m_benchmark.IsCapturing());
    RunPlainFrames(4, 10000); // 40 ms: the delay has not passed
    EXPECT_FALSE(m_benchmark.IsCapturing());
    EXPECT_TRUE(m_benchmark.SetPaused(true) == false);
    m_benchmark.now += 500000; // paused time does not count
    EXPECT_TRUE(m_benchmark.SetPaused(false));
    RunPlainFrames(1, 10000); // 50 ms of running time
    EXPECT_TRUE(m_benchmark.IsCapturing());
    EXPECT_EQ(m_benchmark.GetFrameCount(), 1u); // the frame on which capture begins counts
    RunPlainFrames(10, 10000);
    EXPECT_TRUE(m_benchmark.IsRunning());
    // ... but it ended at the capture start, so the rates hold only the 10 frames of 100 ms after it.
    EXPECT_FLOAT_EQ(m_benchmark.GetAverageFps(), 100.0f);
    EXPECT_FLOAT_EQ(m_benchmark.GetMinFps(), 100.0f);
    EXPECT_FLOAT_EQ(m_benchmark.GetMaxFps(), 100.0f);
    RunPlainFrames(1, 10000); // 110 ms of capture: past the duration
    EXPECT_FALSE(m_benchmark.IsRunning());
    const std::vector<std::string> lines = m_log.Texts("Benchmark");
    EXPECT_EQ(lines[1], "Benchmark delay expired; starting statistics capture.");
    EXPECT_EQ(lines[2], "Benchmark stopping because the duration has expired.");
    EXPECT_EQ(lines[3], "Benchmark stopped.");
    // Frames outside a run still measure the frame rate.
    RunPlainFrames(1, 20000);
    EXPECT_FLOAT_EQ(m_benchmark.GetCurrentFps(), 50.0f);
}

// A run that starts paused (the benchmark level loads first) measures its frame rates from the resume:
// the long pause is no frame-rate window of its own.
TEST_F(YvBenchmarkImplTest, PausedTimeIsNoFrameRateWindow) {
    m_benchmark.Start(0.0f, 0, 0.0f);
    m_benchmark.SetPaused(true);
    m_benchmark.now += 5000000;
    m_benchmark.SetPaused(false);
    RunPlainFrames(300, 10000); // a steady 10 ms per frame
    const float pausedMin = m_benchmark.GetMinFps();
    m_benchmark.Stop();
    m_benchmark.Start(0.0f, 0, 0.0f);
    RunPlainFrames(300, 10000);
    EXPECT_GT(pausedMin, 0.0f);
    EXPECT_FLOAT_EQ(pausedMin, m_benchmark.GetMinFps()) << "the same frames without a pause";
}

TEST_F(YvBenchmarkImplTest, VideoMemoryIsSampledAndReported) {
    m_table.d3d = new VideoMemoryD3D;
    m_benchmark.SetResultOptions(true, true);
    m_benchmark.Start(0.0f, 0, 0.0f);
    RunPlainFrames(2, 10000);
    m_benchmark.Stop();
    delete m_table.d3d;
    m_table.d3d = &m_d3d;

    const std::string results = ReadFile(ResultPath(""));
    EXPECT_NE(results.find("\r\nVideo Memory Budget: 512 MB\r\n"), std::string::npos);
    EXPECT_NE(results.find("System:\r\n\r\n"), std::string::npos);
    EXPECT_NE(results.find("\r\n***\r\n"), std::string::npos);
    const std::string frames = ReadFile(ResultPath("frametimes_"));
    EXPECT_EQ(frames.rfind("Frame, Time (ms), Delta (ms) , Memory (mb)\n    1, 0.000, 0.000,100\n"
                           "    2,10.000,10.000,101\n    3,20.000,10.000,102\n",
                           0),
              0u)
        << frames;
}

TEST_F(YvBenchmarkImplTest, StepThatEndsTheDurationStillSamplesMemoryAndCountsItsFrame) {
    VideoMemoryD3D tracking;
    m_table.d3d = &tracking;
    m_benchmark.Start(0.0f, 0, 0.03f); // memory sample 100
    RunPlainFrames(4, 10000);          // 101 to 103; the fourth frame ends the run, then samples 104
    EXPECT_FALSE(m_benchmark.IsRunning());
    EXPECT_EQ(m_benchmark.GetFrameCount(), 1u); // no frame kept, plus the stopping frame

    // The late sample opens the next run's memory samples, before the one Start takes.
    m_benchmark.SetResultOptions(true, false);
    m_benchmark.Start(0.0f, 0, 0.0f); // 105
    RunPlainFrames(1, 10000);         // 106
    m_benchmark.Stop();
    m_table.d3d = &m_d3d;
    EXPECT_EQ(ReadFile(ResultPath("frametimes_"))
                  .rfind("Frame, Time (ms), Delta (ms) , Memory (mb)\n"
                         "    1, 0.000, 0.000,104\n    2,10.000,10.000,105\n",
                         0),
              0u);
}

TEST_F(YvBenchmarkImplTest, RenderThreadTimersRunBesideTheMainThread) {
    constexpr uint32_t Frames = 2000;
    m_benchmark.Start(0.0f, 0, 0.0f);
    m_benchmark.BeginGameTimer(1);
    std::thread render([this] {
        for (uint32_t frame = 1; frame <= Frames; ++frame) {
            m_benchmark.BeginRenderTimer(frame);
            m_benchmark.now += 3;
            m_benchmark.AddGpuTime(frame, 5);
            m_benchmark.EndRenderTimer();
            m_benchmark.BeginPresentTimer(frame);
            m_benchmark.now += 2;
            m_benchmark.EndPresentTimer();
        }
    });
    for (uint32_t frame = 2; frame <= Frames + 1; ++frame) {
        m_benchmark.now += 4;
        m_benchmark.EndGameTimer();
        m_benchmark.BeginGameTimer(frame);
        m_benchmark.Frame();
    }
    render.join();
    m_benchmark.Stop();
    // Every series got one sample per frame; pruning removes the same frames from each.
    const size_t kept = m_benchmark.GetFrameCount();
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(m_benchmark.GetGameStats().samples.size(), kept);
    EXPECT_EQ(m_benchmark.GetRenderStats().samples.size(), kept);
    EXPECT_EQ(m_benchmark.GetGpuStats().samples.size(), kept);
    EXPECT_EQ(m_benchmark.GetPresentStats().samples.size(), kept);
    EXPECT_EQ(m_benchmark.GetGpuStats().maximum, 5u);
}

TEST_F(YvBenchmarkImplTest, ResultsFileThatCannotBeCreatedIsLogged) {
    m_app.folder = Utf8ToWide(m_dir.Path() + "/missing/");
    m_benchmark.SetResultOptions(true, false);
    m_benchmark.Start(0.0f, 0, 0.0f);
    RunPlainFrames(3, 10000);
    m_benchmark.Stop();
    EXPECT_EQ(m_log.Texts("Benchmark").back(), "Could not create benchmark results file!");
    EXPECT_TRUE(m_benchmark.AreResultsReady());
    // Without the write option nothing is written at all.
    m_app.folder = Utf8ToWide(m_dir.Path() + "/");
    m_benchmark.Start(0.0f, 0, 0.0f);
    m_benchmark.Stop();
    EXPECT_FALSE(ash::testing::FileExists(ResultPath("")));
}

TEST_F(YvBenchmarkImplTest, RunShorterThanAWindowReportsItsFramesOverItsDuration) {
    m_benchmark.Start(0.0f, 0, 0.0f);
    RunPlainFrames(3, 6000);
    EXPECT_EQ(m_benchmark.GetMinFps(), 0.0f); // no window has closed yet
    EXPECT_EQ(m_benchmark.GetMaxFps(), 0.0f);
    m_benchmark.Stop();
    const float expected = 3.0f / 0.018f;
    EXPECT_FLOAT_EQ(m_benchmark.GetMinFps(), expected);
    EXPECT_FLOAT_EQ(m_benchmark.GetMaxFps(), expected);
    EXPECT_FLOAT_EQ(m_benchmark.GetAverageFps(), expected);
    EXPECT_EQ(m_benchmark.GetGameStats().maximum, 0u); // no timers ran: no samples
}

// The figures of a results file, read back.
struct RunFigures {
    double minFps = -1.0, maxFps = -1.0, averageFps = -1.0;
    int frames = -1;
};

double ResultValue(const std::string& results, const std::string& label) {
    const size_t at = results.find("\t\t" + label + ": ");
    return at == std::string::npos ? -1.0 : std::strtod(results.c_str() + at + label.size() + 4, nullptr);
}

// Frame times of different lengths, run with timers and written out: the results agree with the frame-time
// file of the same run.
TEST_F(YvBenchmarkImplTest, ResultsAgreeWithTheirFrameTimeFile) {
    struct Case {
        const char* name;
        std::vector<uint64_t> lengths; // microseconds per frame
        RunFigures expected;
    };
    const std::vector<Case> cases = {
        // A window closes every second frame (32 ms) and holds both frames.
        {"steady 16 ms", std::vector<uint64_t>(100, 16000), {62.5, 62.5, 62.5, 100}},
        // Windows [0, 30] with 3 frames, [30, 60] with 1, [60, 85] with 5; the last frame closes no window
        // but counts in the average: 10 frames in 95 ms.
        {"mixed lengths",
         {10000, 10000, 10000, 30000, 5000, 5000, 5000, 5000, 5000, 10000},
         {1000.0 / 30, 200.0, 10000.0 / 95, 10}},
        {"three frames within one window", {6000, 6000, 6000}, {3000.0 / 18, 3000.0 / 18, 3000.0 / 18, 3}},
        {"no frame", {}, {0.0, 0.0, 0.0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(ResultPath("").c_str());
        std::remove(ResultPath("frametimes_").c_str());
        m_benchmark.SetResultOptions(true, false);
        m_benchmark.Start(0.0f, 0, 0.0f);
        RunTimedFrames(c.lengths);
        m_benchmark.Stop();

        const std::string results = ReadFile(ResultPath(""));
        const std::string frames = ReadFile(ResultPath("frametimes_"));
        ASSERT_FALSE(results.empty());
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(results.find('\0'), std::string::npos);
        EXPECT_EQ(frames.find('\0'), std::string::npos);
        EXPECT_EQ(results.substr(results.size() - 2), "\r\n");
        EXPECT_EQ(frames.back(), '\n');

        const RunFigures figures = {ResultValue(results, "Min FPS"), ResultValue(results, "Max FPS"),
                                    ResultValue(results, "Average FPS"),
                                    static_cast<int>(ResultValue(results, "Num Frames"))};
        EXPECT_NEAR(figures.minFps, c.expected.minFps, 0.05);
        EXPECT_NEAR(figures.maxFps, c.expected.maxFps, 0.05);
        EXPECT_NEAR(figures.averageFps, c.expected.averageFps, 0.05);
        EXPECT_EQ(figures.frames, c.expected.frames);

        // The frame-time file: a start row at 0, then one row per frame.
        std::istringstream lines(frames);
        std::string row;
        std::getline(lines, row); // the heading
        int rows = 0;
        float time = 0.0f;
        float fastest = FLT_MAX;
        float slowest = 0.0f;
        for (; std::getline(lines, row); ++rows) {
            int number = 0;
            float delta = 0.0f;
            ASSERT_EQ(std::sscanf(row.c_str(), "%d,%f,%f", &number, &time, &delta), 3) << row;
            if (rows > 0) {
                fastest = std::min(fastest, delta);
                slowest = std::max(slowest, delta);
            }
        }
        ASSERT_EQ(rows, figures.frames + 1);
        if (figures.frames == 0) {
            continue;
        }
        EXPECT_NEAR(figures.averageFps, figures.frames * 1000.0 / time, 0.05);
        EXPECT_LE(figures.maxFps, 1000.0 / fastest + 0.05);
        EXPECT_GE(figures.minFps, 1000.0 / slowest - 0.05);
    }
}

TEST_F(YvBenchmarkImplTest, GpuTimeIsSharedByAlternatingGpusAndTimersNeedARun) {
    m_app.gpus = 2;
    RunFrame(1, {1000, 1000, 1000, 1000}); // no run: nothing is recorded
    m_benchmark.Start(0.0f, 0, 0.0f);
    RunFrame(5, {1000, 1000, 8000, 1000});
    RunFrame(4, {1000, 1000, 8000, 1000}); // render frames before the first one are not timed
    m_benchmark.Stop();
    EXPECT_EQ(m_benchmark.GetGpuStats().samples, (Vector<uint64_t>{4000}));
    EXPECT_EQ(m_benchmark.GetGameStats().samples.size(), 1u);
}

} // namespace
} // namespace yv
