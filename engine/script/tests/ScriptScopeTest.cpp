#include "engine/script/ScriptScope.h"

#include <gtest/gtest.h>

namespace {

class ScopeOwner : public qel::RCObject {
public:
    explicit ScopeOwner(bool* deleted) : m_deleted(deleted) {}
    ~ScopeOwner() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

TEST(ScriptScopeTest, TheStartUpScopeIsMadeOnceAndReleasedAtExit) {
    qel::ScriptScope::CreateEmpty();
    qel::ScriptScope* scope = qel::ScriptScope::GetEmpty();
    ASSERT_NE(scope, nullptr);
    qel::ScriptScope::CreateEmpty();
    EXPECT_EQ(qel::ScriptScope::GetEmpty(), scope);
    EXPECT_EQ(scope->GetRefCount(), 1);
    EXPECT_EQ(scope->GetOwner(), nullptr);
    EXPECT_TRUE(scope->GetTable().empty());
    qel::ScriptScope::ReleaseEmpty();
    EXPECT_EQ(qel::ScriptScope::GetEmpty(), nullptr);
}

TEST(ScriptScopeTest, AScopeHoldsItsOwnerUntilItGoes) {
    bool deleted = false;
    auto* owner = new ScopeOwner(&deleted);
    owner->AddRef();
    auto* scope = new qel::ScriptScope(qel::Symbol::FromName("level"), qel::Symbol::FromName("intro"), owner);
    scope->AddRef();
    owner->Release();
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(scope->GetFirst() == qel::Symbol::FromName("level"));
    scope->Release();
    EXPECT_TRUE(deleted);
}

} // namespace
