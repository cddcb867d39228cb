/*
 * Checks the values a new CDebugCurves holds and that Reset restores them only once an owner is
 * set.
 */
#include "engine/foundation/debug/DebugCurves.h"

#include <gtest/gtest.h>

#include <memory>

TEST(CDebugCurves, StartValuesAndResetOnlyWithAnOwner)
{
    auto p = std::make_unique<CDebugCurves>();
    EXPECT_EQ(p->m_nCurvesInUse, 0);
    EXPECT_EQ(p->m_aCurves[5].m_bEnabled, 1);
    EXPECT_EQ(p->m_aCurves[5].m_fMin, -1.0f);
    EXPECT_EQ(p->m_aCurves[0].m_aSamples[1023].m_nTag, -1);
    EXPECT_EQ(p->m_aCurves[0].m_nSampleIndex, -1);
    EXPECT_EQ(p->m_aPairs[511][1], -1.0f);

    p->m_nCurvesInUse = 2;
    p->m_aCurves[1].m_nSampleIndex = 40;
    p->Reset(); // no owner yet: nothing happens
    EXPECT_EQ(p->m_aCurves[1].m_nSampleIndex, 40);
    // The address of a plain int is enough to make slot 0 non-null, and from then on Reset takes
    // effect.
    int owner = 0;
    p->m_pOwners[0] = &owner;
    p->m_aCurves[1].m_bFlag = 1;
    p->Reset();
    EXPECT_EQ(p->m_aCurves[1].m_nSampleIndex, -1);
    EXPECT_EQ(p->m_aCurves[1].m_bFlag, 0);

    p->SetDisplay(true);
    EXPECT_EQ(p->m_abDisplay[2], 1);
}
