// ActionGraphValue: the value that travels over an action-graph pin, and over the named inputs and outputs
// of a timeline: a type code, a shared string (string values only) and a 16-byte payload. The engine's
// timelines and the game's action-graph runtime share this one record.
//
// Ownership: the record does not count its string by itself; whoever keeps a value with a string holds one
// reference (AddStringRef / ReleaseString). Plain data otherwise, copied by bytes.
#pragma once

#include "engine/core/string/SharedString.h"

#include <cstdint>
#include <cstring>

struct ActionGraphValue {
    // Type codes.
    static constexpr uint32_t Type_Empty = 2;
    static constexpr uint32_t Type_Bool = 3;
    static constexpr uint32_t Type_Int = 4;
    static constexpr uint32_t Type_Float = 5;
    static constexpr uint32_t Type_UInt = 6;
    static constexpr uint32_t Type_Vector = 7;
    static constexpr uint32_t Type_String = 9;
    static constexpr uint32_t Type_UniqueID = 10;

    uint32_t type = Type_Empty;
    qel::SharedString* string = nullptr;
    uint8_t payload[16] = {};

    template <typename T> T Get() const {
        static_assert(sizeof(T) <= sizeof(payload));
        T value;
        std::memcpy(&value, payload, sizeof(T));
        return value;
    }
    template <typename T> void Set(uint32_t typeCode, const T& value) {
        static_assert(sizeof(T) <= sizeof(payload));
        type = typeCode;
        std::memset(payload, 0, sizeof(payload));
        std::memcpy(payload, &value, sizeof(T));
    }
    void AddStringRef() const {
        if (string != nullptr) {
            string->AddRef();
        }
    }
    void ReleaseString() {
        if (string != nullptr) {
            string->Release();
            string = nullptr;
        }
    }
};
