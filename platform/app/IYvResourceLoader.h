// Finds the platform layer's named resources (icons, cursors, bitmaps, dialogs); the game can answer for
// its own names through yv::ResourceLoader::GameInterface (not owned; it outlives the table).
// Implemented once by yv::YvResourceLoaderImpl, reached through yv::GetResourceLoader.
#pragma once

#include "platform/app/Module.h"

#include <cstdint>

namespace yv {

namespace ResourceLoader {
class GameInterface {
public:
    virtual ~GameInterface() = default;
    // The module and resource id of a named resource; false for names the game does not know.
    virtual bool Resolve(const char* name, ModuleHandle* module, uint32_t* id) = 0;
};
} // namespace ResourceLoader

class IYvResourceLoader {
public:
    virtual ~IYvResourceLoader() = default;

    virtual void RegisterGameInterface(ResourceLoader::GameInterface* gameInterface) = 0;
};

} // namespace yv
