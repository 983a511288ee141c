// Shared model instances of static scene models. A static model describes what it needs of its model
// instance in a RenderDescription (the render model, four shader constants and the constants word, the glow
// record, the mask of constant 8 and the material replacements); one global cache hands out a model
// instance per distinct description, counted by reference, so that equal static models of many instances
// draw through one model instance.
//
// Two descriptions are equal when their render models, constants, glow records, masks and replacement
// lists are equal (and their optional 64-bit values, when both carry one); the hash, cached until a setter
// changes the description, spreads them over the cache.
//
// Game thread only: the cache has no lock. A model instance the device cannot make is not cached
// (AcquireSharedModelInstance answers null).
#pragma once

#include "engine/core/container/Array.h"

#include <cstdint>

namespace qel {

class CommonRenderModel;
class CommonRenderModelInstance;

class RenderDescription {
public:
    static constexpr uint8_t Content_Constants = 0x1;
    static constexpr uint8_t Content_Glow = 0x2;
    static constexpr uint32_t ConstantsSize = 68; // four float4 and the word at 64
    static constexpr uint32_t GlowSize = 8;       // first byte non-zero: on; f32 strength at 4

    // A replacement of one material (0: every material) by another.
    struct Override {
        uint64_t material = 0;
        uint64_t replacement = 0;
    };

    explicit RenderDescription(CommonRenderModel* model) : m_model(model) {}
    RenderDescription(const RenderDescription& other) = default;
    RenderDescription& operator=(const RenderDescription& other) = default;

    // With a record: its 68 bytes, content bit 0 set. Without: stored constants that are not all zero
    // are zeroed with content bit 0 set (so that the zeros are written); all-zero ones clear the bit.
    void SetConstants(const uint8_t* record);
    // A record whose first byte is non-zero is taken (content bit 1); anything else zeroes the glow.
    void SetGlowRecord(const uint8_t* record);
    void SetMask(uint32_t mask);
    void SetOptionalValue(uint64_t value);
    // Material override records {i32 material ID, pad, replacement pointer} (24 bytes each). ID 0 stands
    // for every material and keeps the front place; other IDs are looked up among the loaded materials
    // (not found: dropped) and kept sorted by material address. A later record for the same material
    // replaces the earlier one's replacement.
    void AddOverrides(const uint8_t* records, uint32_t count);

    uint64_t Hash() const;
    bool Equals(const RenderDescription& other) const;
    // Writes the description into a model instance: constants 0 to 4, the mask into constant 8's first
    // component, the glow into constant 5, then every replacement in order.
    void ApplyTo(CommonRenderModelInstance* modelInstance) const;

    CommonRenderModel* GetModel() const { return m_model; }
    uint8_t GetContentFlags() const { return m_contentFlags; }
    const uint8_t* GetConstants() const { return m_constants; }
    const uint8_t* GetGlow() const { return m_glow; }
    uint32_t GetMask() const { return m_mask; }
    const Array<Override>& GetOverrides() const { return m_overrides; }

private:
    CommonRenderModel* m_model;
    uint8_t m_constants[ConstantsSize] = {};
    uint8_t m_glow[GlowSize] = {};
    uint32_t m_mask = 0;
    uint64_t m_optionalValue = 0;
    bool m_hasOptionalValue = false;
    Array<Override> m_overrides;
    mutable uint64_t m_hash = 0;
    mutable bool m_hashValid = false;
    uint8_t m_contentFlags = 0;
};

// The model instance of the description: the cached one, or a new one from the render device set up from
// the description; either way its reference count grows by one. Null without a device or model instance.
CommonRenderModelInstance* AcquireSharedModelInstance(const RenderDescription& description);
// Gives one reference back; the last one releases the model instance. False when the cache does not know
// the model instance (its owner then releases it itself).
bool ReleaseSharedModelInstance(CommonRenderModelInstance* modelInstance);
// The references held on a cached model instance (0 when the cache does not know it), and the number of
// cached model instances.
int32_t GetSharedModelInstanceRefCount(const CommonRenderModelInstance* modelInstance);
uint32_t GetSharedModelInstanceCount();

} // namespace qel
