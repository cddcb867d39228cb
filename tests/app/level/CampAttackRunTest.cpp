// A camp attack in the built game on the sample data, in stepped game time: in the camp proper the player
// places the camp's emitter and a workshop through the placement mode, and the attack is scheduled as the
// camp's challenge screen asks for it (334 to the camp entity); it is announced, launched after its delay
// with a wave of walkers at each standing building, the walkers come to the workshop and batter it (its life
// falls), the camp holds to the deadline, the defence is logged and pays the attack quest's experience, and
// the attack is over five seconds later. Its overlay shows the countdown, the attack and the result banner
// (each of its texts worded in the banks),
// and the camp's narrator speaks at the start, the half, the last quarter and the end. The frame of the
// walkers battering the workshop, the camera on the workshop, is kept beside the test binary. A workshop
// the attack finds nearly spent is battered to zero life, breaks, and the attack is lost. The workshop
// carries its brazier's fire and light on its mesh's bones, and its lid ("SK_50") breaks off once its life
// is down to half, flies off and fades out. The emitter carries its keeper, an NPC on its mesh's bone, and
// its footprint as a navigation obstacle.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/camp/world/BuildingAttachments.h"
#include "game/camp/services/CampAttack.h"
#include "game/camp/services/CampManager.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/pools/BuildingFxPool.h"
#include "game/fx/fire/FxBarrelFire.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"
#include "online/account/LevelKinds.h"
#include "platform/process/FileSystem.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/CampAttackSamples.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudCampAttack.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/sound/SoundStreamSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kAttackFrameLimit = 6000; // 200 s of game time
constexpr float kBatteredStartLife = 8.0f; // the workshop's life when the battered run's attack comes
// The random sequences the attacks start from, restarted at the schedule: where the walkers spawn around
// their building (on the defenders' side of the camp or not) and which way they go follow the numbers drawn
// before it, which the tests run earlier in the process and every NPC of the camp (each one the raid places,
// the swimmer in the water included) change.
constexpr unsigned kBatteredSeed = 7;
constexpr unsigned kAttackSeed = 7;
constexpr float kEmitterGuardRange = 250.0f; // a walker this near the emitter is about to strike it
// The camp's far ground block is a ledge 100 below the others (walkers drop onto it and climb out of it): a
// walker of the waves stands no lower than that, with margin.
constexpr float kLowestGround = -100.0f - 50.0f;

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

// The mesh the building shows now (null: none).
CMorvaInstance* ShownMesh(CGameEntity* pBuilding)
{
    for (int32_t i = 0; pBuilding && i < pBuilding->GetComponentCount(); ++i)
        if (const auto* p = dynamic_cast<const CGameComponent_Building*>(pBuilding->GetComponent(i)))
            return p->Draw()->GetPresentation().GetShownInstance();
    return nullptr;
}

// The sample workshop's fire and light bones: their offsets from its spot, across and up (the mesh's
// "FX_Fire" at (30, 50, 30) and "Light_Fire" at (30, 90, 30)); positions within this margin of them count.
constexpr float kBoneAcross = 42.43f, kFireUp = 50.0f, kLightUp = 90.0f, kBoneMargin = 5.0f;

// What the workshop shows on its bones: its light (lit from the light pool) and its fire (from the buildings'
// pool), where they stand from its spot, and its lid.
struct SWorkshopLook
{
    bool bLightLit = false;
    float afLight[2] = {-1.0f, -1.0f}; // across, up
    bool bFire = false;
    float fBurnTime = -1.0f;           // the fire's flame clock
    float afFire[2] = {-1.0f, -1.0f};
    int32_t nLidThreshold = -2;        // of the one piece (-2: no piece)
    bool bLidBroken = false;
    float fLidAlpha = -1.0f;           // how visible the lid's bone is drawn
    float afLid[3] = {1e9f, 1e9f, 1e9f}; // where the lid's bone stands from the workshop's spot (its rest: 0)
    float fLife = -1.0f;
};

SWorkshopLook LookAt(CGameEntity* pWorkshop)
{
    SWorkshopLook look;
    const CGameComponent_Building* pBuilding = nullptr;
    for (int32_t i = 0; pWorkshop && i < pWorkshop->GetComponentCount() && !pBuilding; ++i)
        pBuilding = dynamic_cast<const CGameComponent_Building*>(pWorkshop->GetComponent(i));
    if (!pBuilding)
        return look;
    const CBuildingPresentation& shown = pBuilding->Draw()->GetPresentation();
    SEntityPosition at;
    pWorkshop->GetPosition(&at);
    const auto offset = [&](const SVec3& v, float* pOut2) {
        pOut2[0] = std::hypot(v.x - at.x, v.z - at.z);
        pOut2[1] = v.y - at.y;
    };
    if (const auto* pLight = dynamic_cast<const CBuildingLight*>(shown.GetLight(0)))
    {
        look.bLightLit = pLight->IsOn() && pLight->GetSource().GetPoolLight() != nullptr;
        offset(pLight->GetSource().GetWorldPosition(), look.afLight);
    }
    const auto* pPool = dynamic_cast<const CBuildingFxPool*>(GetBuildingFxPool());
    if (const CFX_BarrelFire* pFire = pPool && shown.GetEffectCount() == 1 ? pPool->GetFire(shown.GetEffect(0)) : nullptr)
    {
        look.bFire = !pFire->IsFirstUpdatePending();
        look.fBurnTime = pFire->GetBurnTime();
        offset(pFire->GetPosition(), look.afFire);
    }
    if (const auto* pPieces = dynamic_cast<const CBuildingPieces*>(shown.GetPieces());
        pPieces && pPieces->Get().GetPieceCount() == 1)
    {
        look.nLidThreshold = pPieces->Get().GetPiece(0).nThreshold;
        look.bLidBroken = pPieces->Get().GetPiece(0).bBroken != 0;
        int32_t nBone = -1;
        if (pPieces->Get().GetPieceBones(&nBone, 1) == 1)
        {
            look.fLidAlpha = pPieces->Get().GetBoneAlpha(nBone);
            // The pieces' mesh is slot 1's; its bone matrices are posed in the world each frame.
            if (const CMorvaInstance* pMesh = shown.GetSlotInstance(1);
                pMesh && pMesh->m_pBoneMatrices && nBone >= 0 && nBone < pMesh->m_nMatrixCount)
            {
                const float* m = pMesh->m_pBoneMatrices + size_t(nBone) * 12;
                look.afLid[0] = m[3] - at.x, look.afLid[1] = m[7] - at.y, look.afLid[2] = m[11] - at.z;
            }
        }
    }
    look.fLife = Life(pWorkshop, e_MsgLifeGet);
    return look;
}

// What the emitter shows: its keeper (the NPC on its bone "NPC_Keeper", 120 units in front of its spot) and
// the navigation obstacle of its footprint (a square of 100 units about its spot, 50 from it at the nearest):
// a path across its spot as the default filter finds it (the players' searches for free ground) goes round
// it, while the walkers' own filter crosses it (they batter what stands in their way).
struct SEmitterLook
{
    int32_t nObstacles = -1;
    int32_t nNpcs = -1;
    bool bKeeperTalks = false; // an active NPC with its talk component
    int32_t nKeeperGroup = 0;  // its group id
    float afKeeper[2] = {-1.0f, -1.0f}; // across from the spot, up
    float fAroundLength = -1.0f;        // the default filter's path across the spot
    float fAroundClosest = -1.0f;       // its nearest approach to the spot
    float fThroughLength = -1.0f;       // the walkers' filter's
};
constexpr int32_t kMessageGroupId = 70; // gameplay: an NPC's group id
constexpr float kKeeperAcross = 120.0f, kFootprintInner = 50.0f, kPathHalf = 250.0f;
// A thrown lid (300 units a second, give or take 30 %) is this far from its rest a second later; nowhere near
// the second bound once it has come down.
constexpr float kLidFlight = 30.0f, kLidFarthest = 2000.0f;

// The nearest approach of a polyline to a point, across.
float ClosestApproach(const float* pCorners3, int32_t nCount, float x, float z)
{
    float fBest = 1e9f;
    for (int32_t i = 0; i + 1 < nCount; ++i)
    {
        const float* a = pCorners3 + 3 * i;
        const float* b = a + 3;
        const float dx = b[0] - a[0], dz = b[2] - a[2], fLength2 = dx * dx + dz * dz;
        const float t = fLength2 > 0.0f ? std::clamp(((x - a[0]) * dx + (z - a[2]) * dz) / fLength2, 0.0f, 1.0f) : 0.0f;
        fBest = std::min(fBest, std::hypot(a[0] + t * dx - x, a[2] + t * dz - z));
    }
    return fBest;
}

SEmitterLook LookAtEmitter(CGameEntity* pEmitter)
{
    SEmitterLook look;
    const CGameComponent_Building* pBuilding = nullptr;
    for (int32_t i = 0; pEmitter && i < pEmitter->GetComponentCount() && !pBuilding; ++i)
        pBuilding = dynamic_cast<const CGameComponent_Building*>(pEmitter->GetComponent(i));
    if (!pBuilding)
        return look;
    const CBuildingPresentation& shown = pBuilding->Draw()->GetPresentation();
    look.nObstacles = shown.GetObstacleCount();
    look.nNpcs = shown.GetNpcCount();
    SEntityPosition at;
    pEmitter->GetPosition(&at);
    if (auto* pKeeper = dynamic_cast<CGameEntity_Character*>(CGameEntityManager::Get()->FindByNetworkId(shown.GetNpc(0))))
    {
        bool bTalk = false;
        for (int32_t i = 0; i < pKeeper->GetComponentCount(); ++i)
            bTalk = bTalk || dynamic_cast<const CGameComponent_Talk*>(pKeeper->GetComponent(i)) != nullptr;
        look.bKeeperTalks = bTalk && pKeeper->IsActive() && !pKeeper->IsDead();
        pKeeper->SendGameplayMessage(kMessageGroupId, &look.nKeeperGroup, int32_t(sizeof(look.nKeeperGroup)));
        float v[3];
        pKeeper->GetGameplayPosition(v);
        look.afKeeper[0] = std::hypot(v[0] - at.x, v[2] - at.z);
        look.afKeeper[1] = v[1] - at.y;
    }
    const float afFrom[3] = {at.x - kPathHalf, at.y, at.z}, afTo[3] = {at.x + kPathHalf, at.y, at.z};
    float afCorners[3 * 32];
    int32_t nCount = 0;
    float fLength = 0.0f;
    dtQueryFilter around;
    SetQueryFilterDefaultFlags(around);
    if (FindNavPath(afFrom, afTo, &fLength, afCorners, &nCount, 32, &around))
    {
        look.fAroundLength = fLength;
        look.fAroundClosest = ClosestApproach(afCorners, nCount, at.x, at.z);
    }
    dtQueryFilter walkers;
    SetNpcNavFilter(walkers);
    if (FindNavPath(afFrom, afTo, &fLength, afCorners, &nCount, 32, &walkers))
        look.fThroughLength = fLength;
    return look;
}

// What a camp attack run saw.
struct SAttackRun
{
    int nResult = -1;
    bool bDone = false;
    int32_t nWorkshopId = -1;
    std::vector<int32_t> states; // the attack's states in turn
    int32_t nOutcome = -1;
    std::string log;
    std::string sAttackLines; // the attack's and the spawner's lines, for a failure's message
    std::set<int32_t> attackers; // the wave's walkers that came to the workshop
    float fWorkshopLife = 0.0f;  // at the schedule
    float fLowestLife = 0.0f;
    bool bBroken = false; // the workshop showed another mesh than its intact one at zero life
    bool bSaved = false;  // the frame of the walkers battering it
    bool bFramed = false; // the workshop and a walker of the wave stood inside that frame
    int32_t nPointsGained = -1; // the player's experience from the schedule to the attack's end
    int32_t nLargestRaise = 0;  // the largest raise of it from one frame to the next
    int32_t nReward = -2;       // the attack quest's experience as the game data and the player's scale make it
    float fFloor = 0.0f;        // the camp's floor: the lower of the player's and the workshop's heights
    float fLowestWalker = 1e30f; // the lowest height a walker of the waves was seen at
    int32_t nLowestWalker = -1;  // and that walker
    std::vector<int32_t> phases; // the overlay's phases in turn while it was stacked
    std::vector<int32_t> untold; // the overlay's texts that the banks leave empty
    std::vector<std::string> voices; // the files music slot 0 (the spoken lines') started, in turn
    SWorkshopLook atSchedule;    // the workshop at the schedule, at full life
    SWorkshopLook belowHalf;     // a second later, once at most half its life is left (the battered run)
    SWorkshopLook later;         // six seconds after that
    SEmitterLook emitter;        // at the schedule
};

// The file music slot 0 (the spoken lines') plays; empty when it plays nothing.
std::string AttackSpokenFile()
{
    constexpr int kSpokenStreamSlot = 2; // music slot 0's stream
    SStreamSlot* pSlot = g_pSoundManager ? g_pSoundManager->GetStreamSlot(kSpokenStreamSlot) : nullptr;
    return pSlot && pSlot->m_bActive ? std::string(g_pSoundManager->m_szPendingFile) : std::string();
}

// The sample's camp-attack quest as the game data holds it (null: none).
const SQuestRecord* AttackQuest()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; pData && i < pData->GetQuestCount(); ++i)
        if (const SQuestRecord* p = pData->GetQuestRecord(i); p && p->nId == HashStringId(SampleData::kCampAttackQuestId))
            return p;
    return nullptr;
}

// The emitter and the workshop placed, the workshop's life set to fStartLife when above 0, the attack
// scheduled and watched until it is over. With szPng the run is drawn on the OpenGL device (the memory device
// draws no meshes) and ends once it kept the frame of the walkers battering the workshop.
void RunCampAttack(const char* szData, float fStartLife, const char* szPng, SAttackRun& out)
{
    const fs::path keep = szPng ? fs::current_path() / szPng : fs::path(); // beside the test binary
    CSampleCampRun run(szData, 320, 180, szPng ? "gl" : "memory");
    ASSERT_TRUE(run.IsReady());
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
    int32_t nStepFrame = 0, nWorkshopId = -1, nEmitterId = -1, nOutcome = -1, nPlaced = 0;
    // The emitter first (the building whose fall loses the attack), then the workshop the wave is sent at,
    // each ahead of the player, who steps aside between them.
    const char* const aszPlaced[2] = {SampleData::kCampEmitterId, "ID_WORKSHOP"};
    size_t nBuildingsBefore = 0;
    float fWorkshopLife = 0.0f, fLowestLife = 0.0f;
    CMorvaInstance* pIntact = nullptr;
    bool bBroken = false;
    std::vector<int32_t> states, phases, untold;
    std::vector<std::string> voices;
    std::set<int32_t> walkersBefore, attackers;
    bool bSaved = false, bFramed = false;
    int32_t nPointsBefore = -1, nPointsGained = -1, nFramedAt = -1, nReward = -2, nLastPoints = -1, nLargestRaise = 0;
    SVec3 vWorkshop; // where the camera looks while the walkers batter the workshop
    float fFloor = 0.0f, fLowestWalker = 1e30f;
    int32_t nLowestWalker = -1;
    CRookfieldCameraKillzone* pRig = nullptr;
    run.SetFrameHook(1.0 / 30.0, kAttackFrameLimit, [&](CMainGame& game) {
        const int32_t nFrame = game.GetFrameCount();
        CloseTutorial();
        switch (eStep)
        {
        case e_EnterCamp:
            if (PlayerInLevel(game, e_LevelKind_Editor))
            {
                EnterTheCamp(game);
                eStep = e_Place;
                nStepFrame = nFrame;
            }
            return;
        case e_Place:
        {
            PutNpcsOnThePlayersTeam(); // the camp's own walkers leave the player to his work
            CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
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
            CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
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
                if (nPlaced == 0)
                    nEmitterId = nWorkshopId;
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
            out.atSchedule = LookAt(pWorkshop);
            out.emitter = LookAtEmitter(CGameEntityManager::Get()->FindByNetworkId(nEmitterId));
            if (fStartLife > 0.0f)
            {
                uint8_t aLife[5] = {};
                std::memcpy(aLife, &fStartLife, 4);
                pWorkshop->SendGameplayMessage(e_MsgLifeSet, aLife, 5);
                pWorkshop->SetStateChanged();
                fWorkshopLife = fLowestLife = fStartLife;
            }
            pIntact = ShownMesh(pWorkshop);
            SEntityPosition at;
            pWorkshop->GetPosition(&at);
            for (CGameEntity_Character* p : WalkersNear(at, 1e9f))
                walkersBefore.insert(p->GetNetworkId());
            fFloor = at.y;
            if (CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp))
            {
                nPointsBefore = pPlayer->GetPoints();
                float aAt[3];
                pPlayer->GetPosition(aAt);
                fFloor = std::min(fFloor, aAt[1]);
            }
            // What the camp's challenge screen sends for the sample's attack quest: the quest and its attack.
            const SQuestRecord* pQuest = AttackQuest();
            if (!pQuest)
            {
                ADD_FAILURE() << "no camp-attack quest in the sample data";
                eStep = e_Done;
                game.RequestQuit();
                return;
            }
            const float fFactor =
                CGameDataXML::Get()->GetCurve(e_CurveRaidRewardFactorXP).Evaluate(GetGameLevels().m_nProfileLevel);
            nReward = int32_t(double(int32_t(double(SampleData::kCampAttackExperience) * double(fFactor))) *
                              double(GetPersoShell().GetPointsScale()));
            SCampAttackSchedule schedule;
            schedule.nQuestId = int32_t(pQuest->nId);
            schedule.nAttackId = pQuest->nAttackWaveId;
            RandomSeed(fStartLife > 0.0f ? kBatteredSeed : kAttackSeed);
            const NetworkRecord::COutgoing out(schedule);
            CGameEntity::SendNetworkEvent(pCamp->GetNetworkId(), SCampAttackSchedule::kId, out.List(), true, false);
            eStep = e_Watch;
            nStepFrame = nFrame;
            return;
        }
        case e_Watch:
        {
            // The player is kept whole: the waves' walkers may turn on him beside the workshop, and his death
            // would end the camp (the game-over screen) before the attack does.
            if (CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
                pPlayer && !pPlayer->IsDead() && pPlayer->GetLife() < pPlayer->GetMaxLife())
                pPlayer->AddLife(pPlayer->GetMaxLife() - pPlayer->GetLife(), false);
            CGameEntity* pWorkshop = CGameEntityManager::Get()->FindByNetworkId(nWorkshopId);
            // A workshop started low leaves the camp at about half its life, where any blow at the emitter would
            // lose the attack before the workshop falls: the emitter's defenders strike down the walkers that
            // come at it, so the camp falls to half only with the workshop.
            if (CGameEntity* pEmitter = CGameEntityManager::Get()->FindByNetworkId(nEmitterId); fStartLife > 0.0f && pEmitter)
            {
                SEntityPosition at;
                pEmitter->GetPosition(&at);
                for (CGameEntity_Character* p : WalkersNear(at, kEmitterGuardRange))
                    if (!walkersBefore.count(p->GetNetworkId()))
                    {
                        HitInfo hit;
                        hit.m_nHitKind = uint8_t(e_HitKind_Melee);
                        hit.m_fDamage = 1.0e6f;
                        hit.m_nHitId = NextHitId();
                        QueueOrSendHit(p, hit);
                    }
            }
            const int32_t nState = AttackState();
            if (states.empty() || states.back() != nState)
                states.push_back(nState);
            if (const CHUDCampAttack* pOverlay = CHUDCampAttack::Get();
                pOverlay && GetMenuList() && GetMenuList()->IsMenuInStack(CHUDCampAttack::kMenuIndex) &&
                (phases.empty() || phases.back() != pOverlay->GetPhase()))
            {
                if (phases.empty())
                {
                    std::vector<int32_t> texts = {CHUDCampAttack::kTextAttackComing, CHUDCampAttack::kTextTimeLeft};
                    texts.insert(texts.end(), std::begin(CHUDCampAttack::kTextEmitterStates),
                                 std::end(CHUDCampAttack::kTextEmitterStates));
                    for (const auto& pair : CHUDCampAttack::kTextResults)
                        texts.insert(texts.end(), std::begin(pair), std::end(pair));
                    for (const int32_t nText : texts)
                        if (const GlyphCode* pText = CTextTable::GetText(nText); !pText || !pText[0])
                            untold.push_back(nText);
                }
                phases.push_back(pOverlay->GetPhase());
            }
            if (const std::string sVoice = AttackSpokenFile(); !sVoice.empty() && (voices.empty() || voices.back() != sVoice))
                voices.push_back(sVoice);
            if (nState >= SCampAttackState::e_LostEmitter)
                nOutcome = nState;
            if (CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp))
            {
                const int32_t nPoints = pPlayer->GetPoints();
                if (nLastPoints >= 0)
                    nLargestRaise = std::max(nLargestRaise, nPoints - nLastPoints);
                nLastPoints = nPoints;
            }
            // The waves' walkers, wherever they are: none sinks below the camp's ground.
            for (CGameEntity_Character* p : WalkersNear(SEntityPosition{}, 1e9f))
                if (!walkersBefore.count(p->GetNetworkId()))
                {
                    float v[3];
                    p->GetGameplayPosition(v);
                    if (v[1] < fLowestWalker)
                    {
                        fLowestWalker = v[1];
                        nLowestWalker = p->GetNetworkId();
                    }
                }
            if (pWorkshop && pWorkshop->IsActive())
            {
                fLowestLife = std::min(fLowestLife, Life(pWorkshop, e_MsgLifeGet));
                if (nFrame == nStepFrame + 30 && fStartLife > 0.0f)
                    out.belowHalf = LookAt(pWorkshop);
                if (nFrame == nStepFrame + 30 + 6 * 30 && fStartLife > 0.0f)
                    out.later = LookAt(pWorkshop);
                if (fLowestLife <= 0.0f && pIntact && ShownMesh(pWorkshop) && ShownMesh(pWorkshop) != pIntact)
                    bBroken = true;
                SEntityPosition at;
                pWorkshop->GetPosition(&at);
                for (CGameEntity_Character* p : WalkersNear(at, 600.0f))
                    if (!walkersBefore.count(p->GetNetworkId()))
                        attackers.insert(p->GetNetworkId());
                // The frame of the walkers battering the workshop: the camera looks at the workshop from its
                // usual height and distance (the player stands some 600 units away, by the emitter); once the
                // frame is kept, the run ends.
                if (szPng && !bSaved && !attackers.empty() && nState == SCampAttackState::e_Running &&
                    (pRig = game.GetCameraRig()) != nullptr)
                {
                    if (nFramedAt < 0)
                    {
                        vWorkshop = SVec3(at.x, at.y, at.z);
                        pRig->SetFocusOverride(&vWorkshop);
                        nFramedAt = nFrame;
                    }
                    else if (nFrame >= nFramedAt + 5 && fLowestLife < fWorkshopLife)
                    {
                        // On the 640 x 480 design screen, well inside its edges.
                        const auto inFrame = [](float x, float y, float z) {
                            const float aAt[3] = {x, y, z};
                            float aScreen[2] = {-1.0f, -1.0f};
                            CKelvarCamera::ProjectToScreen(0, aAt, aScreen);
                            return aScreen[0] > 64.0f && aScreen[0] < 576.0f && aScreen[1] > 48.0f && aScreen[1] < 432.0f;
                        };
                        bool bWalker = false;
                        for (CGameEntity_Character* p : WalkersNear(at, 600.0f))
                        {
                            float v[3];
                            p->GetGameplayPosition(v);
                            bWalker = bWalker || (attackers.count(p->GetNetworkId()) && inFrame(v[0], v[1] + 90.0f, v[2]));
                        }
                        bFramed = bWalker && inFrame(at.x, at.y + 50.0f, at.z);
                        if (const CDisplay* pDisplay = game.GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                            bSaved = pDisplay->m_pSwapChain->SaveFramePng(szPng);
                        pRig->SetFocusOverride(nullptr);
                        eStep = e_Done;
                        game.RequestQuit();
                        return;
                    }
                }
            }
            // Over: the outcome decided, then the idle state five seconds later.
            if ((nOutcome >= 0 && nState == SCampAttackState::e_Idle) || nFrame > nStepFrame + 30 * 120)
            {
                if (pRig)
                    pRig->SetFocusOverride(nullptr);
                if (CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
                    pPlayer && nPointsBefore >= 0)
                    nPointsGained = pPlayer->GetPoints() - nPointsBefore;
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        case e_Done: return;
        }
    });
    const int nResult = run.Play();
    apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    const std::string log = ReadText(run.Root() / "Bin" / "Log.txt");
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / szPng, keep, fs::copy_options::overwrite_existing);
    run.Restore();
    out.nResult = nResult;
    out.bDone = eStep == e_Done;
    out.nWorkshopId = nWorkshopId;
    out.states = states;
    out.nOutcome = nOutcome;
    out.log = log;
    for (size_t nAt = 0, nEnd = 0; nAt < log.size(); nAt = nEnd + 1)
    {
        nEnd = std::min(log.find('\n', nAt), log.size());
        const std::string sLine = log.substr(nAt, nEnd - nAt);
        if (sLine.find("Camp attack") != std::string::npos || sLine.find("Wave Spawner") != std::string::npos)
            out.sAttackLines += sLine + "\n";
    }
    out.attackers = attackers;
    out.fWorkshopLife = fWorkshopLife;
    out.fLowestLife = fLowestLife;
    out.bBroken = bBroken;
    out.bSaved = bSaved;
    out.bFramed = bFramed;
    out.nPointsGained = nPointsGained;
    out.nLargestRaise = nLargestRaise;
    out.nReward = nReward;
    out.fFloor = fFloor;
    out.fLowestWalker = fLowestWalker;
    out.nLowestWalker = nLowestWalker;
    out.phases = phases;
    out.untold = untold;
    out.voices = voices;
}

// The attack's log lines of that kind ("announced", ": 2 waves sent", " defended", " lost").
bool AttackLogged(const std::string& log, const char* szWhat)
{
    char sAttack[16];
    std::snprintf(sAttack, sizeof(sAttack), "%08X", unsigned(HashStringId(SampleData::kCampAttackId)));
    return log.find("Camp attack " + std::string(sAttack) + szWhat) != std::string::npos;
}

TEST(CampAttackRun, AScheduledAttackSendsWalkersAtTheCampsBuildingsAndItsDefenceIsLogged)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    SAttackRun r;
    ASSERT_NO_FATAL_FAILURE(RunCampAttack(szData, 0.0f, nullptr, r));
    EXPECT_EQ(r.nResult, 0);
    ASSERT_GE(r.nWorkshopId, 0) << "no workshop placed";
    ASSERT_TRUE(r.bDone);
    const std::vector<int32_t>& states = r.states;
    const int32_t nOutcome = r.nOutcome;
    const std::string& log = r.log;
    const std::string& sAttackLines = r.sAttackLines;
    const float fWorkshopLife = r.fWorkshopLife, fLowestLife = r.fLowestLife;
    // Announced, running, decided, idle again.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[1], SCampAttackState::e_Announced);
    EXPECT_EQ(states[2], SCampAttackState::e_Running);
    EXPECT_GE(nOutcome, int32_t(SCampAttackState::e_LostEmitter)) << "an outcome";
    EXPECT_EQ(states.back(), SCampAttackState::e_Idle);
    EXPECT_TRUE(AttackLogged(log, " announced"));
    EXPECT_TRUE(AttackLogged(log, ": 2 waves sent"));
    EXPECT_TRUE(AttackLogged(log, " defended") || AttackLogged(log, " lost"));
    EXPECT_FALSE(r.attackers.empty()) << "the wave's walkers came to the workshop\n" << sAttackLines;
    // Their strikes land on the workshop: its life falls while it stands.
    EXPECT_GT(fWorkshopLife, 0.0f);
    EXPECT_LT(fLowestLife, fWorkshopLife) << "the walkers' strikes took the workshop's life down\n" << sAttackLines;
    EXPECT_EQ(nOutcome, int32_t(SCampAttackState::e_Defended)) << "both buildings stood to the deadline (the workshop's life at its lowest "
                                                               << fLowestLife << " of " << fWorkshopLife << ")\n"
                                                               << sAttackLines;
    // The defence pays the attack quest's experience, 150 times the curve "RaidRewardFactorXP" at the profile
    // level, to the player, at once and once (a walker that dies near him, of whatever, pays him its own much
    // smaller share).
    EXPECT_GT(r.nReward, 0);
    EXPECT_GE(r.nLargestRaise, r.nReward) << "\n" << sAttackLines;
    EXPECT_LT(r.nLargestRaise, 2 * r.nReward) << "the reward paid once";
    EXPECT_GE(r.nPointsGained, r.nReward);
    // Each walker of the waves is set down on the ground and stays on it, on the ledge's low block at worst.
    EXPECT_GT(r.fLowestWalker, r.fFloor + kLowestGround) << "walker " << r.nLowestWalker << "\n" << sAttackLines;
    // The overlay: the countdown, the attack, the banner of the defence (each phase falls back to none at
    // its end time, a frame or so before the camp's next state comes).
    std::vector<int32_t> phases;
    std::copy_if(r.phases.begin(), r.phases.end(), std::back_inserter(phases), [](int32_t n) { return n != 0; });
    EXPECT_EQ(phases, (std::vector<int32_t>{CHUDCampAttack::e_PhaseCountdown, CHUDCampAttack::e_PhaseAttack,
                                            CHUDCampAttack::e_PhaseResult}));
    EXPECT_EQ(r.untold, std::vector<int32_t>{}) << "overlay texts without their words";
    // The narrator's lines of the start, the half, the last quarter and a defended camp, once each, in turn
    // (the tutorials' voices play in the same slot before).
    std::vector<std::string> lines;
    const std::string sNarrator = std::string("Voices/") + CHUDCampAttack::kLinePrefix;
    std::copy_if(r.voices.begin(), r.voices.end(), std::back_inserter(lines),
                 [&](const std::string& v) { return v.find(sNarrator) != std::string::npos; });
    const char* const aszLines[] = {"START_0", "FIRST_QUARTER_0", "LAST_QUARTER_0", "END_VICTORY_"};
    ASSERT_EQ(lines.size(), std::size(aszLines)) << ::testing::PrintToString(r.voices);
    for (size_t i = 0; i < std::size(aszLines); ++i)
        EXPECT_NE(lines[i].find(sNarrator + aszLines[i]), std::string::npos) << lines[i];
}

// The frame of the walkers battering the workshop, on the OpenGL device (EGL surfaceless, llvmpipe without a
// GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips it): the camera looks at the workshop, which stands well inside the
// frame with a walker of the wave beside it. Kept beside the test binary as CampAttack.png.
TEST(CampAttackRun, TheFrameOfTheWalkersBatteringTheWorkshopHoldsThemBoth)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    SAttackRun r;
    ASSERT_NO_FATAL_FAILURE(RunCampAttack(szData, 0.0f, "CampAttack.png", r));
    EXPECT_EQ(r.nResult, 0);
    ASSERT_GE(r.nWorkshopId, 0) << "no workshop placed";
    EXPECT_TRUE(r.bDone) << "no frame of the walkers battering the workshop\n" << r.sAttackLines;
    EXPECT_TRUE(r.bSaved);
    EXPECT_TRUE(r.bFramed) << "the workshop and a walker of the wave inside the kept frame";
}

// A workshop the attack finds at 8 life (a few light blows; how many walkers reach it, and when, follows the
// random sequence, restarted from a fixed seed at the schedule): the walkers' strikes bring it to zero, it
// falls to its broken mesh (the barrier's planks), its fall is logged, and with half the camp's life gone
// the attack is lost.
TEST(CampAttackRun, AWorkshopBatteredToZeroLifeBreaksAndTheAttackIsLost)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    SAttackRun r;
    ASSERT_NO_FATAL_FAILURE(RunCampAttack(szData, kBatteredStartLife, nullptr, r));
    EXPECT_EQ(r.nResult, 0);
    ASSERT_GE(r.nWorkshopId, 0) << "no workshop placed";
    ASSERT_TRUE(r.bDone);
    EXPECT_FLOAT_EQ(r.fWorkshopLife, kBatteredStartLife);
    EXPECT_LE(r.fLowestLife, 0.0f) << "battered to zero\n" << r.sAttackLines;
    EXPECT_TRUE(r.bBroken) << "its broken mesh shown";
    EXPECT_NE(r.log.find("componentBuilding life at 0, entity " + std::to_string(r.nWorkshopId) + "\n"), std::string::npos);
    EXPECT_EQ(r.nOutcome, int32_t(SCampAttackState::e_LostCamp)) << r.sAttackLines;
    EXPECT_GT(r.fLowestWalker, r.fFloor + kLowestGround) << "walker " << r.nLowestWalker << "\n" << r.sAttackLines;
    EXPECT_TRUE(AttackLogged(r.log, " lost"));
    ASSERT_FALSE(r.states.empty());
    EXPECT_EQ(r.states.back(), SCampAttackState::e_Idle);
    // At full life the workshop's brazier burns on its "FX_Fire" bone under the light hung on "Light_Fire",
    // and its lid stays on.
    const SWorkshopLook& full = r.atSchedule;
    EXPECT_TRUE(full.bLightLit) << "a light of the pool on its light bone";
    EXPECT_NEAR(full.afLight[0], kBoneAcross, kBoneMargin);
    EXPECT_NEAR(full.afLight[1], kLightUp, kBoneMargin);
    EXPECT_TRUE(full.bFire) << "a fire of the buildings' pool on its fire bone";
    EXPECT_NEAR(full.afFire[0], kBoneAcross, kBoneMargin);
    EXPECT_NEAR(full.afFire[1], kFireUp, kBoneMargin);
    EXPECT_EQ(full.nLidThreshold, 50) << "the lid is the mesh's SK_50 piece";
    EXPECT_FALSE(full.bLidBroken);
    // Left with 8 of its life, the lid is off; the fire burns on and its light stays lit.
    const SWorkshopLook& low = r.belowHalf;
    EXPECT_GT(low.fLife, 0.0f);
    EXPECT_LE(low.fLife, 0.5f * r.atSchedule.fLife);
    EXPECT_TRUE(low.bLidBroken) << "the SK_50 lid broke off at half life";
    EXPECT_FLOAT_EQ(low.fLidAlpha, 1.0f) << "drawn for 3 s after breaking";
    EXPECT_TRUE(r.later.bLidBroken);
    EXPECT_FLOAT_EQ(r.later.fLidAlpha, 0.0f) << "faded out 5 s after breaking";
    EXPECT_TRUE(low.bFire);
    EXPECT_GT(low.fBurnTime, full.fBurnTime) << "the flame runs on";
    EXPECT_TRUE(low.bLightLit);
    // The lid's body flies: a second after breaking off its bone stands well away from where it rested on the
    // crate, and it has come down lower by the time it fades.
    const auto fromRest = [](const SWorkshopLook& look) { return std::hypot(look.afLid[0], look.afLid[1], look.afLid[2]); };
    EXPECT_LT(fromRest(full), 1.0f) << "the lid at rest on the crate (its bone's world position)";
    EXPECT_GT(fromRest(low), kLidFlight) << "the broken lid's bone follows its thrown body";
    EXPECT_LT(fromRest(r.later), kLidFarthest);
    EXPECT_LT(r.later.afLid[1], full.afLid[1] - 1.0f) << "the lid came down";
    // The emitter's keeper, the camp's talker, stands on the emitter's bone "NPC_Keeper", in front of it on the
    // ground; the emitter's footprint is a navigation obstacle (logged as the building's navigation data), which
    // a path of the default filter across the emitter's spot goes round while the walkers' own crosses it.
    const SEmitterLook& e = r.emitter;
    EXPECT_EQ(e.nNpcs, 1);
    EXPECT_TRUE(e.bKeeperTalks) << "an active talker on its bone";
    EXPECT_EQ(e.nKeeperGroup, -3) << "the group the NPC brain never sends away";
    EXPECT_NEAR(e.afKeeper[0], kKeeperAcross, kBoneMargin);
    EXPECT_NEAR(e.afKeeper[1], 0.0f, kBoneMargin);
    EXPECT_EQ(e.nObstacles, 1) << "the footprint node \"obs_emitter\"";
    EXPECT_NE(r.log.find("Building is adding navmesh data. Frames : "), std::string::npos);
    ASSERT_GT(e.fAroundLength, 0.0f) << "a path round the emitter";
    EXPECT_GT(e.fAroundClosest, kFootprintInner) << "the path stays off the footprint";
    EXPECT_GT(e.fAroundLength, 2.0f * kPathHalf + 10.0f) << "round, not across";
    EXPECT_NEAR(e.fThroughLength, 2.0f * kPathHalf, 1.0f) << "the walkers' filter crosses the building's ground";
}
} // namespace
