// A private X server for tests that need a real X11 display (windows that take focus, present, screenshots):
// Xvfb is started on a display number it picks itself (-displayfd), DISPLAY points at it for the lifetime of
// the object, and the server is ended (and reaped) when the object goes. Start-up and shut-down waits are
// bounded; when Xvfb is not installed or does not come up, IsRunning() is false and the test should skip.
//
// Also here: the folder where tests leave files for people to look at (screenshots), and a small PNG writer
// for 8-bit RGBA pixels (for an SDL renderer: SDL_RenderReadPixels with SDL_PIXELFORMAT_ABGR8888 gives
// bytes in R, G, B, A order on little-endian machines).
//
// Not thread-safe: create and destroy on the test's main thread, before SDL's video subsystem starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ash::testing {

class XvfbServer {
public:
    // Starts Xvfb with one screen of the given size and depth and waits up to startTimeoutMs for it.
    explicit XvfbServer(int width = 1920, int height = 1080, int depth = 24, int startTimeoutMs = 10000);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool IsRunning() const { return m_pid > 0 && !m_display.empty(); }
    // ":N" while running, else empty.
    const std::string& Display() const { return m_display; }
    // Why the server is not running (empty when it runs).
    const std::string& Error() const { return m_error; }

private:
    void Stop();

    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
    std::optional<std::string> m_previousDisplay;
};

// The folder for files a test run leaves behind for inspection: $ASH_TEST_OUTPUT when set, else
// "test-output" in the working directory (CTest runs each test binary in its folder of the build tree).
// Made when missing; the name is returned with a trailing '/'. Empty when it cannot be made.
std::string TestOutputFolder();

// Writes width x height pixels of 8-bit RGBA (rows `pitch` bytes apart) as a PNG file. False when the file
// cannot be written or the size is 0.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba, size_t pitch);

} // namespace ash::testing
