#include "tools/ashdata/DrmBuilder.h"

#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/DrmFormat.h"
#include "tools/ashdata/ScriptAssembler.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace ashdata {

namespace {

void AppendDrmWord(std::string& out, const void* bytes, size_t size) {
    out.append(static_cast<const char*>(bytes), size);
}

std::string DrmNameEntryBytes(const std::string& name, uint64_t mask) {
    std::string entry;
    AppendDrmWord(entry, &mask, sizeof(mask));
    entry += name;
    entry += '\0';
    return entry;
}

bool DrmParseUnsigned(const std::string& text, int base, uint64_t limit, uint64_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || value > limit || text[0] == '-') {
        return false;
    }
    *out = value;
    return true;
}

bool DrmParseSigned(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

bool DrmParseFloat(const std::string& text, float* out) {
    char* end = nullptr;
    errno = 0;
    const float value = strtof(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

// The data words from w[i] on: text <words...> | zeros <n> | hex <digits>. False when they are none of
// these.
bool DrmParseData(const std::vector<std::string>& w, size_t i, std::string* data) {
    uint64_t value = 0;
    data->clear();
    if (i + 1 >= w.size()) {
        return false;
    }
    if (w[i] == "text") {
        for (size_t j = i + 1; j < w.size(); ++j) {
            *data += (j > i + 1 ? " " : "") + w[j];
        }
        return true;
    }
    if (w[i] == "zeros" && w.size() == i + 2 && DrmParseUnsigned(w[i + 1], 10, 1u << 30, &value)) {
        data->assign(value, '\0');
        return true;
    }
    if (w[i] == "hex" && w.size() == i + 2 && w[i + 1].size() % 2 == 0) {
        for (size_t j = 0; j < w[i + 1].size(); j += 2) {
            if (!DrmParseUnsigned(w[i + 1].substr(j, 2), 16, 255, &value)) {
                return false;
            }
            *data += char(value);
        }
        return true;
    }
    return false;
}

// A zone section being described: it becomes a section of its resource at the next resource, section or
// zone line, or at the end of the description.
struct DrmPendingZone {
    DrmBuilder* resource;
    uint32_t id;
    uint64_t mask;
    ZoneSectionBuilder builder;
    bool hasList = false;
};

void DrmCloseZone(std::unique_ptr<DrmPendingZone>& zone) {
    if (zone) {
        zone->resource->AddSection(qel::SectionType_Zone, zone->id, zone->builder.Build(), 0, zone->mask);
        zone.reset();
    }
}

// A line of a zone section (after its zone line). False with *why when the line is malformed.
bool DrmZoneLine(const std::vector<std::string>& w, DrmPendingZone& zone, std::string* why) {
    uint64_t value = 0;
    uint64_t second = 0;
    int64_t number = 0;
    std::string data;
    const std::string& word = w[0];
    if (word == "tag") {
        if (w.size() != 2 || !DrmParseUnsigned(w[1], 10, UINT32_MAX, &value)) {
            *why = "tag takes a number (0-4294967295)";
            return false;
        }
        zone.builder.AddTag(uint32_t(value));
    } else if (word == "typedata") {
        if (w.size() < 3 || !DrmParseData(w, 2, &data)) {
            *why = "typedata takes a kind name and its data: text <words>, zeros <n> or hex <digits>";
            return false;
        }
        zone.builder.AddTypeData(w[1], data);
    } else if (word == "count") {
        if (w.size() != 3 || !DrmParseSigned(w[2], INT32_MIN, INT32_MAX, &number)) {
            *why = "count takes a kind name and a signed 32-bit count";
            return false;
        }
        zone.builder.AddComponentCount(w[1], int32_t(number));
    } else if (word == "list") {
        if (w.size() != 2) {
            *why = "list takes one kind name";
            return false;
        }
        zone.builder.AddBlock(w[1]);
        zone.hasList = true;
    } else if (word == "entry") {
        if (!zone.hasList) {
            *why = "entry before the zone's first list line";
            return false;
        }
        if (w.size() < 3 || !DrmParseUnsigned(w[1], 10, UINT32_MAX, &value) ||
            !DrmParseUnsigned(w[2], 10, UINT32_MAX, &second) ||
            (w.size() > 3 && !DrmParseData(w, 3, &data))) {
            *why = "entry takes two numbers and, for its target, text <words>, zeros <n> or hex <digits>";
            return false;
        }
        if (data.size() > ZoneSectionBuilder::TargetSize) {
            *why =
                "an entry's target has at most " + std::to_string(ZoneSectionBuilder::TargetSize) + " bytes";
            return false;
        }
        // Identity transform: placements are not described here.
        const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        zone.builder.AddEntry(transform, uint32_t(value), uint32_t(second), data);
    } else if (word == "layer") {
        if (w.size() != 2) {
            *why = "layer takes one file name";
            return false;
        }
        zone.builder.AddStreamLayer(w[1]);
    } else if (word == "bone") {
        float at[3] = {};
        if (w.size() != 5 || !DrmParseFloat(w[1], &at[0]) || !DrmParseFloat(w[2], &at[1]) ||
            !DrmParseFloat(w[3], &at[2]) || !DrmParseSigned(w[4], -1, INT32_MAX, &number)) {
            *why = "bone takes x y z and a parent bone index (-1 for none)";
            return false;
        }
        zone.builder.AddBone(at[0], at[1], at[2], int32_t(number));
    } else if (word == "boneid") {
        if (w.size() != 3 || !DrmParseUnsigned(w[1], 10, UINT16_MAX, &value) ||
            !DrmParseUnsigned(w[2], 10, UINT16_MAX, &second)) {
            *why = "boneid takes a bone id and a bone index (0-65535)";
            return false;
        }
        zone.builder.MapBoneId(uint16_t(value), uint16_t(second));
    } else {
        *why = "unknown or malformed line '" + word + "'";
        return false;
    }
    return true;
}

bool DrmIsZoneLine(const std::string& word) {
    for (const char* name : {"tag", "typedata", "count", "list", "entry", "layer", "bone", "boneid"}) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

} // namespace

uint32_t DrmBuilder::AddSection(uint32_t sectionType, uint32_t id, const SectionPayloadBuilder& payload,
                                uint32_t resourceType, uint64_t contentMask, uint16_t tag,
                                uint8_t sectionFlags) {
    Section section;
    section.descriptor = {uint32_t(payload.Data().size()),
                          uint8_t(sectionType),
                          sectionFlags,
                          tag,
                          payload.TypeWord(resourceType),
                          id,
                          contentMask};
    section.stored = payload.StoredBytes();
    section.payloadOffset = m_payloadBytes;
    m_payloadBytes = (m_payloadBytes + uint32_t(section.stored.size()) + 15u) & ~15u;
    m_sections.push_back(std::move(section));
    return uint32_t(m_sections.size() - 1);
}

void DrmBuilder::AddPrerequisite(const std::string& name, uint64_t mask) {
    m_prerequisites += DrmNameEntryBytes(name, mask);
}

void DrmBuilder::AddFollowUp(const std::string& name) {
    m_followUps += DrmNameEntryBytes(name, 0);
}

std::string DrmBuilder::Payloads() const {
    std::string payloads(m_payloadBytes, '\0');
    for (const Section& section : m_sections) {
        payloads.replace(section.payloadOffset, section.stored.size(), section.stored);
    }
    return payloads;
}

uint32_t DrmBuilder::HeaderRegionSize() const {
    return qel::Drm::HeaderSize + qel::Drm::BytesPerSection * uint32_t(m_sections.size()) +
           uint32_t(m_followUps.size() + m_prerequisites.size());
}

std::string DrmBuilder::Bytes(uint64_t payloadLocation) const {
    qel::DrmHeader header = {};
    header.version = m_version;
    header.prerequisiteBytes = uint32_t(m_prerequisites.size());
    header.followUpBytes = uint32_t(m_followUps.size());
    header.paddingBytes = m_padding;
    header.flags = qel::Drm::Flag_Aligned16;
    header.sectionCount = uint32_t(m_sections.size());
    header.primarySection = m_primarySection;
    std::string out(qel::Drm::HeaderSize, '\0');
    qel::EncodeDrmHeader(header, reinterpret_cast<uint8_t*>(out.data()));
    uint8_t record[qel::SectionDescriptorSize];
    for (const Section& section : m_sections) {
        qel::EncodeSectionDescriptor(section.descriptor, record);
        AppendDrmWord(out, record, sizeof(record));
    }
    out += m_followUps;
    out += m_prerequisites;
    const uint32_t base = qel::RavorLocationOffset(payloadLocation);
    for (const Section& section : m_sections) {
        const uint32_t offset = base + section.payloadOffset;
        qel::SectionLocator locator = {
            qel::MakeTypedSectionId(section.descriptor.sectionType, section.descriptor.id), 0,
            qel::MakeRavorLocation(qel::RavorLocationPart(payloadLocation),
                                   qel::RavorLocationDlc(payloadLocation),
                                   qel::RavorLocationSpec(payloadLocation), offset),
            uint32_t(section.stored.size()), offset};
        qel::EncodeSectionLocator(locator, record);
        AppendDrmWord(out, record, sizeof(record));
    }
    out.append(m_padding, '\0');
    return out;
}

bool ParseDrmDescription(const std::string& text, std::vector<DrmResource>* resources, std::string* error,
                         const std::string& folder) {
    std::istringstream lines(text);
    std::string line;
    uint32_t number = 0;
    std::unique_ptr<DrmPendingZone> zone;
    while (std::getline(lines, line)) {
        ++number;
        const size_t comment = line.find('#');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (w[0] == "resource" || w[0] == "section" || w[0] == "zone" || w[0] == "script") {
            DrmCloseZone(zone);
        }
        if (w[0] == "resource") {
            if (w.size() != 2) {
                return fail("resource takes one archive path");
            }
            resources->push_back({w[1], DrmBuilder()});
            continue;
        }
        if (resources->empty()) {
            return fail("'" + w[0] + "' before the first resource line");
        }
        DrmBuilder& builder = resources->back().builder;
        uint64_t value = 0;
        if (DrmIsZoneLine(w[0])) {
            std::string why;
            if (!zone) {
                return fail("'" + w[0] + "' outside a zone section");
            }
            if (!DrmZoneLine(w, *zone, &why)) {
                return fail(why);
            }
        } else if (w[0] == "zone") {
            uint64_t id = 0;
            if (w.size() < 3 || !DrmParseUnsigned(w[1], 10, 0xFFFFFF, &id) || id == 0) {
                return fail("zone takes a zone id (1-16777215) and a kind name");
            }
            if (w[2].find('=') != std::string::npos) {
                return fail("zone takes a kind name after its id, not " + w[2]);
            }
            zone = std::make_unique<DrmPendingZone>(
                DrmPendingZone{&builder, uint32_t(id), ~0ull, ZoneSectionBuilder(uint32_t(id), w[2])});
            for (size_t i = 3; i < w.size(); ++i) {
                const size_t equals = w[i].find('=');
                const std::string key = w[i].substr(0, equals);
                const std::string v = equals == std::string::npos ? std::string() : w[i].substr(equals + 1);
                if (key == "name" && !v.empty()) {
                    zone->builder.SetName(v);
                } else if (key == "flags" && DrmParseUnsigned(v, 16, UINT32_MAX, &value)) {
                    zone->builder.SetObjectFlags(uint32_t(value));
                } else if (key != "mask" || !DrmParseUnsigned(v, 16, UINT64_MAX, &zone->mask)) {
                    return fail("bad zone option " + w[i]);
                }
            }
        } else if (w[0] == "script") {
            if (w.size() != 2) {
                return fail("script takes a listing file");
            }
            const std::string path = folder.empty() || w[1].front() == '/' ? w[1] : folder + "/" + w[1];
            std::ifstream input(path, std::ios::binary);
            if (!input) {
                return fail("cannot read script listing " + path);
            }
            std::stringstream listing;
            listing << input.rdbuf();
            std::vector<AssembledScript> scripts;
            std::string why;
            if (!AssembleScriptListing(listing.str(), ProcessSymbolResolver(), &scripts, &why)) {
                return fail(w[1] + ": " + why);
            }
            for (const AssembledScript& script : scripts) {
                builder.AddSection(qel::SectionType_Script, script.sectionId, script.payload);
            }
        } else if (w[0] == "primary" && w.size() == 2) {
            if (w[1] == "-1") {
                builder.SetPrimarySection(-1);
            } else if (DrmParseUnsigned(w[1], 10, INT32_MAX, &value)) {
                builder.SetPrimarySection(int32_t(value));
            } else {
                return fail("primary takes a section index or -1");
            }
        } else if (w[0] == "prerequisite" && (w.size() == 2 || w.size() == 3)) {
            uint64_t mask = ~0ull;
            if (w.size() == 3 && !DrmParseUnsigned(w[2], 16, UINT64_MAX, &mask)) {
                return fail("bad hex mask " + w[2]);
            }
            builder.AddPrerequisite(w[1], mask);
        } else if (w[0] == "followup" && w.size() == 2) {
            builder.AddFollowUp(w[1]);
        } else if (w[0] == "padding" && w.size() == 2 && DrmParseUnsigned(w[1], 10, UINT32_MAX, &value)) {
            builder.SetPadding(uint32_t(value));
        } else if (w[0] == "section" && w.size() >= 3) {
            uint64_t type = 0;
            uint64_t id = 0;
            if (!DrmParseUnsigned(w[1], 10, qel::SectionTypeCount - 1, &type) ||
                !DrmParseUnsigned(w[2], 10, 0xFFFFFF, &id)) {
                return fail("section takes a section type (0-15) and an id (0-16777215)");
            }
            uint64_t resourceType = 0;
            uint64_t mask = ~0ull;
            uint64_t tag = 0;
            size_t i = 3;
            for (; i < w.size() && w[i].find('=') != std::string::npos; ++i) {
                const std::string key = w[i].substr(0, w[i].find('='));
                const std::string v = w[i].substr(w[i].find('=') + 1);
                const bool ok = key == "resource" ? DrmParseUnsigned(v, 10, 127, &resourceType)
                                : key == "mask"   ? DrmParseUnsigned(v, 16, UINT64_MAX, &mask)
                                : key == "tag"    ? DrmParseUnsigned(v, 10, 0xFFFF, &tag)
                                                  : false;
                if (!ok) {
                    return fail("bad section option " + w[i]);
                }
            }
            if (i + 1 >= w.size()) {
                return fail("section needs its data: text <words>, zeros <n> or hex <digits>");
            }
            std::string data;
            if (w[i] == "text") {
                for (size_t j = i + 1; j < w.size(); ++j) {
                    data += (j > i + 1 ? " " : "") + w[j];
                }
            } else if (w[i] == "zeros" && w.size() == i + 2 &&
                       DrmParseUnsigned(w[i + 1], 10, 1u << 30, &value)) {
                data.assign(value, '\0');
            } else if (w[i] == "hex" && w.size() == i + 2 && w[i + 1].size() % 2 == 0) {
                for (size_t j = 0; j < w[i + 1].size(); j += 2) {
                    if (!DrmParseUnsigned(w[i + 1].substr(j, 2), 16, 255, &value)) {
                        return fail("bad hex data");
                    }
                    data += char(value);
                }
            } else {
                return fail("section data must be text <words>, zeros <n> or hex <digits>");
            }
            builder.AddSection(uint32_t(type), uint32_t(id), SectionPayloadBuilder(data),
                               uint32_t(resourceType), mask, uint16_t(tag));
        } else {
            return fail("unknown or malformed line '" + w[0] + "'");
        }
    }
    DrmCloseZone(zone);
    return true;
}

} // namespace ashdata
