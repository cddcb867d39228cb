// A new player's first run of the sample camp, started as the run script starts it (the direct start of the
// camp level played as the camp: "+direct_start +camp +level Raids/Camp/Camp/save.xml"), on the OpenGL device
// (EGL surfaceless, llvmpipe without a GPU; with ROOKFIELD_SKIP_GL_TESTS=1 the memory device, which draws no
// meshes, and no look at the frame's pixels) in stepped game time. Nobody
// touches the controls but the tutorials' OK: after 30 s of play the player still lives, at his full life, and
// stands in the play camera's frame (his feet and head inside the virtual screen, his lit shirt in the frame
// kept beside the test binary as FirstRun.png, none of it cut off at its top), with no walker near him: the
// camp's walkers start off his block, beyond their sight. After a while the camp's roaming wave comes at him:
// its walkers reach him within a minute and a half of play. The new camp has saved itself meanwhile, nobody
// asking: the camp save is in the run folder, and a second process started the same way on the same folder
// plays on that camp (not a new one, with the save's number the first game's camp reached).
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
constexpr int32_t kFirstRunWidth = 320, kFirstRunHeight = 180;
constexpr int32_t kFramesPerSecond = 30;
constexpr int32_t kQuietFrames = 30 * kFramesPerSecond; // the first 30 s of play
constexpr int32_t kWaveFrames = 90 * kFramesPerSecond;  // by then the roaming wave has reached him
constexpr float kReachedRange = 400.0f;                 // units: a walker this near has come at him
constexpr const char* kFirstRunFlag = "--first-run-camp=";        // the second process's: "<save number>,<run folder>"
constexpr const char* kFirstRunCampSave = "Data/Save/SaveBaseF_Local.ynm"; // under the run folder

// The nearest living walker's horizontal distance to a point; infinity with none.
float NearestWalker(const float* pAt)
{
    float fNearest = std::numeric_limits<float>::infinity();
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst && !p->IsDead())
        {
            float n[3];
            p->GetGameplayPosition(n);
            fNearest = std::min(fNearest, std::hypot(n[0] - pAt[0], n[2] - pAt[2]));
        }
    return fNearest;
}

// Whether a world point lies in front of the play camera and inside the virtual 640 x 480 screen.
bool OnScreen(const float (&aPoint)[3])
{
    if (!(CKelvarCamera::GetDepthInFront(0, aPoint) > 0.0f))
        return false;
    float aScreen[2];
    CKelvarCamera::ProjectToScreen(0, aPoint, aScreen);
    return aScreen[0] >= 0.0f && aScreen[0] <= 640.0f && aScreen[1] >= 0.0f && aScreen[1] <= 480.0f;
}
// The lit shirt's pixels on a frame's top row about a place across it (0..1): a body cut off there.
int32_t ShirtPixelsOnTopRow(const std::vector<uint32_t>& texels, float fAcross)
{
    const int32_t nCentre = int32_t(fAcross * kFirstRunWidth), nReach = kFirstRunWidth / 10;
    int32_t nCount = 0;
    const int32_t nEnd = texels.empty() ? 0 : std::min(kFirstRunWidth, nCentre + nReach);
    for (int32_t x = std::max(0, nCentre - nReach); x < nEnd; ++x)
    {
        const uint32_t t = texels[size_t(x)];
        const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
        nCount += b > r + 40 && b > g + 20 ? 1 : 0;
    }
    return nCount;
}
// The lit shirt's pixels of a frame (the player's material's blues: blue well above red and green).
int32_t ShirtPixels(const std::vector<uint32_t>& texels)
{
    int32_t nCount = 0;
    for (uint32_t t : texels)
    {
        const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
        nCount += b > r + 40 && b > g + 20 ? 1 : 0;
    }
    return nCount;
}
} // namespace

TEST(FirstRunRun, ThePlayerLivesInViewThirtySecondsAndTheWaveComesAfterAWhile)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const bool bDraws = !std::getenv("ROOKFIELD_SKIP_GL_TESTS");
    const std::filesystem::path keep = std::filesystem::current_path() / "FirstRun.png"; // beside the test binary
    CSampleCampRun run(szData, kFirstRunWidth, kFirstRunHeight, bDraws ? "gl" : "memory");
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = DirectCampStartArgs(bDraws ? "gl" : "memory");
    run.KeepWalkersWhereTheCampPlacesThem();
    const std::filesystem::path campSave = run.Root() / kFirstRunCampSave;
    const bool bCampSaveBefore = std::filesystem::exists(campSave);
    bool bCampSavedIn30 = false;
    int32_t nCampSaveId = -1;
    std::vector<uint32_t> texels;
    int32_t nInPlay = 0, nReachedAt = -1;
    float fLifeAtStart = -1.0f, fLifeAt30 = -1.0f, fNearestIn30 = std::numeric_limits<float>::infinity();
    bool bFeetInView = false, bDeadIn30 = false, bSaved = false;
    bool bHeadInView = false;
    float aHeadScreen[2] = {-1.0f, -1.0f}; // his head on the 640 x 480 virtual screen
    // The only thing the new player does: he reads the tutorials and closes them.
    CRunFramePreamble preamble({.bCloseTutorial = true, .nLevelKind = e_LevelKind_Camp});
    run.SetFrameHook(1.0 / kFramesPerSecond, kQuietFrames + kWaveFrames + 600, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer)
            return;
        ++nInPlay;
        nCampSaveId = CampSaveId(); // the camp's last save so far
        float p[3];
        pPlayer->GetPosition(p);
        if (nInPlay == 1)
            fLifeAtStart = pPlayer->GetLife();
        if (nInPlay <= kQuietFrames)
        {
            fNearestIn30 = std::min(fNearestIn30, NearestWalker(p));
            bDeadIn30 = bDeadIn30 || pPlayer->IsDead();
        }
        if (nInPlay == kQuietFrames)
        {
            fLifeAt30 = pPlayer->GetLife();
            bCampSavedIn30 = std::filesystem::exists(campSave);
            const float aFeet[3] = {p[0], p[1] + 5.0f, p[2]};
            bFeetInView = OnScreen(aFeet);
            const float aHead[3] = {p[0], p[1] + CPersonnage::kHeadHeight, p[2]};
            bHeadInView = OnScreen(aHead);
            CKelvarCamera::ProjectToScreen(0, aHead, aHeadScreen);
            const CDisplay* pDisplay = game.GetDisplay();
            bSaved = pDisplay && pDisplay->SaveLastFramePng(keep.string().c_str());
            if (pDisplay && pDisplay->m_pSwapChain)
                texels = pDisplay->m_pSwapChain->GetFrameImage();
            std::printf("[first run] 30 s in play: life %.1f of %.1f, nearest walker %.0f units away\n",
                        double(fLifeAt30), double(fLifeAtStart), double(fNearestIn30));
        }
        if (nInPlay > kQuietFrames && nReachedAt < 0 && NearestWalker(p) < kReachedRange)
        {
            nReachedAt = nInPlay;
            std::printf("[first run] a walker reached the player %.1f s into play\n", double(nInPlay) / kFramesPerSecond);
            game.RequestQuit();
        }
        if (nInPlay >= kQuietFrames + kWaveFrames)
            game.RequestQuit();
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_GE(nInPlay, kQuietFrames) << "the camp was in play for " << nInPlay << " frames only";
    EXPECT_FALSE(bDeadIn30) << "the player died in his first 30 s";
    EXPECT_GT(fLifeAt30, 0.0f);
    EXPECT_EQ(fLifeAt30, fLifeAtStart) << "nothing struck him in his first 30 s";
    EXPECT_GT(fNearestIn30, kReachedRange) << "no walker came at him in his first 30 s";
    EXPECT_TRUE(bFeetInView) << "his feet in the play camera's frame";
    EXPECT_TRUE(bHeadInView) << "his head in the play camera's frame, at " << aHeadScreen[0] << ", " << aHeadScreen[1];
    EXPECT_TRUE(bSaved) << keep;
    if (bDraws)
    {
        EXPECT_GE(ShirtPixels(texels), 20) << "the player's lit shirt in the kept frame";
        EXPECT_EQ(ShirtPixelsOnTopRow(texels, aHeadScreen[0] / 640.0f), 0) << "his body cut off at the frame's top";
    }
    EXPECT_GT(nReachedAt, 0) << "the camp's roaming wave never came at him";
    // The camp saved itself, and a second game on the same folder plays on it.
    EXPECT_FALSE(bCampSaveBefore) << "the run folder started without a camp save";
    EXPECT_TRUE(bCampSavedIn30) << "the new camp saved itself in its first 30 s (" << campSave << ")";
    ASSERT_GE(nCampSaveId, 1) << "the camp's save number after its saves";
    EXPECT_EQ(RunSecondProcess("FirstRunRun.DISABLED_SecondProcessPlaysOnTheSavedCamp", kFirstRunFlag,
                               std::to_string(nCampSaveId) + "," + run.Root().string()),
              0)
        << "the second process's checks";
}

// The second process, run only by the test above: the same start on the first game's run folder.
TEST(FirstRunRun, DISABLED_SecondProcessPlaysOnTheSavedCamp)
{
    std::string sRecord;
    if (!SecondProcessArgument(kFirstRunFlag, &sRecord))
        GTEST_SKIP() << "started by the first run's test only";
    const size_t nComma = sRecord.find(',');
    ASSERT_NE(nComma, std::string::npos) << sRecord;
    const int32_t nSavedId = std::atoi(sRecord.substr(0, nComma).c_str());
    const std::filesystem::path root = sRecord.substr(nComma + 1);
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    ASSERT_TRUE(szData && *szData);
    CSampleCampRun run(szData, kFirstRunWidth, kFirstRunHeight);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = DirectCampStartArgs();
    run.Startup().sWorkingFolder = (root / "Bin").string(); // the first game's settings, data and saves
    bool bChecked = false, bNewCamp = true;
    int32_t nLoadedId = -1;
    CRunFramePreamble preamble({.bCloseTutorial = true, .nLevelKind = e_LevelKind_Camp});
    run.SetFrameHook(1.0 / kFramesPerSecond, 3000, [&](CMainGame& game) {
        if (!preamble.Step(game) || bChecked)
            return;
        bNewCamp = game.IsNewGame();
        nLoadedId = CampSaveId();
        bChecked = true;
        game.RequestQuit();
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    ASSERT_TRUE(bChecked) << "the second game never stood in the camp";
    EXPECT_FALSE(bNewCamp) << "the second game found the camp save";
    EXPECT_EQ(nLoadedId, nSavedId) << "the camp the second game plays is the one the first saved";
}
