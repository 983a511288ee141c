#include "tools/ashdata/ScriptAssembler.h"

#include "engine/files/resolve/RelocationTable.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/script/ScriptImage.h"
#include "engine/script/ScriptOpcodes.h"
#include "engine/script/Symbol.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace ashdata {

namespace {

// --- The listing's model ---

struct TypeRefModel {
    uint32_t kind = 0;
    uint32_t count = 0;                   // fixed arrays
    std::unique_ptr<TypeRefModel> element; // arrays and maps
    std::string target;                   // object and native values: a type; structs: a struct name
};

struct VarModel {
    std::string name;
    TypeRefModel type;
    uint32_t offset = 0;
    bool hasDefault = false;
    std::string defaultText;
};

struct NativeEntryModel {
    std::string type;
    uint32_t offset = 0;
};

struct InstructionModel {
    uint32_t opcode = 0;
    std::string operand;
    std::string immediate;
    uint32_t line = 0;
    uint32_t word = 0; // index of its first word in the code
};

struct FunctionModel {
    std::string name;
    bool native = false;
    uint32_t kind = 0;
    uint32_t localsSize = 0;
    uint32_t maxStack = 0;
    TypeRefModel result;
    std::vector<VarModel> params;
    std::vector<VarModel> locals;
    std::vector<NativeEntryModel> nativeLocals;
    std::vector<InstructionModel> code;
    std::map<std::string, uint32_t> labels; // label -> word index
    uint32_t words = 0;
};

struct StructModel {
    std::string name;
    uint32_t size = 0;
    uint32_t flags = 0;
    std::vector<VarModel> fields;
};

struct StateModel {
    std::string name;
    std::string entry;
};

struct EventModel {
    uint32_t index = 0;
    std::vector<std::string> handlers;
};

struct TypeModel {
    std::string name;
    std::string second;
    std::string package;
    std::string nativePackage;
    std::string nativeType;
    std::string parent;
    uint32_t sectionId = 0;
    uint32_t version = qel::ScriptImageHeader::Version;
    uint32_t flags = 0;
    uint32_t order = 0;
    uint32_t dataSize = 0;
    std::vector<std::string> dependencies;
    std::vector<StateModel> states;
    std::vector<VarModel> members;
    std::vector<NativeEntryModel> nativeMembers;
    std::vector<EventModel> events;
    std::vector<FunctionModel> functions;
    std::vector<StructModel> structs;
    uint32_t line = 0;
};

// --- Parsing helpers ---

bool ListingNumber(const std::string& text, int64_t min, int64_t max, int64_t* value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const bool negative = text[0] == '-';
    long long parsed = 0;
    if (negative) {
        parsed = strtoll(text.c_str(), &end, 0);
    } else {
        const unsigned long long u = strtoull(text.c_str(), &end, 0);
        if (u > uint64_t(INT64_MAX) && max == INT64_MAX) {
            parsed = static_cast<long long>(u); // a 64-bit literal written in full
        } else if (u > uint64_t(INT64_MAX)) {
            return false;
        } else {
            parsed = static_cast<long long>(u);
        }
    }
    if (errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    if (!(max == INT64_MAX && !negative) && (parsed < min || parsed > max)) {
        return false;
    }
    *value = parsed;
    return true;
}

// key=value options of a line (the words from index first on).
bool ListingOptions(const std::vector<std::string>& words, size_t first, std::map<std::string, std::string>* options,
                  std::vector<std::string>* plain) {
    for (size_t i = first; i < words.size(); ++i) {
        const size_t equals = words[i].find('=');
        if (equals == std::string::npos) {
            if (plain == nullptr) {
                return false;
            }
            plain->push_back(words[i]);
        } else {
            (*options)[words[i].substr(0, equals)] = words[i].substr(equals + 1);
        }
    }
    return true;
}

bool ListingTypeRef(const std::string& text, int depth, TypeRefModel* ref, std::string* why) {
    static const std::map<std::string, uint32_t> simple = {
        {"void", qel::ScriptKind_Void},   {"bool", qel::ScriptKind_Bool},     {"int", qel::ScriptKind_Int},
        {"float", qel::ScriptKind_Float}, {"string", qel::ScriptKind_String}, {"byte", qel::ScriptKind_Byte},
        {"element", qel::ScriptKind_GenericElement}, {"holder", qel::ScriptKind_RefHolder},
        {"value14", qel::ScriptKind_Value14}, {"value15", qel::ScriptKind_Value15}};
    if (depth > 8) {
        *why = "type nests too deeply: " + text;
        return false;
    }
    const size_t colon = text.find(':');
    const std::string head = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (auto it = simple.find(head); it != simple.end() && colon == std::string::npos) {
        ref->kind = it->second;
        return true;
    }
    if ((head == "object" || head == "native" || head == "struct") && !rest.empty()) {
        ref->kind = head == "object"   ? qel::ScriptKind_ObjectRef
                    : head == "native" ? qel::ScriptKind_NativeValue
                                       : qel::ScriptKind_Struct;
        ref->target = rest;
        return true;
    }
    if ((head == "dynarray" || head == "map") && !rest.empty()) {
        ref->kind = head == "map" ? qel::ScriptKind_Map : qel::ScriptKind_DynArray;
        ref->element = std::make_unique<TypeRefModel>();
        return ListingTypeRef(rest, depth + 1, ref->element.get(), why);
    }
    if (head == "array" && !rest.empty()) {
        const size_t second = rest.find(':');
        int64_t count = 0;
        if (second == std::string::npos || !ListingNumber(rest.substr(0, second), 0, 255, &count)) {
            *why = "a fixed array is array:<count 0-255>:<element type>, not " + text;
            return false;
        }
        ref->kind = qel::ScriptKind_FixedArray;
        ref->count = uint32_t(count);
        ref->element = std::make_unique<TypeRefModel>();
        return ListingTypeRef(rest.substr(second + 1), depth + 1, ref->element.get(), why);
    }
    *why = "unknown type " + text;
    return false;
}

bool ListingVariable(const std::vector<std::string>& w, VarModel* var, std::string* why) {
    // <keyword> <name> <type> offset=N [default=V]
    if (w.size() < 4) {
        *why = w[0] + " takes a name, a type and offset=N";
        return false;
    }
    var->name = w[1];
    if (!ListingTypeRef(w[2], 0, &var->type, why)) {
        return false;
    }
    std::map<std::string, std::string> options;
    if (!ListingOptions(w, 3, &options, nullptr)) {
        *why = w[0] + ": options are offset=N and default=V";
        return false;
    }
    int64_t offset = 0;
    if (!options.count("offset") || !ListingNumber(options["offset"], 0, 0xFFFF, &offset)) {
        *why = w[0] + " needs offset=<0-65535>";
        return false;
    }
    var->offset = uint32_t(offset);
    if (options.count("default")) {
        var->hasDefault = true;
        var->defaultText = options["default"];
    }
    for (const auto& [key, value] : options) {
        if (key != "offset" && key != "default") {
            *why = "unknown option " + key;
            return false;
        }
    }
    return true;
}

bool ListingNativeEntry(const std::vector<std::string>& w, NativeEntryModel* entry, std::string* why) {
    int64_t offset = 0;
    if (w.size() != 3 || w[2].rfind("offset=", 0) != 0 || !ListingNumber(w[2].substr(7), 0, UINT32_MAX, &offset)) {
        *why = w[0] + " takes a type and offset=N";
        return false;
    }
    entry->type = w[1];
    entry->offset = uint32_t(offset);
    return true;
}

// --- Image writing ---

class ImageWriter {
public:
    explicit ImageWriter(AssembledScript* out) : m_out(out) {}

    std::string& Bytes() { return m_bytes; }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    void Align(uint32_t alignment) {
        while (m_bytes.size() % alignment != 0) {
            m_bytes.push_back('\0');
        }
    }
    uint32_t Reserve(uint32_t bytes, uint32_t alignment) {
        Align(alignment);
        const uint32_t at = Size();
        m_bytes.append(bytes, '\0');
        return at;
    }
    // A counted array of count elements: the count word, then the elements at an 8-byte boundary.
    uint32_t Array(uint32_t count, uint32_t elementSize) {
        Align(8);
        m_bytes.append(8, '\0');
        Put<uint32_t>(Size() - 4, count);
        const uint32_t at = Size();
        m_bytes.append(size_t(count) * elementSize, '\0');
        return at;
    }
    uint32_t Text(const std::string& text) {
        const uint32_t at = Size();
        m_bytes += text;
        m_bytes.push_back('\0');
        return at;
    }
    template <class T> void Put(uint32_t offset, T value) { memcpy(&m_bytes[offset], &value, sizeof(T)); }
    void LocalPointer(uint32_t offset, uint32_t target) { m_out->localPointers.emplace_back(offset, target); }
    void TypePointer(uint32_t offset, uint32_t sectionId) {
        // The id goes in the field's low word; the loader turns it into the section's object.
        Put<uint32_t>(offset, sectionId);
        m_out->typePointers.emplace_back(offset, sectionId);
    }
    void StoragePointer(uint32_t offset, uint32_t sectionId, uint32_t addend) {
        m_out->storagePointers.push_back({offset, sectionId, addend});
    }

private:
    AssembledScript* m_out;
    std::string m_bytes;
};

class ListingAssembler {
public:
    ListingAssembler(const ScriptSymbolResolver& symbols, std::string* error) : m_symbols(symbols), m_error(error) {}

    bool Parse(const std::string& text);
    bool Emit(std::vector<AssembledScript>* scripts);

private:
    bool Fail(uint32_t line, const std::string& why) {
        *m_error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
    uint16_t SymbolOf(const std::string& name) const {
        int64_t index = 0;
        if (name.size() > 1 && name[0] == '#' && ListingNumber(name.substr(1), 0, 0xFFFF, &index)) {
            return uint16_t(index);
        }
        return name.empty() || name == "-" ? 0 : m_symbols(name);
    }
    // The section id of a type named in the listing ("@N" names section N directly).
    bool SectionOf(const std::string& name, uint32_t line, uint32_t* id) {
        int64_t value = 0;
        if (name.size() > 1 && name[0] == '@' && ListingNumber(name.substr(1), 0, 0x7FFFFFFF, &value)) {
            *id = uint32_t(value);
            return true;
        }
        for (const TypeModel& type : m_types) {
            if (type.name == name) {
                *id = type.sectionId;
                return true;
            }
        }
        return Fail(line, "unknown type " + name + " (a type of the listing or @<section id>)");
    }
    uint16_t NameSymbolOf(const std::string& typeName) const {
        return typeName.empty() || typeName[0] == '@' ? 0 : SymbolOf(typeName);
    }

    bool ParseTypeLine(const std::vector<std::string>& w, uint32_t line);
    bool ParseTypeBody(const std::vector<std::string>& w, uint32_t line);
    bool ParseFunctionLine(const std::vector<std::string>& w, uint32_t line);
    bool ParseFunctionBody(const std::vector<std::string>& w, uint32_t line);

    bool EmitType(size_t index, AssembledScript* out);
    bool WriteTypeRef(ImageWriter& image, uint32_t at, const TypeRefModel& ref, const TypeModel& type, uint32_t line);
    bool WriteVariables(ImageWriter& image, uint32_t arrayAt, const std::vector<VarModel>& vars, const TypeModel& type,
                        uint32_t line);
    bool WriteNativeEntries(ImageWriter& image, uint32_t field, const std::vector<NativeEntryModel>& entries,
                            uint32_t line);
    bool WriteCode(ImageWriter& image, uint32_t field, const FunctionModel& function, const TypeModel& type);
    // A function reference: a function of this class, Class.function of another class of the listing.
    bool FunctionRef(ImageWriter& image, uint32_t at, const std::string& name, const TypeModel& type, uint32_t line);
    int32_t FunctionIndex(const TypeModel& type, const std::string& name) const {
        for (size_t i = 0; i < type.functions.size(); ++i) {
            if (type.functions[i].name == name) {
                return int32_t(i);
            }
        }
        return -1;
    }

    const ScriptSymbolResolver& m_symbols;
    std::string* m_error;
    std::vector<TypeModel> m_types;
    // Where each type's function array lies in its image (for references from other classes).
    std::vector<uint32_t> m_functionArrays;
    struct CrossReference {
        size_t from;
        uint32_t at;
        size_t to;
        int32_t function;
    };
    std::vector<CrossReference> m_crossReferences;
    std::map<std::string, uint32_t> m_structOffsets;
    enum { InType, InFunction, InStruct } m_scope = InType;
};

bool ListingAssembler::ParseTypeLine(const std::vector<std::string>& w, uint32_t line) {
    TypeModel type;
    type.line = line;
    if (w.size() < 2) {
        return Fail(line, "type takes a name and its options");
    }
    type.name = w[1];
    type.second = w[1];
    std::map<std::string, std::string> options;
    if (!ListingOptions(w, 2, &options, nullptr)) {
        return Fail(line, "type options are key=value");
    }
    int64_t value = 0;
    for (const auto& [key, v] : options) {
        if (key == "section" && ListingNumber(v, 1, 0xFFFFFF, &value)) {
            type.sectionId = uint32_t(value);
        } else if (key == "package") {
            type.package = v;
        } else if (key == "second") {
            type.second = v;
        } else if (key == "native" && v.find('/') != std::string::npos) {
            type.nativePackage = v.substr(0, v.find('/'));
            type.nativeType = v.substr(v.find('/') + 1);
        } else if (key == "parent") {
            type.parent = v;
        } else if (key == "flags" && ListingNumber(v, 0, 255, &value)) {
            type.flags = uint32_t(value);
        } else if (key == "order" && ListingNumber(v, 0, 255, &value)) {
            type.order = uint32_t(value);
        } else if (key == "data" && ListingNumber(v, 0, 0xFFFF, &value)) {
            type.dataSize = uint32_t(value);
        } else if (key == "version" && ListingNumber(v, 0, UINT32_MAX, &value)) {
            type.version = uint32_t(value);
        } else {
            return Fail(line, "bad type option " + key + "=" + v);
        }
    }
    if (type.sectionId == 0 || type.package.empty()) {
        return Fail(line, "type needs section=<id 1-16777215> and package=<name>");
    }
    for (const TypeModel& other : m_types) {
        if (other.sectionId == type.sectionId || other.name == type.name) {
            return Fail(line, "type " + type.name + " repeats the name or section of an earlier type");
        }
    }
    m_types.push_back(std::move(type));
    return true;
}

bool ListingAssembler::ParseTypeBody(const std::vector<std::string>& w, uint32_t line) {
    TypeModel& type = m_types.back();
    std::string why;
    if (w[0] == "depends" && w.size() == 2) {
        type.dependencies.push_back(w[1]);
    } else if (w[0] == "member") {
        VarModel var;
        if (!ListingVariable(w, &var, &why)) {
            return Fail(line, why);
        }
        type.members.push_back(std::move(var));
    } else if (w[0] == "native") {
        NativeEntryModel entry;
        if (!ListingNativeEntry(w, &entry, &why)) {
            return Fail(line, why);
        }
        type.nativeMembers.push_back(entry);
    } else if (w[0] == "state" && (w.size() == 2 || (w.size() == 3 && w[2].rfind("entry=", 0) == 0))) {
        type.states.push_back({w[1], w.size() == 3 ? w[2].substr(6) : std::string()});
    } else if (w[0] == "event" && w.size() >= 2) {
        EventModel event;
        int64_t index = 0;
        if (!ListingNumber(w[1], 0, 0xFFFF, &index)) {
            return Fail(line, "event takes an event index and one handler (or -) per state");
        }
        event.index = uint32_t(index);
        event.handlers.assign(w.begin() + 2, w.end());
        type.events.push_back(std::move(event));
    } else if (w[0] == "struct" && w.size() >= 2) {
        StructModel desc;
        desc.name = w[1];
        std::map<std::string, std::string> options;
        int64_t value = 0;
        if (!ListingOptions(w, 2, &options, nullptr)) {
            return Fail(line, "struct options are size=N and flags=N");
        }
        for (const auto& [key, v] : options) {
            if (key == "size" && ListingNumber(v, 0, 0xFFFF, &value)) {
                desc.size = uint32_t(value);
            } else if (key == "flags" && ListingNumber(v, 0, 255, &value)) {
                desc.flags = uint32_t(value);
            } else {
                return Fail(line, "bad struct option " + key);
            }
        }
        type.structs.push_back(std::move(desc));
        m_scope = InStruct;
    } else if (w[0] == "function") {
        return ParseFunctionLine(w, line);
    } else {
        return Fail(line, "unknown or malformed line '" + w[0] + "' in type " + type.name);
    }
    return true;
}

bool ListingAssembler::ParseFunctionLine(const std::vector<std::string>& w, uint32_t line) {
    FunctionModel function;
    if (w.size() < 2) {
        return Fail(line, "function takes a name");
    }
    function.name = w[1];
    std::map<std::string, std::string> options;
    std::vector<std::string> plain;
    ListingOptions(w, 2, &options, &plain);
    for (const std::string& word : plain) {
        if (word != "native") {
            return Fail(line, "unknown function word " + word);
        }
        function.native = true;
    }
    int64_t value = 0;
    std::string why;
    for (const auto& [key, v] : options) {
        if (key == "locals" && ListingNumber(v, 0, 0xFFFF, &value)) {
            function.localsSize = uint32_t(value);
        } else if (key == "stack" && ListingNumber(v, 0, 0xFFFF, &value)) {
            function.maxStack = uint32_t(value);
        } else if (key == "kind" && (v == "ordinary" || v == "latent" || v == "latentwait")) {
            function.kind = v == "ordinary" ? 0 : v == "latent" ? 1 : 2;
        } else if (key == "returns") {
            if (!ListingTypeRef(v, 0, &function.result, &why)) {
                return Fail(line, why);
            }
        } else {
            return Fail(line, "bad function option " + key + "=" + v);
        }
    }
    m_types.back().functions.push_back(std::move(function));
    m_scope = InFunction;
    return true;
}

bool ListingAssembler::ParseFunctionBody(const std::vector<std::string>& w, uint32_t line) {
    FunctionModel& function = m_types.back().functions.back();
    std::string why;
    if (w[0] == "end" && w.size() == 1) {
        m_scope = InType;
        return true;
    }
    if (w[0] == "param" || w[0] == "local") {
        VarModel var;
        if (!ListingVariable(w, &var, &why)) {
            return Fail(line, why);
        }
        (w[0] == "param" ? function.params : function.locals).push_back(std::move(var));
        return true;
    }
    if (w[0] == "nativelocal") {
        NativeEntryModel entry;
        if (!ListingNativeEntry(w, &entry, &why)) {
            return Fail(line, why);
        }
        function.nativeLocals.push_back(entry);
        return true;
    }
    if (w.size() == 1 && w[0].size() > 1 && w[0].back() == ':') {
        const std::string label = w[0].substr(0, w[0].size() - 1);
        if (!function.labels.emplace(label, function.words).second) {
            return Fail(line, "label " + label + " is defined twice");
        }
        return true;
    }
    if (function.native) {
        return Fail(line, "a native function has no code");
    }
    InstructionModel instruction;
    instruction.line = line;
    instruction.word = function.words;
    int64_t raw = 0;
    if (w[0].rfind("op", 0) == 0 && ListingNumber(w[0].substr(2), 0, 255, &raw)) {
        instruction.opcode = uint32_t(raw);
    } else {
        const int32_t op = qel::FindScriptOpcode(w[0].c_str());
        if (op < 0) {
            return Fail(line, "unknown instruction " + w[0]);
        }
        instruction.opcode = uint32_t(op);
    }
    const uint32_t length = qel::ScriptInstructionLength(instruction.opcode);
    const size_t expected = length > 1 ? 1 : 0;
    if (w.size() - 1 < expected || w.size() - 1 > expected + 1) {
        return Fail(line, w[0] + (length > 1 ? " takes [operand] <immediate>" : " takes [operand]"));
    }
    if (length > 1) {
        instruction.immediate = w.back();
        if (w.size() == 3) {
            instruction.operand = w[1];
        }
    } else if (w.size() == 2) {
        instruction.operand = w[1];
    }
    function.words += length;
    function.code.push_back(std::move(instruction));
    return true;
}

bool ListingAssembler::Parse(const std::string& text) {
    std::istringstream lines(text);
    std::string raw;
    uint32_t number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        const size_t comment = raw.find(';');
        if (comment != std::string::npos) {
            raw.erase(comment);
        }
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        if (m_scope == InFunction) {
            if (!ParseFunctionBody(w, number)) {
                return false;
            }
            continue;
        }
        if (m_scope == InStruct) {
            if (w[0] == "end" && w.size() == 1) {
                m_scope = InType;
                continue;
            }
            VarModel field;
            std::string why;
            if (w[0] != "field" || !ListingVariable(w, &field, &why)) {
                return Fail(number, w[0] != "field" ? "a struct holds field lines up to its end" : why);
            }
            m_types.back().structs.back().fields.push_back(std::move(field));
            continue;
        }
        if (w[0] == "type") {
            if (!ParseTypeLine(w, number)) {
                return false;
            }
            continue;
        }
        if (m_types.empty()) {
            return Fail(number, "'" + w[0] + "' before the first type line");
        }
        if (!ParseTypeBody(w, number)) {
            return false;
        }
    }
    if (m_scope != InType) {
        return Fail(number, "the listing ends inside a function or struct (missing end)");
    }
    if (m_types.empty()) {
        return Fail(number, "the listing declares no type");
    }
    return true;
}

bool ListingAssembler::WriteTypeRef(ImageWriter& image, uint32_t at, const TypeRefModel& ref, const TypeModel& type,
                                    uint32_t line) {
    qel::ScriptTypeRef out = {};
    out.word = ref.kind | (ref.count << qel::ScriptTypeRef::Word_CountShift);
    image.Put<uint32_t>(at + offsetof(qel::ScriptTypeRef, word), out.word);
    const uint32_t target = at + offsetof(qel::ScriptTypeRef, target);
    if (ref.element) {
        const uint32_t element = image.Reserve(sizeof(qel::ScriptTypeRef), 8);
        if (!WriteTypeRef(image, element, *ref.element, type, line)) {
            return false;
        }
        image.LocalPointer(target, element);
    } else if (ref.kind == qel::ScriptKind_Struct) {
        auto it = m_structOffsets.find(ref.target);
        if (it == m_structOffsets.end()) {
            return Fail(line, "unknown struct " + ref.target);
        }
        image.LocalPointer(target, it->second);
    } else if (ref.kind == qel::ScriptKind_ObjectRef || ref.kind == qel::ScriptKind_NativeValue) {
        uint32_t id = 0;
        if (!SectionOf(ref.target, line, &id)) {
            return false;
        }
        image.Put<uint16_t>(at + offsetof(qel::ScriptTypeRef, symbol), NameSymbolOf(ref.target));
        image.TypePointer(target, id);
    }
    return true;
}

bool ListingAssembler::WriteVariables(ImageWriter& image, uint32_t arrayField, const std::vector<VarModel>& vars,
                                      const TypeModel& type, uint32_t line) {
    if (vars.empty()) {
        return true;
    }
    const uint32_t array = image.Array(uint32_t(vars.size()), sizeof(qel::ScriptVarDesc));
    image.LocalPointer(arrayField, array);
    for (size_t i = 0; i < vars.size(); ++i) {
        const VarModel& var = vars[i];
        const uint32_t at = array + uint32_t(i * sizeof(qel::ScriptVarDesc));
        image.Put<uint16_t>(at + offsetof(qel::ScriptVarDesc, offset), uint16_t(var.offset));
        image.Put<uint16_t>(at + offsetof(qel::ScriptVarDesc, name), SymbolOf(var.name));
        if (!WriteTypeRef(image, at, var.type, type, line)) {
            return false;
        }
        if (!var.hasDefault) {
            continue;
        }
        const uint32_t field = at + offsetof(qel::ScriptVarDesc, defaultValue);
        int64_t value = 0;
        switch (var.type.kind) {
        case qel::ScriptKind_Bool:
        case qel::ScriptKind_Byte:
        case qel::ScriptKind_Int:
        case qel::ScriptKind_Value14:
        case qel::ScriptKind_Value15:
            if (!ListingNumber(var.defaultText, INT32_MIN, UINT32_MAX, &value)) {
                return Fail(line, "bad default " + var.defaultText + " of " + var.name);
            }
            image.Put<uint32_t>(field, uint32_t(value));
            break;
        case qel::ScriptKind_Float: {
            char* end = nullptr;
            const float f = strtof(var.defaultText.c_str(), &end);
            if (end == nullptr || *end != '\0') {
                return Fail(line, "bad float default " + var.defaultText + " of " + var.name);
            }
            image.Put<float>(field, f);
            break;
        }
        case qel::ScriptKind_String: {
            const uint32_t text = image.Text(var.defaultText);
            image.LocalPointer(field, text);
            break;
        }
        case qel::ScriptKind_ObjectRef: {
            uint32_t id = 0;
            if (!SectionOf(var.defaultText, line, &id)) {
                return false;
            }
            image.TypePointer(field, id);
            break;
        }
        default:
            return Fail(line, "member " + var.name + ": defaults are given for bool, byte, int, float, string and "
                                                     "object members");
        }
    }
    return true;
}

bool ListingAssembler::WriteNativeEntries(ImageWriter& image, uint32_t field,
                                          const std::vector<NativeEntryModel>& entries, uint32_t line) {
    if (entries.empty()) {
        return true;
    }
    const uint32_t array = image.Array(uint32_t(entries.size()), sizeof(qel::ScriptNativeEntry));
    image.LocalPointer(field, array);
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t at = array + uint32_t(i * sizeof(qel::ScriptNativeEntry));
        uint32_t id = 0;
        if (!SectionOf(entries[i].type, line, &id)) {
            return false;
        }
        image.TypePointer(at + offsetof(qel::ScriptNativeEntry, type), id);
        image.Put<uint32_t>(at + offsetof(qel::ScriptNativeEntry, offset), entries[i].offset);
    }
    return true;
}

bool ListingAssembler::FunctionRef(ImageWriter& image, uint32_t at, const std::string& name, const TypeModel& type,
                                   uint32_t line) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
        const int32_t index = FunctionIndex(type, name);
        if (index < 0) {
            return Fail(line, "unknown function " + name + " of " + type.name);
        }
        image.LocalPointer(at, m_functionArrays.back() + uint32_t(index) * sizeof(qel::ScriptFunction));
        return true;
    }
    const std::string typeName = name.substr(0, dot);
    for (size_t t = 0; t < m_types.size(); ++t) {
        if (m_types[t].name != typeName) {
            continue;
        }
        const int32_t index = FunctionIndex(m_types[t], name.substr(dot + 1));
        if (index < 0) {
            return Fail(line, "unknown function " + name);
        }
        m_crossReferences.push_back({m_functionArrays.size() - 1, at, t, index});
        return true;
    }
    return Fail(line, "unknown class in " + name);
}

bool ListingAssembler::WriteCode(ImageWriter& image, uint32_t field, const FunctionModel& function,
                                 const TypeModel& type) {
    if (function.code.empty()) {
        return true;
    }
    const uint32_t code = image.Array(function.words, 4);
    image.LocalPointer(field, code);
    const qel::ScriptOpcodeInfo* table = qel::GetScriptOpcodeTable();
    for (const InstructionModel& instruction : function.code) {
        const uint32_t at = code + instruction.word * 4;
        const qel::ScriptOperandKind operandKind =
            instruction.opcode < qel::ScriptOpcodeCount ? table[instruction.opcode].operand : qel::Operand_Unsigned;
        int64_t operand = 0;
        if (!instruction.operand.empty()) {
            auto label = function.labels.find(instruction.operand);
            if ((operandKind == qel::Operand_Jump || operandKind == qel::Operand_Skip) &&
                label != function.labels.end()) {
                operand = int64_t(label->second) - int64_t(instruction.word) - 1;
            } else if (!ListingNumber(instruction.operand, -0x800000, 0xFFFFFF, &operand)) {
                return Fail(instruction.line, "bad operand " + instruction.operand);
            }
        }
        image.Put<uint32_t>(at, qel::MakeScriptInstruction(instruction.opcode, uint32_t(operand)));
        const uint32_t length = qel::ScriptInstructionLength(instruction.opcode);
        if (length == 1) {
            continue;
        }
        const std::string& immediate = instruction.immediate;
        const qel::ScriptImmediateKind kind =
            instruction.opcode < qel::ScriptOpcodeCount ? table[instruction.opcode].immediate : qel::Immediate_None;
        int64_t value = 0;
        if (kind == qel::Immediate_Symbol) {
            image.Put<uint32_t>(at + 4, SymbolOf(immediate));
        } else if (kind == qel::Immediate_Word && immediate.find_first_of(".e") != std::string::npos &&
                   immediate.rfind("0x", 0) != 0) {
            image.Put<float>(at + 4, strtof(immediate.c_str(), nullptr));
        } else if (kind == qel::Immediate_Native || kind == qel::Immediate_Type) {
            uint32_t id = 0;
            if (!SectionOf(immediate, instruction.line, &id)) {
                return false;
            }
            image.TypePointer(at + 4, id);
        } else if (kind == qel::Immediate_Struct) {
            auto it = m_structOffsets.find(immediate);
            if (it == m_structOffsets.end()) {
                return Fail(instruction.line, "unknown struct " + immediate);
            }
            image.LocalPointer(at + 4, it->second);
        } else if (kind == qel::Immediate_Function && immediate.rfind("builtin:", 0) == 0) {
            int64_t group = 0;
            int64_t index = 0;
            const std::string rest = immediate.substr(8);
            const size_t colon = rest.find(':');
            if (colon == std::string::npos || !ListingNumber(rest.substr(0, colon), 0, 255, &group) ||
                !ListingNumber(rest.substr(colon + 1), 0, 0xFFFF, &index)) {
                return Fail(instruction.line, "a built-in is builtin:<group>:<index>");
            }
            image.Put<uint32_t>(at + 4, qel::MakeScriptBuiltInWord(uint32_t(group), uint32_t(index)));
        } else if (kind == qel::Immediate_Function) {
            if (!FunctionRef(image, at + 4, immediate, type, instruction.line)) {
                return false;
            }
        } else if (ListingNumber(immediate, length == 2 ? INT32_MIN : INT64_MIN, length == 2 ? UINT32_MAX : INT64_MAX,
                               &value)) {
            if (length == 2) {
                image.Put<uint32_t>(at + 4, uint32_t(value));
            } else {
                image.Put<uint64_t>(at + 4, uint64_t(value));
            }
        } else {
            return Fail(instruction.line, "bad immediate " + immediate);
        }
    }
    return true;
}

bool ListingAssembler::EmitType(size_t index, AssembledScript* out) {
    const TypeModel& type = m_types[index];
    out->name = type.name;
    out->sectionId = type.sectionId;
    ImageWriter image(out);
    using H = qel::ScriptImageHeader;
    image.Reserve(sizeof(H), 8);
    image.Put<uint32_t>(offsetof(H, version), type.version);
    image.Put<uint8_t>(offsetof(H, flags), uint8_t(type.flags));
    image.Put<uint16_t>(offsetof(H, name), SymbolOf(type.name));
    image.Put<uint16_t>(offsetof(H, secondName), SymbolOf(type.second));
    image.Put<uint16_t>(offsetof(H, dataSize), uint16_t(type.dataSize));
    image.Put<uint8_t>(offsetof(H, linkOrder), uint8_t(type.order));
    image.Put<uint16_t>(offsetof(H, package), SymbolOf(type.package));
    image.TypePointer(offsetof(H, owner), type.sectionId);
    if (!type.parent.empty()) {
        uint32_t id = 0;
        if (!SectionOf(type.parent, type.line, &id)) {
            return false;
        }
        image.TypePointer(offsetof(H, parent), id);
    }
    {
        // The first record at 0x40 keeps the class name's text (for tools; the runtime does not read it).
        const uint32_t records = image.Array(1, sizeof(qel::ScriptOpaque16));
        image.LocalPointer(offsetof(H, records40), records);
        image.Put<uint16_t>(records, SymbolOf(type.name));
        const uint32_t text = image.Array(uint32_t(type.name.size() + 1), 1);
        memcpy(&image.Bytes()[text], type.name.c_str(), type.name.size());
        image.LocalPointer(records + 8, text);
    }
    if (!type.nativePackage.empty()) {
        image.LocalPointer(offsetof(H, nativePackage), image.Text(type.nativePackage));
        image.LocalPointer(offsetof(H, nativeType), image.Text(type.nativeType));
    }
    // Struct descriptors first, so that every type reference can point at them.
    m_structOffsets.clear();
    for (const StructModel& desc : type.structs) {
        const uint32_t at = image.Reserve(sizeof(qel::ScriptStructDesc), 8);
        image.Put<uint8_t>(at + offsetof(qel::ScriptStructDesc, flags), uint8_t(desc.flags));
        image.Put<uint16_t>(at + offsetof(qel::ScriptStructDesc, size), uint16_t(desc.size));
        m_structOffsets[desc.name] = at;
    }
    for (const StructModel& desc : type.structs) {
        if (!WriteVariables(image, m_structOffsets[desc.name] + offsetof(qel::ScriptStructDesc, fields), desc.fields,
                            type, type.line)) {
            return false;
        }
    }
    // The function array, so that states, events and code can point at its elements.
    const uint32_t functions =
        type.functions.empty() ? 0 : image.Array(uint32_t(type.functions.size()), sizeof(qel::ScriptFunction));
    m_functionArrays.push_back(functions);
    if (functions != 0) {
        image.LocalPointer(offsetof(H, functions), functions);
    }
    for (size_t i = 0; i < type.functions.size(); ++i) {
        const FunctionModel& function = type.functions[i];
        const uint32_t at = functions + uint32_t(i * sizeof(qel::ScriptFunction));
        image.Put<uint8_t>(at + offsetof(qel::ScriptFunction, flags),
                           function.native ? qel::ScriptFunction::Flag_Native : 0);
        image.Put<uint16_t>(at + offsetof(qel::ScriptFunction, localsSize), uint16_t(function.localsSize));
        image.Put<uint16_t>(at + offsetof(qel::ScriptFunction, maxStack), uint16_t(function.maxStack));
        const uint32_t prototype = image.Reserve(sizeof(qel::ScriptPrototype), 8);
        image.LocalPointer(at + offsetof(qel::ScriptFunction, prototype), prototype);
        image.Put<uint8_t>(prototype + offsetof(qel::ScriptPrototype, kind), uint8_t(function.kind));
        const uint32_t line = function.code.empty() ? type.line : function.code.front().line;
        if (!WriteTypeRef(image, prototype + offsetof(qel::ScriptPrototype, result), function.result, type, line) ||
            !WriteVariables(image, prototype + offsetof(qel::ScriptPrototype, parameters), function.params, type,
                            line) ||
            !WriteVariables(image, at + offsetof(qel::ScriptFunction, locals), function.locals, type, line) ||
            !WriteNativeEntries(image, at + offsetof(qel::ScriptFunction, nativeLocals), function.nativeLocals, line) ||
            !WriteCode(image, at + offsetof(qel::ScriptFunction, code), function, type)) {
            return false;
        }
    }
    if (!type.functions.empty()) {
        const uint32_t lookup = image.Array(uint32_t(type.functions.size()), sizeof(qel::ScriptFunctionLookup));
        image.LocalPointer(offsetof(H, functionLookup), lookup);
        for (size_t i = 0; i < type.functions.size(); ++i) {
            image.Put<uint16_t>(lookup + uint32_t(i * 4), SymbolOf(type.functions[i].name));
            image.Put<uint16_t>(lookup + uint32_t(i * 4) + 2, uint16_t(i));
        }
    }
    if (!WriteVariables(image, offsetof(H, members), type.members, type, type.line) ||
        !WriteNativeEntries(image, offsetof(H, nativeMembers), type.nativeMembers, type.line)) {
        return false;
    }
    if (!type.members.empty()) {
        const uint32_t lookup = image.Array(uint32_t(type.members.size()), sizeof(qel::ScriptMemberLookup));
        image.LocalPointer(offsetof(H, memberLookup), lookup);
        for (size_t i = 0; i < type.members.size(); ++i) {
            const uint32_t at = lookup + uint32_t(i * sizeof(qel::ScriptMemberLookup));
            image.Put<uint16_t>(at + offsetof(qel::ScriptMemberLookup, name), SymbolOf(type.members[i].name));
            image.Put<uint16_t>(at + offsetof(qel::ScriptMemberLookup, variable), uint16_t(i));
            image.LocalPointer(at + offsetof(qel::ScriptMemberLookup, text), image.Text(type.members[i].name));
        }
    }
    if (!type.states.empty()) {
        // State records carry the state's name symbol in their first two bytes.
        const uint32_t states = image.Array(uint32_t(type.states.size()), sizeof(qel::ScriptStateRecord));
        image.LocalPointer(offsetof(H, states), states);
        image.Put<uint8_t>(offsetof(H, stateEntryCount), uint8_t(type.states.size()));
        const uint32_t entries = image.Reserve(uint32_t(type.states.size()) * 8, 8);
        image.LocalPointer(offsetof(H, stateEntries), entries);
        for (size_t i = 0; i < type.states.size(); ++i) {
            image.Put<uint16_t>(states + uint32_t(i * sizeof(qel::ScriptStateRecord)), SymbolOf(type.states[i].name));
            if (!type.states[i].entry.empty() &&
                !FunctionRef(image, entries + uint32_t(i * 8), type.states[i].entry, type, type.line)) {
                return false;
            }
        }
    }
    if (!type.events.empty()) {
        uint32_t count = 0;
        for (const EventModel& event : type.events) {
            count = std::max(count, event.index + 1);
        }
        const uint32_t table = image.Array(count, 8);
        image.LocalPointer(offsetof(H, eventHandlers), table);
        for (const EventModel& event : type.events) {
            const uint32_t record = image.Reserve(8 + uint32_t(event.handlers.size()) * 8, 8);
            image.Put<uint16_t>(record, uint16_t(event.handlers.size()));
            image.LocalPointer(table + event.index * 8, record);
            for (size_t s = 0; s < event.handlers.size(); ++s) {
                if (event.handlers[s] != "-" &&
                    !FunctionRef(image, record + 8 + uint32_t(s * 8), event.handlers[s], type, type.line)) {
                    return false;
                }
            }
        }
    }
    if (!type.dependencies.empty()) {
        const uint32_t deps = image.Array(uint32_t(type.dependencies.size()), 8);
        image.LocalPointer(offsetof(H, dependencies), deps);
        for (size_t i = 0; i < type.dependencies.size(); ++i) {
            uint32_t id = 0;
            if (!SectionOf(type.dependencies[i], type.line, &id)) {
                return false;
            }
            image.TypePointer(deps + uint32_t(i * 8), id);
        }
    }
    image.Align(8);
    out->payload.Data() = image.Bytes();
    return true;
}

bool ListingAssembler::Emit(std::vector<AssembledScript>* scripts) {
    std::vector<AssembledScript> out(m_types.size());
    for (size_t i = 0; i < m_types.size(); ++i) {
        if (!EmitType(i, &out[i])) {
            return false;
        }
    }
    for (const CrossReference& ref : m_crossReferences) {
        out[ref.from].storagePointers.push_back(
            {ref.at, m_types[ref.to].sectionId,
             m_functionArrays[ref.to] + uint32_t(ref.function) * uint32_t(sizeof(qel::ScriptFunction))});
    }
    for (AssembledScript& script : out) {
        for (const auto& [offset, target] : script.localPointers) {
            script.payload.AddLocalPointer(offset, target);
        }
        for (const auto& [offset, id] : script.typePointers) {
            script.payload.AddObjectPointer(offset / 4, qel::SectionType_Script);
        }
        for (const AssembledScript::StoragePointer& pointer : script.storagePointers) {
            script.payload.AddSectionPointer(pointer.offset, qel::SectionType_Script, pointer.sectionId, pointer.addend);
        }
        scripts->push_back(std::move(script));
    }
    return true;
}

} // namespace

std::string ReadScriptSectionName(const std::string& stored) {
    if (stored.size() < qel::RelocationHeaderSize) {
        return std::string();
    }
    uint32_t counts[qel::RelocationKindCount];
    memcpy(counts, stored.data(), sizeof(counts));
    const uint64_t tableSize = qel::RelocationTableSize(counts);
    if (tableSize > stored.size() || stored.size() - tableSize < sizeof(qel::ScriptImageHeader)) {
        return std::string();
    }
    const std::string image = stored.substr(size_t(tableSize));
    std::map<uint32_t, uint32_t> local;
    for (uint32_t i = 0; i < counts[0]; ++i) {
        qel::RelocationLocal record;
        memcpy(&record, stored.data() + qel::RelocationHeaderSize + i * sizeof(record), sizeof(record));
        local[record.offset] = record.targetOffset;
    }
    uint16_t symbol = 0;
    memcpy(&symbol, image.data() + offsetof(qel::ScriptImageHeader, name), 2);
    const std::string fallback = "#" + std::to_string(symbol);
    auto records = local.find(uint32_t(offsetof(qel::ScriptImageHeader, records40)));
    if (records == local.end()) {
        return fallback;
    }
    auto text = local.find(records->second + 8);
    if (text == local.end() || text->second < 4 || text->second > image.size()) {
        return fallback;
    }
    uint32_t count = 0;
    memcpy(&count, image.data() + text->second - 4, 4);
    if (count == 0 || count > image.size() - text->second || image[text->second + count - 1] != '\0') {
        return fallback;
    }
    return std::string(image.data() + text->second);
}

int RunScriptCommand(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc != 2) {
        fputs("usage: ashdata script <listing file> <output folder>\n", err);
        return 2;
    }
    std::ifstream input(argv[0], std::ios::binary);
    if (!input) {
        fprintf(err, "ashdata: cannot read %s\n", argv[0]);
        return 1;
    }
    std::stringstream text;
    text << input.rdbuf();
    std::vector<AssembledScript> scripts;
    std::string error;
    if (!AssembleScriptListing(text.str(), ProcessSymbolResolver(), &scripts, &error)) {
        fprintf(err, "ashdata: %s: %s\n", argv[0], error.c_str());
        return 1;
    }
    mkdir(argv[1], 0755);
    for (const AssembledScript& script : scripts) {
        const std::string path = std::string(argv[1]) + "/" + std::to_string(script.sectionId) + ".section";
        std::ofstream file(path, std::ios::binary);
        const std::string stored = script.payload.StoredBytes();
        if (!file.write(stored.data(), std::streamsize(stored.size()))) {
            fprintf(err, "ashdata: cannot write %s\n", path.c_str());
            return 1;
        }
        fprintf(out, "%u %s %zu\n", script.sectionId, script.name.c_str(), stored.size());
    }
    return 0;
}

ScriptSymbolResolver ProcessSymbolResolver() {
    return [](const std::string& name) { return qel::Symbol::FromName(name.c_str()).index; };
}

bool AssembleScriptListing(const std::string& text, const ScriptSymbolResolver& symbols,
                           std::vector<AssembledScript>* scripts, std::string* error) {
    ListingAssembler assembler(symbols, error);
    return assembler.Parse(text) && assembler.Emit(scripts);
}

} // namespace ashdata
