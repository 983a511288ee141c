#include "engine/script/ScriptImageValidator.h"

#include "engine/script/ScriptImage.h"
#include "engine/script/ScriptOpcodes.h"
#include "engine/script/ScriptType.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qel {

namespace {

// Nesting of type references, struct fields and default records deeper than this is refused (a cycle of
// pointers would otherwise never end).
constexpr int MaxImageNesting = 16;
// Dynamic array defaults may not set an element beyond this index (the array is grown to it).
constexpr uint32_t MaxImageDynArrayDefaultIndex = 0x10000;

class ImageCheck {
public:
    ImageCheck(const ScriptType* type, ScriptImageValidator::Stage stage, ScriptImageValidator::BuiltInCount builtIns,
               char* why, size_t whySize)
        : m_type(type), m_base(type->GetData()), m_size(type->GetSize()), m_stage(stage), m_builtIns(builtIns),
          m_why(why), m_whySize(whySize) {
        // Every record visited costs one unit: shared records cannot make the check run away.
        m_budget = uint64_t(m_size) + 4096;
    }

    bool Run();

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uintptr_t Begin() const { return reinterpret_cast<uintptr_t>(m_base); }
    uintptr_t End() const { return Begin() + m_size; }
    bool Inside(const void* p, uint64_t bytes) const {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return a >= Begin() && a <= End() && bytes <= End() - a;
    }
    bool Aligned(const void* p, size_t alignment) const {
        return (reinterpret_cast<uintptr_t>(p) - Begin()) % alignment == 0;
    }
    uint64_t Offset(const void* p) const { return reinterpret_cast<uintptr_t>(p) - Begin(); }
    bool Spend(const char* what) {
        if (m_budget == 0) {
            return Fail("%s: the image's records nest or repeat beyond what its size allows", what);
        }
        --m_budget;
        return true;
    }

    // A record of the image: inside, aligned.
    bool Record(const void* p, uint64_t bytes, size_t alignment, const char* what) {
        if (!Inside(p, bytes)) {
            return Fail("%s (%llu bytes at 0x%llx) lies outside the image of %u bytes", what,
                        static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(Offset(p)),
                        m_size);
        }
        if (!Aligned(p, alignment)) {
            return Fail("%s at image offset 0x%llx is not aligned to %zu bytes", what,
                        static_cast<unsigned long long>(Offset(p)), alignment);
        }
        return true;
    }
    // A counted array of elements of the given size: null (empty) or count word and elements inside.
    bool Array(const void* data, uint64_t elementSize, size_t alignment, const char* what, uint32_t* count,
               uint32_t countMask = 0xFFFFFFFFu) {
        *count = 0;
        if (data == nullptr) {
            return true;
        }
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (!Inside(p, 0) || p - m_base < 4) {
            return Fail("%s: array at 0x%llx lies outside the image of %u bytes (its count included)", what,
                        static_cast<unsigned long long>(Offset(p)), m_size);
        }
        uint32_t n;
        memcpy(&n, p - 4, 4);
        n &= countMask;
        if (!Record(p, uint64_t(n) * elementSize, alignment, what)) {
            return false;
        }
        *count = n;
        return true;
    }
    template <class T> bool TypedArray(const ScriptArray<T>& array, const char* what, uint32_t* count) {
        return Array(array.data, sizeof(T), alignof(T), what, count);
    }
    // A NUL-terminated text inside the image.
    bool Text(const char* text, bool allowNull, const char* what) {
        if (text == nullptr) {
            return allowNull || Fail("%s: missing text", what);
        }
        if (!Inside(text, 1)) {
            return Fail("%s: text at 0x%llx lies outside the image", what,
                        static_cast<unsigned long long>(Offset(text)));
        }
        if (memchr(text, 0, End() - reinterpret_cast<uintptr_t>(text)) == nullptr) {
            return Fail("%s: text at image offset 0x%llx does not end inside the image", what,
                        static_cast<unsigned long long>(Offset(text)));
        }
        return true;
    }
    // A pointer to a script type: one that exists (or null where allowed).
    bool TypePointer(const void* p, bool allowNull, const char* what) {
        if (p == nullptr) {
            return allowNull || Fail("%s: missing type", what);
        }
        if (!ScriptType::IsLiveType(p)) {
            return Fail("%s: 0x%llx is not a script type", what,
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
        }
        return true;
    }

    bool Header();
    bool TypeRef(const ScriptTypeRef& ref, int depth, uint64_t* size, const char* what);
    bool Pair(const void* target, int depth, const char* what);
    bool Struct(const ScriptStructDesc* desc, int depth, uint64_t* size, const char* what);
    bool Variable(const ScriptVarDesc& var, uint64_t blockSize, int depth, const char* what);
    bool Default(const ScriptTypeRef& ref, uint64_t value, int depth, const char* what);
    bool DefaultRecord(const void* record, const char* what, uint32_t* count);
    bool Function(const ScriptFunction& function, uint32_t index);
    bool Code(const ScriptFunction& function, uint32_t index, uint32_t localsSize);
    // A pointer to a function descriptor: an element of this image's function array, or (outside the image)
    // of a registered type's, checked before linking. requireNative: the function must be a native.
    bool FunctionPointer(const void* p, bool allowNull, bool requireNative, const char* what);
    bool TypeRefArrays(const void* records, uint32_t recordSize, uint32_t arrayOffset, int32_t refOffset,
                       const char* what);

    const ScriptType* m_type;
    const uint8_t* m_base;
    uint32_t m_size;
    ScriptImageValidator::Stage m_stage;
    ScriptImageValidator::BuiltInCount m_builtIns;
    char* m_why;
    size_t m_whySize;
    uint64_t m_budget = 0;
    const ScriptImageHeader* m_header = nullptr;
    uint32_t m_functionCount = 0;
};

bool ImageCheck::Fail(const char* format, ...) {
    if (m_why != nullptr && m_whySize != 0) {
        va_list args;
        va_start(args, format);
        vsnprintf(m_why, m_whySize, format, args);
        va_end(args);
    }
    return false;
}

bool ImageCheck::Pair(const void* target, int depth, const char* what) {
    const auto* pair = static_cast<const ScriptTypePair*>(target);
    if (!Record(pair, sizeof(ScriptTypePair), alignof(ScriptTypePair), what)) {
        return false;
    }
    uint64_t size = 0;
    return TypePointer(pair->type, true, what) && TypeRef(pair->element, depth + 1, &size, what);
}

bool ImageCheck::TypeRef(const ScriptTypeRef& ref, int depth, uint64_t* size, const char* what) {
    if (depth > MaxImageNesting) {
        return Fail("%s: type references nest deeper than %d", what, MaxImageNesting);
    }
    if (!Spend(what)) {
        return false;
    }
    static constexpr uint8_t fixedSizes[16] = {0, 1, 4, 4, 8, 1, 0, 8, 8, 1, 1, 8, 0, 8, 4, 4};
    const ScriptValueKind kind = ref.Kind();
    *size = fixedSizes[kind];
    switch (kind) {
    case ScriptKind_FixedArray:
    case ScriptKind_DynArray:
    case ScriptKind_Map: {
        const auto* element = static_cast<const ScriptTypeRef*>(ref.target);
        if (element == nullptr) {
            return Fail("%s: an array or map type without its element type", what);
        }
        uint64_t elementSize = 0;
        if (!Record(element, sizeof(ScriptTypeRef), alignof(ScriptTypeRef), what) ||
            !TypeRef(*element, depth + 1, &elementSize, what)) {
            return false;
        }
        if (kind == ScriptKind_FixedArray) {
            *size = elementSize * ref.ElementCount();
        }
        return true;
    }
    case ScriptKind_GenericElement:
    case ScriptKind_Value15:
        return !ref.HasPairTarget() || Pair(ref.target, depth, what);
    case ScriptKind_NativeValue:
    case ScriptKind_ObjectRef:
        return ref.HasPairTarget() ? Pair(ref.target, depth, what) : TypePointer(ref.target, true, what);
    case ScriptKind_Struct: {
        const auto* desc = static_cast<const ScriptStructDesc*>(ref.target);
        if (desc == nullptr) {
            return Fail("%s: a struct type without its descriptor", what);
        }
        return Struct(desc, depth + 1, size, what);
    }
    case ScriptKind_RefHolder:
    case ScriptKind_Value14:
        return ref.target == nullptr || Record(ref.target, 1, 1, what);
    default:
        return true;
    }
}

bool ImageCheck::Struct(const ScriptStructDesc* desc, int depth, uint64_t* size, const char* what) {
    if (depth > MaxImageNesting) {
        return Fail("%s: structs nest deeper than %d", what, MaxImageNesting);
    }
    uint32_t count = 0;
    if (!Record(desc, sizeof(ScriptStructDesc), alignof(ScriptStructDesc), what) ||
        !TypedArray(desc->fields, what, &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!Variable(desc->fields[i], desc->size, depth + 1, what)) {
            return false;
        }
    }
    *size = desc->size;
    return true;
}

bool ImageCheck::DefaultRecord(const void* record, const char* what, uint32_t* count) {
    const auto* header = static_cast<const ScriptDefaultRecord*>(record);
    if (!Record(header, sizeof(ScriptDefaultRecord), 8, what)) {
        return false;
    }
    *count = header->count;
    return Record(header + 1, uint64_t(header->count) * sizeof(ScriptDefaultEntry), 8, what);
}

bool ImageCheck::Default(const ScriptTypeRef& ref, uint64_t value, int depth, const char* what) {
    if (depth > MaxImageNesting) {
        return Fail("%s: default records nest deeper than %d", what, MaxImageNesting);
    }
    if (!Spend(what)) {
        return false;
    }
    const void* pointer = reinterpret_cast<const void*>(uintptr_t(value));
    switch (ref.Kind()) {
    case ScriptKind_String:
        return Text(static_cast<const char*>(pointer), true, what);
    case ScriptKind_NativeValue:
        return pointer == nullptr || Record(pointer, 1, 1, what);
    case ScriptKind_ObjectRef:
        return TypePointer(pointer, true, what);
    case ScriptKind_FixedArray:
    case ScriptKind_DynArray:
    case ScriptKind_Map: {
        if (pointer == nullptr) {
            return true;
        }
        uint32_t count = 0;
        if (!DefaultRecord(pointer, what, &count)) {
            return false;
        }
        const auto* element = static_cast<const ScriptTypeRef*>(ref.target);
        const auto* header = static_cast<const ScriptDefaultRecord*>(pointer);
        for (uint32_t i = 0; i < count; ++i) {
            if (ref.Kind() == ScriptKind_Map) {
                const ScriptMapDefaultEntry& entry = header->Entries<ScriptMapDefaultEntry>()[i];
                if (!Text(entry.key, false, what) || !Default(*element, entry.value, depth + 1, what)) {
                    return false;
                }
                continue;
            }
            const ScriptDefaultEntry& entry = header->Entries<ScriptDefaultEntry>()[i];
            const uint32_t limit =
                ref.Kind() == ScriptKind_FixedArray ? ref.ElementCount() : MaxImageDynArrayDefaultIndex;
            if (entry.index >= limit) {
                return Fail("%s: default for element %u of an array of %u", what, entry.index, limit);
            }
            if (!Default(*element, entry.value, depth + 1, what)) {
                return false;
            }
        }
        return true;
    }
    case ScriptKind_Struct: {
        if (pointer == nullptr) {
            return true;
        }
        uint32_t count = 0;
        if (!DefaultRecord(pointer, what, &count)) {
            return false;
        }
        const auto* desc = static_cast<const ScriptStructDesc*>(ref.target);
        const auto* header = static_cast<const ScriptDefaultRecord*>(pointer);
        const uint32_t fields = desc->fields.Count();
        for (uint32_t i = 0; i < count; ++i) {
            const ScriptDefaultEntry& entry = header->Entries<ScriptDefaultEntry>()[i];
            if (entry.index >= fields) {
                return Fail("%s: default for field %u of a struct of %u fields", what, entry.index, fields);
            }
            if (!Default(desc->fields[entry.index].type, entry.value, depth + 1, what)) {
                return false;
            }
        }
        return true;
    }
    default:
        return true;
    }
}

bool ImageCheck::Variable(const ScriptVarDesc& var, uint64_t blockSize, int depth, const char* what) {
    uint64_t size = 0;
    if (!TypeRef(var.type, depth, &size, what)) {
        return false;
    }
    if (uint64_t(var.offset) + (size != 0 ? size : 1) > blockSize) {
        return Fail("%s: a value of %llu bytes at offset %u does not fit its block of %llu bytes", what,
                    static_cast<unsigned long long>(size), var.offset, static_cast<unsigned long long>(blockSize));
    }
    return Default(var.type, var.defaultValue, depth, what);
}

bool ImageCheck::FunctionPointer(const void* p, bool allowNull, bool requireNative, const char* what) {
    if (p == nullptr) {
        return allowNull || Fail("%s: missing function", what);
    }
    const ScriptFunction* function = nullptr;
    const ScriptFunction* first = m_header->functions.data;
    if (Inside(p, 0)) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = reinterpret_cast<uintptr_t>(first);
        if (first == nullptr || a < start || a >= start + uint64_t(m_functionCount) * sizeof(ScriptFunction) ||
            (a - start) % sizeof(ScriptFunction) != 0) {
            return Fail("%s: image offset 0x%llx is not a function of the image", what,
                        static_cast<unsigned long long>(Offset(p)));
        }
        function = static_cast<const ScriptFunction*>(p);
    } else if (m_stage == ScriptImageValidator::Stage_Register) {
        return true; // another type's function: checked before linking
    } else {
        const ScriptType* owner = ScriptType::FindRegisteredImage(p);
        const ScriptImageHeader* image = owner != nullptr ? owner->GetImage() : nullptr;
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = image != nullptr ? reinterpret_cast<uintptr_t>(image->functions.data) : 0;
        if (image == nullptr || start == 0 || a < start ||
            a >= start + uint64_t(image->functions.Count()) * sizeof(ScriptFunction) ||
            (a - start) % sizeof(ScriptFunction) != 0) {
            return Fail("%s: 0x%llx is not a function of a registered script type", what,
                        static_cast<unsigned long long>(a));
        }
        function = static_cast<const ScriptFunction*>(p);
    }
    if (requireNative && !function->IsNative()) {
        return Fail("%s: the function called as a native is not one", what);
    }
    return true;
}

bool ImageCheck::Code(const ScriptFunction& function, uint32_t index, uint32_t localsSize) {
    uint32_t count = 0;
    if (!TypedArray(function.code, "function code", &count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const uint32_t* code = function.code.data;
    std::vector<uint8_t> starts(count, 0);
    uint32_t last = 0;
    for (uint32_t i = 0; i < count;) {
        const uint32_t word = code[i];
        const uint32_t op = ScriptOpcodeOf(word);
        const uint32_t operand = ScriptOperandOf(word);
        const uint32_t length = ScriptInstructionLength(op);
        if (length > count - i) {
            return Fail("function %u: the instruction at word %u (opcode %u) runs past its code of %u words", index,
                        i, op, count);
        }
        starts[i] = 1;
        last = i;
        uint32_t width = 0;
        uint64_t block = 0;
        const char* blockName = nullptr;
        switch (op) {
        case Op_LocalByte: width = 1; break;
        case Op_LocalShort: width = 2; break;
        case Op_LocalInt: width = 4; break;
        case Op_LocalAddr: width = 1; break;
        case Op_LocalQword:
        case Op_LocalQword128:
        case Op_LocalQword136: width = 8; break;
        case Op_SelfByte: width = 1; break;
        case Op_SelfShort: width = 2; break;
        case Op_SelfInt: width = 4; break;
        case Op_SelfAddr: width = 1; break;
        case Op_SelfQword:
        case Op_SelfQword129: width = 8; break;
        default: break;
        }
        if (width != 0) {
            const bool local = op <= Op_LocalQword || op == Op_LocalQword128 || op == Op_LocalQword136;
            block = local ? localsSize : m_header->dataSize;
            blockName = local ? "locals" : "member data";
            if (uint64_t(operand) + width > block) {
                return Fail("function %u: the instruction at word %u reads %u bytes at offset %u of its %s of %llu "
                            "bytes",
                            index, i, width, operand, blockName, static_cast<unsigned long long>(block));
            }
        }
        if (length == 3) {
            uint64_t value;
            memcpy(&value, &code[i + 1], 8);
            const void* pointer = reinterpret_cast<const void*>(uintptr_t(value));
            bool ok = true;
            switch (GetScriptOpcodeTable()[op].immediate) {
            case Immediate_Native:
            case Immediate_Type:
                ok = TypePointer(pointer, false, "code immediate");
                break;
            case Immediate_Struct: {
                uint64_t size = 0;
                ok = pointer != nullptr ? Struct(static_cast<const ScriptStructDesc*>(pointer), 0, &size,
                                                 "code immediate")
                                        : Fail("function %u: a struct instruction without its descriptor", index);
                break;
            }
            case Immediate_Function:
                if (op == Op_CallNative && (code[i + 1] & ScriptBuiltInFlag) != 0) {
                    const uint32_t group = (code[i + 1] >> 8) & 0xFF;
                    const uint32_t entry = code[i + 1] >> 16;
                    const uint32_t available = m_builtIns != nullptr ? m_builtIns(group) : 0;
                    if (entry >= available) {
                        ok = Fail("function %u: built-in native %u of group %u does not exist (the group has %u)",
                                  index, entry, group, available);
                    }
                } else {
                    ok = FunctionPointer(pointer, false, true, "code immediate");
                }
                break;
            default:
                break;
            }
            if (!ok) {
                return false;
            }
        }
        i += length;
    }
    // Jumps and fork skips land on an instruction; the code cannot run past its end.
    for (uint32_t i = 0; i < count; i += ScriptInstructionLength(ScriptOpcodeOf(code[i]))) {
        const uint32_t op = ScriptOpcodeOf(code[i]);
        const ScriptOperandKind kind = op < ScriptOpcodeCount ? GetScriptOpcodeTable()[op].operand : Operand_None;
        if (kind != Operand_Jump && kind != Operand_Skip) {
            continue;
        }
        const int64_t target = int64_t(i) + 1 +
                               (kind == Operand_Jump ? int64_t(ScriptSignedOperandOf(code[i]))
                                                     : int64_t(ScriptOperandOf(code[i])));
        if (target < 0 || target >= int64_t(count) || starts[size_t(target)] == 0) {
            return Fail("function %u: the %s at word %u goes to word %lld, not an instruction of its code", index,
                        GetScriptOpcodeTable()[op].name, i, static_cast<long long>(target));
        }
    }
    const uint32_t lastOp = ScriptOpcodeOf(code[last]);
    if (lastOp != Op_End && lastOp != Op_Jump && lastOp != Op_GotoState) {
        return Fail("function %u: its code ends with opcode %u, which would run past the end", index, lastOp);
    }
    return true;
}

bool ImageCheck::Function(const ScriptFunction& function, uint32_t index) {
    char what[48];
    snprintf(what, sizeof(what), "function %u", index);
    if (function.thunk != nullptr) {
        return Fail("%s: a native thunk is set in the image", what);
    }
    const ScriptPrototype* prototype = function.prototype;
    if (prototype == nullptr) {
        return Fail("%s: missing prototype", what);
    }
    uint32_t parameters = 0;
    if (!Record(prototype, sizeof(ScriptPrototype), alignof(ScriptPrototype), what) ||
        !TypedArray(prototype->parameters, what, &parameters)) {
        return false;
    }
    if (prototype->kind > ScriptPrototype::Kind_LatentWait) {
        return Fail("%s: function kind %u", what, prototype->kind);
    }
    uint64_t resultSize = 0;
    if (!TypeRef(prototype->result, 0, &resultSize, what)) {
        return false;
    }
    const bool native = function.IsNative();
    // A native's parameters are only counted; a script function's lie in its locals.
    const uint64_t localsSize = native ? UINT64_MAX : function.localsSize;
    for (uint32_t i = 0; i < parameters; ++i) {
        if (!Variable(prototype->parameters[i], localsSize, 0, what)) {
            return false;
        }
    }
    if (!native && prototype->result.Kind() != ScriptKind_Void && function.localsSize < 8) {
        return Fail("%s: returns a value but its locals (%u bytes) cannot hold the result address", what,
                    function.localsSize);
    }
    uint32_t locals = 0;
    uint32_t nativeLocals = 0;
    if (!TypedArray(function.locals, what, &locals) || !TypedArray(function.nativeLocals, what, &nativeLocals)) {
        return false;
    }
    for (uint32_t i = 0; i < locals; ++i) {
        if (!Variable(function.locals[i], function.localsSize, 0, what)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < nativeLocals; ++i) {
        const ScriptNativeEntry& entry = function.nativeLocals[i];
        if (!TypePointer(entry.type, false, what)) {
            return false;
        }
        if (entry.offset >= function.localsSize) {
            return Fail("%s: native local at offset %u of locals of %u bytes", what, entry.offset,
                        function.localsSize);
        }
    }
    if (native) {
        uint32_t words = 0;
        return TypedArray(function.code, what, &words) && (words == 0 || Fail("%s: a native function with code", what));
    }
    return Code(function, index, function.localsSize);
}

bool ImageCheck::TypeRefArrays(const void* records, uint32_t recordSize, uint32_t arrayOffset, int32_t refOffset,
                               const char* what) {
    uint32_t count = 0;
    if (!Array(records, recordSize, 8, what, &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = static_cast<const uint8_t*>(records) + uint64_t(i) * recordSize;
        const void* inner;
        memcpy(&inner, record + arrayOffset, sizeof(inner));
        uint32_t refs = 0;
        uint64_t size = 0;
        if (refOffset == -2) {
            // Records at 0x40: an array of bytes whose meaning this runtime does not read.
            if (!Array(inner, 1, 1, what, &refs)) {
                return false;
            }
            continue;
        }
        if (!Array(inner, sizeof(ScriptTypeRef), alignof(ScriptTypeRef), what, &refs)) {
            return false;
        }
        for (uint32_t r = 0; r < refs; ++r) {
            if (!TypeRef(static_cast<const ScriptTypeRef*>(inner)[r], 0, &size, what)) {
                return false;
            }
        }
        if (refOffset >= 0 &&
            !TypeRef(*reinterpret_cast<const ScriptTypeRef*>(record + refOffset), 0, &size, what)) {
            return false;
        }
    }
    return true;
}

bool ImageCheck::Header() {
    const ScriptImageHeader& h = *m_header;
    if (!Text(h.nativePackage, true, "native package name") || !Text(h.nativeType, true, "native type name")) {
        return false;
    }
    if (h.owner != nullptr && h.owner != m_type) {
        return Fail("the owner field names another type");
    }
    if (!TypePointer(h.parent, true, "parent")) {
        return false;
    }
    // The parent chain ends (only registered images are read along it).
    const ScriptType* parent = h.parent;
    for (uint32_t depth = 0; parent != nullptr; ++depth) {
        if (parent == m_type || depth > 4096) {
            return Fail("the type is its own ancestor");
        }
        parent = parent->GetParent();
    }
    uint32_t count = 0;
    if (!TypedArray(h.states, "state records", &count) ||
        !TypeRefArrays(h.records40.data, sizeof(ScriptOpaque16), 8, -2, "records at 0x40") ||
        !TypeRefArrays(h.records48.data, sizeof(ScriptOpaque24), 16, -1, "records at 0x48") ||
        !TypeRefArrays(h.records68.data, sizeof(ScriptOpaque40), 16, 24, "records at 0x68")) {
        return false;
    }
    uint32_t members = 0;
    if (!TypedArray(h.members, "members", &members)) {
        return false;
    }
    for (uint32_t i = 0; i < members; ++i) {
        if (!Variable(h.members[i], h.dataSize, 0, "member")) {
            return false;
        }
    }
    if (!TypedArray(h.memberLookup, "member lookup", &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (h.memberLookup[i].variable >= members) {
            return Fail("member lookup entry %u names member %u of %u", i, h.memberLookup[i].variable, members);
        }
        if (!Text(h.memberLookup[i].text, false, "member name")) {
            return false;
        }
    }
    if (!TypedArray(h.nativeMembers, "native members", &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!TypePointer(h.nativeMembers[i].type, false, "native member")) {
            return false;
        }
        if (h.nativeMembers[i].offset >= h.dataSize) {
            return Fail("native member at offset %u of member data of %u bytes", h.nativeMembers[i].offset,
                        h.dataSize);
        }
    }
    if (!TypedArray(h.functions, "functions", &m_functionCount)) {
        return false;
    }
    for (uint32_t i = 0; i < m_functionCount; ++i) {
        if (!Function(h.functions[i], i)) {
            return false;
        }
    }
    if (!TypedArray(h.functionLookup, "function lookup", &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (h.functionLookup[i].function >= m_functionCount) {
            return Fail("function lookup entry %u names function %u of %u", i, h.functionLookup[i].function,
                        m_functionCount);
        }
    }
    if (h.stateEntryCount != 0) {
        if (!Record(h.stateEntries, uint64_t(h.stateEntryCount) * 8, 8, "state entry table")) {
            return false;
        }
        for (uint32_t i = 0; i < h.stateEntryCount; ++i) {
            if (!FunctionPointer(h.stateEntries[i], true, false, "state entry")) {
                return false;
            }
        }
    }
    uint32_t events = 0;
    if (!Array(h.eventHandlers, 8, 8, "event handler table", &events)) {
        return false;
    }
    for (uint32_t e = 0; e < events; ++e) {
        const ScriptEventHandlers* record = h.eventHandlers[e];
        if (record == nullptr) {
            continue;
        }
        if (!Record(record, sizeof(ScriptEventHandlers), 8, "event handlers") ||
            !Record(record->Handlers(), uint64_t(record->count) * 8, 8, "event handlers")) {
            return false;
        }
        for (uint32_t s = 0; s < record->count; ++s) {
            if (!FunctionPointer(record->Handlers()[s], true, false, "event handler")) {
                return false;
            }
        }
    }
    if (!Array(h.dependencies.data, sizeof(ScriptType*), 8, "dependencies", &count, 0xFFFF)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!TypePointer(h.dependencies[i], false, "dependency")) {
            return false;
        }
    }
    return true;
}

bool ImageCheck::Run() {
    if (m_base == nullptr || m_size < sizeof(ScriptImageHeader)) {
        return Fail("the image of %u bytes is shorter than its %zu-byte header", m_size, sizeof(ScriptImageHeader));
    }
    m_header = reinterpret_cast<const ScriptImageHeader*>(m_base);
    return Header();
}

} // namespace

bool ScriptImageValidator::Check(const ScriptType* type, Stage stage, BuiltInCount builtIns, char* why,
                                 size_t whySize) {
    if (why != nullptr && whySize != 0) {
        why[0] = '\0';
    }
    return type != nullptr && ImageCheck(type, stage, builtIns, why, whySize).Run();
}

} // namespace qel
