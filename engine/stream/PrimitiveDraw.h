// Immediate primitive drawing: coloured quads, triangles, meshes and vertex lists from anywhere in the game,
// drawn at once through the render device or, with flag bit 10 (deferred) set, copied into a queue of at
// most 255 items that FlushPrimitives draws and empties at the end of the frame. Vertices are 32 bytes;
// quads take four per primitive, triangles three.
//
// Kinds: 0 world space with the fixed world transform, 1 world space with the current view transform, 2 a
// vertex list, 3 an indexed mesh. Without a current view only kind 0 is drawn. Materials of resource ids
// come from the installed resolver. Main thread only.
#pragma once

#include "engine/core/math/Matrix.h"

#include <cstdint>

namespace qel {

constexpr uint32_t PrimitiveVertexSize = 32;
constexpr uint32_t PrimitiveQueueCapacity = 255;
constexpr uint32_t PrimitiveFlag_Deferred = 0x400;

struct PrimitiveItem {
    uint32_t kind = 0;
    uint32_t count = 0;
    uint32_t renderFlags = 0;
    const void* material = nullptr;
    float value = 0.0f;
    const void* vertices = nullptr;
    const void* vertexFormat = nullptr;
    const void* extra = nullptr;
};

// The render flags of an item from the caller's flags: blend mode, depth and deferred bits, and the base
// (0x811000 world quads, 0x810000 view quads and meshes, 0 triangles).
uint32_t BuildPrimitiveFlags(uint32_t callerFlags, uint32_t base);

// The view transform and the resource resolver the drawing uses (null view: no current view).
void SetPrimitiveView(const Matrix* view);
void SetPrimitiveResourceResolver(const void* (*resolve)(uint32_t resourceId));

void DrawPrimitive(const PrimitiveItem& item);
void DrawQuads(uint32_t flags, const void* material, const void* vertices, uint32_t count, float value);
void DrawQuadsById(uint32_t flags, uint32_t resourceId, const void* vertices, uint32_t count);
void DrawViewQuads(uint32_t flags, uint32_t resourceId, const void* vertices, uint32_t count);
void DrawMesh(uint32_t flags, const void* material, const void* vertices, uint32_t count, const void* extra);
void DrawTriangles(uint32_t flags, uint32_t resourceId, const void* vertices, uint32_t count);
void DrawVertexList(const void* vertices, uint32_t count);
// Draws every queued item in order, releases the copies and empties the queue.
void FlushPrimitives();
uint32_t GetQueuedPrimitiveCount();

} // namespace qel
