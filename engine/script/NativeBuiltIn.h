// The built-in natives of the script containers: group 7 (dynamic arrays) and group 8 (maps), each a
// counted array of native function descriptors that compiled code calls by (group, index). The object of
// a built-in call is the container itself; a null container makes every built-in do nothing (a result is
// then 0 or false).
//
//   group 8 (map):           0 "Size" -> int, 1 "Clear", 2 "Find"("key": string) -> bool, 3 "Erase"("key": string)
//   group 7 (dynamic array): 0 "Size" -> int, 1 "Clear", 2 "Resize"("size": int), 3 "Remove"("index": int),
//                            4 "Push"("value": generic element), 5 "Pop"
//
// NativeBuiltIn is the interface the linker uses; NativeBuiltInImpl (made once by the script manager)
// builds the prototypes and descriptors from its definition tables. Main thread only.
#pragma once

#include "engine/script/ScriptImage.h"

#include <cstdint>
#include <memory>

namespace qel {

class NativeBuiltIn {
public:
    static constexpr uint32_t Group_DynArray = 7;
    static constexpr uint32_t Group_Map = 8;

    // The group's descriptors (group 7 or 8); any other group is empty.
    virtual ScriptArray<ScriptFunction> GetGroup(uint32_t group) const = 0;
    // Whether the descriptor is a built-in, and then its group and index (map group first).
    virtual bool FindNative(const ScriptFunction* function, uint32_t* group, uint32_t* index) const = 0;
    virtual ~NativeBuiltIn() = default;
};

class NativeBuiltInImpl : public NativeBuiltIn {
public:
    NativeBuiltInImpl();
    ~NativeBuiltInImpl() override;
    NativeBuiltInImpl(const NativeBuiltInImpl&) = delete;
    NativeBuiltInImpl& operator=(const NativeBuiltInImpl&) = delete;

    ScriptArray<ScriptFunction> GetGroup(uint32_t group) const override;
    bool FindNative(const ScriptFunction* function, uint32_t* group, uint32_t* index) const override;

    // The name of a built-in from the definition tables; null when there is none.
    static const char* GetNativeName(uint32_t group, uint32_t index);

private:
    struct Storage;
    std::unique_ptr<Storage> m_storage;
};

} // namespace qel
