// The player's hit reactions and last stand in the built game on the sample camp, in stepped game time: a
// small hit shakes his upper body (the flinch row), a medium and a hard hit from the front play their
// reactions on the whole body, and a deadly hit drops him into the last stand: the fall from the front, then
// the downed loop. What his animation rows play is read from his character instance each frame.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/PersoStats.h"
#include "game/player/character/Personnage.h"
#include "game/player/presentation/MorvaPerso.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int kTuningStoppingPower = 140; // the stopping power a player stands before a medium reaction

// A hit from in front of the player (its push against his facing) with the given stopping power.
HitInfo FrontHit(CPersonnage& player, int32_t nKind, float fDamage, float fStoppingPower)
{
    HitInfo hit;
    hit.m_nAttackerId = -1;
    hit.m_nHitKind = uint8_t(nKind);
    hit.m_fDamage = fDamage;
    hit.m_fStoppingPower = fStoppingPower;
    const SVec3& f = player.GetMover().GetFacing();
    hit.m_vImpulse[0] = -f.x * 100.0f;
    hit.m_vImpulse[1] = 0.0f;
    hit.m_vImpulse[2] = -f.z * 100.0f;
    return hit;
}

TEST(PlayerHitReactionsRun, HitsAndTheLastStandPlayTheirRowsOnTheSamplePlayer)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());

    // What each step saw: the rows' animations from the hit on until the next step.
    enum EStep
    {
        e_Waiting,
        e_Small,
        e_Medium,
        e_Hard,
        e_Down,
        e_Done,
    };
    std::set<int32_t> aRow0[e_Done], aRow2[e_Done];
    bool abReacting[e_Done] = {};
    int32_t nStep = e_Waiting, nInPlay = 0, nStepStart = 0, nDownPhase = -1;
    const auto dealt = [&](CPersonnage& player, int32_t nKind, float fDamage, float fPower) {
        player.TakeHit(FrontHit(player, nKind, fDamage, fPower));
        ++nStep;
        nStepStart = nInPlay;
    };
    // Only the test's hits reach him; the camp's tutorial pages close as the player confirms them.
    CRunFramePreamble preamble({.bQuietNpcs = true, .bCloseTutorial = true, .nLevelKind = e_LevelKind_Editor});
    run.SetFrameHook(1.0 / 30.0, 1500, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer)
            return;
        ++nInPlay;
        const CAnimPlayer* pAnims =
            pPlayer && pPlayer->GetCharacterInstance() ? pPlayer->GetCharacterInstance()->GetAnimPlayer() : nullptr;
        if (!pAnims)
            return;
        if (nStep > e_Waiting && nStep < e_Done)
        {
            aRow0[nStep].insert(pAnims->GetCurrentAnim(0));
            aRow2[nStep].insert(pAnims->GetCurrentAnim(2));
            abReacting[nStep] = abReacting[nStep] || pPlayer->GetActionState() == int32_t(e_PersoState_HitReaction);
        }
        const float T = CFileVar::GetValue(kTuningStoppingPower) *
                        (pPlayer->GetStats() ? pPlayer->GetStats()->GetStat(e_PersoStat_DefenseStoppingPower) : 1.0f);
        const bool bFree = pPlayer->GetActionState() != int32_t(e_PersoState_HitReaction);
        const int32_t nSince = nInPlay - nStepStart;
        if (nStep == e_Waiting && nInPlay == 30)
            dealt(*pPlayer, e_HitKind_Rush, 1.0f, 0.0f);
        else if (nStep == e_Small && nSince == 15)
            dealt(*pPlayer, e_HitKind_Rush, 1.0f, 2.0f * T);
        else if (nStep == e_Medium && nSince > 1 && bFree)
            dealt(*pPlayer, e_HitKind_Rush, 1.0f, 10.0f * T);
        else if (nStep == e_Hard && nSince > 1 && bFree)
            dealt(*pPlayer, e_HitKind_Melee, 1.0e6f, 0.0f);
        else if (nStep == e_Down && nSince == 90)
        {
            nDownPhase = pPlayer->GetLastStandPhase();
            ++nStep;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(nStep, int32_t(e_Done)) << "the camp's run stopped at step " << nStep << " (" << nInPlay << " frames in play)";

    // The small hit: one of the upper body's flinch keys on row 2, the body's row untouched by a reaction.
    bool bFlinch = false;
    for (int32_t n : aRow2[e_Small])
        bFlinch = bFlinch || (n >= 123 && n <= 128);
    EXPECT_TRUE(bFlinch) << "no flinch on the upper body's row";
    EXPECT_FALSE(abReacting[e_Small]) << "a small hit keeps the player's action";
    // The medium and hard hits from the front: their reactions on the whole body, for a while.
    EXPECT_TRUE(abReacting[e_Medium]);
    EXPECT_TRUE(aRow0[e_Medium].count(129)) << "the medium reaction from the front";
    EXPECT_TRUE(abReacting[e_Hard]);
    EXPECT_TRUE(aRow0[e_Hard].count(133)) << "the hard reaction from the front";
    // Down: the fall from the front, then the downed loop while he waits.
    EXPECT_TRUE(aRow0[e_Down].count(250)) << "the fall from the front";
    EXPECT_TRUE(aRow0[e_Down].count(CPersonnage::kAnimDownedLoop)) << "the downed loop after the fall";
    EXPECT_GE(nDownPhase, 1) << "the player is in his last stand";
}
} // namespace
