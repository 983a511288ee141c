#include "engine/core/container/Callback.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

struct CallbackTestOwner {
    int Add(int a, int b) { return a + b + m_bias; }
    int Scale(int a, int b) { return a * b; }
    void Note(std::string text) { m_notes += text; }
    int m_bias = 0;
    std::string m_notes;
};

int CallbackTestSubtract(int a, int b) {
    return a - b;
}

// An implementation whose Invoke the base's Call must reach.
struct CallbackTestCounting : qel::CallbackBase1P<int, int> {
    int Invoke(int a) override { return ++m_invocations * 100 + a; }
    int m_invocations = 0;
};

} // namespace

TEST(CallbackTest, MemberAndFreeFunctionDelegatesInvoke) {
    CallbackTestOwner owner;
    owner.m_bias = 1000;
    std::unique_ptr<qel::CallbackBase2P<int, int, int>> member(
        new qel::Callback2P<CallbackTestOwner, int, int, int>(&owner, &CallbackTestOwner::Add));
    std::unique_ptr<qel::CallbackBase2P<int, int, int>> free(
        new qel::CallbackStatic2P<int, int, int>(&CallbackTestSubtract));
    EXPECT_EQ(member->Invoke(2, 3), 1005);
    EXPECT_EQ(member->Call(2, 3), 1005);
    EXPECT_EQ(free->Invoke(10, 4), 6);
    EXPECT_EQ(free->Call(10, 4), 6);

    qel::Callback1P<CallbackTestOwner, void, std::string> note(&owner, &CallbackTestOwner::Note);
    note.Call("a");
    note.Invoke("b");
    EXPECT_EQ(owner.m_notes, "ab");

    CallbackTestCounting counting;
    qel::CallbackBase1P<int, int>& base = counting;
    EXPECT_EQ(base.Call(7), 107);
    EXPECT_EQ(counting.m_invocations, 1);
}

TEST(CallbackTest, MemberDelegatesAreEqualForTheSameOwnerAndFunction) {
    using Delegate = qel::Callback2P<CallbackTestOwner, int, int, int>;
    CallbackTestOwner owner;
    CallbackTestOwner other;
    Delegate add(&owner, &CallbackTestOwner::Add);
    Delegate sameAdd(&owner, &CallbackTestOwner::Add);
    Delegate scale(&owner, &CallbackTestOwner::Scale);
    Delegate otherAdd(&other, &CallbackTestOwner::Add);
    qel::CallbackStatic2P<int, int, int> free(&CallbackTestSubtract);

    EXPECT_TRUE(add.IsEqual(sameAdd));
    EXPECT_FALSE(add.IsEqual(scale));
    EXPECT_FALSE(add.IsEqual(otherAdd));
    EXPECT_FALSE(add.IsEqual(free)); // another kind of delegate
}
