#include "engine/files/lang/ArabicText.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace qel {
namespace {

// UTF-8 of code points; ASCII characters may be given as themselves.
std::string ArabicU(std::initializer_list<uint32_t> codePoints) {
    Utf8String text;
    for (uint32_t c : codePoints) {
        text.AppendCodePoint(c);
    }
    return text.CStr();
}

constexpr uint32_t Beh = 0x0628;
constexpr uint32_t Alef = 0x0627;
constexpr uint32_t Reh = 0x0631;
constexpr uint32_t Heh = 0x0647;
constexpr uint32_t Hamza = 0x0621;
constexpr uint32_t Fatha = 0x064E;

TEST(ArabicTextTest, ConvertsToVisualOrder) {
    struct Case {
        const char* what;
        std::string input;
        bool keepTag;
        std::string expected;
    };
    const Case cases[] = {
        {"one letter", ArabicU({Beh}), false, ArabicU({0xFE8F})},
        {"two joined letters, reversed", ArabicU({Beh, Beh}), false, ArabicU({0xFE90, 0xFE91})},
        {"three: initial, medial, final", ArabicU({Beh, Beh, Beh}), false, ArabicU({0xFE90, 0xFE92, 0xFE91})},
        {"space between words once", ArabicU({Beh, Beh, ' ', Beh}), false,
         ArabicU({0xFE8F, ' ', 0xFE90, 0xFE91})},
        {"alef after beh is final", ArabicU({Beh, Alef}), false, ArabicU({0xFE8E, 0xFE91})},
        {"alef has no initial form, beh none after it", ArabicU({Alef, Beh}), false, ArabicU({0xFE8F, Alef})},
        {"reh joins nothing after it", ArabicU({Reh, Beh}), false, ArabicU({0xFE8F, 0xFEAD})},
        {"hamza does not join the letter before", ArabicU({Beh, Hamza}), false, ArabicU({Hamza, 0xFE8F})},
        {"heh alone keeps its letter", ArabicU({Heh}), false, ArabicU({Heh})},
        {"heh between letters is medial", ArabicU({Beh, Heh, Beh}), false, ArabicU({0xFE90, 0xFEEC, 0xFE91})},
        {"bracket before arabic mirrored", ArabicU({'(', Beh, ')'}), false, ArabicU({'(', 0xFE8F, ')'})},
        {"bracket between latin kept", "a(b", false, "a(b"},
        {"latin run keeps its order", ArabicU({'o', 'k', ' ', Beh}), false, ArabicU({0xFE8F, 'o', 'k', ' '})},
        {"tag kept at the front", ArabicU({'[', 'a', ']', Beh, Beh}), true,
         ArabicU({'[', 'a', ']', 0xFE90, 0xFE91})},
        {"tag without keepTag is text", ArabicU({'[', 'a', ']', Beh}), false,
         ArabicU({0xFE8F, '[', 'a', ']'})},
        {"unclosed tag is all tag", "[ab", true, "[ab"},
        {"diacritics removed", ArabicU({Beh, Fatha, Beh, 0x0655}), false, ArabicU({0xFE90, 0xFE91})},
        {"empty", "", false, ""},
        {"stray bytes carried through", "x\xC0y", false, "x\xC0y"},
    };
    for (const Case& c : cases) {
        char* visual = ArabicToVisual(c.input.c_str(), c.keepTag);
        EXPECT_EQ(std::string(visual), c.expected) << c.what;
        delete[] visual;
    }
}

TEST(ArabicTextTest, ContextualFormsFollowTheFormTable) {
    struct Case {
        uint32_t letter;
        bool previousIsArabic;
        bool nextJoins;
        uint32_t previousLetter;
        uint32_t form;
    };
    const Case cases[] = {
        {Beh, false, false, 0, 0xFE8F},    {Beh, true, false, Beh, 0xFE90},    {Beh, true, true, Beh, 0xFE92},
        {Beh, false, true, 0, 0xFE91},     {Beh, true, true, Alef, 0xFE91},   // alef has no medial form
        {0x063B, false, false, 0, 0x063B}, {0x0640, true, true, Beh, 0x0640}, // no forms
        {Alef, true, true, Beh, Alef},     {0x064A, true, false, Beh, 0xFEF2}, {'x', true, true, Beh, 'x'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextualForm(c.letter, c.previousIsArabic, c.nextJoins, c.previousLetter), c.form)
            << std::hex << c.letter;
    }
    EXPECT_EQ(std::string(StripArabicDiacritics(ArabicU({'a', 0x064B, Beh, 0x0656}).c_str()).CStr()),
              ArabicU({'a', Beh, 0x0656}));
}

} // namespace
} // namespace qel
