#include "platform/os/Pictures.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace yv::os {

namespace {

struct PictureTable {
    const PictureResource* resources;
    size_t count;
};

std::mutex s_pictureLock;
std::map<const void*, PictureTable>& PictureTables() {
    static std::map<const void*, PictureTable> tables;
    return tables;
}

// The application icon: a dark rounded badge with a light diamond.
void DrawApplicationIcon(uint32_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x * 2 - width + 1;
            const int dy = y * 2 - height + 1;
            const bool diamond = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) < width;
            pixels[y * width + x] = diamond ? 0xFFE8D9B0u : 0xFF2E4A3Au;
        }
    }
}

// The error icon: a red disc with a white bar across.
void DrawErrorIcon(uint32_t* pixels, int width, int height) {
    const int radius = width / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            const bool disc = dx * dx + dy * dy <= radius * radius;
            const bool bar = dy >= -height / 10 && dy <= height / 10 && dx > -radius / 2 && dx < radius / 2;
            pixels[y * width + x] = !disc ? 0x00000000u : bar ? 0xFFFFFFFFu : 0xFFD03030u;
        }
    }
}

// The warning icon: a yellow triangle with a dark bar and dot.
void DrawWarningIcon(uint32_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x * 2 - width + 1;
            const bool triangle = (dx < 0 ? -dx : dx) <= y + 1;
            const bool mark = (dx >= -2 && dx <= 1) && ((y >= height / 3 && y < height * 2 / 3) ||
                                                        (y >= height * 3 / 4 && y < height * 3 / 4 + 3));
            pixels[y * width + x] = !triangle ? 0x00000000u : mark ? 0xFF202020u : 0xFFF0C020u;
        }
    }
}

Picture MakeStandardPicture(PictureType type, uint32_t id, void (*draw)(uint32_t*, int, int)) {
    Picture picture;
    picture.type = type;
    picture.width = 32;
    picture.height = 32;
    picture.pixels.assign(32 * 32, 0u);
    if (draw != nullptr) {
        draw(picture.pixels.data(), 32, 32);
    }
    picture.standardId = id;
    picture.shared = true;
    return picture;
}

} // namespace

void RegisterPictureResources(const void* module, const PictureResource* resources, size_t count) {
    std::lock_guard<std::mutex> guard(s_pictureLock);
    PictureTables()[module] = PictureTable{resources, count};
}

const Picture* LoadStandardPicture(PictureType type, uint32_t id) {
    // Cursors are drawn by the windowing system from their standard id; their pixels stay empty.
    static const Picture arrow = MakeStandardPicture(PictureType::Cursor, StandardArrowCursor, nullptr);
    static const Picture hand = MakeStandardPicture(PictureType::Cursor, StandardHandCursor, nullptr);
    static const Picture application =
        MakeStandardPicture(PictureType::Icon, StandardApplicationIcon, &DrawApplicationIcon);
    static const Picture error = MakeStandardPicture(PictureType::Icon, StandardErrorIcon, &DrawErrorIcon);
    static const Picture warning =
        MakeStandardPicture(PictureType::Icon, StandardWarningIcon, &DrawWarningIcon);
    if (type == PictureType::Cursor) {
        return id == StandardArrowCursor ? &arrow : id == StandardHandCursor ? &hand : nullptr;
    }
    if (type == PictureType::Icon) {
        if (id == StandardWarningIcon) {
            return &warning;
        }
        return id == StandardApplicationIcon ? &application : id == StandardErrorIcon ? &error : nullptr;
    }
    return nullptr;
}

Picture* LoadModulePicture(const void* module, uint32_t id, PictureType type, int width, int height,
                           uint32_t& errorCode) {
    const PictureResource* found = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_pictureLock);
        const auto table = PictureTables().find(module);
        if (table != PictureTables().end()) {
            for (size_t i = 0; i < table->second.count; ++i) {
                const PictureResource& resource = table->second.resources[i];
                if (resource.id == id && resource.type == type) {
                    found = &resource;
                    break;
                }
            }
        }
    }
    if (found == nullptr || found->width <= 0 || found->height <= 0 || found->draw == nullptr) {
        errorCode = ENOENT;
        return nullptr;
    }
    if (width < 0 || height < 0) {
        errorCode = EINVAL;
        return nullptr;
    }
    std::vector<uint32_t> source(static_cast<size_t>(found->width) * static_cast<size_t>(found->height), 0u);
    found->draw(source.data(), found->width, found->height);

    Picture* picture = new Picture;
    picture->type = type;
    picture->bitsPerPixel = found->bitsPerPixel;
    picture->width = width != 0 ? width : found->width;
    picture->height = height != 0 ? height : found->height;
    if (picture->width == found->width && picture->height == found->height) {
        picture->pixels = std::move(source);
    } else {
        // Nearest-neighbour scaling to the size asked for.
        picture->pixels.resize(static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height));
        for (int y = 0; y < picture->height; ++y) {
            const int sy = static_cast<int>(static_cast<int64_t>(y) * found->height / picture->height);
            for (int x = 0; x < picture->width; ++x) {
                const int sx = static_cast<int>(static_cast<int64_t>(x) * found->width / picture->width);
                picture->pixels[static_cast<size_t>(y) * picture->width + x] =
                    source[static_cast<size_t>(sy) * found->width + sx];
            }
        }
    }
    return picture;
}

void DestroyPicture(const Picture* picture) {
    if (picture != nullptr && !picture->shared) {
        delete picture;
    }
}

} // namespace yv::os
