// Builds .drm resource files with the engine's own format definitions: the header, the section table, the
// follow-up and prerequisite lists and the locator table. Section data do not go into the file: Payloads()
// gives the sections' stored bytes laid out back to back (each at a 16-byte boundary), and Bytes() points
// the locators at them once the caller knows where that payload block lies in an archive.
//
// Also a reader of the readable description that ashdata turns into resource files (one resource per
// "resource" line; see ParseDrmDescription). Not thread-safe; one builder per file.
#pragma once

#include "engine/files/resolve/SectionDescriptor.h"
#include "tools/ashdata/SectionPayloadBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ashdata {

class DrmBuilder {
public:
    struct Section {
        qel::SectionDescriptor descriptor;
        std::string stored;
        // Offset of the stored bytes inside Payloads().
        uint32_t payloadOffset;
    };

    // Adds a section whose stored bytes are the payload's relocation table and data; answers its index.
    uint32_t AddSection(uint32_t sectionType, uint32_t id, const SectionPayloadBuilder& payload,
                        uint32_t resourceType = 0, uint64_t contentMask = ~0ull, uint16_t tag = 0,
                        uint8_t sectionFlags = 0);
    void AddPrerequisite(const std::string& name, uint64_t mask = ~0ull);
    void AddFollowUp(const std::string& name);
    void SetPrimarySection(int32_t index) { m_primarySection = index; }
    void SetPadding(uint32_t bytes) { m_padding = bytes; }
    // For tests of the reader: the version word written.
    void SetVersion(uint32_t version) { m_version = version; }

    // The sections' stored bytes, each at its payloadOffset.
    std::string Payloads() const;
    // The file, its locators pointing at Payloads() placed at payloadLocation (a ravor location word).
    std::string Bytes(uint64_t payloadLocation) const;
    // Size of the header region (everything but the padding).
    uint32_t HeaderRegionSize() const;
    const std::vector<Section>& GetSections() const { return m_sections; }

private:
    std::vector<Section> m_sections;
    std::string m_prerequisites;
    std::string m_followUps;
    uint32_t m_payloadBytes = 0;
    int32_t m_primarySection = -1;
    uint32_t m_padding = 0;
    uint32_t m_version = 23;
};

// One resource of a description: its archive path and its builder.
struct DrmResource {
    std::string path;
    DrmBuilder builder;
};

// Reads a description: lines of words, '#' starts a comment.
//   resource <archive path>                     starts a resource file (e.g. data\sample_common.drm)
//   primary <section index | -1>
//   prerequisite <name> [<hex mask>]
//   followup <name>
//   padding <bytes>
//   section <section type> <id> [resource=N] [mask=HEX] [tag=N] <data>
//   zone <zone id> <kind> [name=<name>] [flags=HEX] [mask=HEX]
//   script <listing file>                       script sections (section type 8), one per class of the
//                                               listing (ScriptAssembler.h), ids from the listing
// where <data> is text <words...> | zeros <n> | hex <digits>. A zone line starts a zone section (section
// type 14, its id the zone id, 1-16777215) built by ZoneSectionBuilder: flags= gives the zone object data
// with that flags word. The lines after it, up to the next resource, section or zone line, fill it:
//   tag <n>                                     a tag of the zone
//   typedata <kind> <data>                      a type-data entry (kept in the order given)
//   count <kind> <signed n>                     a component count
//   list <kind>                                 starts a component list; entry lines go into it
//   entry <value a> <value b> [<data>]          an entry (identity transform), its target <= 80 bytes
//   layer <name>                                a stream layer
//   bone <x> <y> <z> <parent | -1>              a bone of the zone's skeleton
//   boneid <bone id> <bone index>               a line of the skeleton's bone-id map
// False with a message naming the line for anything else (a zone line's field outside a zone included).
// A script line's listing file is read relative to folder (the description's folder; empty: as given).
bool ParseDrmDescription(const std::string& text, std::vector<DrmResource>* resources, std::string* error,
                         const std::string& folder = std::string());

} // namespace ashdata
