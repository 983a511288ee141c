#include "engine/files/lang/ArabicText.h"

#include "engine/core/string/Utf8.h"

#include <cstring>
#include <string>
#include <vector>

namespace qel {

namespace {

struct ArabicForms {
    uint16_t letter;
    uint16_t isolated;
    uint16_t final;
    uint16_t medial;
    uint16_t initial;
};

constexpr uint32_t ArabicFirstShaped = 0x0622;
constexpr uint32_t ArabicLastShaped = 0x064A;

// Presentation Forms-B of U+0622 to U+064A (U+0647 has no isolated form here; U+063B to U+0640 none).
constexpr ArabicForms ArabicFormTable[] = {
    {0x0622, 0xFE81, 0xFE82, 0, 0},
    {0x0623, 0xFE83, 0xFE84, 0, 0},
    {0x0624, 0xFE85, 0xFE86, 0, 0},
    {0x0625, 0xFE87, 0xFE88, 0, 0},
    {0x0626, 0xFE89, 0xFE8A, 0xFE8C, 0xFE8B},
    {0x0627, 0xFE8D, 0xFE8E, 0, 0},
    {0x0628, 0xFE8F, 0xFE90, 0xFE92, 0xFE91},
    {0x0629, 0xFE93, 0xFE94, 0, 0},
    {0x062A, 0xFE95, 0xFE96, 0xFE98, 0xFE97},
    {0x062B, 0xFE99, 0xFE9A, 0xFE9C, 0xFE9B},
    {0x062C, 0xFE9D, 0xFE9E, 0xFEA0, 0xFE9F},
    {0x062D, 0xFEA1, 0xFEA2, 0xFEA4, 0xFEA3},
    {0x062E, 0xFEA5, 0xFEA6, 0xFEA8, 0xFEA7},
    {0x062F, 0xFEA9, 0xFEAA, 0, 0},
    {0x0630, 0xFEAB, 0xFEAC, 0, 0},
    {0x0631, 0xFEAD, 0xFEAE, 0, 0},
    {0x0632, 0xFEAF, 0xFEB0, 0, 0},
    {0x0633, 0xFEB1, 0xFEB2, 0xFEB4, 0xFEB3},
    {0x0634, 0xFEB5, 0xFEB6, 0xFEB8, 0xFEB7},
    {0x0635, 0xFEB9, 0xFEBA, 0xFEBC, 0xFEBB},
    {0x0636, 0xFEBD, 0xFEBE, 0xFEC0, 0xFEBF},
    {0x0637, 0xFEC1, 0xFEC2, 0xFEC4, 0xFEC3},
    {0x0638, 0xFEC5, 0xFEC6, 0xFEC8, 0xFEC7},
    {0x0639, 0xFEC9, 0xFECA, 0xFECC, 0xFECB},
    {0x063A, 0xFECD, 0xFECE, 0xFED0, 0xFECF},
    {0x063B, 0, 0, 0, 0},
    {0x063C, 0, 0, 0, 0},
    {0x063D, 0, 0, 0, 0},
    {0x063E, 0, 0, 0, 0},
    {0x063F, 0, 0, 0, 0},
    {0x0640, 0, 0, 0, 0},
    {0x0641, 0xFED1, 0xFED2, 0xFED4, 0xFED3},
    {0x0642, 0xFED5, 0xFED6, 0xFED8, 0xFED7},
    {0x0643, 0xFED9, 0xFEDA, 0xFEDC, 0xFEDB},
    {0x0644, 0xFEDD, 0xFEDE, 0xFEE0, 0xFEDF},
    {0x0645, 0xFEE1, 0xFEE2, 0xFEE4, 0xFEE3},
    {0x0646, 0xFEE5, 0xFEE6, 0xFEE8, 0xFEE7},
    {0x0647, 0, 0xFEEA, 0xFEEC, 0xFEEB},
    {0x0648, 0xFEED, 0xFEEE, 0, 0},
    {0x0649, 0xFEEF, 0xFEF0, 0, 0},
    {0x064A, 0xFEF1, 0xFEF2, 0xFEF4, 0xFEF3},
};
static_assert(sizeof(ArabicFormTable) / sizeof(ArabicFormTable[0]) ==
              ArabicLastShaped - ArabicFirstShaped + 1);

// A byte that is not UTF-8 travels as this marker plus the byte.
constexpr uint32_t ArabicRawByte = 0x80000000u;

bool ArabicShaped(uint32_t letter) {
    return letter >= ArabicFirstShaped && letter <= ArabicLastShaped;
}

bool ArabicNonJoiningFollower(uint32_t c) {
    return c == 0x060C || c == 0x060D || c == 0x060F || c == 0x061F || c == 0x0621 || c == 0x066D;
}

uint32_t ArabicBracketPartner(uint32_t c) {
    switch (c) {
    case '(':
        return ')';
    case ')':
        return '(';
    case '<':
        return '>';
    case '>':
        return '<';
    case '[':
        return ']';
    case ']':
        return '[';
    case '{':
        return '}';
    case '}':
        return '{';
    default:
        return 0;
    }
}

std::vector<uint32_t> ArabicDecode(const char* text) {
    std::vector<uint32_t> codePoints;
    for (const char* p = text; *p != '\0';) {
        const uint32_t length = Utf8SequenceLength(uint8_t(*p));
        bool whole = length != 0;
        for (uint32_t k = 1; k < length && whole; ++k) {
            whole = (uint8_t(p[k]) & 0xC0) == 0x80;
        }
        const uint32_t c = whole ? Utf8DecodeAt(p) : Utf8InvalidCodePoint;
        if (c == Utf8InvalidCodePoint) {
            codePoints.push_back(ArabicRawByte | uint8_t(*p));
            ++p;
            continue;
        }
        codePoints.push_back(c);
        p += length;
    }
    return codePoints;
}

void ArabicEncode(uint32_t c, std::string& out) {
    if ((c & ArabicRawByte) != 0) {
        out.push_back(char(c & 0xFF));
    } else if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

bool IsArabicCodePoint(uint32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

uint32_t ContextualForm(uint32_t letter, bool previousIsArabic, bool nextJoins, uint32_t previousLetter) {
    const bool previousConnects = previousIsArabic && ArabicShaped(previousLetter) &&
                                  ArabicFormTable[previousLetter - ArabicFirstShaped].medial != 0;
    const bool nextConnects = nextJoins && letter != 0x0631 && letter != 0x0632;
    if (!ArabicShaped(letter)) {
        return letter;
    }
    const ArabicForms& forms = ArabicFormTable[letter - ArabicFirstShaped];
    uint32_t form = forms.isolated;
    if (previousConnects && nextConnects) {
        form = forms.medial;
    } else if (previousConnects) {
        form = forms.final;
    } else if (nextConnects) {
        form = forms.initial;
    }
    return form != 0 ? form : letter;
}

Utf8String StripArabicDiacritics(const char* text) {
    std::string kept;
    for (const char* p = text; *p != '\0'; ++p) {
        // U+064B to U+0655 are D9 8B to D9 95.
        if (uint8_t(p[0]) == 0xD9 && uint8_t(p[1]) >= 0x8B && uint8_t(p[1]) <= 0x95) {
            ++p;
            continue;
        }
        kept.push_back(*p);
    }
    return Utf8String(kept.c_str());
}

char* ArabicToVisual(const char* text, bool keepTag) {
    const Utf8String stripped = StripArabicDiacritics(text);
    const std::vector<uint32_t> s = ArabicDecode(stripped.CStr());
    const size_t count = s.size();

    std::string tag;
    size_t i = 0;
    if (keepTag && count != 0 && s[0] == '[') {
        while (i < count) {
            ArabicEncode(s[i], tag);
            if (s[i++] == ']') {
                break;
            }
        }
    }

    auto mirrored = [&](size_t at) {
        const uint32_t c = s[at];
        if (c == '(' || c == '<' || c == '[' || c == '{') {
            return at + 1 < count && IsArabicCodePoint(s[at + 1]);
        }
        if (c == ')' || c == '>' || c == ']' || c == '}') {
            return at != 0 && IsArabicCodePoint(s[at - 1]);
        }
        return false;
    };

    // Chunks in logical order; written out last chunk first.
    std::vector<std::string> chunks;
    bool previousIsArabic = false;
    uint32_t previousLetter = 0;
    while (i < count) {
        const uint32_t first = s[i];
        std::string chunk;
        bool single = false;
        bool singleArabic = false;
        while (i < count) {
            const bool arabic = IsArabicCodePoint(s[i]);
            const bool bracket = !arabic && mirrored(i);
            if (arabic || bracket) {
                if (chunk.empty()) {
                    single = true;
                    singleArabic = arabic;
                    ++i;
                }
                break;
            }
            ArabicEncode(s[i++], chunk);
        }
        const bool nextJoins = i < count && IsArabicCodePoint(s[i]) && !ArabicNonJoiningFollower(s[i]);
        if (single && singleArabic) {
            ArabicEncode(ContextualForm(first, previousIsArabic, nextJoins, previousLetter), chunk);
        } else if (single) {
            ArabicEncode(ArabicBracketPartner(first), chunk);
        }
        chunks.push_back(std::move(chunk));
        previousIsArabic = single && singleArabic;
        previousLetter = first;
    }

    std::string out = tag;
    for (size_t c = chunks.size(); c-- > 0;) {
        out += chunks[c];
    }
    char* result = new char[out.size() + 1];
    memcpy(result, out.c_str(), out.size() + 1);
    return result;
}

} // namespace qel
