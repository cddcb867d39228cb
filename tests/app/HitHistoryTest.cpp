// The hit history ring, the level numbers and the dialogue pause.
#include "app/HitHistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Checks a fixed-size ring of hit events, the rising hit ids, the level setters and the music
// pause that follows the frame time. The ring is filled through Record or RecordGameEvent and read
// back by slot index or hit id, so the tests compare slot positions with the ids stored there. The
// dialogue player is driven through Update, while a derived recorder collects its pause and resume
// calls in place of a sound manager.
TEST(GameEventRing, StartsEmptyWithDefaultEntries)
{
    auto pRing = std::make_unique<CGameEventRing>();
    EXPECT_EQ(pRing->GetCount(), 0);
    EXPECT_EQ(pRing->GetOldest(), -1);
    EXPECT_EQ(pRing->GetNewest(), -1);
    // Slot 511 is the last one; it can be read before anything is recorded and holds the defaults.
    // Indexes 512 and -1 give null.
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
    pRing->Tick(2.5f);
    for (int32_t n = 0; n < kGameEventRingSize; ++n)
        RecordGameEvent(pRing.get(), 100 + n, 7, 1000 + n, n, 8, 0);
    EXPECT_EQ(pRing->GetCount(), 512);
    EXPECT_EQ(pRing->GetOldest(), 0);
    EXPECT_EQ(pRing->GetEntry(pRing->GetOldest())->m_nHitId, 100);

    RecordGameEvent(pRing.get(), 100 + 512, 7, 1512, 512, 9, 1);
    EXPECT_EQ(pRing->GetCount(), 512);
    // The 513th record reuses slot 0, so the oldest moves on to slot 1, which holds id 101.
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
    // Id 300 was recorded at n = 200, and n was passed as the value.
    EXPECT_EQ(pRing->FindByHitId(300)->m_nValue, 200);
    EXPECT_EQ(pRing->FindByHitId(5000), nullptr);
}

TEST(GameEventRing, FullRingWithoutOverwriteRefusesAndClearStartsAfresh)
{
    auto pRing = std::make_unique<CGameEventRing>();
    pRing->SetOverwrite(false);
    // With overwriting off, ids 512, 513 and 514 are refused, so the newest stays 511.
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
    EXPECT_EQ(b, a + 1);
}

TEST(GameLevels, SettersKeepLevelsWithin1To100)
{
    SGameLevels levels;
    levels.Init();
    EXPECT_EQ(levels.m_nProfileLevel, 100);
    EXPECT_EQ(levels.m_nRaidLevel, 100);
    EXPECT_EQ(levels.m_nCampLevel, 1);
    levels.SetCampLevel(0);
    EXPECT_EQ(levels.m_nCampLevel, 1);
    // A level out of range is ignored, not clamped: 101 leaves the level at 1 instead of raising
    // it to 100.
    levels.SetCampLevel(101);
    EXPECT_EQ(levels.m_nCampLevel, 1);
    levels.SetCampLevel(100);
    EXPECT_EQ(levels.m_nCampLevel, 100);
    levels.SetRaidLevel(-5);
    levels.SetProfileLevel(1);
    EXPECT_EQ(levels.m_nRaidLevel, 100);
    EXPECT_EQ(levels.m_nProfileLevel, 1);
}

namespace
{
class CRecordingDialoguePlayer : public CDialoguePlayer
{
public:
    bool m_bSound = true;
    std::vector<std::pair<char, float>> m_Calls; // 'P' pause / 'R' resume, with the fade

protected:
    bool HasSoundManager() const override { return m_bSound; }
    void PauseMusicSlot(float fFade, int nSlot) override
    {
        EXPECT_EQ(nSlot, 1);
        m_Calls.emplace_back('P', fFade);
    }
    void ResumeMusicSlot(float fFade, int nSlot) override
    {
        EXPECT_EQ(nSlot, 1);
        m_Calls.emplace_back('R', fFade);
    }
};
} // namespace

TEST(DialoguePlayer, PausesOncePerPausedStretch)
{
    CRecordingDialoguePlayer player;
    EXPECT_EQ(CDialoguePlayer::Get(), &player);
    // The first 0.0 pauses, the repeated 0.0 and the -1.0 add no call, the next 0.033 resumes, and
    // the last 0.0 pauses again: three calls for eight updates.
    for (float fTime : {0.033f, 0.0f, 0.0f, -1.0f, 0.0f, 0.033f, 0.033f, 0.0f})
        player.Update(fTime);
    const std::vector<std::pair<char, float>> expected = {{'P', 0.1f}, {'R', 1.0f}, {'P', 0.1f}};
    EXPECT_EQ(player.m_Calls, expected);
    EXPECT_TRUE(player.IsGamePaused());

    // The player is paused here, so 0.033 would add a resume if the sound manager were there.
    player.m_bSound = false; // without a sound manager nothing happens
    player.Update(0.033f);
    EXPECT_EQ(player.m_Calls.size(), 3u);
}

TEST(DialoguePlayer, WithdrawsItselfWhenDestroyed)
{
    {
        CRecordingDialoguePlayer player;
    }
    EXPECT_EQ(CDialoguePlayer::Get(), nullptr);
}
