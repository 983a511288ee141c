#include "engine/object/fire/FlammableData.h"

namespace qel {

namespace {

class FlammableBounds {
public:
    FlammableBounds(const uint8_t* begin, size_t size) : m_begin(begin), m_size(size) {}

    // count items of itemSize bytes at p, aligned to `align`; an empty table may have any pointer.
    bool Table(const void* p, uint64_t count, uint32_t itemSize, uint32_t align) const {
        if (count == 0) {
            return true;
        }
        const uint8_t* at = static_cast<const uint8_t*>(p);
        if (at == nullptr || m_begin == nullptr || at < m_begin ||
            (reinterpret_cast<uintptr_t>(at) & (align - 1)) != 0) {
            return false;
        }
        const uint64_t offset = uint64_t(at - m_begin);
        return offset <= m_size && count * itemSize <= m_size - offset;
    }

private:
    const uint8_t* m_begin;
    size_t m_size;
};

const char* CheckBurnConfig(const FlammableBounds& bounds, const BurnConfig& config) {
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
    const FlammableBounds bounds(sectionBegin, sectionSize);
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
