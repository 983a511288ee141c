// Writes a downloadable-content package: the ".nfo" descriptor and, when the package has one, its ravor
// archive beside it, both named after the package's base name ("<folder>/bigfile.dlc1.000" gives
// "bigfile.dlc1.000.nfo" and "bigfile.dlc1.000.ravor"). The archive carries the package's DLC index as its
// DLC number. The base game's own descriptor is a package named "bigfile.000" without an archive.
//
// The descriptor text is line 1 (the name and nine labelled numbers) and one "key value" line per feature,
// license and custom line, each line ending in "\r\n"; extra lines are written as given (tests use them for
// broken descriptors). Refused (false with a message): a name or a value holding white space, a base name
// whose set name does not end in ".000", files that cannot be written. Not thread-safe.
#pragma once

#include "tools/ashdata/ArchiveBuilder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ashdata {

class DlcPackageBuilder {
public:
    struct Descriptor {
        std::string name = "package";
        uint32_t number1 = 0;
        uint16_t packageId = 0;
        int16_t dlcIndex = 0;
        uint16_t order = 0;
        int16_t kind = 1;
        bool hasArchive = true;
        uint16_t number7 = 0;
        int16_t mountLevel = 1;
        int16_t unmountLevel = 1;
        std::vector<std::string> features;
        std::vector<std::string> licenses;
        std::vector<std::string> customLines;
        std::vector<std::string> extraLines; // written after the others, as they stand
    };

    DlcPackageBuilder() { m_archive.SetRootName("data"); }

    Descriptor& GetDescriptor() { return m_descriptor; }
    // The package's archive; its DLC number is set from the descriptor when written.
    ArchiveBuilder& GetArchive() { return m_archive; }

    // The descriptor's text.
    std::string DescriptorText() const;
    // basePath is "<folder>/<base name>".
    bool Write(const std::string& basePath, std::string* error);

private:
    Descriptor m_descriptor;
    ArchiveBuilder m_archive;
};

// The "dlc" command: ashdata dlc [options] <source folder | -> <output folder>/<base name> (see
// AshdataCommands.h); "-" writes a descriptor without an archive.
int RunDlcCommand(int argc, const char* const* argv, FILE* err);

} // namespace ashdata
