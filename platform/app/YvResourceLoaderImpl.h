// The one implementation of yv::IYvResourceLoader, with its default table (yv::DefaultLoader). Creating
// it registers the platform layer's own pictures (the options dialog's header bitmap 206) under the
// layer's module.
#pragma once

#include "platform/app/IYvResourceLoader.h"

namespace yv {

// The nine names every build knows: standard cursors and icons, and the layer's header bitmap.
class DefaultLoader {
public:
    struct Entry {
        char name[128];
        ModuleHandle module; // null: the system's standard resources
        uint32_t id;
    };
    static constexpr size_t EntryCount = 9;

    // Exact, case-sensitive match of the whole name; false when the name is not in the table.
    bool Resolve(const char* name, ModuleHandle* module, uint32_t* id) const;
    static const Entry* GetEntries();
};

class YvResourceLoaderImpl : public IYvResourceLoader {
public:
    static constexpr uint32_t HeaderBitmapId = 206;

    YvResourceLoaderImpl();
    ~YvResourceLoaderImpl() override;

    void RegisterGameInterface(ResourceLoader::GameInterface* gameInterface) override {
        m_gameInterface = gameInterface;
    }
    ResourceLoader::GameInterface* GetGameInterface() const { return m_gameInterface; }

    bool HasGameResource(const char* name) override;
    PictureHandle LoadImage(const char* name, os::PictureType type, int width, int height,
                            uint32_t flags) override;
    PictureHandle LoadBitmap(const char* name) override;
    PictureHandle LoadIcon(const char* name) override;
    PictureHandle LoadCursor(const char* name) override;

private:
    bool ResolveName(const char* name, ModuleHandle* module, uint32_t* id);
    PictureHandle LoadTyped(const char* name, os::PictureType type, const char* failure);

    DefaultLoader* m_defaultLoader;
    ResourceLoader::GameInterface* m_gameInterface = nullptr;
};

} // namespace yv
