// The sample bunker in the built game, on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it), in stepped game time, started as a player starts it:
// "+direct_start +level Raids/Showcase/Bunker/save.xml". The bunker is the showcase's ground under the earth
// (its one cell on the underground map). Its quest, given to the quest tracker as a session's spawn gives it,
// has one objective, the player standing in the showcase's trigger, that asks for the bunker dust every frame it
// holds: while it does, dust trickles from the ceiling about the player, the camera shakes and the rumble plays
// ("BunkerDust.png", saved beside the test binary). Once the player stands in the trigger the objective is done,
// and the rumble stops and the dust is gone.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/device/Display.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/GameLevel.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kBunkerFrameWidth = 320, kBunkerFrameHeight = 180;
constexpr const char* kBunkerQuest = "QUEST_ID_BUNKER_DUST";
// The showcase's trigger, where the player who picks its herb stands (block coordinates are world ones on the
// one-block grid).
constexpr float kBunkerTrigger[3] = {800.0f, 0.0f, -750.0f};
// In-play frames at 30 a second: the quest is chosen, the rumble runs two seconds, then the player steps into
// the trigger; the objective has a second to be done; the dust has three seconds to settle.
constexpr int32_t kBunkerQuestAt = 5, kBunkerRumbleFrames = 60, kBunkerDoneWait = 30, kBunkerSettleFrames = 90;
constexpr int32_t kBunkerGiveUpAt = 600;

CGameEntity_QuestTracker* BunkerTracker()
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return dynamic_cast<CGameEntity_QuestTracker*>(pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr);
}

// What the rumble leaves in the world at one frame.
struct SBunkerRumble
{
    bool bUnderground = false;
    int32_t nDustSprites = 0, nDustSources = 0, nShakes = 0;
    bool bRumbleSound = false; // the rumble's loop plays in the sound manager
    bool bRumbling = false;    // the bunker dust holds its loop
};
SBunkerRumble LookAtRumble(const CSoundManager* m)
{
    SBunkerRumble out;
    out.bUnderground = IsUndergroundAt(nullptr);
    out.bRumbling = IsBunkerRumblePlaying();
    if (CFxParticles* pPool = CFxParticles::GetCurrent())
    {
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
        {
            const SFxSprite* p = pPool->GetSprite(i);
            out.nDustSprites += p->m_pfnUpdate == &BunkerDustUpdate && p->m_nTexture == kBunkerDustTexture ? 1 : 0;
        }
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        {
            const SFxParticle* p = pPool->GetParticle(i);
            out.nDustSources += p->m_pfnUpdate == &BunkerDustSourceUpdate ? 1 : 0;
            out.nShakes += p->m_pfnUpdate == &CameraShakeTick ? 1 : 0;
        }
    }
    const void* pRumble = CResourceBank::Find(PackResourceId(0, e_ResourceSound, kBunkerRumbleSound));
    for (int32_t i = 0; pRumble && m && i < m->m_nCapacity; ++i)
    {
        const SoundInstance& s = m->m_pSounds[size_t(i)];
        out.bRumbleSound = out.bRumbleSound ||
                           (!s.m_bFree && s.m_pResource == pRumble && s.m_bValidated && s.m_bActive);
    }
    return out;
}
} // namespace

TEST(BunkerDustRun, TheBunkersQuestShakesItsCeilingUntilThePlayerReachesTheTrigger)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kBunkerFrameWidth, kBunkerFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    run.KeepWalkersWhereTheCampPlacesThem();
    run.Startup().args = {"-device", "gl", "+direct_start", "+level", "Raids/Showcase/Bunker/save.xml"};
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 3000, .bCloseTutorial = true});
    int32_t nInPlay = 0, nSteppedAt = -1, nDoneAt = -1;
    bool bSaved = false, bQuestGiven = false;
    SBunkerRumble before, during, after;
    SQuestTrackerState questDuring{}, questAfter{};
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer)
            return;
        ++nInPlay;
        CGameEntity_QuestTracker* pTracker = BunkerTracker();
        if (!pPlayer || nInPlay >= kBunkerGiveUpAt)
        {
            game.RequestQuit();
            return;
        }
        if (nInPlay == kBunkerQuestAt)
        {
            before = LookAtRumble(game.GetSoundManager());
            if (pTracker)
            {
                int32_t nQuestId = int32_t(HashStringId(kBunkerQuest));
                pTracker->SendGameplayMessage(e_MsgQuestStart, &nQuestId, sizeof(nQuestId));
                bQuestGiven = true;
            }
        }
        if (nInPlay == kBunkerQuestAt + kBunkerRumbleFrames)
        {
            during = LookAtRumble(game.GetSoundManager());
            if (pTracker)
                questDuring = pTracker->GetTracker()->GetShownState();
            const CDisplay* pDisplay = GetDisplay();
            bSaved = pDisplay && pDisplay->m_pSwapChain && pDisplay->m_pSwapChain->SaveFramePng("BunkerDust.png");
            pPlayer->TeleportTo(SVec3(kBunkerTrigger[0], kBunkerTrigger[1], kBunkerTrigger[2]));
            nSteppedAt = nInPlay;
        }
        if (nSteppedAt >= 0 && nDoneAt < 0 && nInPlay > nSteppedAt && pTracker)
        {
            questAfter = pTracker->GetTracker()->GetShownState();
            if (questAfter.aObjectives[0].nState == e_ObjectiveDone || nInPlay >= nSteppedAt + kBunkerDoneWait)
                nDoneAt = nInPlay;
        }
        if (nDoneAt >= 0 && nInPlay == nDoneAt + kBunkerSettleFrames)
        {
            after = LookAtRumble(game.GetSoundManager());
            game.RequestQuit();
        }
    });
    const fs::path keep = fs::current_path() / "BunkerDust.png"; // beside the test binary
    const int nResult = run.Play();
    if (bSaved)
        fs::copy_file(run.Root() / "Bin/BunkerDust.png", keep, fs::copy_options::overwrite_existing);
    run.Restore();
    preamble.Restore();
    const auto line = [](const char* pWhen, const SBunkerRumble& r) {
        LogPrintf("BunkerDustRun: %s: underground %d, %d dust sprites, %d dust sources, %d shakes, rumble sound %d\n",
                  pWhen, int(r.bUnderground), r.nDustSprites, r.nDustSources, r.nShakes, int(r.bRumbleSound));
    };
    line("before the quest", before);
    line("two seconds into the quest", during);
    line("after the trigger", after);
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_TRUE(bQuestGiven) << "the bunker never came into play with its quest tracker";
    EXPECT_TRUE(bSaved);
    // Underground, but nothing shakes before the quest asks for it.
    EXPECT_TRUE(before.bUnderground) << "the bunker's cell is on the underground map";
    EXPECT_EQ(before.nDustSprites, 0);
    EXPECT_FALSE(before.bRumbleSound);
    // While the objective holds: dust, a shake and the rumble's loop.
    EXPECT_EQ(questDuring.nQuestId, HashStringId(kBunkerQuest));
    EXPECT_EQ(questDuring.aObjectives[0].nState, e_ObjectiveActive);
    EXPECT_GT(during.nDustSprites, 0) << "dust trickles from the ceiling";
    EXPECT_GT(during.nShakes, 0) << "the camera shakes";
    EXPECT_TRUE(during.bRumbleSound) << "the rumble plays";
    // Done: the rumble stops and the dust settles.
    ASSERT_GE(nDoneAt, 0);
    EXPECT_EQ(questAfter.aObjectives[0].nState, e_ObjectiveDone) << "the player stands in the trigger";
    EXPECT_TRUE(during.bRumbling);
    EXPECT_FALSE(after.bRumbling) << "the rumble stops once the condition no longer holds";
    EXPECT_EQ(after.nDustSprites, 0);
    EXPECT_EQ(after.nDustSources, 0);
}
