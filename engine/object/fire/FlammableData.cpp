#include "engine/object/fire/FlammableData.h"
#include "engine/object/DesignDataBounds.h"

namespace qel {

namespace {

const char* CheckBurnConfig(const DesignDataBounds& bounds, const BurnConfig& config) {
    if (!bounds.Table(config.overrides, config.overrideCount, sizeof(BurnZoneOverride), 8)) {
        return "its zone override count runs past its section";
    }
    if (config.curve != nullptr) {
        if (!bounds.Table(config.curve, 1, sizeof(BurnCurve), 8)) {
            return "its burn curve leaves its section";
        }
        if (config.curve->count < 0 ||
            !bounds.Table(config.curve->points, uint64_t(config.curve->count), sizeof(BurnCurvePoint), 4)) {
            return "its burn curve's point count runs past its section";
        }
    }
    return nullptr;
}

} // namespace

float EvaluateBurnCurve(const BurnCurve* curve, float a) {
    if (curve == nullptr || curve->count <= 0 || curve->points == nullptr) {
        return a;
    }
    const BurnCurvePoint* points = curve->points;
    if (!(a >= points[0].x)) {
        return 0.0f;
    }
    for (int32_t i = 0; i + 1 < curve->count; ++i) {
        const BurnCurvePoint& p = points[i];
        const BurnCurvePoint& q = points[i + 1];
        if (a >= p.x && a <= q.x) {
            const float span = q.x - p.x;
            return span > 0.0f ? p.y + (q.y - p.y) * ((a - p.x) / span) : q.y;
        }
    }
    return 1.0f;
}

bool CheckFlammableData(const uint8_t* raw, const uint8_t* sectionBegin, size_t sectionSize, std::string* error) {
    const DesignDataBounds bounds(sectionBegin, sectionSize);
    const char* what = nullptr;
    if (!bounds.Table(raw, 1, sizeof(FlammableData), 8)) {
        what = "the record is too short or leaves its section";
    } else {
        const FlammableData& data = *reinterpret_cast<const FlammableData*>(raw);
        if (data.burnConfigIndex < -1) {
            what = "its burn configuration index is negative";
        } else if (data.burnConfigIndex >= 0) {
            // Every configuration up to the chosen one: the component may later choose any of them.
            const uint64_t count = uint64_t(data.burnConfigIndex) + 1;
            if (!bounds.Table(data.burnConfigs, count, sizeof(BurnConfig), 8)) {
                what = "its burn configurations run past its section";
            } else {
                for (uint64_t i = 0; i < count && what == nullptr; ++i) {
                    what = CheckBurnConfig(bounds, data.burnConfigs[i]);
                }
            }
        }
    }
    if (what != nullptr) {
        if (error != nullptr) {
            *error = std::string("flammable data: ") + what;
        }
        return false;
    }
    return true;
}

} // namespace qel
