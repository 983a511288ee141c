#include "engine/stream/ModelMarkerAnchor.h"

#include "engine/core/math/Euler.h"
#include "engine/core/math/Matrix.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"

namespace qel {

namespace {

// The marker's world matrix, or the identity when the instance is gone or the marker unknown.
Matrix MarkerMatrix(uint64_t uniqueId, int32_t markerId) {
    Matrix m = Matrix::Identity();
    if (const Instance* instance = Instance::FindByUniqueID(uniqueId)) {
        instance->GetAttachMatrixById(markerId, &m);
    }
    return m;
}

} // namespace

IAnchor* ModelMarkerAnchor::Clone() const {
    return new ModelMarkerAnchor(m_uniqueId, m_markerId);
}

Vector3 ModelMarkerAnchor::GetPosition() const {
    const Matrix m = MarkerMatrix(m_uniqueId, m_markerId);
    return Vector3{m[3].x, m[3].y, m[3].z, 0.0f};
}

Vector3 ModelMarkerAnchor::GetRotation() const {
    const Matrix m = MarkerMatrix(m_uniqueId, m_markerId);
    Vector3 angles;
    MatrixToEulerXYZ(angles, m);
    angles.w = 0.0f;
    return angles;
}

int32_t ModelMarkerAnchor::GetStreamUnitId() const {
    const Instance* instance = Instance::FindByUniqueID(m_uniqueId);
    return instance != nullptr ? int32_t(Instance::GetStreamUnitId(instance)) : -1;
}

void ModelMarkerAnchor::AttachInstanceInPlace(Instance* instance) {
    (void)instance;
}

void ModelMarkerAnchor::AttachInstance(Instance* instance) {
    Instance* parent = Instance::FindByUniqueID(m_uniqueId);
    if (instance == nullptr || parent == nullptr || instance->m_hierarchy == nullptr ||
        parent->m_hierarchy == nullptr) {
        return;
    }
    instance->m_hierarchy->AttachTo(parent, AttachKind_PointId, int16_t(m_markerId), AttachKind_Bone, 0);
}

} // namespace qel
