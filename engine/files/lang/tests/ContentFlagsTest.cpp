#include "engine/files/lang/ContentFlags.h"

#include "engine/files/lang/tests/LangTestSupport.h"
#include "engine/files/resolve/tests/ResolveWorld.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using langtest::LanguageFlags;
using langtest::ServiceLog;

TEST(ContentFlagsTest, TextChangesReloadTheTableAndVoiceChangesPauseTheSound) {
    langtest::LangFixture f;
    langtest::BuildLanguageData(f);
    langtest::RecordingServices services;
    ash::testing::FatalErrorRecorder recorder;
    SetContentFlags(LanguageFlags(0, 0));
    EXPECT_STREQ(LocalizeString("greeting", nullptr), "Hello");

    struct Step {
        const char* what;
        uint64_t flags;
        std::vector<std::string> events; // "device cache": the table was reloaded
        const char* greeting;
    };
    const Step steps[] = {
        {"text only", LanguageFlags(1, 0), {"device cache"}, "Bonjour"},
        {"voice only", LanguageFlags(1, 2), {"pause", "resume"}, "Bonjour"},
        {"the same flags again", LanguageFlags(1, 2), {}, "Bonjour"},
        {"both", LanguageFlags(0, 0), {"pause", "device cache", "resume"}, "Hello"},
    };
    for (const Step& step : steps) {
        ServiceLog::Events().clear();
        const uint64_t before = GetCurrentSpecMask();
        SetContentFlags(step.flags);
        EXPECT_EQ(ServiceLog::Events(), step.events) << step.what;
        EXPECT_STREQ(LocalizeString("greeting", nullptr), step.greeting) << step.what;
        EXPECT_EQ(GetCurrentSpecMask(), step.flags) << step.what;
        EXPECT_EQ(GetPreviousContentFlags(), step.flags == before ? before : step.flags) << step.what;
        EXPECT_EQ(GetContentFlagsStage(), 2u) << step.what;
        uint64_t required = 0;
        GetMultiFileSystem()->GetSpecMask(&required);
        EXPECT_EQ(required, step.flags) << step.what << ": the archives require the new flags";
    }
    EXPECT_TRUE(recorder.Dialogs().empty());
}

// Over the resolve test world: takes the required mask and waits for nothing itself.
class ContentFlagsTop : public FileSystemLayer {
public:
    using FileSystemLayer::FileSystemLayer;
    void SetSpecMask(const uint64_t* mask) override { masks.push_back(*mask); }
    void WaitIdle() override {}
    std::vector<uint64_t> masks;
};

int ContentFlagsRequestsOf(const resolvetest::ResolveFileSystem& fs, const std::string& path) {
    int count = 0;
    for (const auto* request : fs.requests) {
        count += request->name == path ? 1 : 0;
    }
    return count;
}

TEST(ContentFlagsTest, ReResolvesTheResourcesThatDependOnChangedBits) {
    using resolvetest::AddText;
    using resolvetest::MemoryTypeA;
    using resolvetest::ResolveWorld;
    const uint64_t englishVoice = SpecMaskVoice.Set(~0ull, 1);
    const uint64_t frenchVoice = SpecMaskVoice.Set(~0ull, 2);
    ashdata::DrmBuilder voiced;
    AddText(voiced, 1, "any voice");
    AddText(voiced, 2, "english voice", englishVoice);
    AddText(voiced, 3, "french voice", frenchVoice);
    ashdata::DrmBuilder neutral;
    AddText(neutral, 4, "no voice");
    ashdata::DrmBuilder textOnly;
    AddText(textOnly, 5, "english text", SpecMaskText.Set(~0ull, 1));

    langtest::RecordingServices services;
    ResolveWorld world;
    ContentFlagsTop top(&world.layer);
    SetTopFileSystem(&top);
    world.Add("voiced", voiced);
    world.Add("neutral", neutral);
    world.Add("textonly", textOnly);
    SetContentFlags(englishVoice);
    ResolveEntry* entries[3] = {};
    const char* names[3] = {"voiced", "neutral", "textonly"};
    for (int i = 0; i < 3; ++i) {
        entries[i] = ResolveEntry::Request(ResolveWorld::Path(names[i]).c_str(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, 0, 3, false);
    }
    world.Pump();
    ASSERT_TRUE(ResolveEntry::IsResolved(entries[0]));
    EXPECT_EQ(world.typeA.objects.count(2), 1u);
    EXPECT_EQ(world.typeA.objects.count(3), 0u);

    SetContentFlags(frenchVoice);
    EXPECT_EQ(top.masks.back(), frenchVoice);
    EXPECT_EQ(ContentFlagsRequestsOf(world.fs, ResolveWorld::Path("voiced")), 2) << "read again";
    EXPECT_EQ(ContentFlagsRequestsOf(world.fs, ResolveWorld::Path("neutral")), 1)
        << "depends on no voice bit";
    EXPECT_EQ(ContentFlagsRequestsOf(world.fs, ResolveWorld::Path("textonly")), 1)
        << "depends on text bits only";
    for (const auto* request : world.fs.requests) {
        if (request->name == ResolveWorld::Path("voiced") && request != world.fs.requests.front()) {
            EXPECT_EQ(request->priority, uint32_t(FilePriority_Low));
        }
    }
    ASSERT_TRUE(ResolveEntry::IsResolved(entries[0])) << "the re-resolution completed within the change";
    EXPECT_EQ(world.typeA.objects.count(1), 1u);
    EXPECT_EQ(world.typeA.objects.count(2), 0u);
    EXPECT_EQ(world.typeA.objects.count(3), 1u);
    EXPECT_EQ(ServiceLog::Events(), (std::vector<std::string>{"pause", "resume", "pause", "resume"}));

    // Nothing happens for equal flags or without entries.
    ReResolveEntries(frenchVoice, frenchVoice);
    EXPECT_EQ(ContentFlagsRequestsOf(world.fs, ResolveWorld::Path("voiced")), 2);
    for (ResolveEntry*& entry : entries) {
        EXPECT_EQ(ResolveEntry::Release(&entry), 0);
    }
    world.Pump();
    SetTopFileSystem(&world.layer);
    ResetContentFlags();
}

} // namespace
} // namespace qel
