// Light definitions and unit light-group tables built byte by byte for the light tests, and a render device
// that makes plain render lights.
#pragma once

#include "engine/render/CommonRenderDevice.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/LightManager.h"

#include <cstring>
#include <vector>

namespace qel::lighttest {

struct Definition {
    Definition() = default;
    template <typename T> Definition& Set(size_t offset, T value) {
        std::memcpy(bytes + offset, &value, sizeof(T));
        return *this;
    }
    Definition& Type(uint32_t type) { return Set(LightDef_Type, type); }
    Definition& Shape(uint32_t shape) { return Set(LightDef_Shape, shape); }
    Definition& Flag(size_t offset, int bit) {
        bytes[offset] = uint8_t(bytes[offset] | (1u << bit));
        return *this;
    }
    // Enabled, shown in both ray-tracing modes, radius 10, intensity 2 x 1.5, white.
    Definition& Usable() {
        Flag(LightDef_Flags644, 3);
        bytes[LightDef_ShownNormal] = 1;
        bytes[LightDef_ShownAlternative] = 1;
        Set(LightDef_Radius, 10.0f);
        Set(LightDef_Intensity, 2.0f);
        Set(LightDef_IntensityMultiplier, 1.5f);
        bytes[LightDef_Colour] = 255;
        bytes[LightDef_Colour + 1] = 255;
        bytes[LightDef_Colour + 2] = 255;
        return *this;
    }
    Definition& Channel(uint16_t channel) { return Set(LightDef_Channel, channel); }
    Definition& Group(uint32_t groupRef) { return Set(LightDef_GroupRef, groupRef); }
    uint8_t* Data() { return bytes; }

    alignas(8) uint8_t bytes[LightDefinitionSize] = {};
};

// A unit's light-group table.
struct GroupTable {
    explicit GroupTable(size_t count) : defs(count) {
        for (LightGroupDef& def : defs) {
            std::memset(&def, 0, sizeof(def));
            def.initiallyOn = 1;
            def.initialIntensity = 1.0f;
            def.initialRange = 1.0f;
        }
    }
    LightGroupTable Table() { return LightGroupTable{defs.data(), uint32_t(defs.size())}; }
    std::vector<LightGroupDef> defs;
};

class LightTestDevice : public CommonRenderDevice {
public:
    CommonRenderLight* CreateRenderLight(const uint8_t* description) override {
        ++created;
        return CommonRenderLight::CreateFromDescription(description);
    }
    int created = 0;
};

} // namespace qel::lighttest
