// The game's side of the resource loader (yv::ResourceLoader::GameInterface): six names the game's
// executable answers, and the executable's own pictures, drawn by the program (the icon group 102, the
// launcher background 103 and the options dialog's header 104), registered for its module when the object
// is made. Registered with the resource loader by the process entry; lives as long as the process.
// Resolve is thread-safe (the table is fixed at construction).
#pragma once

#include "platform/app/IYvResourceLoader.h"

class YvResourceLoader : public yv::ResourceLoader::GameInterface {
public:
    static constexpr uint32_t IconGroupId = 102;
    static constexpr uint32_t LauncherBackgroundId = 103;
    static constexpr uint32_t ConfigHeaderId = 104;
    // The launcher background's size in pixels at 96 dots per inch.
    static constexpr int LauncherBackgroundWidth = 800;
    static constexpr int LauncherBackgroundHeight = 500;

    // module: the executable's module record, under which the pictures are registered.
    explicit YvResourceLoader(yv::ModuleHandle module);

    bool Resolve(const char* name, yv::ModuleHandle* module, uint32_t* id) override;

private:
    yv::ModuleHandle m_module;
};
