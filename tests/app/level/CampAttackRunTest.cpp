// A camp attack in the built game on the sample data, in stepped game time: in the camp proper the player
// places the camp's emitter and a workshop through the placement mode, and the attack is scheduled as the
// camp's challenge screen asks for it (334 to the camp entity); it is announced, launched after its delay
// with a wave of walkers at each standing building, the walkers come to the workshop and batter it (its life
// falls), the camp holds to the deadline, the defence is logged, and the attack is over five seconds later.
// The frame of the walkers battering the workshop is kept beside the test binary.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "game/camp/CampAttack.h"
#include "game/camp/CampManager.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/GameSession.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"
#include "platform/FileSystem.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/CampAttackSamples.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kAttackFrameLimit = 6000; // 200 s of game time

CGameEntity* CampEntity()
{
    CCampManager* pCamp = CCampManager::Get();
    return pCamp ? pCamp->GetCampEntity() : nullptr;
}

// The attack state every peer's overlay follows (the camp entity's presentation).
int32_t AttackState()
{
    int32_t nState = -1;
    if (CGameEntity* pCamp = CampEntity())
        pCamp->SendDrawMessage(CGameComponent_Camp_AttackBuilding::kMessageState, &nState, int32_t(sizeof(nState)));
    return nState;
}

// The living walkers within that distance of a point.
std::vector<CGameEntity_Character*> WalkersNear(const SEntityPosition& at, float fRange)
{
    std::vector<CGameEntity_Character*> walkers;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
    {
        auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
        if (!p || !p->IsActive() || p->IsDead())
            continue;
        float v[3];
        p->GetGameplayPosition(v);
        if (std::hypot(v[0] - at.x, v[2] - at.z) < fRange)
            walkers.push_back(p);
    }
    return walkers;
}

TEST(CampAttackRun, AScheduledAttackSendsWalkersAtTheCampsBuildingsAndItsDefenceIsLogged)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "CampAttack.png"; // beside the test binary
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    CSteppedTimeSource clock(1.0 / 30.0);
    enum EStep
    {
        e_EnterCamp,
        e_Place,
        e_Confirm,
        e_Schedule,
        e_Watch,
        e_Done
    };
    EStep eStep = e_EnterCamp;
    int32_t nStepFrame = 0, nWorkshopId = -1, nOutcome = -1, nPlaced = 0;
    // The emitter first (the building whose fall loses the attack), then the workshop the wave is sent at,
    // each ahead of the player, who steps aside between them.
    const char* const aszPlaced[2] = {SampleData::kCampEmitterId, "ID_WORKSHOP"};
    size_t nBuildingsBefore = 0;
    float fWorkshopLife = 0.0f, fLowestLife = 0.0f;
    std::vector<int32_t> states;
    std::set<int32_t> walkersBefore, attackers;
    bool bSaved = false;
    run.Startup().onFrame = [&](CMainGame& game) {
        const int32_t nFrame = game.GetFrameCount();
        if (nFrame == 1)
            game.SetFrameTimeSource(&clock);
        if (nFrame >= kAttackFrameLimit)
            game.RequestQuit();
        if (CEIHM_MenuList* pMenus = GetMenuList(); pMenus && pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
        switch (eStep)
        {
        case e_EnterCamp:
            // The direct start's level is no camp level: the camp is entered as the session flow enters it.
            if (PlayerInLevel(game, IMainGameValues::e_LevelKind_Editor))
            {
                game.RequestLevelClose(0.0f, true, IMainGameValues::e_LevelKind_Camp, IMainGameValues::e_StatePlay, 0,
                                       false);
                eStep = e_Place;
                nStepFrame = nFrame;
            }
            return;
        case e_Place:
        {
            PutNpcsOnThePlayersTeam(); // the camp's own walkers leave the player to his work
            CPersonnage* pPlayer = PlayerInLevel(game, IMainGameValues::e_LevelKind_Camp);
            if (!pPlayer || nFrame < nStepFrame + 30)
                return;
            nBuildingsBefore = Buildings().size();
            if (nPlaced > 0)
            {
                float aAt[3];
                pPlayer->GetPosition(aAt);
                pPlayer->TeleportTo(SVec3(aAt[0] + 600.0f, aAt[1], aAt[2]));
            }
            pPlayer->OpenPlacement(HashStringId(aszPlaced[nPlaced]), 1, -1, 0, -1);
            eStep = e_Confirm;
            nStepFrame = nFrame;
            return;
        }
        case e_Confirm:
        {
            PutNpcsOnThePlayersTeam();
            CPersonnage* pPlayer = PlayerInLevel(game, IMainGameValues::e_LevelKind_Camp);
            if (!pPlayer)
                return;
            const int32_t nAt = nFrame - nStepFrame;
            StepBuildingPlacement(*pPlayer, aszPlaced[nPlaced], nAt);
            const std::vector<CGameEntity*> buildings = Buildings();
            if (buildings.size() > nBuildingsBefore)
            {
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                for (CGameEntity* pBuilding : buildings)
                    nWorkshopId = std::max(nWorkshopId, pBuilding->GetNetworkId());
                eStep = ++nPlaced < 2 ? e_Place : e_Schedule;
                nStepFrame = nFrame;
            }
            else if (nAt > 600)
            {
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                ADD_FAILURE() << "no building placed";
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        case e_Schedule:
        {
            PutNpcsOnThePlayersTeam();
            CGameEntity* pWorkshop = CGameEntityManager::Get()->FindByNetworkId(nWorkshopId);
            CGameEntity* pCamp = CampEntity();
            if (!pWorkshop || !pCamp || nFrame < nStepFrame + 30)
                return;
            fWorkshopLife = fLowestLife = Life(pWorkshop, e_MsgLifeGet);
            SEntityPosition at;
            pWorkshop->GetPosition(&at);
            for (CGameEntity_Character* p : WalkersNear(at, 1e9f))
                walkersBefore.insert(p->GetNetworkId());
            // What the camp's challenge screen sends: the attack's quest and the attack.
            SCampAttackSchedule schedule;
            schedule.nQuestId = int32_t(HashStringId("QUEST_ID_CAMP"));
            schedule.nAttackId = int32_t(HashStringId(SampleData::kCampAttackId));
            const NetworkRecord::COutgoing out(schedule);
            CGameEntity::SendNetworkEvent(pCamp->GetNetworkId(), SCampAttackSchedule::kId, out.List(), true, false);
            eStep = e_Watch;
            nStepFrame = nFrame;
            return;
        }
        case e_Watch:
        {
            CGameEntity* pWorkshop = CGameEntityManager::Get()->FindByNetworkId(nWorkshopId);
            const int32_t nState = AttackState();
            if (states.empty() || states.back() != nState)
                states.push_back(nState);
            if (nState >= SCampAttackState::e_LostEmitter)
                nOutcome = nState;
            if (pWorkshop && pWorkshop->IsActive())
            {
                fLowestLife = std::min(fLowestLife, Life(pWorkshop, e_MsgLifeGet));
                SEntityPosition at;
                pWorkshop->GetPosition(&at);
                for (CGameEntity_Character* p : WalkersNear(at, 600.0f))
                    if (!walkersBefore.count(p->GetNetworkId()))
                        attackers.insert(p->GetNetworkId());
                // The frame of the walkers battering the workshop.
                if (!bSaved && !attackers.empty() && fLowestLife < fWorkshopLife && nState == SCampAttackState::e_Running)
                    if (const CDisplay* pDisplay = game.GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                        bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampAttack.png");
            }
            // Over: the outcome decided, then the idle state five seconds later.
            if ((nOutcome >= 0 && nState == SCampAttackState::e_Idle) || nFrame > nStepFrame + 30 * 120)
            {
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        case e_Done: return;
        }
    };
    const int nResult = run.Play();
    apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    const std::string log = ReadText(run.Root() / "Bin" / "Log.txt");
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / "CampAttack.png", keep, fs::copy_options::overwrite_existing);
    run.Restore();
    EXPECT_EQ(nResult, 0);
    ASSERT_GE(nWorkshopId, 0) << "no workshop placed";
    ASSERT_EQ(eStep, e_Done);
    // Announced, running, decided, idle again.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[1], SCampAttackState::e_Announced);
    EXPECT_EQ(states[2], SCampAttackState::e_Running);
    EXPECT_GE(nOutcome, int32_t(SCampAttackState::e_LostEmitter)) << "an outcome";
    EXPECT_EQ(states.back(), SCampAttackState::e_Idle);
    char sAttack[16];
    std::snprintf(sAttack, sizeof(sAttack), "%08X", unsigned(HashStringId(SampleData::kCampAttackId)));
    EXPECT_NE(log.find("Camp attack " + std::string(sAttack) + " announced"), std::string::npos);
    EXPECT_NE(log.find("Camp attack " + std::string(sAttack) + ": 2 waves sent"), std::string::npos);
    const bool bOutcomeLogged = log.find("Camp attack " + std::string(sAttack) + " defended") != std::string::npos ||
                                log.find("Camp attack " + std::string(sAttack) + " lost") != std::string::npos;
    EXPECT_TRUE(bOutcomeLogged);
    std::string sAttackLines; // the attack's and the spawner's lines, for a failure's message
    for (size_t nAt = 0, nEnd = 0; nAt < log.size(); nAt = nEnd + 1)
    {
        nEnd = std::min(log.find('\n', nAt), log.size());
        const std::string sLine = log.substr(nAt, nEnd - nAt);
        if (sLine.find("Camp attack") != std::string::npos || sLine.find("Wave Spawner") != std::string::npos)
            sAttackLines += sLine + "\n";
    }
    EXPECT_FALSE(attackers.empty()) << "the wave's walkers came to the workshop\n" << sAttackLines;
    // Their strikes land on the workshop: its life falls while it stands.
    EXPECT_GT(fWorkshopLife, 0.0f);
    EXPECT_LT(fLowestLife, fWorkshopLife) << "the walkers' strikes took the workshop's life down\n" << sAttackLines;
    EXPECT_EQ(nOutcome, int32_t(SCampAttackState::e_Defended)) << "both buildings stood to the deadline (the workshop's life at its lowest "
                                                               << fLowestLife << " of " << fWorkshopLife << ")\n"
                                                               << sAttackLines;
    EXPECT_TRUE(bSaved);
}
} // namespace
