#include "game/shell/YvResourceLoader.h"

#include "platform/os/Pictures.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t GamePictureRgb(int r, int g, int b) {
    const auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// A grove of dark conifers on a hill before a dusk sky with a low moon; the menu stands on the left.
void DrawLauncherBackground(uint32_t* pixels, int width, int height) {
    const float moonX = static_cast<float>(width) * 0.72f;
    const float moonY = static_cast<float>(height) * 0.28f;
    const float moonRadius = static_cast<float>(height) * 0.07f;
    for (int y = 0; y < height; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(height);
        for (int x = 0; x < width; ++x) {
            // Sky: deep blue at the top to a warm ember glow at the horizon.
            int r = static_cast<int>(18 + 150 * t * t);
            int g = static_cast<int>(22 + 70 * t * t);
            int b = static_cast<int>(58 + 20 * t);
            const float dx = static_cast<float>(x) - moonX;
            const float dy = static_cast<float>(y) - moonY;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < moonRadius) {
                r = 236;
                g = 226;
                b = 196;
            } else if (distance < moonRadius * 3.0f) {
                const float glow = 1.0f - (distance - moonRadius) / (moonRadius * 2.0f);
                r += static_cast<int>(40 * glow);
                g += static_cast<int>(38 * glow);
                b += static_cast<int>(30 * glow);
            }
            // The hill line and the trees on it.
            const float fx = static_cast<float>(x) / static_cast<float>(width);
            const float hill = 0.78f - 0.06f * std::sin(fx * 6.2832f * 1.3f + 0.8f);
            float top = hill;
            const float spacing = 0.055f;
            const float nearest = std::round(fx / spacing) * spacing;
            const float treeHeight = 0.16f + 0.07f * std::sin(nearest * 97.0f);
            const float half = std::fabs(fx - nearest) / (spacing * 0.5f);
            if (nearest > 0.38f && half < 1.0f) {
                top = std::fmin(top, hill - treeHeight * (1.0f - half));
            }
            if (t > top) {
                const int shade = static_cast<int>(10 + 14 * (t - top) / (1.0f - top + 0.001f));
                r = shade;
                g = shade + 8;
                b = shade + 4;
            }
            // A darker panel behind the menu keeps its text readable.
            if (fx < 0.34f) {
                r = r * 3 / 5;
                g = g * 3 / 5;
                b = b * 3 / 5;
            }
            pixels[y * width + x] = GamePictureRgb(r, g, b);
        }
    }
}

// A small conifer on a round green field.
void DrawGameIcon(uint32_t* pixels, int width, int height) {
    const float cx = static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(height) / 2.0f;
    const float radius = std::fmin(cx, cy) - 0.5f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            uint32_t pixel = 0x00000000u;
            if (dx * dx + dy * dy <= radius * radius) {
                pixel = GamePictureRgb(46, 92, 60);
                const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
                const float halfWidth = (fy - 0.15f) * 0.45f * static_cast<float>(width);
                if (fy > 0.15f && fy < 0.78f && std::fabs(dx) < halfWidth) {
                    pixel = GamePictureRgb(14, 36, 22);
                } else if (fy >= 0.78f && fy < 0.9f && std::fabs(dx) < static_cast<float>(width) * 0.06f) {
                    pixel = GamePictureRgb(70, 44, 24);
                }
            }
            pixels[y * width + x] = pixel;
        }
    }
}

// The options dialog's header: a green-black band with a gold rule at the bottom.
void DrawConfigHeader(uint32_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int shade = 18 + 40 * x / (width > 1 ? width - 1 : 1);
            pixels[y * width + x] = y >= height - 3 ? GamePictureRgb(200, 160, 64)
                                                    : GamePictureRgb(shade / 2, shade, shade * 2 / 3);
        }
    }
}

constexpr yv::os::PictureResource GamePictures[] = {
    {YvResourceLoader::IconGroupId, yv::os::PictureType::Icon, 32, 32, 32, &DrawGameIcon},
    {YvResourceLoader::LauncherBackgroundId, yv::os::PictureType::Bitmap,
     YvResourceLoader::LauncherBackgroundWidth, YvResourceLoader::LauncherBackgroundHeight, 32,
     &DrawLauncherBackground},
    {YvResourceLoader::ConfigHeaderId, yv::os::PictureType::Bitmap, 600, 50, 24, &DrawConfigHeader},
};

struct GameResourceName {
    const char* name;
    bool inExecutable; // else a standard system resource
    uint32_t id;
};

constexpr GameResourceName GameResourceNames[] = {
    {"Game_Icon", true, YvResourceLoader::IconGroupId},
    {"Launcher_Icon", true, YvResourceLoader::IconGroupId},
    {"Game_Cursor_Arrow", false, yv::os::StandardArrowCursor},
    {"Game_Cursor_Hand", false, yv::os::StandardHandCursor},
    {"Config_Bitmap_Header", true, YvResourceLoader::ConfigHeaderId},
    {"Launcher_Bitmap_Background", true, YvResourceLoader::LauncherBackgroundId},
};

} // namespace

YvResourceLoader::YvResourceLoader(yv::ModuleHandle module) : m_module(module) {
    yv::os::RegisterPictureResources(module, GamePictures, sizeof(GamePictures) / sizeof(GamePictures[0]));
}

bool YvResourceLoader::Resolve(const char* name, yv::ModuleHandle* module, uint32_t* id) {
    if (name == nullptr) {
        return false;
    }
    for (const GameResourceName& entry : GameResourceNames) {
        if (std::strcmp(entry.name, name) == 0) {
            *module = entry.inExecutable ? m_module : nullptr;
            *id = entry.id;
            return true;
        }
    }
    return false;
}
