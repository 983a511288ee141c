#pragma once

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/ObjectZone.h"

// Tests that birth instances without running the removal queues: frees what births left on each instance
// (activation entry, object reference, birth parameters) and empties the table.
inline void ClearBornInstances() {
    for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
        i->UnregisterFromActivation();
        delete i->m_objectRef;
        i->m_objectRef = nullptr;
        delete i->m_birthParams;
        i->m_birthParams = nullptr;
    }
    InstanceArray::Get().Clear();
}
