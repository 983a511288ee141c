// Intrusively reference-counted objects.
//
// RCObject carries a 16-bit reference count (starting at 0, wrapping: never hold more than 65535
// references at once) and the object's weak handle (0 while it has none). The release that takes the
// count from 1 to 0 calls DeleteThis, which by default destroys the object with `delete` (the default
// allocator); derived classes override DeleteThis to return themselves elsewhere (a pool, another
// thread). RCObject counts are plain integers: one thread at a time. RCObjectThreadSafe changes its
// count only by atomic 16-bit operations, so exactly one release runs DeleteThis; its AddRef and Release
// hide the base's, so hold such objects as RCPtr<Derived> (not RCPtr<RCObject>). Copying an object
// never copies its count or handle. The destructor releases the weak handle, so weak references see the
// object as gone from then on.
#pragma once

#include <cstdint>

namespace qel {

class RCObject {
public:
    RCObject() = default;
    RCObject(const RCObject&) {}
    RCObject& operator=(const RCObject&) { return *this; }
    virtual ~RCObject();

    // Destroys the object (deleting destructor); derived classes may release it differently.
    virtual void DeleteThis();

    void AddRef() { ++m_count; }
    void Release() {
        if (m_count-- == 1) {
            DeleteThis();
        }
    }

    uint16_t GetRefCount() const { return m_count; }
    uint16_t GetWeakHandle() const { return m_weakHandle; }

protected:
    uint16_t m_count = 0;

private:
    friend class WeakRef;
    uint16_t m_weakHandle = 0;
};

class RCObjectThreadSafe : public RCObject {
public:
    void AddRef();
    void Release();
    uint16_t GetRefCount() const;
};

} // namespace qel
