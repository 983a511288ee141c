#include "engine/stream/PrimitiveDraw.h"

#include "engine/render/CommonRenderDevice.h"

#include <cstring>
#include <new>

namespace qel {

namespace {

constexpr uint32_t PrimitiveBaseWorldQuads = 0x811000;
constexpr uint32_t PrimitiveBaseViewQuads = 0x810000;
constexpr uint32_t PrimitiveWorldDrawFlags = 0x10600000;
constexpr uint32_t PrimitiveViewDrawFlags = 0x600000;
constexpr uint32_t PrimitiveMeshStateMask = 0x3AFFFF;

struct PrimitiveQueue {
    PrimitiveItem items[PrimitiveQueueCapacity];
    uint32_t count = 0;
    Matrix view;
    bool hasView = false;
    const void* (*resolve)(uint32_t) = nullptr;
};

PrimitiveQueue& Queue() {
    static PrimitiveQueue queue;
    return queue;
}

const void* PrimitiveMaterial(uint32_t resourceId) {
    return Queue().resolve != nullptr ? Queue().resolve(resourceId) : nullptr;
}

// Draws at once, or queues a copy of the vertices (verticesPerPrimitive each) when the item is deferred.
void PrimitiveSubmit(uint32_t callerFlags, PrimitiveItem item, uint32_t verticesPerPrimitive) {
    if ((callerFlags & PrimitiveFlag_Deferred) == 0) {
        DrawPrimitive(item);
        return;
    }
    PrimitiveQueue& queue = Queue();
    if (queue.count >= PrimitiveQueueCapacity) {
        return; // the queue is full: the item is dropped
    }
    const size_t bytes = size_t(item.count) * verticesPerPrimitive * PrimitiveVertexSize;
    uint8_t* copy = nullptr;
    if (bytes > 0 && item.vertices != nullptr) {
        copy = new (std::nothrow) uint8_t[bytes];
        if (copy == nullptr) {
            return;
        }
        std::memcpy(copy, item.vertices, bytes);
    }
    item.vertices = copy;
    queue.items[queue.count++] = item;
}

} // namespace

uint32_t BuildPrimitiveFlags(uint32_t callerFlags, uint32_t base) {
    uint32_t blend = (callerFlags & (1u << 13)) != 0 ? 0u : 1u;
    if ((callerFlags & 0xFu) == 1) {
        blend = 3;
    } else if ((callerFlags & 0xFu) == 2) {
        blend = 2;
    }
    uint32_t flags = base | blend;
    if ((callerFlags & (1u << 4)) == 0) {
        flags |= 0x40u;
    }
    if ((callerFlags & PrimitiveFlag_Deferred) != 0) {
        flags |= 0x600u;
    }
    return flags;
}

void SetPrimitiveView(const Matrix* view) {
    Queue().hasView = view != nullptr;
    if (view != nullptr) {
        Queue().view = *view;
    }
}

void SetPrimitiveResourceResolver(const void* (*resolve)(uint32_t resourceId)) {
    Queue().resolve = resolve;
}

void DrawPrimitive(const PrimitiveItem& item) {
    CommonRenderDevice* device = CommonRenderDevice::Get();
    const PrimitiveQueue& queue = Queue();
    if (device == nullptr || (!queue.hasView && item.kind != 0)) {
        return;
    }
    switch (item.kind) {
    case 0:
        device->DrawPrimitive(Matrix::Identity(), item.material, item.vertices, item.count,
                              item.renderFlags | PrimitiveWorldDrawFlags, item.value);
        break;
    case 1:
        device->DrawPrimitive(queue.view, item.material, item.vertices, item.count,
                              item.renderFlags | PrimitiveViewDrawFlags, item.value);
        break;
    case 2:
        device->DrawVertexList(queue.view, item.vertices, item.count,
                               item.renderFlags | PrimitiveViewDrawFlags, 0.0f);
        break;
    case 3:
        device->DrawIndexedPrimitive(queue.view, item.vertices, item.vertexFormat, 0, 0, item.count,
                                     item.renderFlags, item.material, item.extra, 0.0f,
                                     PrimitiveMeshStateMask);
        break;
    default:
        break;
    }
}

void DrawQuads(uint32_t flags, const void* material, const void* vertices, uint32_t count, float value) {
    PrimitiveItem item;
    item.kind = 0;
    item.count = count;
    item.renderFlags = BuildPrimitiveFlags(flags, PrimitiveBaseWorldQuads);
    item.material = material;
    item.value = value;
    item.vertices = vertices;
    PrimitiveSubmit(flags, item, 4);
}

void DrawQuadsById(uint32_t flags, uint32_t resourceId, const void* vertices, uint32_t count) {
    float value = 0.0f;
    if (vertices != nullptr && count > 0) {
        std::memcpy(&value, static_cast<const uint8_t*>(vertices) + 8, sizeof(value));
    }
    DrawQuads(flags | PrimitiveFlag_Deferred, PrimitiveMaterial(resourceId), vertices, count, value);
}

void DrawViewQuads(uint32_t flags, uint32_t resourceId, const void* vertices, uint32_t count) {
    PrimitiveItem item;
    item.kind = 1;
    item.count = count;
    item.renderFlags = BuildPrimitiveFlags(flags, PrimitiveBaseViewQuads);
    item.material = PrimitiveMaterial(resourceId);
    item.vertices = vertices;
    PrimitiveSubmit(flags, item, 4);
}

void DrawMesh(uint32_t flags, const void* material, const void* vertices, uint32_t count, const void* extra) {
    PrimitiveItem item;
    item.kind = 3;
    item.count = count;
    item.renderFlags = BuildPrimitiveFlags(flags, PrimitiveBaseViewQuads);
    item.material = material;
    item.vertices = vertices;
    item.extra = extra;
    CommonRenderDevice* device = CommonRenderDevice::Get();
    item.vertexFormat = device != nullptr ? device->GetDefaultVertexFormat() : nullptr;
    PrimitiveSubmit(flags, item, 4);
}

void DrawTriangles(uint32_t flags, uint32_t resourceId, const void* vertices, uint32_t count) {
    PrimitiveItem item;
    item.kind = 1;
    item.count = count;
    item.renderFlags = BuildPrimitiveFlags(flags, 0);
    item.material = PrimitiveMaterial(resourceId);
    item.vertices = vertices;
    PrimitiveSubmit(flags, item, 3);
}

void DrawVertexList(const void* vertices, uint32_t count) {
    PrimitiveItem item;
    item.kind = 2;
    item.count = count;
    item.vertices = vertices;
    DrawPrimitive(item);
}

void FlushPrimitives() {
    PrimitiveQueue& queue = Queue();
    for (uint32_t i = 0; i < queue.count; ++i) {
        DrawPrimitive(queue.items[i]);
        delete[] static_cast<const uint8_t*>(queue.items[i].vertices);
        queue.items[i] = PrimitiveItem{};
    }
    queue.count = 0;
}

uint32_t GetQueuedPrimitiveCount() {
    return Queue().count;
}

} // namespace qel
