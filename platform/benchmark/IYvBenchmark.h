// Benchmark runs and their result files.
// Implemented once by yv::YvBenchmarkImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetBenchmark.
//
// Start, Stop, SetPaused and Frame run on the main thread, as does the game timer; the render timer,
// AddGpuTime and the present timer run on the threads that process and present frames. The series are
// guarded by one lock inside the component. Times are microseconds; frame rates are per second.
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/settings/DisplaySettings.h"

#include <cstdint>

namespace yv {

// One finished run of a sequence.
struct BenchmarkRun {
    float minFps = 0.0f;
    float maxFps = 0.0f;
    float averageFps = 0.0f;
    uint32_t frameCount = 0; // the length of the shortest timing series when the run stopped
    Vector<uint64_t> timestamps;
    Vector<uint64_t> videoMemory;
    Vector<uint64_t> gameSeries;
    Vector<uint64_t> renderSeries;
};

// Statistics of one timing series.
struct BenchmarkSeriesStats {
    uint64_t minimum = 0;
    uint64_t maximum = 0;
    uint64_t average = 0;
    uint64_t percentile95 = 0;
    float minimumRate = 0.0f;
    float maximumRate = 0.0f;
    float averageRate = 0.0f;
    float percentile5Rate = 0.0f;
    Vector<uint64_t> samples;
};

class IYvBenchmark {
public:
    virtual ~IYvBenchmark() = default;

    // Begins a run: capture starts once delaySeconds have passed and minFrames were counted; the run
    // stops itself after durationSeconds of capture (0: no limit). Starting a running run is a caller error.
    virtual void Start(float delaySeconds, uint32_t minFrames, float durationSeconds) = 0;
    // Ends the run; after the last run of a sequence writes the result files when asked to.
    virtual void Stop() = 0;
    // Returns the new running state.
    virtual bool SetPaused(bool paused) = 0;
    virtual void Frame() = 0;
    virtual void GetResultOptions(bool& writeResults, bool& includeSystemReport) = 0;
    virtual void SetResultOptions(bool writeResults, bool includeSystemReport) = 0;
    // 0 while the run in progress has closed no frame-rate window; after Stop, the stopped run's figures.
    virtual float GetMinFps() = 0;
    virtual float GetMaxFps() = 0;
    virtual float GetAverageFps() = 0;
    virtual Vector<uint64_t> GetFpsHistory() = 0;
    virtual float GetCurrentFps() = 0;
    virtual uint32_t GetFrameCount() = 0;
    virtual uint64_t GetElapsedTime() = 0;
    virtual bool IsCapturing() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsActive() = 0;
    virtual bool IsPristine() = 0;
    virtual void SetKeepActiveA(bool value) = 0;
    virtual void SetRepeat(bool repeat, int32_t count) = 0;
    virtual void SetSkipConfigDialog(bool value) = 0;
    virtual void SetSpareFlagA(bool value) = 0;
    virtual void SetKeepActiveB(bool value) = 0;
    virtual void SetBenchmarkSettings(bool value, const DisplaySettings& settings) = 0;
    virtual void SetSpareFlagB(bool value) = 0;
    virtual void SetResultsReady(bool value) = 0;
    virtual bool GetKeepActiveA() = 0;
    virtual bool IsRepeating() = 0;
    virtual int32_t GetRepeatsLeft() = 0;
    virtual bool GetSkipConfigDialog() = 0;
    virtual bool GetSpareFlagA() = 0;
    virtual bool GetKeepActiveB() = 0;
    virtual bool GetBenchmarkSettings(DisplaySettings& settings) = 0;
    virtual bool GetSpareFlagB() = 0;
    virtual bool AreResultsReady() = 0;
    virtual void SetResultsName(const wchar_t* name) = 0;
    virtual void BeginGameTimer(uint32_t frame) = 0;
    virtual void EndGameTimer() = 0;
    virtual void BeginRenderTimer(uint32_t frame) = 0;
    virtual void EndRenderTimer() = 0;
    // Shift the open render interval's start by the current time (around the present call itself).
    virtual void RenderTimerAddNow() = 0;
    virtual void RenderTimerSubtractNow() = 0;
    virtual void BeginPresentTimer(uint32_t frame) = 0;
    virtual void EndPresentTimer() = 0;
    virtual void AddGpuTime(uint32_t frame, uint64_t micros) = 0;
    // The fraction of frames whose GPU time exceeds both their game and render times; 0 with no frame.
    virtual float GetGpuBoundFraction() = 0;
    virtual BenchmarkSeriesStats GetGameStats() = 0;
    virtual BenchmarkSeriesStats GetRenderStats() = 0;
    virtual BenchmarkSeriesStats GetGpuStats() = 0;
    virtual BenchmarkSeriesStats GetPresentStats() = 0;
};

} // namespace yv
