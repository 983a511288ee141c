// The one implementation of yv::IYvBenchmark. "Now" is read through a replaceable time source (the
// system's steady clock by default), and the local time and the computer name are virtual, so tests can
// drive a run with known frame times. Result files go to the application object's documents folder, as
// plain text that ends with its last line; failures to create them are logged under "Benchmark" and never
// stop the game.
//
// Frame rates: a window's rate is the frames that ended inside it (the frame being stepped included) over
// the window's duration; the average is the frames captured over the capture's running time. A run too
// short to close a window reports that average as its minimum and maximum too, and a run without a
// captured frame reports zeros.
#pragma once

#include "platform/benchmark/IYvBenchmark.h"
#include "platform/os/System.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>

namespace yv {

class YvBenchmarkImpl : public IYvBenchmark {
public:
    // Microseconds of a monotonic clock. Read by the main thread and the render threads alike.
    using TimeSource = std::function<uint64_t()>;

    YvBenchmarkImpl();

    // Replaces the clock (an empty source restores the system's steady clock). Set it before a run, not
    // while frames are being timed.
    void SetTimeSource(TimeSource source) { m_timeSource = std::move(source); }

    void Start(float delaySeconds, uint32_t minFrames, float durationSeconds) override;
    void Stop() override;
    bool SetPaused(bool paused) override;
    void Frame() override;
    void GetResultOptions(bool& writeResults, bool& includeSystemReport) override;
    void SetResultOptions(bool writeResults, bool includeSystemReport) override;
    float GetMinFps() override;
    float GetMaxFps() override;
    float GetAverageFps() override { return m_averageFps; }
    Vector<uint64_t> GetFpsHistory() override { return m_perSecondFps; }
    float GetCurrentFps() override { return m_currentFps; }
    uint32_t GetFrameCount() override { return m_frameCount; }
    uint64_t GetElapsedTime() override { return NowMicros() - m_captureStart; }
    bool IsCapturing() override { return m_capturing; }
    bool IsRunning() override { return m_running; }
    bool IsActive() override { return GetKeepActiveA() || IsRunning() || GetKeepActiveB(); }
    bool IsPristine() override { return m_pristine; }
    void SetKeepActiveA(bool value) override { m_keepActiveA = value; }
    void SetRepeat(bool repeat, int32_t count) override;
    void SetSkipConfigDialog(bool value) override { m_skipConfigDialog = value; }
    void SetSpareFlagA(bool value) override { m_spareFlagA = value; }
    void SetKeepActiveB(bool value) override { m_keepActiveB = value; }
    void SetBenchmarkSettings(bool value, const DisplaySettings& settings) override;
    void SetSpareFlagB(bool value) override { m_spareFlagB = value; }
    void SetResultsReady(bool value) override { m_resultsReady = value; }
    bool GetKeepActiveA() override { return m_keepActiveA; }
    bool IsRepeating() override { return m_repeat; }
    int32_t GetRepeatsLeft() override { return m_repeatsLeft; }
    bool GetSkipConfigDialog() override { return m_skipConfigDialog; }
    bool GetSpareFlagA() override { return m_spareFlagA; }
    bool GetKeepActiveB() override { return m_keepActiveB; }
    bool GetBenchmarkSettings(DisplaySettings& settings) override;
    bool GetSpareFlagB() override { return m_spareFlagB; }
    bool AreResultsReady() override { return m_resultsReady; }
    void SetResultsName(const wchar_t* name) override;
    void BeginGameTimer(uint32_t frame) override;
    void EndGameTimer() override;
    void BeginRenderTimer(uint32_t frame) override;
    void EndRenderTimer() override;
    void RenderTimerAddNow() override;
    void RenderTimerSubtractNow() override;
    void BeginPresentTimer(uint32_t frame) override;
    void EndPresentTimer() override;
    void AddGpuTime(uint32_t frame, uint64_t micros) override;
    float GetGpuBoundFraction() override;
    BenchmarkSeriesStats GetGameStats() override;
    BenchmarkSeriesStats GetRenderStats() override;
    BenchmarkSeriesStats GetGpuStats() override;
    BenchmarkSeriesStats GetPresentStats() override;

    // Minimum, maximum, average and 95th percentile of the samples and the rates of its one-second windows.
    static void ComputeSeriesStats(const Vector<uint64_t>& series, BenchmarkSeriesStats& stats);

protected:
    // The time source's reading.
    virtual uint64_t NowMicros();
    virtual os::LocalTime LocalNow();
    // At most 15 characters; "X" when it cannot be read.
    virtual String ComputerName();

private:
    uint64_t QueryVideoMemory(uint64_t& budget);
    void WriteResults(bool includeSystemReport);
    void AppendSystemReport(String& text);
    // The open file, or null; the name ends in ".txt".
    FILE* CreateResultsFile(const char* prefix);
    bool RenderFrameTracked(uint32_t frame) const;
    void EndTimer(uint64_t& start, Vector<uint64_t>& series);

    float m_delay = 0.0f;
    float m_duration = 0.0f;
    uint32_t m_minFrames = 0;
    bool m_pristine = true;
    bool m_running = false;
    bool m_writeResults = false;
    bool m_includeSystemReport = false;
    float m_minFps;
    float m_maxFps;
    float m_averageFps = 0.0f;
    float m_currentFps = 0.0f;
    int32_t m_repeatsLeft = 0;
    bool m_keepActiveA = false;
    bool m_repeat = false;
    bool m_skipConfigDialog = false;
    bool m_spareFlagA = false;
    bool m_keepActiveB = false;
    bool m_spareFlagB = false;
    bool m_benchmarkSettingsFlag = false;
    bool m_resultsReady = false;
    bool m_videoMemoryTracking = false;
    DisplaySettings m_benchmarkSettings;
    uint64_t m_captureStart = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_firstFrameIndex = 0;
    uint64_t m_pauseStart = 0;
    uint64_t m_pausedTotal = 0;
    uint64_t m_lastFrameTime = 0;
    uint32_t m_windowLength = 20000;
    uint64_t m_windowStart = 0;
    // Captured frames at the start of the current window.
    uint64_t m_windowFrames = 0;
    // Frames that ended after the capture start: the frame on which a delayed capture begins ends at the
    // capture start and is not one of them.
    uint32_t m_capturedFrames = 0;
    uint64_t m_gameStart = 0;
    uint64_t m_renderStart = 0;
    uint64_t m_presentStart = 0;
    uint64_t m_perSecondAccumulator = 0;
    bool m_capturing = false;
    WString m_resultsName;
    Vector<BenchmarkRun> m_runs;
    Vector<uint64_t> m_timestamps;
    Vector<uint64_t> m_perSecondFps;
    Vector<uint64_t> m_gameSeries;
    Vector<uint64_t> m_renderSeries;
    Vector<uint64_t> m_gpuSeries;
    Vector<uint64_t> m_presentSeries;
    Vector<uint64_t> m_videoMemory;
    BenchmarkSeriesStats m_gameStats;
    BenchmarkSeriesStats m_renderStats;
    BenchmarkSeriesStats m_gpuStats;
    BenchmarkSeriesStats m_presentStats;
    TimeSource m_timeSource;
    // Guards the timers, the series and their statistics, which render threads touch.
    std::mutex m_seriesLock;
};

} // namespace yv
