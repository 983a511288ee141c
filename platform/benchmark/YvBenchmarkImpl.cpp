#include "platform/benchmark/YvBenchmarkImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvText.h"
#include "platform/crash/IYvAssert.h"
#include "platform/graphics/IYvD3D.h"
#include "platform/graphics/IYvDXGI.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/log/IYvLog.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

namespace yv {

namespace {

constexpr const char* BenchmarkTag = "Benchmark";

template <class T> T* BenchmarkService(T* detail::ComponentTable::*field) {
    return detail::g_componentTable != nullptr ? detail::g_componentTable->*field : nullptr;
}

void BenchmarkLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BenchmarkLog(const char* format, ...) {
    IYvLog* log = BenchmarkService(&detail::ComponentTable::log);
    if (log == nullptr) {
        return;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    log->Log(BenchmarkTag, "%s", text);
}

// Appends one formatted piece (at most 2047 characters, as the results' buffers hold).
void AppendBenchmarkText(String& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendBenchmarkText(String& text, const char* format, ...) {
    char piece[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof(piece), format, args);
    va_end(args);
    text += piece;
}

// Seconds as whole microseconds kept in 32 bits, as the capture limits are compared.
uint32_t SecondsToMicros32(float seconds) {
    const float micros = seconds * 1000000.0f;
    if (!(micros < 18446744073709551615.0f)) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(micros));
}

float TrimmedMean(Vector<float> values, size_t skip) {
    std::sort(values.begin(), values.end());
    float sum = 0.0f;
    size_t count = 0;
    for (size_t i = skip; i + skip < values.size(); ++i) {
        sum += values[i];
        ++count;
    }
    return count != 0 ? sum / static_cast<float>(count) : 0.0f;
}

} // namespace

YvBenchmarkImpl::YvBenchmarkImpl() : m_minFps(FLT_MAX), m_maxFps(-FLT_MAX) {
    MakeDefaultDisplaySettings(m_benchmarkSettings);
}

uint64_t YvBenchmarkImpl::NowMicros() {
    if (m_timeSource) {
        return m_timeSource();
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

os::LocalTime YvBenchmarkImpl::LocalNow() {
    return os::GetLocalTime();
}

String YvBenchmarkImpl::ComputerName() {
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
        return "X";
    }
    return String(name, std::min<size_t>(std::strlen(name), 15));
}

void YvBenchmarkImpl::Start(float delaySeconds, uint32_t minFrames, float durationSeconds) {
    if (m_running) {
        // A caller error: reported, then the run restarts.
        static AssertRecord* s_startAssert = nullptr;
        if (IYvAssert* assertService = BenchmarkService(&detail::ComponentTable::assert_)) {
            assertService->Report("Src\\YvBenchmark", 268, "!s_bIsRunning", &s_startAssert);
        }
    }
    BenchmarkLog("Benchmark started.");
    m_firstFrameIndex = 0;
    const IYvD3D* d3d = BenchmarkService(&detail::ComponentTable::d3d);
    m_videoMemoryTracking = d3d != nullptr && d3d->HasVideoMemoryInfo();
    m_running = true;

    m_delay = std::max(delaySeconds, 0.0f);
    m_minFrames = minFrames;
    m_duration = std::max(durationSeconds, 0.0f);
    m_capturing = m_delay == 0.0f && minFrames == 0;
    SetResultsReady(false);
    if (m_resultsName.empty()) {
        const IYvApp* app = BenchmarkService(&detail::ComponentTable::app);
        m_resultsName = Utf8ToWide(app != nullptr ? app->GetProductName() : "");
        m_resultsName += L"_benchmarkresults";
    }
    if (m_capturing) {
        BenchmarkLog("Benchmark delay expired (delay of 0); starting statistics capture.");
    }
    m_captureStart = NowMicros();
    m_pauseStart = 0;
    m_pausedTotal = 0;
    m_frameCount = 0;
    m_capturedFrames = 0;
    m_perSecondAccumulator = 0;
    m_minFps = FLT_MAX;
    m_maxFps = -FLT_MAX;
    m_averageFps = 0.0f;
    m_lastFrameTime = NowMicros();
    m_windowStart = m_captureStart;
    m_windowFrames = 0;

    m_timestamps.push_back(0);
    m_perSecondFps.clear();
    if (m_videoMemoryTracking) {
        uint64_t budget = 0;
        const uint64_t usage = QueryVideoMemory(budget);
        m_videoMemory.push_back(usage);
    }
}

void YvBenchmarkImpl::Frame() {
    const uint64_t now = NowMicros();
    const uint64_t interval = now - m_lastFrameTime;
    m_currentFps = interval != 0 ? 1000000.0f / static_cast<float>(interval) : 0.0f;
    m_perSecondAccumulator += interval;
    if (static_cast<float>(m_perSecondAccumulator) * 0.000001f > 1.0f) {
        m_perSecondFps.push_back(static_cast<uint64_t>(m_currentFps));
        m_perSecondAccumulator = 0;
    }

    if (m_running) {
        const uint64_t elapsed = now - m_pausedTotal - m_captureStart;
        if (!m_capturing) {
            if (elapsed >= SecondsToMicros32(m_delay) && m_frameCount >= m_minFrames) {
                BenchmarkLog("Benchmark delay expired; starting statistics capture.");
                m_capturing = true;
                m_minFps = FLT_MAX;
                m_maxFps = -FLT_MAX;
                m_averageFps = 0.0f;
                m_captureStart = now;
                // Pauses before this point lie before the new capture start: counting them again would
                // put the elapsed time below zero.
                m_pausedTotal = 0;
                m_frameCount = 0;
                m_capturedFrames = 0;
                m_windowStart = now;
                m_windowFrames = 0;
            }
        } else {
            m_timestamps.push_back(elapsed);
            // This frame ends now, inside the window that may close now: it counts there and in the average.
            ++m_capturedFrames;
            if (now > m_windowStart + m_windowLength) {
                const double rate = 1000000.0 / static_cast<double>(now - m_windowStart) *
                                    static_cast<double>(m_capturedFrames - m_windowFrames);
                const float windowRate = static_cast<float>(rate);
                m_minFps = std::min(m_minFps, windowRate);
                m_maxFps = std::max(windowRate, m_maxFps);
                m_windowStart = now;
                m_windowFrames = m_capturedFrames;
            }
            m_averageFps =
                elapsed != 0 ? static_cast<float>(1000000.0 / static_cast<double>(elapsed) * m_capturedFrames)
                             : 0.0f;
            if (m_duration > 0.0f && elapsed > SecondsToMicros32(m_duration)) {
                BenchmarkLog("Benchmark stopping because the duration has expired.");
                Stop();
            }
            if (m_videoMemoryTracking) {
                uint64_t budget = 0;
                const uint64_t usage = QueryVideoMemory(budget);
                m_videoMemory.push_back(usage);
            }
        }
        ++m_frameCount;
    }
    m_lastFrameTime = now;
}

bool YvBenchmarkImpl::SetPaused(bool paused) {
    if (paused && m_running) {
        m_pauseStart = NowMicros();
    } else if (!paused && !m_running) {
        const uint64_t now = NowMicros();
        m_pausedTotal += now - m_pauseStart;
        // The frame-rate window starts again at the resume: a window spanning the pause would count the
        // paused time as frames never drawn and report a minimum of 0 frames per second.
        m_windowStart = now;
        m_windowFrames = m_capturedFrames;
    }
    m_running = !paused;
    return m_running;
}

void YvBenchmarkImpl::GetResultOptions(bool& writeResults, bool& includeSystemReport) {
    writeResults = m_writeResults;
    includeSystemReport = m_includeSystemReport;
}

void YvBenchmarkImpl::SetResultOptions(bool writeResults, bool includeSystemReport) {
    m_writeResults = writeResults;
    m_includeSystemReport = includeSystemReport;
}

float YvBenchmarkImpl::GetMinFps() {
    return m_minFps == FLT_MAX ? 0.0f : m_minFps;
}

float YvBenchmarkImpl::GetMaxFps() {
    return m_maxFps == -FLT_MAX ? 0.0f : m_maxFps;
}

void YvBenchmarkImpl::SetRepeat(bool repeat, int32_t count) {
    m_repeat = repeat;
    m_repeatsLeft = count;
}

void YvBenchmarkImpl::SetBenchmarkSettings(bool value, const DisplaySettings& settings) {
    m_benchmarkSettingsFlag = value;
    m_benchmarkSettings = settings;
}

bool YvBenchmarkImpl::GetBenchmarkSettings(DisplaySettings& settings) {
    settings = m_benchmarkSettings;
    return m_benchmarkSettingsFlag;
}

void YvBenchmarkImpl::SetResultsName(const wchar_t* name) {
    m_resultsName = name != nullptr ? name : L"";
}

bool YvBenchmarkImpl::RenderFrameTracked(uint32_t frame) const {
    return m_running && m_firstFrameIndex != 0 && frame >= m_firstFrameIndex;
}

void YvBenchmarkImpl::BeginGameTimer(uint32_t frame) {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    if (m_running) {
        if (m_firstFrameIndex == 0) {
            m_firstFrameIndex = frame;
        }
        m_gameStart = NowMicros();
    } else {
        m_gameStart = 0;
    }
}

void YvBenchmarkImpl::EndTimer(uint64_t& start, Vector<uint64_t>& series) {
    if (start != 0 && m_running) {
        series.push_back(NowMicros() - start);
    }
    start = 0;
}

void YvBenchmarkImpl::EndGameTimer() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    EndTimer(m_gameStart, m_gameSeries);
}

void YvBenchmarkImpl::BeginRenderTimer(uint32_t frame) {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    m_renderStart = RenderFrameTracked(frame) ? NowMicros() : 0;
}

void YvBenchmarkImpl::EndRenderTimer() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    EndTimer(m_renderStart, m_renderSeries);
}

void YvBenchmarkImpl::RenderTimerAddNow() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    if (m_renderStart != 0) {
        m_renderStart += NowMicros();
    }
}

void YvBenchmarkImpl::RenderTimerSubtractNow() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    if (m_renderStart != 0) {
        m_renderStart -= NowMicros();
    }
}

void YvBenchmarkImpl::BeginPresentTimer(uint32_t frame) {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    m_presentStart = RenderFrameTracked(frame) ? NowMicros() : 0;
}

void YvBenchmarkImpl::EndPresentTimer() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    EndTimer(m_presentStart, m_presentSeries);
}

void YvBenchmarkImpl::AddGpuTime(uint32_t frame, uint64_t micros) {
    const IYvApp* app = BenchmarkService(&detail::ComponentTable::app);
    const uint32_t gpus = app != nullptr ? std::max(app->GetGpuCount(), 1u) : 1u;
    std::lock_guard<std::mutex> guard(m_seriesLock);
    if (m_renderStart != 0 && RenderFrameTracked(frame)) {
        m_gpuSeries.push_back(micros / gpus);
    }
}

void YvBenchmarkImpl::Stop() {
    BenchmarkLog("Benchmark stopped.");
    if (m_repeat) {
        if (m_repeatsLeft > 0) {
            --m_repeatsLeft;
        }
        m_repeat = m_repeatsLeft != 0;
    }
    if (m_capturedFrames == 0) {
        m_minFps = 0.0f;
        m_maxFps = 0.0f;
        m_averageFps = 0.0f;
    } else if (m_minFps == FLT_MAX) {
        // No window closed: the run's one measure is its frames over its duration.
        m_minFps = m_averageFps;
        m_maxFps = m_averageFps;
    }
    {
        std::lock_guard<std::mutex> guard(m_seriesLock);
        const size_t n = std::min(
            {m_presentSeries.size(), m_gpuSeries.size(), m_renderSeries.size(), m_gameSeries.size()});
        BenchmarkRun run;
        run.minFps = m_minFps;
        run.maxFps = m_maxFps;
        run.averageFps = m_averageFps;
        run.frameCount = static_cast<uint32_t>(n);
        run.timestamps = m_timestamps;
        run.videoMemory = m_videoMemory;
        run.gameSeries = m_gameSeries;
        run.renderSeries = m_renderSeries;
        m_runs.push_back(std::move(run));

        m_gameSeries.resize(n);
        m_renderSeries.resize(n);
        m_gpuSeries.resize(n);
        m_presentSeries.resize(n);
        ComputeSeriesStats(m_gameSeries, m_gameStats);
        ComputeSeriesStats(m_renderSeries, m_renderStats);
        ComputeSeriesStats(m_gpuSeries, m_gpuStats);
        ComputeSeriesStats(m_presentSeries, m_presentStats);

        // Drop frames with an outlier in any series from every series' samples (the statistics stay).
        BenchmarkSeriesStats* all[] = {&m_gameStats, &m_renderStats, &m_gpuStats, &m_presentStats};
        size_t kept = n;
        for (size_t i = n; i-- > 0;) {
            for (const BenchmarkSeriesStats* stats : all) {
                if (static_cast<float>(stats->samples[i]) > 1.2f * static_cast<float>(stats->percentile95)) {
                    for (BenchmarkSeriesStats* each : all) {
                        each->samples.erase(each->samples.begin() + static_cast<ptrdiff_t>(i));
                    }
                    --kept;
                    break;
                }
            }
        }
        m_frameCount = static_cast<uint32_t>(kept);
        m_timestamps.clear();
        m_videoMemory.clear();
        m_gameSeries.clear();
        m_renderSeries.clear();
        m_gpuSeries.clear();
        m_presentSeries.clear();
    }
    if (!m_repeat) {
        if (m_writeResults) {
            WriteResults(m_includeSystemReport);
        }
        m_writeResults = false;
        m_includeSystemReport = false;
        m_runs.clear();
        SetResultsReady(true);
    }
    m_windowStart = 0;
    m_windowFrames = 0;
    m_pristine = false;
    m_running = false;
}

void YvBenchmarkImpl::ComputeSeriesStats(const Vector<uint64_t>& series, BenchmarkSeriesStats& stats) {
    stats = BenchmarkSeriesStats();
    stats.samples = series;
    if (series.empty()) {
        return;
    }
    uint64_t sum = 0;
    stats.minimum = series[0];
    stats.maximum = series[0];
    for (const uint64_t sample : series) {
        stats.minimum = std::min(stats.minimum, sample);
        stats.maximum = std::max(stats.maximum, sample);
        sum += sample;
    }
    stats.average = sum / series.size();
    Vector<uint64_t> sorted = series;
    std::sort(sorted.begin(), sorted.end());
    const size_t index95 = static_cast<size_t>(static_cast<float>(sorted.size()) * 0.95f);
    stats.percentile95 = sorted[std::min(index95, sorted.size() - 1)];

    stats.minimumRate = FLT_MAX;
    stats.maximumRate = 0.0f;
    Vector<float> rates;
    uint64_t windowSum = 0;
    size_t windowCount = 0;
    size_t oldest = 0;
    for (const uint64_t sample : series) {
        windowSum += sample;
        ++windowCount;
        if (windowSum >= 1000000) {
            const float rate = static_cast<float>(windowCount * 1000000) / static_cast<float>(windowSum);
            stats.minimumRate = std::min(stats.minimumRate, rate);
            stats.maximumRate = std::max(stats.maximumRate, rate);
            rates.push_back(rate);
            while (windowCount > 0 && windowSum >= 1000000) {
                windowSum -= series[oldest++];
                --windowCount;
            }
        }
    }
    if (rates.empty()) {
        return;
    }
    stats.averageRate =
        sum != 0 ? static_cast<float>(series.size() * 1000000) / static_cast<float>(sum) : 0.0f;
    std::sort(rates.begin(), rates.end());
    stats.percentile5Rate = rates[static_cast<size_t>(static_cast<float>(rates.size()) * 0.05f)];
}

float YvBenchmarkImpl::GetGpuBoundFraction() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    const size_t m =
        std::min({m_gpuStats.samples.size(), m_renderStats.samples.size(), m_gameStats.samples.size()});
    if (m == 0) {
        return 0.0f;
    }
    size_t bound = 0;
    for (size_t i = 0; i < m; ++i) {
        const uint64_t gpu = m_gpuStats.samples[i];
        if (gpu > m_renderStats.samples[i] && gpu > m_gameStats.samples[i]) {
            ++bound;
        }
    }
    return static_cast<float>(bound) / static_cast<float>(m);
}

BenchmarkSeriesStats YvBenchmarkImpl::GetGameStats() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    return m_gameStats;
}

BenchmarkSeriesStats YvBenchmarkImpl::GetRenderStats() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    return m_renderStats;
}

BenchmarkSeriesStats YvBenchmarkImpl::GetGpuStats() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    return m_gpuStats;
}

BenchmarkSeriesStats YvBenchmarkImpl::GetPresentStats() {
    std::lock_guard<std::mutex> guard(m_seriesLock);
    return m_presentStats;
}

uint64_t YvBenchmarkImpl::QueryVideoMemory(uint64_t& budget) {
    budget = 0;
    const IYvD3D* d3d = BenchmarkService(&detail::ComponentTable::d3d);
    IYvDXGI* dxgi = BenchmarkService(&detail::ComponentTable::dxgi);
    const IYvApp* app = BenchmarkService(&detail::ComponentTable::app);
    if (d3d == nullptr || !d3d->HasVideoMemoryInfo() || dxgi == nullptr || app == nullptr) {
        return 0;
    }
    uint32_t monitor = app->GetDisplaySettings().Monitor;
    if (const IYvMonitor* monitors = BenchmarkService(&detail::ComponentTable::monitor)) {
        monitor = std::min(monitor, monitors->GetCount() > 0 ? monitors->GetCount() - 1 : 0u);
    }
    uint64_t usage = 0;
    if (!dxgi->QueryVideoMemoryInfo(monitor, budget, usage)) {
        budget = 0;
        return 0;
    }
    return usage;
}

FILE* YvBenchmarkImpl::CreateResultsFile(const char* prefix) {
    const os::LocalTime time = LocalNow();
    const String computer = ComputerName();
    const IYvApp* app = BenchmarkService(&detail::ComponentTable::app);
    const String folder = app != nullptr ? WideToUtf8(app->GetDocumentsFolder()) : String();
    const String name = WideToUtf8(m_resultsName);
    char path[1024];
    const int length = std::snprintf(path, sizeof(path), "%s%s_%s_%s%04i-%02i-%02i_%02i.%02i.%02i.txt",
                                     folder.c_str(), name.c_str(), computer.c_str(), prefix, time.year,
                                     time.month, time.day, time.hour, time.minute, time.second);
    // The name must fit a path of 260 characters, terminator included.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(path) || Utf8ToWide(path).size() >= 260) {
        return nullptr;
    }
    return std::fopen(path, "wb");
}

void YvBenchmarkImpl::AppendSystemReport(String& text) {
    // Stands in for the system diagnostics report: the application object's system description.
    const IYvApp* app = BenchmarkService(&detail::ComponentTable::app);
    if (app == nullptr) {
        text += "System report FAILED (1)\r\n";
        return;
    }
    text += "System:\r\n\r\n";
    AppendBenchmarkText(text, "Processor: %s\r\n", app->GetCpuName());
    AppendBenchmarkText(text, "Operating system: %s\r\n", app->GetOsDescription());
    AppendBenchmarkText(text, "Installed memory: %u MB\r\n", app->GetInstalledMemoryMB());
    AppendBenchmarkText(text, "Display adapter: %s\r\n", app->GetDriverDescription());
    AppendBenchmarkText(text, "Driver version: %s\r\n", app->GetDriverVersion());
    AppendBenchmarkText(text, "Video memory: %u MB\r\n", app->GetVideoMemoryMB());
    AppendBenchmarkText(text, "GPUs: %u\r\n", app->GetGpuCount());
    AppendBenchmarkText(text, "Region: %s\r\n", app->GetRegion());
    text += "\r\n***\r\n";
}

void YvBenchmarkImpl::WriteResults(bool includeSystemReport) {
    const int runs = static_cast<int>(m_runs.size());
    String text;
    AppendBenchmarkText(text, "\r\nRaw Benchmark Statistics for %i %s:\r\n", runs, runs > 1 ? "runs" : "run");
    Vector<float> minima;
    Vector<float> maxima;
    Vector<float> averages;
    for (int k = 0; k < runs; ++k) {
        const BenchmarkRun& run = m_runs[static_cast<size_t>(k)];
        AppendBenchmarkText(
            text,
            "\r\n\tBenchmark Statistics (Run No. %i):\r\n\t\tMin FPS: %.1f\r\n\t\tMax FPS: %.1f\r\n"
            "\t\tAverage FPS: %.1f\r\n\t\tNum Frames: %i\r\n",
            k + 1, static_cast<double>(run.minFps), static_cast<double>(run.maxFps),
            static_cast<double>(run.averageFps), static_cast<int>(run.frameCount));
        minima.push_back(run.minFps);
        maxima.push_back(run.maxFps);
        averages.push_back(run.averageFps);
    }
    const int half = static_cast<int>(std::floor(static_cast<float>(runs) * 0.4f)) / 2;
    AppendBenchmarkText(text, "\r\nAverage Benchmark Statistics for %i runs with %i extremes excluded:", runs,
                        2 * half);
    AppendBenchmarkText(text, "\r\n\tMin FPS: %.1f\r\n\tMax FPS: %.1f\r\n\tAverage FPS: %.1f\r\n\r\n",
                        static_cast<double>(TrimmedMean(minima, static_cast<size_t>(half))),
                        static_cast<double>(TrimmedMean(maxima, static_cast<size_t>(half))),
                        static_cast<double>(TrimmedMean(averages, static_cast<size_t>(half))));
    if (m_videoMemoryTracking) {
        uint64_t budget = 0;
        QueryVideoMemory(budget);
        AppendBenchmarkText(text, "\r\nVideo Memory Budget: %llu MB\r\n",
                            static_cast<unsigned long long>(budget >> 20));
    }
    text += "\r\nSettings:\r\n\r\n";
    const IYvApp* app = BenchmarkService(&detail::ComponentTable::app);
    DisplaySettings settings;
    if (app != nullptr) {
        settings = app->GetDisplaySettings();
    } else {
        MakeDefaultDisplaySettings(settings);
    }
    String settingsText;
    ExportDisplaySettingsText(settings, settingsText);
    text += settingsText;
    text += "\r\n";
    if (includeSystemReport) {
        AppendSystemReport(text);
    }

    if (FILE* file = CreateResultsFile("")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    } else {
        BenchmarkLog("Could not create benchmark results file!");
    }

    for (const BenchmarkRun& run : m_runs) {
        FILE* file = CreateResultsFile("frametimes_");
        if (file == nullptr) {
            continue;
        }
        const bool memoryColumn = m_videoMemoryTracking && !run.videoMemory.empty();
        String frames;
        AppendBenchmarkText(frames, "Frame, Time (ms), Delta (ms)%s\n", memoryColumn ? " , Memory (mb)" : "");
        for (size_t j = 0; j < run.timestamps.size(); ++j) {
            char line[1024];
            const float time = static_cast<float>(run.timestamps[j]) * 0.001f;
            const float delta =
                j == 0 ? 0.0f : static_cast<float>(run.timestamps[j] - run.timestamps[j - 1]) * 0.001f;
            if (memoryColumn) {
                const unsigned long long memory = j < run.videoMemory.size() ? run.videoMemory[j] >> 20 : 0;
                std::snprintf(line, sizeof(line), "%5i,%6.3f,%6.3f,%llu\n", static_cast<int>(j + 1),
                              static_cast<double>(time), static_cast<double>(delta), memory);
            } else {
                std::snprintf(line, sizeof(line), "%5i,%6.3f,%6.3f\n", static_cast<int>(j + 1),
                              static_cast<double>(time), static_cast<double>(delta));
            }
            frames += line;
        }
        std::fwrite(frames.data(), 1, frames.size(), file);
        std::fclose(file);
    }
}

} // namespace yv
