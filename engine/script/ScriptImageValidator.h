// The structural check of a compiled script type's image, run when the type is registered and before
// anything reads the image, and again just before the type is linked. An image that passes can be read by
// the runtime through ScriptImage.h without leaving its block:
//   - the header lies inside the block; every counted array (its count word and its elements), every
//     record, text and default record that a pointer designates lies inside the block, suitably aligned;
//     texts end inside the block;
//   - every pointer to a type (parent, owner, dependencies, type references, native entries, object
//     defaults, code immediates) is null where allowed or a ScriptType that exists;
//   - type references, struct descriptors and default records are sound to a bounded depth, and member,
//     local and parameter values lie inside their blocks;
//   - every function's code is a whole number of instructions (ScriptOpcodes.h gives their lengths); jumps
//     and fork skips land on an instruction of the same code; local and member operands stay inside their
//     blocks; a non-empty code ends with an instruction that does not fall through (End, Jump, GotoState);
//     the immediates designate what their opcode needs (a type, a struct descriptor of the image, a native
//     function descriptor, a built-in that exists);
//   - lookup entries, state entries and event handlers index or point at functions that exist; native
//     thunks are null (they are only ever installed by binding).
// The event handler table is read as a counted array (its entry count in the 4 bytes before it), so that an
// event index beyond it is never read.
//
// A function pointer outside the image (a function of another type) can only be checked once that type is
// registered: registration accepts it and the check before linking requires it to be an element of a
// registered type's function array.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class ScriptType;

class ScriptImageValidator {
public:
    enum Stage { Stage_Register, Stage_Link };

    // Answers the number of built-in natives of a group (0 for a group that has none).
    using BuiltInCount = uint32_t (*)(uint32_t group);

    // Checks the type's image; false with the reason in why (always NUL-terminated).
    static bool Check(const ScriptType* type, Stage stage, BuiltInCount builtIns, char* why, size_t whySize);
};

} // namespace qel
