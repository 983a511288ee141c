// A script type: one compiled script class, made by the script section of the resolve system for each
// script section with storage (the type's image) of the section's size. Reference counted (RCObject: the
// last Release deletes it) and observable through weak handles. The image is little-endian with relocated
// pointers; the offsets read here are below.
//
// Main thread only. The accessors used by the resolve system are inline, so that it reaches a type without
// linking the script library; a type is only ever made by ScriptRuntime::CreateType.
#pragma once

#include "engine/core/container/RCObject.h"
#include "engine/script/ScriptImage.h"

#include <cstdint>
#include <cstring>

namespace qel {

class ScriptType : public RCObject {
public:
    static constexpr uint32_t Image_Version = 0x00;
    static constexpr uint32_t Image_LinkState = 0x06;
    static constexpr uint32_t Image_NameSymbol = 0x08;
    static constexpr uint32_t Image_Parent = 0x28;
    static constexpr uint32_t Image_LinkOrder = 0xA0;
    static constexpr uint32_t ImageVersion = 4;
    static constexpr uint16_t LinkState_Linked = 3;

    explicit ScriptType(uint32_t size);
    ~ScriptType() override;
    ScriptType(const ScriptType&) = delete;
    ScriptType& operator=(const ScriptType&) = delete;

    uint8_t* GetData() const { return m_data; }
    // The image block read as its header (null when the type has no storage).
    const ScriptImageHeader* GetImage() const { return reinterpret_cast<const ScriptImageHeader*>(m_data); }
    // The native type bound when the type was linked (null before, or for a type without natives).
    NativeScriptType* GetNativeType() const { return m_nativeType; }
    void SetNativeType(NativeScriptType* nativeType) { m_nativeType = nativeType; }
    uint32_t GetSize() const { return m_size; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }

    // A field of the image, 0 when the image is too short to hold it.
    template <class T> T ReadImage(uint32_t offset) const {
        T value{};
        if (m_data != nullptr && uint64_t(offset) + sizeof(T) <= m_size) {
            memcpy(&value, m_data + offset, sizeof(T));
        }
        return value;
    }
    template <class T> void WriteImage(uint32_t offset, T value) {
        if (m_data != nullptr && uint64_t(offset) + sizeof(T) <= m_size) {
            memcpy(m_data + offset, &value, sizeof(T));
        }
    }

    // The type or one of its base types carries the name id.
    static bool IsNamed(const ScriptType* type, uint16_t nameId);

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    NativeScriptType* m_nativeType = nullptr;
    int32_t m_id = -1;
    bool m_loaded = false;
};

} // namespace qel
