#include "engine/object/ObjectComponent.h"

namespace qel {

void ObjectComponent::BindObjectType(int32_t type) {
    if (const ObjectTypeHandlers* handlers = ObjectList::FindHandler(type)) {
        m_handlers = *handlers;
    }
    m_objectType = type;
}

} // namespace qel
