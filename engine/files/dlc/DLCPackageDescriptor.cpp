#include "engine/files/dlc/DLCPackageDescriptor.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace qel {

namespace {

constexpr size_t DlcKeySize = 32; // 31 characters and the terminator

bool DlcIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A cursor over one line (no line feed inside).
struct DlcLineCursor {
    const char* at;
    const char* end;

    void SkipBlanks() {
        while (at < end && DlcIsBlank(*at)) {
            ++at;
        }
    }

    // The next run of non-blank characters, copied cut to size - 1 characters; false when none is left.
    bool ReadToken(char* out, size_t size) {
        SkipBlanks();
        const char* start = at;
        while (at < end && !DlcIsBlank(*at)) {
            ++at;
        }
        size_t length = size_t(at - start);
        if (length == 0) {
            out[0] = '\0';
            return false;
        }
        if (length > size - 1) {
            length = size - 1;
        }
        memcpy(out, start, length);
        out[length] = '\0';
        return true;
    }

    // A decimal number with an optional sign, as the longest such prefix (the rest stays for the next
    // token); false when no digit follows.
    bool ReadNumber(int64_t* out) {
        SkipBlanks();
        const char* p = at;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        if (p >= end || *p < '0' || *p > '9') {
            return false;
        }
        uint64_t value = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            value = value * 10 + uint64_t(*p - '0'); // wraps on absurd lengths; only the low bits are kept
            ++p;
        }
        at = p;
        *out = int64_t(negative ? 0 - value : value); // two's complement, as the narrow fields keep it
        return true;
    }
};

void DlcCopyPath(char* out, const char* path) {
    size_t length = path != nullptr ? strlen(path) : 0;
    if (length > DLCPackageDescriptor::PathSize - 1) {
        length = DLCPackageDescriptor::PathSize - 1;
    }
    if (length != 0) {
        memcpy(out, path, length);
    }
    out[length] = '\0';
}

// Appends a value to one of the descriptor's text lists unless it is full.
void DlcAppendText(char (*list)[DLCPackageDescriptor::TextSize], uint16_t* count, uint32_t capacity,
                   const char* value) {
    if (*count >= capacity) {
        return;
    }
    strcpy(list[*count], value); // value is at most TextSize - 1 characters
    ++*count;
}

void DlcParseFirstLine(DlcLineCursor line, DLCPackageDescriptor* out) {
    line.ReadToken(out->name, DLCPackageDescriptor::TextSize);
    int64_t numbers[9] = {};
    char label[DlcKeySize];
    for (int64_t& number : numbers) {
        if (!line.ReadToken(label, sizeof(label)) || !line.ReadNumber(&number)) {
            break; // numbers the line does not supply stay 0
        }
    }
    out->number1 = uint32_t(numbers[0]);
    out->packageId = uint16_t(numbers[1]);
    out->dlcIndex = int16_t(uint16_t(numbers[2]));
    out->order = uint16_t(numbers[3]);
    out->kind = int16_t(uint16_t(numbers[4]));
    out->hasArchive = uint16_t(numbers[5]);
    out->number7 = uint16_t(numbers[6]);
    out->mountLevel = int16_t(uint16_t(numbers[7]));
    out->unmountLevel = int16_t(uint16_t(numbers[8]));
    if (out->kind == 0) {
        out->mountLevel = 1;
    }
}

} // namespace

bool ParseDLCPackageDescriptor(const char* text, size_t length, const char* descriptorPath,
                               const char* archivePath, DLCPackageDescriptor* out) {
    memset(out, 0, sizeof(*out));
    DlcCopyPath(out->descriptorPath, descriptorPath);
    DlcCopyPath(out->archivePath, archivePath);
    const char* end = text + length;
    const char* lineEnd = static_cast<const char*>(memchr(text, '\n', length));
    DlcParseFirstLine({text, lineEnd != nullptr ? lineEnd : end}, out);
    // Every further line counts only when a line feed ends it.
    while (lineEnd != nullptr) {
        const char* start = lineEnd + 1;
        lineEnd = static_cast<const char*>(memchr(start, '\n', size_t(end - start)));
        if (lineEnd == nullptr) {
            break;
        }
        DlcLineCursor line{start, lineEnd};
        char key[DlcKeySize];
        if (!line.ReadToken(key, sizeof(key))) {
            continue; // empty or blank line
        }
        char value[DLCPackageDescriptor::TextSize];
        if (!line.ReadToken(value, sizeof(value))) {
            return false;
        }
        if (strcasecmp(key, "feature") == 0) {
            DlcAppendText(out->featureNames, &out->featureNameCount, DLCPackageDescriptor::MaxFeatures,
                          value);
        } else if (strcasecmp(key, "license") == 0) {
            DlcAppendText(out->providedFeatures, &out->providedFeatureCount,
                          DLCPackageDescriptor::MaxFeatures, value);
        } else if (strcasecmp(key, "custom") == 0) {
            DlcAppendText(out->customLines, &out->customLineCount, DLCPackageDescriptor::MaxCustomLines,
                          value);
        } else {
            return false;
        }
    }
    return true;
}

bool IsSameDLCPackage(const DLCPackageDescriptor& a, const DLCPackageDescriptor& b) {
    return a.packageId == b.packageId && a.dlcIndex == b.dlcIndex;
}

bool DLCPackageSortsBefore(const DLCPackageDescriptor& a, const DLCPackageDescriptor& b) {
    if (a.order != b.order) {
        return a.order < b.order;
    }
    if (a.kind != b.kind) {
        return a.kind == 1; // kind 1 before kind 0
    }
    if (a.packageId != b.packageId) {
        return a.packageId < b.packageId;
    }
    return a.dlcIndex < b.dlcIndex;
}

} // namespace qel
