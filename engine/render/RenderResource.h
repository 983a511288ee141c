// Interfaces of the empty render objects that the render device makes for the resource sections and that
// the sections fill with section data: render resources (textures, render models, model data, SH resources,
// cube LUTs), materials and shader libraries.
//
// Header only (pure interfaces), so that the resolve system's section classes reach them through virtual
// calls without linking the render library. An object is destroyed only through its own Release/Destroy.
// Section code calls them on the main thread, or under the type-5 render-resource section's lock.
#pragma once

#include <cstdint>

namespace qel {

class RenderResource {
public:
    // Destroys the resource.
    virtual void Release() = 0;
    // Copies `length` bytes to `offset` of the resource's data, growing it when the data end beyond it.
    virtual void WriteData(const uint8_t* bytes, uint32_t offset, uint32_t length) = 0;
    // The resource's data (null while it has none).
    virtual void* GetData() = 0;
    // The data are complete: build what the device needs from them.
    virtual void Finalise() = 0;
    // Drops the data and gives the resource fresh storage of `size` bytes (a reload follows).
    virtual void Reset(uint32_t size) = 0;

protected:
    virtual ~RenderResource() = default;
};

class Material {
public:
    // Builds the material from a data buffer of the render device's staging memory and takes the buffer
    // over (it is freed with the material).
    virtual void Build(void* buffer, uint32_t size) = 0;
    // Frees the material and the buffer it took over.
    virtual void Destroy() = 0;

protected:
    virtual ~Material() = default;
};

class ShaderLib {
public:
    // Takes section bytes at `offset`; `last` is set on the piece that ends at the library's size.
    virtual void TakeBytes(const uint8_t* bytes, uint32_t offset, uint32_t length, bool last) = 0;
    // The library's bytes.
    virtual void* GetData() = 0;
    // Destroys the library.
    virtual void Release() = 0;

protected:
    virtual ~ShaderLib() = default;
};

} // namespace qel
