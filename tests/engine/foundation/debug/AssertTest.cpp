/*
 * Fails real asserts while a scripted message box answers in place of a user. CAnsweringBox
 * installs itself as the process-wide handler, so a test builds one before its first failing
 * assert and reads the count, text and type from it afterwards. The ignore list and the two
 * message switches are process state as well, which is why the fixture puts them back around each
 * test.
 */
#include "engine/foundation/debug/Assert.h"
#include "engine/foundation/debug/Log.h"
#include "platform/dialog/MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

// External linkage, so the call stack can name it.
__attribute__((noinline)) void AssertTestFailingFunction(int nValue)
{
    KELVAR_ASSERT(nValue > 10);
}

namespace
{
void FailingFunction(int nValue)
{
    AssertTestFailingFunction(nValue);
}

class CAnsweringBox : public IMessageBoxHandler
{
public:
    // The destructor sets the handler to nullptr, not back to an earlier one, so two boxes must
    // not overlap in time.
    explicit CAnsweringBox(int nAnswer) : m_nAnswer(nAnswer) { SetMessageBoxHandler(this); }
    ~CAnsweringBox() override { SetMessageBoxHandler(nullptr); }
    int Show(const char*, const char* pText, uint32_t nType) override
    {
        ++m_nShown;
        m_sText = pText;
        m_nType = nType;
        return m_nAnswer;
    }
    int m_nAnswer;
    int m_nShown = 0;
    std::string m_sText;
    uint32_t m_nType = 0;
};

class AssertTest : public ::testing::Test
{
protected:
    // Cleared before as well as after, so a location ignored outside this fixture cannot hide an
    // assert here.
    void SetUp() override { ClearIgnoredAsserts(); }
    void TearDown() override
    {
        ClearIgnoredAsserts();
        SetAssertsDisabled(false);
        SetEngineMessagesEnabled(true);
    }
};

// Distinct asserting locations, one function each.
template <int N>
__attribute__((noinline)) void FailAt()
{
    // Only N differs between the instantiations, so it alone makes each one a separate entry for
    // the ignore list.
    AssertFailed("site.cpp", N, "false");
}

template <int... N>
void FailAtEach(std::integer_sequence<int, N...>)
{
    (FailAt<N>(), ...);
}
} // namespace

TEST_F(AssertTest, IgnoreHidesTheSameAssertAfterwards)
{
    CAnsweringBox box(e_AnswerIgnore);
    for (int i = 0; i < 3; ++i)
        FailingFunction(1);
    EXPECT_EQ(1, box.m_nShown);
    EXPECT_EQ(1, GetIgnoredAssertCount());
    EXPECT_EQ(uint32_t(e_MessageBoxAbortRetryIgnore | e_MessageBoxIconError), box.m_nType);
    EXPECT_EQ(0u, box.m_sText.find("Assert from: "));
    EXPECT_NE(std::string::npos, box.m_sText.find(") \n \n Expression : nValue > 10\n"));
    // The stack starts at the asserting function (named when the build exports it), not in the assert
    // machinery, and goes on to the test that called it.
    const size_t nFirst = box.m_sText.find("\t ");
    ASSERT_NE(std::string::npos, nFirst);
    // Cuts out the first frame alone, up to the next newline, so a match further down the stack
    // cannot satisfy the check.
    const std::string sFirstFrame = box.m_sText.substr(nFirst, box.m_sText.find('\n', nFirst) - nFirst);
    EXPECT_TRUE(sFirstFrame.find("AssertTestFailingFunction(int)") != std::string::npos ||
                sFirstFrame.find("test_foundation+0x") != std::string::npos)
        << box.m_sText;
    EXPECT_NE(std::string::npos, box.m_sText.find("AssertTest_IgnoreHidesTheSameAssertAfterwards_Test::TestBody()"));
    EXPECT_EQ(std::string::npos, box.m_sText.find("AssertCheck"));
    // Another place still shows.
    KELVAR_ASSERT(1 == 2);
    EXPECT_EQ(2, box.m_nShown);
}

TEST_F(AssertTest, RetryAndOkShowAgain)
{
    for (int nAnswer : {int(e_AnswerRetry), int(e_AnswerOk)})
    {
        // A new box for each answer starts the count at 0 again.
        CAnsweringBox box(nAnswer);
        FailingFunction(1);
        FailingFunction(1);
        EXPECT_EQ(2, box.m_nShown);
        EXPECT_EQ(0, GetIgnoredAssertCount());
    }
}

TEST_F(AssertTest, PassingDisabledOrSilencedAssertsShowNothing)
{
    CAnsweringBox box(e_AnswerIgnore);
    // 11 > 10 holds, so this call passes; the two calls with 1 fail and are each held back by a
    // different switch.
    FailingFunction(11);
    SetAssertsDisabled(true);
    FailingFunction(1);
    SetAssertsDisabled(false);
    SetEngineMessagesEnabled(false);
    FailingFunction(1);
    EXPECT_EQ(0, box.m_nShown);
    EXPECT_EQ(0, GetIgnoredAssertCount());
    EXPECT_EQ(&AssertCheck, GetAssertCallback());
}

TEST_F(AssertTest, IgnoreListHoldsOneHundredLocations)
{
    CAnsweringBox box(e_AnswerIgnore);
    FailAtEach(std::make_integer_sequence<int, 101>());
    EXPECT_EQ(101, box.m_nShown);
    EXPECT_EQ(100, GetIgnoredAssertCount());
    FailAtEach(std::make_integer_sequence<int, 101>());
    // The first hundred are ignored; the one that did not fit shows again.
    EXPECT_EQ(102, box.m_nShown);
}

TEST_F(AssertTest, CallStackNeverPassesTheCapacity)
{
    // The buffer is larger than the capacity of 24 passed in. 23 characters and the terminator
    // fill bytes 0 to 23, so byte 24 must still hold its Q.
    char sText[40] = "head";
    std::memset(sText + 5, 'Q', sizeof(sText) - 5);
    AppendCallStack(sText, 24);
    EXPECT_EQ(23u, std::strlen(sText));
    EXPECT_EQ(0, std::strncmp(sText, "head\n\t ", 7));
    EXPECT_EQ('Q', sText[24]);
}

TEST(AssertDeathTest, AbortEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    // The fast style forks and runs the statement in the child, so the box is built there and the
    // test process keeps its own handler.
    EXPECT_EXIT(
        {
            CAnsweringBox box(e_AnswerAbort);
            FailingFunction(1);
        },
        ::testing::ExitedWithCode(255), "");
}
