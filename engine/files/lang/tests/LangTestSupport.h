// Helpers for the language tests: archive sets built with the data tools, localization tables from their
// text form, a data folder mounted as the game mounts it (taken down again with the languages, the table
// and the spec masks), and hooks that record what the language code asks of the game's services.
#pragma once

#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/lang/ContentFlags.h"
#include "engine/files/lang/Language.h"
#include "engine/files/lang/LanguageServices.h"
#include "engine/files/lang/LocalizationTable.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/LocalsWriter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel::langtest {

struct LangFile {
    std::string path;
    std::string bytes;
    uint64_t mask = ~0ull;
};

inline void BuildLangSet(const std::string& setPath, const std::vector<LangFile>& files, uint32_t spec = 0) {
    ashdata::ArchiveBuilder builder;
    builder.SetRootName("data");
    builder.SetNumbers(0, spec);
    std::string error;
    for (const LangFile& file : files) {
        ASSERT_TRUE(builder.AddFile(file.path, file.bytes, file.mask, &error)) << error;
    }
    ASSERT_TRUE(builder.Write(setPath, &error)) << error;
}

inline std::string LocalsBytes(const char* text) {
    std::string bytes;
    std::string error;
    EXPECT_TRUE(ashdata::BuildLocalsFile(text, &bytes, &error)) << error;
    return bytes;
}

// Hands file bytes to the table as the whole-file loader would.
inline bool AdoptLocalsBytes(const std::string& bytes) {
    auto* blob = static_cast<char*>(::operator new(bytes.size() + 1));
    memcpy(blob, bytes.data(), bytes.size());
    blob[bytes.size()] = '\0';
    return AdoptLocalizationTable(blob, bytes.size(), "test\\local\\locals.bin");
}

// What the services were asked, in order ("sound language", "pause", "resume", "device cache").
struct ServiceLog {
    static std::vector<std::string>& Events() {
        static std::vector<std::string> events;
        return events;
    }
    static int Count(const std::string& event) {
        int n = 0;
        for (const std::string& e : Events()) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
};

// Installs recording sound hooks (and an empty UI hook set with only the device-cache clear);
// every hook is cleared again at the end.
struct RecordingServices {
    RecordingServices() {
        ServiceLog::Events().clear();
        SetLanguageSoundHooks({[] { ServiceLog::Events().push_back("sound language"); },
                               [] { ServiceLog::Events().push_back("pause"); },
                               [] { ServiceLog::Events().push_back("resume"); }});
        LanguageUIHooks ui;
        ui.clearDeviceGlyphCache = [] { ServiceLog::Events().push_back("device cache"); };
        SetLanguageUIHooks(ui);
    }
    ~RecordingServices() {
        SetLanguageSoundHooks({});
        SetLanguageInputHooks({});
        SetLanguageUIHooks({});
    }
};

// A data folder mounted as the game mounts it: native sources, "bigfile.000", "game.specmasks.toc".
struct LangFixture {
    ash::testing::TempDir dir;

    ~LangFixture() {
        ClearLocalization(true);
        SetLocalizationDataRoot(nullptr);
        ResetLanguages();
        ShutdownFileSystems();
        FreeSpecMasks();
    }
    void Mount(const char* toc) {
        ASSERT_TRUE(ash::testing::WriteFile(dir / "game.specmasks.toc", toc));
        SetUpFileSystems(dir.Path().c_str());
        ASSERT_TRUE(MountMainArchives());
        LoadGameSpecMasks();
    }
    std::string Load(const char* path) {
        uint64_t size = 0;
        char* text = static_cast<char*>(LoadWholeFile(path, 0, false, &size));
        if (text == nullptr) {
            return "<null>";
        }
        std::string result(text, size_t(size));
        ::operator delete(text);
        return result;
    }
};

// Masks of the language archives of BuildLanguageData (base mask 0, selector all ones).
constexpr uint64_t EnglishTextMask = 0xFFFFFFFFF0000001ull;
constexpr uint64_t EnglishVoiceMask = 0xFF0000001FFFFFFFull;
constexpr uint64_t FrenchTextMask = 0xFFFFFFFFF0000002ull;
constexpr uint64_t KoreanTextMask = 0xFFFFFFFFF0000800ull;
constexpr uint64_t GermanBothMask = 0xFF00000040000004ull; // text and voice both German

// Content flags with one text and one voice language (selector all ones).
constexpr uint64_t LanguageFlags(int32_t text, int32_t voice) {
    return 0xFF00000000000000ull | (1ull << text) | (1ull << (28 + voice));
}

// A main archive without texts and language archives for English text, English voice, French text, Korean
// text and German (naming German in both fields), each with its own "locals.bin" ("greeting") and
// "data\lang.txt"; all of them registered. Mounted, spec masks loaded, archives discovered.
inline void BuildLanguageData(LangFixture& f) {
    BuildLangSet(f.dir / "bigfile.000", {{"data\\neutral.txt", "neutral"}});
    BuildLangSet(f.dir / "bigfile_english.000",
                 {{"data\\local\\locals.bin", LocalsBytes("greeting Hello\n"), EnglishTextMask},
                  {"data\\lang.txt", "english", EnglishTextMask}},
                 1);
    BuildLangSet(f.dir / "bigfile_englishvo.000", {{"data\\voice.txt", "english voice", EnglishVoiceMask}},
                 2);
    BuildLangSet(f.dir / "bigfile_french.000",
                 {{"data\\local\\locals.bin", LocalsBytes("greeting Bonjour\n"), FrenchTextMask},
                  {"data\\lang.txt", "french", FrenchTextMask}},
                 3);
    BuildLangSet(f.dir / "bigfile_korean.000",
                 {{"data\\local\\locals.bin", LocalsBytes("greeting Annyeong\n"), KoreanTextMask},
                  {"data\\lang.txt", "korean", KoreanTextMask}},
                 4);
    BuildLangSet(f.dir / "bigfile_german.000", {{"data\\lang.txt", "german", GermanBothMask}}, 5);
    f.Mount("0\r\n"
            "FFFFFFFFF0000001 bigfile_english.000.ravor\r\n"
            "FF0000001FFFFFFF bigfile_englishvo.000.ravor\r\n"
            "FFFFFFFFF0000002 bigfile_french.000.ravor\r\n"
            "FFFFFFFFF0000800 bigfile_korean.000.ravor\r\n"
            "FF00000040000004 bigfile_german.000.ravor\r\n");
    for (int32_t id : {0, 1, 2, 11}) {
        RegisterLanguage(id);
    }
    DiscoverLanguageArchives();
}

} // namespace qel::langtest
