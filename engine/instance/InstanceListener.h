// InstanceListener: told about the birth or the removal of the instance with one unique ID. Listeners are
// registered with the instance table (InstanceArray::AddBirthListener, AddRemovalListener) and stay owned
// by whoever registered them; the table only keeps the pointer. Main thread.
#pragma once

#include <cstdint>

class Instance;

class InstanceListener {
public:
    virtual ~InstanceListener() = default;
    // Birth: answering true removes this listener from the unique ID's list. Removal: the answer is not
    // used; every removal listener of the unique ID is dropped after the notification.
    virtual bool OnInstance(uint64_t uniqueID, Instance* instance) = 0;
};
