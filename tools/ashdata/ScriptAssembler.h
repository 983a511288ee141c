// The script assembler: turns a readable listing of compiled script classes into script type images of
// version 4 (the layout of engine/script/ScriptImage.h, the instruction set of engine/script/ScriptOpcodes.h),
// one per class, each with the relocation records of every pointer in it, ready to become a script section
// (section type 8) of a .drm file. docs/script-listing.md in this folder describes the listing.
//
// Pointers inside an image are local relocations; pointers to script types (owner, parent, dependencies,
// type references, native entries, code immediates) are object relocations of the named script section;
// a pointer to a function of another class of the same listing is a storage relocation of that class's
// section. Names become symbols through the resolver given (by default the process's symbol table).
//
// Not thread-safe.
#pragma once

#include "tools/ashdata/SectionPayloadBuilder.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ashdata {

struct AssembledScript {
    std::string name;
    uint32_t sectionId = 0;
    // The image and its relocation records.
    SectionPayloadBuilder payload;
    // The same records, for readers that relocate by hand: {offset, target offset} inside the image,
    // {offset, script section id} of types, {offset, section id, addend} into another image.
    std::vector<std::pair<uint32_t, uint32_t>> localPointers;
    std::vector<std::pair<uint32_t, uint32_t>> typePointers;
    struct StoragePointer {
        uint32_t offset;
        uint32_t sectionId;
        uint32_t addend;
    };
    std::vector<StoragePointer> storagePointers;
};

// The symbol index of a name ("#N" in a listing gives N directly).
using ScriptSymbolResolver = std::function<uint16_t(const std::string&)>;

// The resolver through the process's symbol table (names are added when missing).
ScriptSymbolResolver ProcessSymbolResolver();

// Assembles a listing; false with "line N: <why>" in error for anything it cannot read.
bool AssembleScriptListing(const std::string& text, const ScriptSymbolResolver& symbols,
                           std::vector<AssembledScript>* scripts, std::string* error);

// The class name of a script section's stored bytes (relocation table, then image). The assembler keeps the
// name's text in the image's first record at 0x40 (records the runtime does not read); an image without it
// is named "#<name symbol index>"; bytes that are no script image give "".
std::string ReadScriptSectionName(const std::string& stored);

// ashdata script <listing file> <output folder>: writes "<section id>.section" per class.
int RunScriptCommand(int argc, const char* const* argv, FILE* out, FILE* err);

} // namespace ashdata
