/*
 * Checks which effect callbacks each draw chain runs, in what order, and how a result ends the
 * chain. The fixture installs recorders that append a digit to one shared string and answer from
 * one shared array, so a test sets answers, runs a chain and compares the string. The last test
 * runs without the fixture and needs the callbacks uninstalled.
 */
#include "engine/scene/DrawCallbackChains.h"

#include "engine/scene/MeshTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Which callbacks ran, in order, and what each one answers.
std::string s_sCalls;
int s_nAnswer[e_ChainedEffectCount] = {};

// A callback receives only the record, so the template argument is what tells the recorders apart;
// it picks both the digit written and the answer given.
template <int N>
int Recorder(const MeshDrawRecord*)
{
    s_sCalls += static_cast<char>('0' + N);
    return s_nAnswer[N];
}

struct DrawCallbackChains : ::testing::Test
{
    void SetUp() override
    {
        s_sCalls.clear();
        for (int& n : s_nAnswer)
            n = 0;
        SetEffectDrawCallback(e_DrawHiddenObjShader, &Recorder<0>);
        SetEffectDrawCallback(e_DrawWorldItemsShader, &Recorder<1>);
        SetEffectDrawCallback(e_DrawDefaultShader, &Recorder<2>);
        SetEffectDrawCallback(e_DrawZPass, &Recorder<3>);
        SetEffectDrawCallback(e_DrawShadowCaster, &Recorder<4>);
    }
    void TearDown() override
    {
        for (int e = 0; e < e_ChainedEffectCount; ++e)
            SetEffectDrawCallback(static_cast<EChainedEffect>(e), nullptr);
    }
};
} // namespace

TEST_F(DrawCallbackChains, NoneHandlesGivesMinusOneAfterTheWholeChain)
{
    MeshDrawRecord record{};
    const struct
    {
        EffectDrawCallback pChain;
        const char* pOrder;
    } cases[] = {
        {&DrawChainHiddenObj, "0234"},
        {&DrawChainWorldItems, "1234"},
        {&DrawChainDefault, "234"},
        {&DrawChainShadow, "4"},
    };
    for (const auto& c : cases)
    {
        s_sCalls.clear();
        EXPECT_EQ(c.pChain(&record), -1);
        EXPECT_EQ(s_sCalls, c.pOrder);
    }
}

TEST_F(DrawCallbackChains, FirstNonZeroResultStopsTheChain)
{
    MeshDrawRecord record{};
    s_nAnswer[0] = 7;
    s_nAnswer[2] = 5;
    EXPECT_EQ(DrawChainHiddenObj(&record), 7);
    EXPECT_EQ(s_sCalls, "0");

    s_sCalls.clear();
    EXPECT_EQ(DrawChainWorldItems(&record), 5); // world items gives 0, default draws
    EXPECT_EQ(s_sCalls, "12");

    s_sCalls.clear();
    // With recorder 2 back at 0 the default chain runs on to recorder 4, whose answer it returns.
    s_nAnswer[2] = 0;
    s_nAnswer[4] = -3; // a negative answer is non-zero too
    EXPECT_EQ(DrawChainDefault(&record), -3);
    EXPECT_EQ(s_sCalls, "234");
}

TEST_F(DrawCallbackChains, TableEntriesAndPassOverrides)
{
    EXPECT_EQ(FindDrawChainEffect("default"), &DrawChainDefault);
    EXPECT_EQ(FindDrawChainEffect("Shadow"), &DrawChainShadow);
    // The lookup is case-sensitive: "Shadow" is found, "shadow" is not.
    EXPECT_EQ(FindDrawChainEffect("shadow"), nullptr);
    EXPECT_EQ(FindDrawChainEffect(nullptr), nullptr);
    EXPECT_EQ(GetDrawChainPassOverride(29), &DrawChainHiddenObj);
    EXPECT_EQ(GetDrawChainPassOverride(22), &DrawChainWorldItems);
    EXPECT_EQ(GetDrawChainPassOverride(0), nullptr);
}

TEST(DrawCallbackChainsStandIn, UninstalledEffectsDrawNothingAndCount)
{
    ResetEffectStandInCalls();
    EXPECT_EQ(DrawChainDefault(nullptr), -1);
    EXPECT_EQ(GetEffectStandInCalls(e_DrawDefaultShader), 1);
    EXPECT_EQ(GetEffectStandInCalls(e_DrawShadowCaster), 1);
    EXPECT_EQ(GetEffectStandInCalls(e_DrawHiddenObjShader), 0);
}
