// The hit history ring: order, wrap-around, look-up by hit id and the hit-id counter.
#include "game/entities/hits/GameEventRing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A slot that was never recorded still yields an entry holding the defaults, weapon -1 and kind
// 255, so a non-null GetEntry does not prove that a hit was stored. Only indices outside 0 to 511
// give null.
TEST(GameEventRing, StartsEmptyWithDefaultEntries)
{
    auto pRing = std::make_unique<CGameEventRing>();
    EXPECT_EQ(pRing->GetCount(), 0);
    EXPECT_EQ(pRing->GetOldest(), -1);
    EXPECT_EQ(pRing->GetNewest(), -1);
    const SGameEventEntry* p = pRing->GetEntry(511);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nWeaponItemId, -1);
    EXPECT_EQ(p->m_nHitKind, 255);
    EXPECT_EQ(pRing->GetEntry(512), nullptr);
    EXPECT_EQ(pRing->GetEntry(-1), nullptr);
    EXPECT_EQ(pRing->FindByHitId(0), nullptr);
}

TEST(GameEventRing, WrapsAt513AndFindsByHitId)
{
    auto pRing = std::make_unique<CGameEventRing>();
    // Record stamps an entry with the ring's clock, so this one tick is the 2.5 read back from
    // m_fClock below.
    pRing->Tick(2.5f);
    // Slot n receives hit id 100 + n and value n, so the full ring holds ids 100 to 611 in slots 0
    // to 511.
    for (int32_t n = 0; n < kGameEventRingSize; ++n)
        RecordGameEvent(pRing.get(), 100 + n, 7, 1000 + n, n, 8, 0);
    EXPECT_EQ(pRing->GetCount(), 512);
    EXPECT_EQ(pRing->GetOldest(), 0);
    EXPECT_EQ(pRing->GetEntry(pRing->GetOldest())->m_nHitId, 100);

    // The 513th record goes into slot 0 over id 100, and the oldest entry moves on to slot 1 with
    // id 101.
    RecordGameEvent(pRing.get(), 100 + 512, 7, 1512, 512, 9, 1);
    EXPECT_EQ(pRing->GetCount(), 512);
    EXPECT_EQ(pRing->GetNewest(), 0);
    EXPECT_EQ(pRing->GetOldest(), 1);
    EXPECT_EQ(pRing->GetEntry(pRing->GetOldest())->m_nHitId, 101);

    EXPECT_EQ(pRing->FindByHitId(100), nullptr); // below the oldest: null at once
    const SGameEventEntry* p = pRing->FindByHitId(612);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nWeaponItemId, 1512);
    EXPECT_EQ(p->m_nHitKind, 9);
    EXPECT_EQ(p->m_fClock, 2.5f);
    EXPECT_EQ(p->m_nKills, 0);
    ASSERT_NE(pRing->FindByHitId(300), nullptr);
    // Id 300 was recorded at n = 200, which is also its value.
    EXPECT_EQ(pRing->FindByHitId(300)->m_nValue, 200);
    EXPECT_EQ(pRing->FindByHitId(5000), nullptr);
}

TEST(GameEventRing, FullRingWithoutOverwriteRefusesAndClearStartsAfresh)
{
    auto pRing = std::make_unique<CGameEventRing>();
    pRing->SetOverwrite(false);
    // Of the 515 records, ids 0 to 511 fill the ring and 512 to 514 are refused, so the newest
    // stays 511.
    for (int32_t n = 0; n < kGameEventRingSize + 3; ++n)
        pRing->Record(n, 1, 2, 3, 4, 0);
    EXPECT_EQ(pRing->GetCount(), 512);
    EXPECT_EQ(pRing->GetEntry(pRing->GetNewest())->m_nHitId, 511);

    pRing->Clear();
    EXPECT_EQ(pRing->GetCount(), 0);
    EXPECT_EQ(pRing->FindByHitId(10), nullptr);
    pRing->Record(900, 1, 2, 3, 4, 0);
    EXPECT_EQ(pRing->GetCount(), 1);
    EXPECT_EQ(pRing->GetOldest(), pRing->GetNewest());
    ASSERT_NE(pRing->FindByHitId(900), nullptr);
}

TEST(GameEventRing, HitIdsRise)
{
    const int32_t a = NextHitId();
    const int32_t b = NextHitId();
    EXPECT_GE(a, 0);
    // Only the step of one is checked, since the counter may have advanced before this test runs.
    EXPECT_EQ(b, a + 1);
}
