// The PC game shell: the one object through which the engine reaches the program around it. It shows the
// engine's fatal errors in the platform fail dialog, holds the command line and the start unit, builds the
// paths of .drm files, stream groups, stream layers and pad-vibration data under the data root, runs the
// shell frame of the main loop (the platform update and the per-frame callbacks) and keeps the exit request
// with its blockers and the quit request.
//
// Created once by the process entry and installed as the engine's game shell; main thread only, except
// ShowFailDialog (any thread, serialised by the fatal path). The process-wide values (data root, running
// flag, quit request, command-line records) live from start-up to exit. Texts longer than their fields are
// cut to the field; path rules write into the caller's buffer of at least PathBufferSize bytes.
#pragma once

#include "engine/core/GameShell.h"
#include "engine/render/PCRenderSettings.h"

#include <cstdint>
#include <vector>

namespace qel {

class PCGameShell;

// An object that wants a call once per shell frame. Its destructor removes it from the shell's list.
class UpdateLoopCallback {
public:
    virtual ~UpdateLoopCallback();
    virtual void Update() = 0;
};

class PCGameShell : public GameShell {
public:
    static constexpr uint32_t CommandLineSize = 1024;
    static constexpr uint32_t StartUnitNameSize = 128;
    static constexpr uint32_t BenchmarkPathSize = 2048;
    static constexpr uint32_t PathBufferSize = 260;
    static constexpr const char* ArgumentFileName = "ZYN.arg";

    PCGameShell();
    ~PCGameShell() override;

    // Codes above 9 show the fail dialog's error form, others its assert form. The answer maps to:
    // 0 or 3 -> 1, 2 -> 0, 4 -> 2, anything else -> 3; a dialog that could not be shown (no display) answers
    // FailDialogNotShown, whatever the fail dialog's own answer. Needs the platform component table.
    int ShowFailDialog(const char* message, int code) override;

    // Unreadable or undecodable game data: the fatal error with the data-error text and the details.
    void ReportDataError(const char* details) override;

    // A fatal error nobody could answer (no dialog could be shown): "Fatal error: <message>" goes to the
    // standard error the game was started with (the log already has it), the exit status becomes
    // FatalErrorExitStatus and the run ends as if quit: the shell stops running at once, so every wait
    // in progress ends, and the next shell frame answers false. Any thread.
    void EndRunAfterFatalError(const char* message) override;

    // Exit statuses of a run that ended as a failure (0 is a run that ended normally).
    static constexpr int FatalErrorExitStatus = 1;
    static constexpr int BenchmarkFailedExitStatus = 2;
    // The process's exit status; the first failure's status is kept. Any thread.
    static int GetExitStatus();
    static void SetFailureExitStatus(int status);
    // Whether a fatal error ended the run.
    static bool IsEndedByFatalError();

    // "<data root><name>.drm".
    void GetResourcePath(char* buffer, const char* name) const;
    void ResetCachedValues();
    // The swap chain's width over its height (0 before a swap chain exists), that relative to 4:3, and
    // whether it is wider than 4:3.
    float GetAspectRatio() const;
    float GetRelativeAspectRatio() const { return GetAspectRatio() * 0.75f; }
    bool IsWideScreen() const { return GetAspectRatio() > 1.33334f; }
    bool IsWideVariant() const { return false; }
    // Queries of the shell interface that this shell answers with 0.
    int ZeroQuery1() const { return 0; }
    int ZeroQuery2() const { return 0; }
    int ZeroQuery3() const { return 0; }

    // The exit request: blocked while any blocker bit is set; an exit asked for while blocked happens when
    // the last blocker is removed.
    void RequestExit();
    void AddExitBlocks(uint32_t mask) { m_exitBlocks |= mask; }
    void RemoveExitBlocks(uint32_t mask);
    // Stores the flag; a change records the millisecond tick of the change.
    void SetExitRequested(bool requested);
    bool IsExitRequested() const { return m_exitRequested; }
    uint32_t GetExitBlocks() const { return m_exitBlocks; }
    uint32_t GetExitRequestTime() const { return m_exitRequestTime; }
    void SetAuxFlag(bool value) { m_auxFlag = value; }
    bool GetAuxFlag() const { return m_auxFlag; }

    // The platform update of one shell frame: the application's frame update (a failed update asks for the
    // exit), then the focus pause. While the game may pause (no game-state change pending; Playing, or
    // Menuing outside the legal, profile-load, calibration and DLC-mount screens and a busy members
    // screen; no death reset, pause-manager lock or co-op session) and the game window is in the
    // background, the shell holds the pause "SystemPause" of group 11 (not entered in photo mode) and,
    // from the second background frame on, blocks in 100 ms sleeps with frame steps until the window is
    // in the foreground again; the next frame in the foreground releases it. Answers the frame update.
    bool Update(float seconds);

    const char* GetCommandLine() const { return m_commandLine; }
    const char* GetStartUnitName() const { return m_startUnitName; }
    void SetStartUnitName(const char* name);
    const char* GetArgumentFileName() const { return m_argumentFileName; }
    bool systemLinkHost = false;
    bool systemLinkJoin = false;
    bool fullCollectPending = false;
    float cachedValueA = -1.0f;
    float cachedValueB = -1.0f;
    // The render-device settings: the device's defaults until InitRenderSettings; the device manager gets
    // a copy when it is created.
    PCRenderSettings renderSettings;
    PCRenderSettings& GetRenderSettings() { return renderSettings; }
    const PCRenderSettings& GetRenderSettings() const { return renderSettings; }
    // The render settings from the application's display settings (ConvertDisplaySettings); keeps the
    // defaults without an application. Always true.
    bool InitRenderSettings();

    // The process-wide shell (null outside its lifetime).
    static PCGameShell* Get();

    // Copies the command line and records "-benchmarkini <path>", "-setup"/"-config" and "GUI"; logs the
    // current and working directories under "Main".
    static void ParseCommandLine(const char* text);
    static const char* GetBenchmarkSettingsPath();
    static int32_t GetSetupMode(); // 0 none, 1 "-setup", 2 "-config"
    static bool IsGuiMode();

    // The shell frame of the main loop, step in 30 Hz units: sound, input devices, the sound queue, delayed
    // instance deaths, the scripts, a script garbage-collection step (the full collection after a unit
    // dump), the scene's job flush, the per-frame callbacks, the changed script maps, the platform update
    // and the benchmark control (FrameServices not connected are skipped); answers the running flag.
    static bool Frame(float step);
    // The work units of one incremental collection step: a sixteenth of the object count, at least 100.
    static uint32_t GarbageStepUnits(uint32_t objectCount);
    // The frame of wait loops (movies, stream loads): the birth budget (10000 while a movie plays, else
    // 2000), input, the sound queue, a full collection, the UI services, users, saves, notifications, the
    // platform update and the network manager's pump; answers the running flag.
    static bool WaitFrame(float step);
    // The running flag of the last shell frame; false at once when a fatal error ended the run.
    static bool IsRunning();
    static void RequestQuit();
    static bool IsQuitRequested();
    static bool IsFocusPauseHeld();
    static void AddFrameCallback(UpdateLoopCallback* callback);
    static void RemoveFrameCallback(UpdateLoopCallback* callback);

    // The data root: the main archive's data folder name followed by a backslash.
    static void SetDataRoot(const char* rootName);
    static const char* GetDataRoot();
    static void BuildResourcePath(char* buffer, const char* name);
    // True with the bare name when path is "<data root><name>.drm" (no backslash after the root, name not
    // empty, the extension from the first dot on is ".drm" in any letter case); else the buffer is untouched.
    static bool GetResourceName(char* buffer, const char* path);
    static void BuildStreamGroupPath(char* buffer, const char* name);
    static void BuildStreamLayerPath(char* buffer, const char* name);
    static void BuildPadShockPath(char* buffer, const char* fileName);

    // Forgets the process-wide values (start of a run; tests).
    static void ResetProcessState();

private:
    char m_commandLine[CommandLineSize] = {};
    char m_startUnitName[StartUnitNameSize] = {};
    char m_argumentFileName[256] = {};
    bool m_exitRequested = false;
    bool m_auxFlag = false;
    uint32_t m_exitBlocks = 0;
    uint32_t m_exitRequestTime = 0;
    std::vector<UpdateLoopCallback*> m_frameCallbacks;

    friend class UpdateLoopCallback;
};

// The aspect ratio of the swap chain's active view (0 before a swap chain exists).
float GetActiveViewAspectRatio();

} // namespace qel
