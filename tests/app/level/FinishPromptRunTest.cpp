// The finish prompt in the built game on the sample camp, in stepped game time: a walker that came to the
// player is stopped by a strong hit under the finishing threshold and offers itself to him; over it, on his
// screen, the prompt's "Finish!" shows as opaque white text (the offer is perfect early in the window) on its
// dark box. The frame before the hit has no such white there.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/texture/ImageDecode.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/session/GameSession.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/finishing/FinishMove.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kPromptWidth = 640, kPromptHeight = 360;
constexpr int32_t kPerfectFramesShown = 3;
// The prompt's anchor at least this far below the virtual 480-line screen's top, so its text lies in the frame.
constexpr float kPromptTopMargin = 60.0f;
constexpr float kWideFov = 64.0f;       // degrees, the game camera's 36 widened

// Light grey to white pixels (the text's colour) of the PNG in a window about the virtual 640 x 480 screen point; -1 when unreadable.
int32_t WhitesAround(const fs::path& path, const float (&aScreen)[2])
{
    const std::string bytes = ReadFileText(path.string());
    SDecodedImage image;
    const char* pReason = nullptr;
    if (bytes.empty() || !DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image, &pReason))
        return -1;
    const int32_t W = int32_t(image.m_nWidth), H = int32_t(image.m_nHeight);
    const int32_t cx = int32_t(aScreen[0] / 640.0f * float(W)), cy = int32_t(aScreen[1] / 480.0f * float(H));
    int32_t nWhite = 0;
    for (int32_t y = std::max(0, cy - H / 8); y < std::min(H, cy + H / 8); ++y)
        for (int32_t x = std::max(0, cx - W / 6); x < std::min(W, cx + W / 6); ++x)
        {
            const uint8_t* p = &image.m_aRgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
            nWhite += p[0] >= 200 && p[0] == p[1] && p[1] == p[2] ? 1 : 0;
        }
    return nWhite;
}
} // namespace

TEST(FinishPromptRun, AWalkerOfferingAPerfectFinishShowsTheOpaquePromptAboveIt)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kPromptWidth, kPromptHeight);
    ASSERT_TRUE(run.IsReady());
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    enum EStep
    {
        e_Coming,
        e_Hit,
        e_Offered,
        e_Done
    };
    EStep eStep = e_Coming;
    int32_t nReady = 0, nPerfectFrames = 0;
    bool bText = false, bWidened = false;
    float aBefore[2] = {0, 0}, aPrompt[2] = {0, 0};
    CGameEntity_Character* pWalker = nullptr;
    CNpcComponent_FinishMove_TestActivation* pTest = nullptr;
    // The prompt's anchor (the walker raised by its height and 20) on the virtual screen; false behind.
    const auto anchor = [&](float (&aOut)[2]) {
        float n[3];
        pWalker->GetPosition(n);
        const float a[3] = {n[0], n[1] + pWalker->GetHeight() + CPersonnage::kPromptLift, n[2]};
        if (!(CKelvarCamera::GetDepthInFront(0, a) > 0.0f))
            return false;
        CKelvarCamera::ProjectToScreen(0, a, aOut);
        return true;
    };
    run.SetFrameHook(1.0 / 30.0, 3000, [&](CMainGame& game) {
        CloseTutorial();
        CGameSession* pSession = CGameSession::Get();
        CPersonnage* pPlayer = pSession && pSession->GetPlayerCount() > 0 ? pSession->GetPlayer(0) : nullptr;
        if (eStep == e_Done || !game.IsLevelLoaded() || !game.IsLevelStartFadeDone() || !pPlayer || ++nReady < 30)
            return;
        if (!pWalker)
        {
            bText = CTextTable::GetText(CPersonnage::kTextFinishPrompt) != nullptr;
            for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount() && !pWalker; ++i)
                if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
                    p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst)
                    pWalker = p;
            for (int32_t i = 0; pWalker && i < pWalker->GetComponentCount() && !pTest; ++i)
                pTest = dynamic_cast<CNpcComponent_FinishMove_TestActivation*>(pWalker->GetComponent(i));
            if (!pWalker || !pTest)
            {
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        float n[3], p[3];
        pWalker->GetGameplayPosition(n);
        pPlayer->GetPosition(p);
        switch (eStep)
        {
        case e_Coming:
            if (std::hypot(n[0] - p[0], n[2] - p[2]) > 150.0f || !anchor(aBefore))
                return;
            if (aBefore[1] < kPromptTopMargin)
            {
                // The game camera looks down on the player closely: a walker within his reach has its prompt
                // by the frame's top edge, where part of the text lies above the frame. Once, the camera's view
                // is widened; the hit comes when the prompt stands well inside the frame.
                if (!bWidened)
                {
                    if (CRookfieldCameraKillzone* pRig = CGameSession::GetShell().GetCameraRig())
                        pRig->MoveFov(kWideFov, 0.0f);
                    bWidened = true;
                }
                return;
            }
            game.GetDisplay()->SaveLastFramePng("BeforeFinish.png");
            {
                HitInfo hit;
                hit.m_nHitKind = e_HitKind_Melee;
                hit.m_nAttackerId = pPlayer->GetNetworkId();
                hit.m_fDamage = 0.6f * pWalker->GetLife();
                hit.m_vImpulse[0] = 500.0f;
                hit.m_fStoppingPower = 2.0f;
                hit.m_nHitId = NextHitId();
                QueueOrSendHit(pWalker, hit);
            }
            eStep = e_Hit;
            return;
        case e_Hit:
            // The prompt asked for in a frame's update is drawn in that frame or, when the player's screen
            // was built before the walker's update, in the next; each hand-off presents the frame before it.
            // Three frames in a row with the perfect offer taken: the last presented frame drew the prompt.
            nPerfectFrames = pTest->WasOffered() && pTest->IsPerfect() ? nPerfectFrames + 1 : 0;
            if (nPerfectFrames < kPerfectFramesShown || !anchor(aPrompt))
                return;
            game.GetDisplay()->SaveLastFramePng("FinishPrompt.png");
            eStep = e_Done;
            game.RequestQuit();
            return;
        default:
            return;
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_NE(pTest, nullptr) << "the camp's walker with its finishing test";
    EXPECT_TRUE(bText) << "the prompt's text in the banks";
    ASSERT_EQ(eStep, e_Done);
    ASSERT_EQ(nPerfectFrames, kPerfectFramesShown) << "the stopped walker offered a perfect finish";
    const int32_t nBefore = WhitesAround(run.Root() / "Bin/BeforeFinish.png", aBefore);
    const int32_t nPrompt = WhitesAround(run.Root() / "Bin/FinishPrompt.png", aPrompt);
    ASSERT_GE(nBefore, 0);
    EXPECT_EQ(nBefore, 0) << "no white text over the walker before";
    EXPECT_GE(aPrompt[1], kPromptTopMargin) << "the prompt's anchor inside the frame";
    EXPECT_GE(nPrompt, 15) << "the prompt's white text over the walker";
}
