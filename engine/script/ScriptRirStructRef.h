// A reference holder: the value of a script variable of kind 13. A counted object (RCObject) that points
// at the data block of the record it refers to (null while empty). Variables share one holder: copying a
// variable takes one more reference, destroying it releases one, and the last release deletes the holder.
// The data block is not owned by the holder.
//
// Main thread only.
#pragma once

#include "engine/core/container/RCObject.h"

namespace qel {

class ScriptRirStructRef : public RCObject {
public:
    ScriptRirStructRef() = default;
    explicit ScriptRirStructRef(void* data) : m_data(data) {}

    void* GetData() const { return m_data; }
    void SetData(void* data) { m_data = data; }

private:
    void* m_data = nullptr;
};

} // namespace qel
