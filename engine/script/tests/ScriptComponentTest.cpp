#include "engine/script/ScriptComponent.h"

#include "engine/instance/Instance.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptExec.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptType.h"
#include "engine/script/tests/ScriptImageTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using qel::ScriptObject;
using qel::Symbol;

// Actor is the instance script class; Hero derives from it; Prop does not.
const char* const kComponentListing = "type Actor section=1 package=Test data=8\n"
                                      "  state Idle entry=Run\n"
                                      "  function Run kind=latentwait stack=1\n"
                                      "  top:\n"
                                      "    Yield\n"
                                      "    Jump top\n"
                                      "  end\n"
                                      "type Hero section=2 package=Test parent=Actor data=8\n"
                                      "  state Idle entry=Actor.Run\n"
                                      "type Prop section=3 package=Test data=8\n";

std::vector<std::pair<ScriptObject*, Instance*>> s_componentInstances;
std::vector<ScriptObject*> s_componentAnnounced;

class ScriptComponentTest : public scriptimage::ScriptManagerFixture {
protected:
    void SetUp() override {
        s_componentInstances.clear();
        s_componentAnnounced.clear();
        ScriptComponent::SetObjectHooks(
            [](ScriptObject* object, Instance* instance) { s_componentInstances.emplace_back(object, instance); },
            [](ScriptObject* object) { s_componentAnnounced.push_back(object); });
        scripts = std::make_unique<scriptimage::LoadedScripts>(kComponentListing);
        ASSERT_TRUE(scripts->Register({"Actor", "Hero", "Prop"}));
        qel::ScriptManager::Get().LinkQueuedTypes();
    }
    void TearDown() override {
        ScriptComponent::SetObjectHooks(nullptr, nullptr);
        qel::ScriptExec::ProcessDeferredReleases();
        scripts.reset();
        qel::GetGarbageCollector().CollectUntilStable();
        ScriptManagerFixture::TearDown();
    }

    std::unique_ptr<scriptimage::LoadedScripts> scripts;
};

TEST_F(ScriptComponentTest, TheObjectIsRootedStartedAndStoredUntilTheComponentGoes) {
    qel::GarbageCollector& collector = qel::GetGarbageCollector();
    Instance instance;
    ScriptObject* birth = ScriptObject::Create((*scripts)["Prop"], nullptr);
    collector.AddRoot(birth); // the caller's root, dropped by the creation
    const uint32_t birthIndex = birth->GetIndex();
    collector.Pin(birthIndex);
    ScriptObject* object = nullptr;
    {
        ScriptComponent component;
        component.Attach(&instance, 0x100000007);
        ScriptComponent::TypeChoice choice;
        choice.describedType = (*scripts)["Hero"];
        object = component.CreateScriptObject(choice, birth);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), (*scripts)["Hero"]);
        EXPECT_EQ(object->ThreadCount(), 1u) << "started";
        EXPECT_EQ(component.GetScriptObject(), object);
        EXPECT_EQ(instance.m_scriptObject, object);
        ASSERT_EQ(s_componentInstances.size(), 1u);
        EXPECT_EQ(s_componentInstances[0], std::make_pair(object, &instance));

        collector.CollectUntilStable();
        EXPECT_NE(object->GetData(), nullptr) << "the component's root holds it";
        EXPECT_EQ(collector.ResolveWeak(birthIndex), nullptr) << "the caller's root was removed";
        collector.AddRoot(object); // watched beyond the component
    }
    collector.Unpin(birthIndex);
    EXPECT_EQ(s_componentAnnounced, std::vector<ScriptObject*>{object});
    EXPECT_EQ(object->GetData(), nullptr);
    EXPECT_FALSE(object->HasThreads());
    EXPECT_EQ(instance.m_scriptObject, nullptr);
    ASSERT_EQ(s_componentInstances.size(), 2u);
    EXPECT_EQ(s_componentInstances[1].second, nullptr) << "the object's instance is taken away";
    collector.RemoveRoot(object);
}

TEST_F(ScriptComponentTest, TheClassComesFromTheIntroTheDescriptionOrTheDefault) {
    struct Case {
        bool hasIntro;
        const char* intro;
        const char* described;
        const char* fallback;
        const char* expected; // null: a fatal error
    };
    const Case cases[] = {
        {true, "Hero", "Prop", "Prop", "Hero"},
        {true, "Prop", "Hero", "Hero", nullptr}, // an intro class that is no instance class
        {false, "Hero", nullptr, "Prop", "Prop"},
        {false, nullptr, "Hero", "Prop", "Hero"},
        {false, nullptr, nullptr, nullptr, nullptr},
    };
    auto type = [this](const char* name) { return name != nullptr ? (*scripts)[name] : nullptr; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected != nullptr ? c.expected : "fatal");
        ash::testing::FatalErrorRecorder recorder;
        ScriptComponent component;
        ScriptComponent::TypeChoice choice;
        choice.hasIntro = c.hasIntro;
        choice.introType = type(c.intro);
        choice.instanceClass = Symbol::FromName("Actor");
        choice.describedType = type(c.described);
        choice.defaultType = type(c.fallback);
        ScriptObject* object = component.CreateScriptObject(choice, nullptr);
        if (c.expected == nullptr) {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(recorder.Dialogs().size(), 1u);
        } else {
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->GetType(), type(c.expected));
            EXPECT_TRUE(recorder.Dialogs().empty());
        }
    }
}

} // namespace
