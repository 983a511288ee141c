// Stream units' environment selection: which of a unit's environments is current.
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"

namespace qel {

namespace {

int32_t& CurrentStreamUnit() {
    static int32_t unitId = 0;
    return unitId;
}

StreamUnit::EnvironmentLayerQueries& EnvironmentQueries() {
    static StreamUnit::EnvironmentLayerQueries queries;
    return queries;
}

bool EnvironmentLayerActive(const StreamUnit* unit, int32_t layer) {
    const StreamUnit::EnvironmentLayerQueries& queries = EnvironmentQueries();
    if (queries.isLayerActive != nullptr) {
        return queries.isLayerActive(unit, layer);
    }
    const StreamLayerManager* layers = GetStreamLayerManager();
    return layers != nullptr && layers->IsUnitLayerActive(unit, layer);
}

bool EnvironmentConditionHolds(const StreamUnit* unit, int32_t argument, const void* data) {
    const StreamUnit::EnvironmentLayerQueries& queries = EnvironmentQueries();
    return queries.evaluateCondition == nullptr || queries.evaluateCondition(unit, argument, data);
}

} // namespace

int32_t GetCurrentStreamUnitID() {
    return CurrentStreamUnit();
}

void SetCurrentStreamUnitID(int32_t unitId) {
    CurrentStreamUnit() = unitId;
}

void StreamUnit::SetEnvironmentLayerQueries(const EnvironmentLayerQueries& queries) {
    EnvironmentQueries() = queries;
}

void StreamUnit::SelectEnvironment(StreamUnit* unit) {
    if (unit == nullptr) {
        return;
    }
    const UnitLevelData* level = unit->GetLevelData();
    const LevelRenderSettings* settings = level != nullptr ? level->renderSettings : nullptr;
    if (settings == nullptr) {
        unit->m_currentEnvironment = nullptr;
        return;
    }
    const UnitEnvironment* current = &settings->defaultEnvironment;
    bool matched = false;
    for (uint32_t i = 0; settings->environments != nullptr && i < settings->environmentCount; ++i) {
        const UnitEnvironmentRecord& record = settings->environments[i];
        const bool conditional = record.hasCondition != 0 && record.conditionArgument != 0;
        const bool holds =
            conditional ? EnvironmentConditionHolds(unit, record.conditionArgument, record.conditionData)
                        : EnvironmentLayerActive(unit, record.layerIndex);
        // The first record that holds replaces the default; a later one only with a non-zero priority.
        if (holds && (!matched || record.priority != 0)) {
            current = &record.environment;
            matched = true;
        }
    }
    unit->m_currentEnvironment = current;
}

} // namespace qel
