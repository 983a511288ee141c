#include "platform/app/YvResourceLoaderImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/log/IYvLog.h"

#include <cstring>
#include <new>

namespace yv {

namespace {

// The options dialog's header: a dark band fading to the right with a thin gold rule at the bottom.
void DrawHeaderBitmap(uint32_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t shade = 0x20u + static_cast<uint32_t>(0x30 * x / (width > 1 ? width - 1 : 1));
            const bool rule = y >= height - 3;
            pixels[y * width + x] =
                rule ? 0xFFC8A040u : (0xFF000000u | (shade / 2) << 16 | shade << 8 | (shade / 2));
        }
    }
}

constexpr os::PictureResource LayerPictures[] = {
    {YvResourceLoaderImpl::HeaderBitmapId, os::PictureType::Bitmap, 600, 50, 24, &DrawHeaderBitmap},
};

void LogResourceFailure(const char* format, const char* name) {
    if (IYvLog* log = GetLog()) {
        log->Log("ResourceLoader", format, name);
    }
}

} // namespace

const DefaultLoader::Entry* DefaultLoader::GetEntries() {
    // Built once, on first use; thread-safe through the local static's initialisation.
    static const Entry entries[EntryCount] = {
        {"Native_Cursor", nullptr, os::StandardArrowCursor},
        {"Dialog_Assert_Icon", nullptr, os::StandardErrorIcon},
        {"Dialog_Exception_Icon", nullptr, os::StandardErrorIcon},
        {"Launcher_Icon", nullptr, os::StandardApplicationIcon},
        {"Launcher_Cursor_Arrow", nullptr, os::StandardArrowCursor},
        {"Config_Bitmap_Header", GetOwnModule(), YvResourceLoaderImpl::HeaderBitmapId},
        {"Game_Icon", nullptr, os::StandardApplicationIcon},
        {"Game_Cursor_Arrow", nullptr, os::StandardArrowCursor},
        {"Game_Cursor_Hand", nullptr, os::StandardHandCursor},
    };
    return entries;
}

bool DefaultLoader::Resolve(const char* name, ModuleHandle* module, uint32_t* id) const {
    const Entry* entries = GetEntries();
    for (size_t i = 0; i < EntryCount; ++i) {
        if (std::strcmp(entries[i].name, name) == 0) {
            *module = entries[i].module;
            *id = entries[i].id;
            return true;
        }
    }
    return false;
}

YvResourceLoaderImpl::YvResourceLoaderImpl() : m_defaultLoader(new (std::nothrow) DefaultLoader) {
    os::RegisterPictureResources(GetOwnModule(), LayerPictures,
                                 sizeof(LayerPictures) / sizeof(LayerPictures[0]));
}

YvResourceLoaderImpl::~YvResourceLoaderImpl() {
    delete m_defaultLoader;
}

bool YvResourceLoaderImpl::HasGameResource(const char* name) {
    ModuleHandle module = nullptr;
    uint32_t id = 0;
    return name != nullptr && m_gameInterface != nullptr && m_gameInterface->Resolve(name, &module, &id);
}

bool YvResourceLoaderImpl::ResolveName(const char* name, ModuleHandle* module, uint32_t* id) {
    if (name != nullptr) {
        if (m_gameInterface != nullptr && m_gameInterface->Resolve(name, module, id)) {
            return true;
        }
        if (m_defaultLoader != nullptr && m_defaultLoader->Resolve(name, module, id)) {
            return true;
        }
    }
    LogResourceFailure("Failed to resolve resource \"%s\".", name != nullptr ? name : "");
    return false;
}

PictureHandle YvResourceLoaderImpl::LoadTyped(const char* name, os::PictureType type, const char* failure) {
    ModuleHandle module = nullptr;
    uint32_t id = 0;
    if (!ResolveName(name, &module, &id)) {
        return nullptr;
    }
    PictureHandle picture = nullptr;
    if (module == nullptr) {
        picture = os::LoadStandardPicture(type, id);
    } else {
        uint32_t error = 0;
        picture = os::LoadModulePicture(module, id, type, 0, 0, error);
    }
    if (picture == nullptr) {
        LogResourceFailure(failure, name);
    }
    return picture;
}

PictureHandle YvResourceLoaderImpl::LoadBitmap(const char* name) {
    return LoadTyped(name, os::PictureType::Bitmap, "Failed to load bitmap \"%s\".");
}

PictureHandle YvResourceLoaderImpl::LoadIcon(const char* name) {
    return LoadTyped(name, os::PictureType::Icon, "Failed to load icon \"%s\".");
}

PictureHandle YvResourceLoaderImpl::LoadCursor(const char* name) {
    return LoadTyped(name, os::PictureType::Cursor, "Failed to load cursor \"%s\".");
}

PictureHandle YvResourceLoaderImpl::LoadImage(const char* name, os::PictureType type, int width, int height,
                                              uint32_t) {
    ModuleHandle module = nullptr;
    uint32_t id = 0;
    if (!ResolveName(name, &module, &id)) {
        return nullptr;
    }
    uint32_t error = 0;
    PictureHandle picture = nullptr;
    if (module == nullptr) {
        picture = os::LoadStandardPicture(type, id);
        error = 2; // no such standard resource
    } else {
        picture = os::LoadModulePicture(module, id, type, width, height, error);
    }
    if (picture == nullptr) {
        if (IYvLog* log = GetLog()) {
            log->Log("ResourceLoader", "Failed to load image \"%s\": \"%s\" (0x%08x)", name,
                     GetSystemErrorText(error).c_str(), error);
        }
    }
    return picture;
}

} // namespace yv
