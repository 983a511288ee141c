// Monitor, display-mode and adapter records of the monitor service, and the owning handle through which
// the service and its callers hold monitor records.
//
// A yv::MonitorDesc owns its name and its list of display modes; its output and adapter pointers are
// borrowed from the monitor service (no reference is taken or released here) and are meaningful only until
// the service rebuilds its lists. yv::MonitorDescPtr owns at most one record: copying a handle clones the
// record, moving it hands the record over, Reset and the destructor release it. Callers that need a
// monitor's data beyond one read take a clone as a private snapshot and reset it when their operation ends.
// Nothing here takes a lock: a record must not be copied while the monitor service rebuilds its lists.
// When a record cannot be allocated the handle stays empty; a failing allocation inside a copy (name,
// modes) is passed on to the caller after what was built is released.
#pragma once

#include "platform/app/YvAllocator.h"

#include <cstdint>
#include <string>

namespace yv {

// The DXGI output and adapter interfaces of the graphics stand-in; only pointers are held here.
class IDXGIOutput;
class IDXGIAdapter;
// The system's handle of a monitor.
using MonitorHandle = void*;

// A rectangle in desktop coordinates.
struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The spanned-display information of a display mode.
struct SpannedModeInfo {
    // kind: 0 not spanned, 1 a mode of the NVIDIA display grid, 2 one of the AMD display grid.
    uint32_t kind = 0;
    bool bezelCorrected = false;
    int32_t primaryLeft = 0;
    int32_t primaryTop = 0;
    uint32_t primaryWidth = 0;
    uint32_t primaryHeight = 0;
    uint32_t totalWidth = 0;
    uint32_t totalHeight = 0;
    float primaryAspect = 0.0f;

    // Every field zero.
    SpannedModeInfo& Clear();
    // Displays across and down: total ÷ primary rounded to the nearest integer; 1 when not spanned
    // (or when the primary size is unknown).
    uint32_t DisplaysAcross() const;
    uint32_t DisplaysDown() const;
};

// One display mode of a monitor; plain data, copied whole.
struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0; // hertz
    SpannedModeInfo spannedMode;
    uint32_t stereoKind = 0;      // 3 and 4 are stereoscopic
    uint32_t exclusivityKind = 0; // 0 anywhere, 1 only in exclusive fullscreen, 2 never there
    bool hdr = false;
    bool dlss = false;
};

// The output's HDR capabilities: chromaticities (x then y), luminances in nits and its colour space.
struct HdrDescription {
    float redPrimary[2] = {0.0f, 0.0f};
    float greenPrimary[2] = {0.0f, 0.0f};
    float bluePrimary[2] = {0.0f, 0.0f};
    float whitePoint[2] = {0.0f, 0.0f};
    float minLuminance = 0.0f;
    float maxLuminance = 0.0f; // read as the monitor's peak luminance
    float maxFullFrameLuminance = 0.0f;
    uint32_t colorSpace = 0;
};

struct MonitorDesc {
    IDXGIOutput* output = nullptr; // borrowed
    MonitorHandle monitor = nullptr;
    std::string name;
    Vector<DisplayMode> displayModes;
    Rect monitorRect = {0, 0, 0, 0};
    Rect workArea = {0, 0, 0, 0};
    float pixelAspectRatio = 0.0f;   // (h resolution × v size) ÷ (v resolution × h size), sizes in mm
    float aspectRatio = 0.0f;        // h size ÷ v size in mm
    IDXGIAdapter* adapter = nullptr; // borrowed
    uint32_t displayDeviceNumber = 0;
    bool stereoSupported = false;
    bool hdrSupported = false;
    HdrDescription hdr;
};

// Owns zero or one record. The monitor service's list never holds an empty handle.
class MonitorDescPtr {
public:
    MonitorDescPtr() = default;
    // Clones the other's record (empty when it is empty or the allocation fails).
    MonitorDescPtr(const MonitorDescPtr& other);
    MonitorDescPtr& operator=(const MonitorDescPtr& other);
    // Hands the record over without cloning; the other handle becomes empty.
    MonitorDescPtr(MonitorDescPtr&& other) noexcept;
    MonitorDescPtr& operator=(MonitorDescPtr&& other) noexcept;
    ~MonitorDescPtr() { Reset(); }

    // Releases the record (modes, then name, then the record); an empty handle stays empty.
    void Reset();

    MonitorDesc* Get() const { return m_desc; }
    MonitorDesc* operator->() const { return m_desc; }
    MonitorDesc& operator*() const { return *m_desc; }
    explicit operator bool() const { return m_desc != nullptr; }

    // Takes ownership of a record made with new; for the functions below.
    void Adopt(MonitorDesc* desc);

private:
    MonitorDesc* m_desc = nullptr;
};

// A new all-zero record in the handle (its previous record is released); empty when allocation fails.
void NewMonitorDesc(MonitorDescPtr& handle);
// Copies every field of the source into the destination (name and modes are the destination's own;
// output and adapter stay borrowed). Returns the destination.
MonitorDesc& CopyMonitorDesc(MonitorDesc& destination, const MonitorDesc& source);
// The destination becomes a clone of the source's record, or empty when the source is empty or the
// record cannot be allocated. Returns the destination.
MonitorDescPtr& CloneMonitorDesc(MonitorDescPtr& destination, const MonitorDescPtr& source);

// The monitor name "%i (%s(%i))": output number within its adapter + 1, the adapter's description,
// adapter number + 1.
std::string FormatMonitorName(int outputIndex, const char* adapterDescription, int adapterIndex);

// One entry of the monitor service's adapter list. The adapter reference belongs to the list, which
// releases it when it is rebuilt; destroying the entry only releases the description.
struct AdapterDesc {
    IDXGIAdapter* adapter = nullptr;
    String description; // UTF-8, converted from the adapter's description
};

} // namespace yv
