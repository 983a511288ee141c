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

// What the services were asked, in order ("arabic 1", "sound language", "pause", "resume", "device cache").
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

// Installs recording render and sound hooks (and an empty UI hook set with only the device-cache clear);
// every hook is cleared again at the end.
struct RecordingServices {
    RecordingServices() {
        ServiceLog::Events().clear();
        SetLanguageRenderHooks(
            {[](bool arabic) { ServiceLog::Events().push_back(arabic ? "arabic 1" : "arabic 0"); }});
        SetLanguageSoundHooks({[] { ServiceLog::Events().push_back("sound language"); },
                               [] { ServiceLog::Events().push_back("pause"); },
                               [] { ServiceLog::Events().push_back("resume"); }});
        LanguageUIHooks ui;
        ui.clearDeviceGlyphCache = [] { ServiceLog::Events().push_back("device cache"); };
        SetLanguageUIHooks(ui);
    }
    ~RecordingServices() {
        SetLanguageRenderHooks({});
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

} // namespace qel::langtest
