// SharedString: a small separately allocated string object {text, 16-bit count, owned flag}.
//
// Create allocates the object from the current default allocator with count 0; the text is copied into
// memory of its own (operator new) unless it is empty, which points at a static empty text. Holders
// AddRef and Release; the release that brings the count to 0 frees the owned text and the object. A
// count of 0xFFFF marks a permanent string (a static object) that is never counted or freed. Not
// thread-safe: one thread at a time.
#pragma once

#include <cstdint>

namespace qel {

class SharedString {
public:
    static constexpr uint16_t PermanentCount = 0xFFFF;

    // A permanent string over static text (for static objects; never counted or freed).
    constexpr explicit SharedString(const char* staticText)
        : m_text(staticText), m_count(PermanentCount), m_owned(false) {}

    // Only permanent (static) strings are destroyed this way; counted ones free themselves in Release.
    ~SharedString() = default;
    SharedString(const SharedString&) = delete;
    SharedString& operator=(const SharedString&) = delete;

    // A new string object with count 0 holding a copy of the text (null or empty text: the static empty
    // text). Null when the allocation fails.
    static SharedString* Create(const char* text);

    void AddRef();
    // At 0 frees the owned text and the object itself.
    void Release();

    const char* CStr() const { return m_text; }
    uint16_t GetRefCount() const { return m_count; }
    bool IsOwned() const { return m_owned; }

private:
    SharedString() = default;
    void Construct(const char* text);

    const char* m_text = nullptr;
    uint16_t m_count = 0;
    bool m_owned = false;
};

static_assert(sizeof(SharedString) == 16);

} // namespace qel
