// qel::UserDataComponent: one free hook per instance for game code, kept outside the numbered component
// slots in the instance's userData field. It holds a pointer to a record of the installing code's own (its
// second word is that code's message handler); the record is not owned: the code that installs it frees
// it, and deleting the component leaves the record alone.
//
// The instance makes the component on first use (Instance::GetOrCreateUserDataComponent) and deletes it
// with itself. Main thread only.
#pragma once

#include "engine/instance/Component.h"

namespace qel {

class UserDataComponent : public Component {
public:
    explicit UserDataComponent(Instance* owner) : Component(owner) {}

    // Installs a record (null removes it).
    void SetRecord(void* record) { m_record = record; }
    void* GetRecord() const { return m_record; }

private:
    void* m_record = nullptr;
};

} // namespace qel
