// The game-over screen and the warnings in the sample camp, drawn by the memory device in stepped game
// time: the first player dies alone, the game-over screen covers the camp with its dark overlay and the
// camp's penalty lines; confirming fades to black and brings the player back, standing, near one of the
// camp's buildings. A text warning shown over it is half-way into its fade-in 0.5 s later (its box, drawn
// at the top centre, is black on the black corner shades there; the box itself is the warnings' own test's).
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/scene/texture/ImageDecode.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/WarningManager.h"
#include "ui/hud/MenuGameOver.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kOverWidth = 640, kOverHeight = 360;

struct SOverRgb
{
    int r = 0, g = 0, b = 0;
};

// The run's last frame, decoded; a design point's pixel through the menus' transform.
struct SOverFrame
{
    SDecodedImage image;
    bool Load(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const char* pReason = nullptr;
        return !bytes.empty() && DecodePng(bytes.data(), bytes.size(), &image, &pReason);
    }
    SOverRgb AtDesign(float x, float y) const
    {
        float fx = 0.0f, fy = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
        const size_t px = size_t(fx * float(kOverWidth)), py = size_t(fy * float(kOverHeight));
        const size_t i = (py * image.m_nWidth + px) * 4;
        return {image.m_aRgba[i], image.m_aRgba[i + 1], image.m_aRgba[i + 2]};
    }
};

// Waits for the camp with its player, closes the camp's first tutorials; true once play can be driven.
bool CampReady(CMainGame& game, int32_t& nReadyFrames)
{
    apptest::PutNpcsOnThePlayersTeam();
    CEIHM_MenuList* pMenus = GetMenuList();
    const CGameSession* pSession = CGameSession::Get();
    if (!pMenus || !game.IsLevelLoaded() || !game.IsLevelStartFadeDone() || !pSession ||
        pSession->GetPlayerCount() == 0 || ++nReadyFrames < 30)
        return false;
    if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
    {
        CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
        nReadyFrames = 0;
        return false;
    }
    return true;
}

TEST(GameOverRun, TheDeadPlayerSeesThePenaltiesThenComesBackStandingNearABuilding)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kOverWidth, kOverHeight);
    ASSERT_TRUE(run.IsReady());
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    int32_t nReadyFrames = 0, nStepFrame = 0;
    enum EOverStep
    {
        e_OverReady,
        e_OverDying,
        e_OverShown,
        e_OverClosing,
        e_OverDone
    };
    EOverStep eStep = e_OverReady;
    bool bCamp = false, bStandingAfter = false;
    int32_t nStateAfter = -1;
    SVec3 vDeath{}, vAfter{}, vFocusAfter{};
    run.SetFrameHook(1.0 / 30.0, 3000, [&](CMainGame& game) {
        if (eStep == e_OverDone || !CampReady(game, nReadyFrames))
            return;
        CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0);
        CEIHM_MenuList* pMenus = GetMenuList();
        switch (eStep)
        {
        case e_OverReady:
            if (!pPlayer)
                return;
            bCamp = game.IsLevelKind1();
            vDeath = pPlayer->GetLogicalPosition();
            pPlayer->Die();
            eStep = e_OverDying;
            return;
        case e_OverDying:
            if (pMenus->GetTopMenu() != CMenuGameOver::kMenuIndex)
                return;
            eStep = e_OverShown;
            nStepFrame = game.GetFrameCount();
            return;
        case e_OverShown:
            if (game.GetFrameCount() - nStepFrame < 60) // 2 s: past the 1.5 s opening
                return;
            CMenuGameOver::Get()->SelectMenu(CMenuGameOver::kCodeContinue);
            eStep = e_OverClosing;
            return;
        case e_OverClosing:
            if (pMenus->IsMenuInStack(CMenuGameOver::kMenuIndex))
                return;
            if (pPlayer)
            {
                vAfter = pPlayer->GetLogicalPosition();
                if (const CRookfieldCameraKillzone* pRig = game.GetCameraRig())
                    pRig->GetFocus(&vFocusAfter);
                nStateAfter = pPlayer->GetActionState();
                bStandingAfter = !pPlayer->IsDownOrDead();
            }
            eStep = e_OverDone;
            game.RequestQuit();
            return;
        default:
            return;
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(eStep, e_OverDone) << "stopped at step " << int(eStep);
    EXPECT_TRUE(bStandingAfter) << "action state " << nStateAfter;
    const std::string log = ReadFileText((run.Root() / "Bin/Log.txt").string());
    EXPECT_NE(log.find(" open CMenuGameOver"), std::string::npos);
    if (bCamp)
    {
        const float dx = vAfter.x - vDeath.x, dz = vAfter.z - vDeath.z;
        EXPECT_GT(dx * dx + dz * dz, 1.0f) << "moved to the return point";
    }
    // The camera looks at the returned player at once, without swinging over from the place of death.
    const float fx = vFocusAfter.x - vAfter.x, fz = vFocusAfter.z - vAfter.z;
    EXPECT_LT(fx * fx + fz * fz, 1.0f) << "focus " << vFocusAfter.x << ", " << vFocusAfter.z;
}

TEST(GameOverRun, TheGameOverPictureIsDarkWithItsLinesAndAWarningFadesInOverIt)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kOverWidth, kOverHeight);
    ASSERT_TRUE(run.IsReady());
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "-framepng", "LastFrame.png", "+direct_start", "+level",
                    "Raids/Camp/Camp/save.xml"};
    int32_t nReadyFrames = 0, nShownFrame = -1, nWarningFrame = -1;
    bool bDone = false, bDied = false;
    float fWarningOpacity = -1.0f;
    run.SetFrameHook(1.0 / 30.0, 3000, [&](CMainGame& game) {
        if (bDone || !CampReady(game, nReadyFrames))
            return;
        CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0);
        CEIHM_MenuList* pMenus = GetMenuList();
        if (nShownFrame < 0)
        {
            if (pMenus->GetTopMenu() == CMenuGameOver::kMenuIndex)
                nShownFrame = game.GetFrameCount();
            else if (pPlayer && !bDied)
            {
                pPlayer->Die();
                bDied = true;
            }
            return;
        }
        if (nWarningFrame < 0 && game.GetFrameCount() - nShownFrame >= 60)
        {
            // A text warning over the screen, released: 0.5 s into its 1 s fade-in at the last frame.
            static const GlyphCode kWarningText[] = {0};
            ErrorViewer::GetWarningManager().ShowCustomText(kWarningText, true);
            nWarningFrame = game.GetFrameCount();
            return;
        }
        if (nWarningFrame >= 0 && game.GetFrameCount() - nWarningFrame >= 15)
        {
            fWarningOpacity = ErrorViewer::GetWarningManager().GetOpacity(ErrorViewer::e_WarningCustom);
            bDone = true;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bDone);
    EXPECT_NEAR(fWarningOpacity, 0.5f, 0.05f);
    SOverFrame frame;
    ASSERT_TRUE(frame.Load(run.Root() / "Bin/LastFrame.png"));
    ASSERT_EQ(frame.image.m_nWidth, uint32_t(kOverWidth));
    // The dark overlay over the camp, away from the texts.
    const SOverRgb camp = frame.AtDesign(480.0f, 850.0f);
    EXPECT_LT(camp.r + camp.g + camp.b, 3 * 110) << camp.r << ", " << camp.g << ", " << camp.b;
    // The penalty lines: some of their grey pixels on the line at y 530 to 560 about the centre.
    int32_t nGrey = 0;
    for (float x = 760.0f; x <= 1160.0f; x += 3.0f)
        for (float y = 532.0f; y <= 588.0f; y += 3.0f)
        {
            const SOverRgb c = frame.AtDesign(x, y);
            nGrey += c.r > 90 && c.g > 90 && c.b > 90;
        }
    EXPECT_GT(nGrey, 5) << "the penalty lines";
}

} // namespace
