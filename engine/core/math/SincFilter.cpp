#include "engine/core/math/SincFilter.h"

#include "engine/core/LogChannel.h"
#include "engine/core/math/MathConstants.h"

#include <cmath>

namespace qel {

bool SincFilter::IsValid() const {
    if (m_ringSize < 1 || m_ringSize > Capacity || m_writeIndex < 0 || m_writeIndex >= m_ringSize ||
        m_window < 0 || m_window > m_ringSize) {
        ReportFatalError("SincFilter: ring size %d, write index %d or window %d out of range", m_ringSize,
                         m_writeIndex, m_window);
        return false;
    }
    return true;
}

float SincFilter::AddSample(float sample) {
    if (!IsValid()) {
        return m_value;
    }
    m_samples[m_writeIndex] = sample;
    m_writeIndex = m_writeIndex + 1 == m_ringSize ? 0 : m_writeIndex + 1;

    float value = 0.0f;
    float weightSum = 0.0f;
    float e = -1.0f;
    const float eStep = 1.0f / static_cast<float>(m_stepDivisor);
    int32_t index = m_writeIndex - m_window;
    if (index < 0) {
        index += m_ringSize;
    }
    for (int32_t i = 0; i < m_window; ++i) {
        float theta = static_cast<float>(m_cutoffFactor) * e * Pi;
        if (std::fabs(theta) < 1e-7f) {
            theta = 1e-7f;
        }
        const float weight = std::sin(theta) / theta;
        value += weight * m_samples[index];
        weightSum += weight;
        e += eStep;
        index = index + 1 == m_ringSize ? 0 : index + 1;
    }
    m_value = value / weightSum;
    return m_value;
}

void SincFilter::Offset(float d) {
    if (m_ringSize < 0 || m_ringSize > Capacity) {
        ReportFatalError("SincFilter: ring size %d out of range", m_ringSize);
        return;
    }
    m_value += d;
    for (int32_t i = 0; i < m_ringSize; ++i) {
        m_samples[i] += d;
    }
}

} // namespace qel
