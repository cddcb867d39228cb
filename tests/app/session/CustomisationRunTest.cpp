// The customisation screen over the sample camp, drawn by the memory device in stepped game time: the
// player's character stands as the screen's preview in front of the camera under the stage (85 units deep,
// facing the camera, sized by the interface), and turning it on the screen turns the model about the
// vertical.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/session/CustomisationPreview.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/session/GameSession.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/MenuPlayerCustomization.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace apptest;

namespace
{
constexpr int32_t kCustoWidth = 640, kCustoHeight = 360;

float CustoDot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

TEST(CustomisationRun, ThePreviewStandsUnderTheStageFacingTheCameraAndTurns)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kCustoWidth, kCustoHeight);
    ASSERT_TRUE(run.IsReady());
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    CSteppedTimeSource clock(1.0 / 30.0);
    constexpr float kTurn = 1.5f; // radians: a quarter of a second at full pad pressure
    int32_t nReadyFrames = 0, nOpenedAt = -1, nTopAtCheck = -1;
    bool bHadPreview = false;
    bool bDone = false, bPlaced = false;
    float fDepth = -1.0f, fScale = -1.0f, fWantScale = -1.0f, fRotation = -1.0f;
    float afCameraRight[3] = {}, afCameraUp[3] = {}, afRight0[3] = {}, afUp0[3] = {}, afRight1[3] = {};
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (game.GetFrameCount() >= 2000)
            game.RequestQuit();
        if (bDone || !pMenus || !game.IsLevelLoaded() || game.GetLevelKind() != 3 || !game.IsLevelStartFadeDone() ||
            !pSession || pSession->GetPlayerCount() == 0 || ++nReadyFrames < 30)
            return;
        if (nOpenedAt < 0)
        {
            if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
            {
                CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
                nReadyFrames = 0;
                return;
            }
            pMenus->PushMenu(CMenuPlayerCustomization::kMenuIndex, 1, 1);
            nOpenedAt = game.GetFrameCount();
            return;
        }
        const int32_t nSince = game.GetFrameCount() - nOpenedAt;
        const CMorvaInstance* pPreview = GetCustomisationPreviewInstance();
        if (nSince == 12) // open, drawn and presented
        {
            nTopAtCheck = pMenus->GetTopMenu();
            bHadPreview = pPreview != nullptr;
            if (!IsMenuOpenOnTop(*pMenus, CMenuPlayerCustomization::kMenuIndex) || !pPreview)
            {
                bDone = true;
                game.RequestQuit();
                return;
            }
            bPlaced = true;
            fDepth = CKelvarCamera::GetDepthInFront(0, pPreview->m_aPosition);
            fScale = pPreview->m_aScale[0];
            fWantScale = 1080.0f / CEIHM_DrawInterface::GetDisplayDesignHeight() * 0.215f *
                         (0.7f + 0.3f * GetPlayerOptions().m_fInterfaceScale);
            float afCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            CKelvarCamera::GetCameraMatrix(0, afCamera);
            for (int32_t i = 0; i < 3; ++i)
            {
                afCameraRight[i] = afCamera[i];
                afCameraUp[i] = afCamera[3 + i];
                afRight0[i] = pPreview->m_aOrientation[i];
                afUp0[i] = pPreview->m_aOrientation[3 + i];
            }
            CMenuPlayerCustomization::Get()->TurnByPad(1.0f, kTurn / CMenuPlayerCustomization::kTurnSpeed);
            return;
        }
        if (nSince == 16 && pPreview)
        {
            fRotation = CMenuPlayerCustomization::Get()->GetRotation();
            for (int32_t i = 0; i < 3; ++i)
                afRight1[i] = pPreview->m_aOrientation[i];
            bDone = true;
            game.RequestQuit();
        }
    };
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bPlaced) << "the screen did not open with a preview: top " << nTopAtCheck << ", preview " << bHadPreview;
    EXPECT_NEAR(fDepth, kCustomisationPreviewDepth, 1.0f);
    EXPECT_NEAR(fScale, fWantScale, 1e-3f);
    // Facing the camera: its right row is the camera's reversed, its up row the camera's.
    EXPECT_NEAR(CustoDot(afRight0, afCameraRight), -1.0f, 1e-3f);
    EXPECT_NEAR(CustoDot(afUp0, afCameraUp), 1.0f, 1e-3f);
    // Turned about the vertical by the screen's rotation.
    EXPECT_NEAR(fRotation, kTurn, 1e-3f);
    EXPECT_NEAR(CustoDot(afRight1, afRight0), std::cos(kTurn), 1e-3f);
    EXPECT_NEAR(CustoDot(afRight1, afCameraUp), 0.0f, 1e-3f);
}
