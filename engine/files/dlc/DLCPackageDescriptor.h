// The package descriptor of one downloadable-content package: a fixed-size record parsed from a ".nfo" text
// file that lies beside the package's ".ravor" archive, copied by value into the DLC manager's lists.
//
// Parsing is a pure function of the text (safe on any thread). Line 1 gives the name and nine labelled
// numbers; every further line is a key ("feature", "license", "custom", any letter case) and a value.
// Over-long tokens are cut to their field's size and never spill into a neighbouring field. A descriptor
// with any other key, or with a key line that carries no value, does not parse (the package is ignored
// as a whole); lines holding only blanks are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

struct DLCPackageDescriptor {
    static constexpr uint32_t TextSize = 65; // 64 characters and the terminator
    static constexpr uint32_t MaxFeatures = 64;
    static constexpr uint32_t MaxCustomLines = 4;
    static constexpr uint32_t PathSize = 256;

    char name[TextSize];
    char featureNames[MaxFeatures][TextSize];
    char providedFeatures[MaxFeatures][TextSize];
    char customLines[MaxCustomLines][TextSize];
    uint32_t number1;    // read and kept, not used by the manager
    uint16_t packageId;  // compared unsigned
    int16_t dlcIndex;    // compared signed; the DLC index of the package's archive set
    uint16_t number7;    // read and kept, not used by the manager
    uint16_t order;      // compared unsigned
    int16_t kind;        // 0 or 1; other kinds are never mounted
    uint16_t hasArchive; // non-zero: the package has a ".ravor" archive
    uint16_t featureNameCount;
    uint16_t providedFeatureCount;
    uint16_t customLineCount;
    int16_t mountLevel;   // mounted only by a scan of at least this level
    int16_t unmountLevel; // removed only by an unmount pass of at least this level
    char descriptorPath[PathSize];
    char archivePath[PathSize];
};

// Zeroes the descriptor, copies the two paths (cut to PathSize - 1) and parses the text into it. False
// when a line after the first has a key other than "feature", "license" and "custom", or a key without
// a value; the descriptor is then not to be used.
bool ParseDLCPackageDescriptor(const char* text, size_t length, const char* descriptorPath,
                               const char* archivePath, DLCPackageDescriptor* out);

// Two descriptors denote the same package when package id and DLC index are equal.
bool IsSameDLCPackage(const DLCPackageDescriptor& a, const DLCPackageDescriptor& b);

// The mount order: order ascending; at equal order kind 1 before kind 0; then package id ascending; then
// DLC index ascending.
bool DLCPackageSortsBefore(const DLCPackageDescriptor& a, const DLCPackageDescriptor& b);

} // namespace qel
