// Icons, cursors and bitmaps: the stand-in for the resources that modules carry and for the system's
// standard icons and cursors.
//
// A picture handle points at a Picture. The standard ones (arrow and hand cursors, application and error
// icons) are shared, live for the whole process and are never destroyed; every other picture belongs to
// the caller, who frees it with DestroyPicture (which ignores shared pictures, as the system ignores
// destroying a shared icon). A module's resources are a table of entries registered under the module's
// handle; each entry draws its picture, so the layer ships its own art as code. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace yv::os {

// Numbers as the image loader's type argument gives them.
enum class PictureType : uint32_t { Bitmap = 0, Icon = 1, Cursor = 2 };

// Standard resource ids.
constexpr uint32_t StandardArrowCursor = 32512;
constexpr uint32_t StandardHandCursor = 32649;
constexpr uint32_t StandardApplicationIcon = 32512;
constexpr uint32_t StandardErrorIcon = 32513;
constexpr uint32_t StandardWarningIcon = 32515;

struct Picture {
    PictureType type = PictureType::Bitmap;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, rows top-down
    uint32_t standardId = 0;      // the standard resource this is, 0 for module resources
    bool shared = false;
};

struct PictureResource {
    uint32_t id;
    PictureType type;
    int width;
    int height;
    int bitsPerPixel;
    // Fills width * height pixels.
    void (*draw)(uint32_t* pixels, int width, int height);
};

// Registers (or replaces) the resource table of a module; the table must outlive the process's use of it.
void RegisterPictureResources(const void* module, const PictureResource* resources, size_t count);

// A standard icon or cursor (shared), or null when the id is not a standard one of that type.
const Picture* LoadStandardPicture(PictureType type, uint32_t id);

// A module's picture as a new picture owned by the caller, scaled to width by height when those are not
// 0. Null with errorCode set (an errno value) when the module has no such resource of that type.
Picture* LoadModulePicture(const void* module, uint32_t id, PictureType type, int width, int height,
                           uint32_t& errorCode);

void DestroyPicture(const Picture* picture);

} // namespace yv::os
