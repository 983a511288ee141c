// Finds the platform layer's named pictures (icons, cursors, bitmaps): the game answers first for the
// names it knows, through yv::ResourceLoader::GameInterface (not owned; it outlives the table), then a
// built-in default table. Unresolvable or unloadable names are logged under "ResourceLoader" and give
// null. The caller owns what it receives: free it with os::DestroyPicture, which leaves the shared
// standard icons and cursors alone. Implemented once by yv::YvResourceLoaderImpl, reached through
// yv::GetResourceLoader. No locks: resolving only reads.
#pragma once

#include "platform/app/Module.h"
#include "platform/os/Pictures.h"

#include <cstdint>

namespace yv {

namespace ResourceLoader {
class GameInterface {
public:
    virtual ~GameInterface() = default;
    // The module (null for the system's standard resources) and resource id of a named resource;
    // false for names the game does not know.
    virtual bool Resolve(const char* name, ModuleHandle* module, uint32_t* id) = 0;
};
} // namespace ResourceLoader

using PictureHandle = const os::Picture*;

class IYvResourceLoader {
public:
    virtual ~IYvResourceLoader() = default;

    virtual void RegisterGameInterface(ResourceLoader::GameInterface* gameInterface) = 0;
    // Whether the game's interface resolves the name (false without one).
    virtual bool HasGameResource(const char* name) = 0;
    // A picture of the given type, scaled to width by height when those are not 0; flags are accepted
    // for the image loader's shape and change nothing here.
    virtual PictureHandle LoadImage(const char* name, os::PictureType type, int width, int height,
                                    uint32_t flags) = 0;
    virtual PictureHandle LoadBitmap(const char* name) = 0;
    virtual PictureHandle LoadIcon(const char* name) = 0;
    virtual PictureHandle LoadCursor(const char* name) = 0;
};

} // namespace yv
