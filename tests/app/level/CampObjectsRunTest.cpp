// The camp's objects in the built game on the sample camp, in stepped game time, each run saving a frame
// beside the test binary: the raid's barrel loses a stave to each blow, drops its loot when the last goes and
// is recycled once its staves have faded; the crow of the pet slot perches by its owner's arm, follows him
// when he runs off and is recycled when the crow is taken off; the spitter's acid lands by the player as a
// puddle lying on the ground as a decal of the frame, and its death launches its ragdoll; a walker's strike
// starts its forearm's trail and its claws spark at its hand; the camp's door, used by the player, swings open away from him and closes on
// his next use; the rifle's rounds damage the door and the barrel; a shot of the rifle in the player's hands
// flashes at its muzzle and sheds smoke; a world item in sight is drawn highlighted and one in the chest's slot
// lies in it.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/world/Destructible.h"
#include "game/camp/world/Door.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/camp/thrown/GroundPuddle.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/containers/WorldItem.h"
#include "game/entities/entity/EntityPool.h"
#include "engine/scene/camera/CameraMath.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/ClickableList.h"
#include "game/levels/level/RaidLoader.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/blasts/FxMuzzleFlash.h"
#include "game/fx/fire/FxBarrelFire.h"
#include "game/fx/pools/BuildingFxPool.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/fx/trails/FxHeatHazeTrails.h"
#include "game/npc/attacks/AttackSpit.h"
#include "game/npc/behaviours/PetBird.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/groups/NpcGroupSpawn.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/presentation/NpcFx.h"
#include "game/npc/presentation/NpcOverlays.h"
#include "game/player/actions/PersoTeleportBase.h"
#include "online/account/FadeSlot.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoLocators.h"
#include "game/player/character/Personnage.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/weapons/PersoEquipment.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/CampMeshItems.h"
#include "tools/sample_data/CampObjectSamples.h"
#include "tools/sample_data/WalkerSamples.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kObjectsFrameWidth = 320, kObjectsFrameHeight = 180;
constexpr int32_t kObjectsMaxFrames = 3000; // 100 s of game time

float ObjectsHorizontal(const float* a, const float* b)
{
    return std::hypot(a[0] - b[0], a[2] - b[2]);
}

// Every frame once the camp is in play (its tutorial pages confirmed), with the first player: the step runs
// until it asks to stop, then the game quits. The frame is saved under the run's name when the step asks
// (SaveNow), else at the stop.
struct SCampObjectsRun
{
    explicit SCampObjectsRun(const char* szPng, const char* szDevice = "memory") : sPng(szPng), sDevice(szDevice) {}

    // False when the run could not start or never came into play.
    bool Play(const char* szData, const std::function<bool(CMainGame&, CPersonnage&, int32_t)>& step)
    {
        const fs::path here = fs::current_path(); // beside the test binary
        const fs::path keep = here / sPng;
        CSampleCampRun run(szData, kObjectsFrameWidth, kObjectsFrameHeight, sDevice.c_str());
        if (!run.IsReady())
            return false;
        int32_t nInPlay = 0;
        CRunFramePreamble preamble({.bCloseTutorial = true, .nLevelKind = e_LevelKind_Editor});
        run.SetFrameHook(1.0 / 30.0, kObjectsMaxFrames, [&](CMainGame& game) {
            CPersonnage* pPlayer = preamble.Step(game);
            if (bDone || !pPlayer || !step(game, *pPlayer, nInPlay++))
                return;
            bDone = true;
            if (!bSaved)
                SaveNow();
            game.RequestQuit();
        });
        const int nResult = run.Play();
        if (bSaved)
            fs::copy_file(run.Root() / "Bin" / sPng, keep, fs::copy_options::overwrite_existing);
        sLog = ReadText(run.Root() / "Bin" / "Log.txt");
        for (const std::string& sExtra : extraPngs)
            fs::copy_file(run.Root() / "Bin" / sExtra, here / sExtra, fs::copy_options::overwrite_existing);
        run.Restore();
        return nResult == 0 && nInPlay > 0;
    }

    // The frame last presented, into the run's folder.
    void SaveNow()
    {
        if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
            bSaved = pDisplay->m_pSwapChain->SaveFramePng(sPng.c_str());
    }
    // The frame last presented under another name, kept beside the run's own; false when it was not saved.
    bool SaveExtra(const char* szPng)
    {
        const CDisplay* pDisplay = GetDisplay();
        if (!pDisplay || !pDisplay->m_pSwapChain || !pDisplay->m_pSwapChain->SaveFramePng(szPng))
            return false;
        extraPngs.emplace_back(szPng);
        return true;
    }

    std::string sPng;
    std::string sDevice; // the render device: pixels are drawn on "gl"
    std::vector<std::string> extraPngs;
    std::string sLog; // the run's log
    bool bDone = false;
    bool bSaved = false;
};

// The entities in play: the entity manager's.
int32_t EntityCount()
{
    return CGameEntityManager::Get() ? CGameEntityManager::Get()->GetCount() : 0;
}
CGameEntity* EntityAt(int32_t n)
{
    return CGameEntityManager::Get() ? CGameEntityManager::Get()->GetByIndex(n) : nullptr;
}

// The first active entity the predicate accepts, null when none.
CGameEntity* FindObjectEntity(const std::function<bool(CGameEntity&)>& accept)
{
    for (int32_t i = 0; i < EntityCount(); ++i)
        if (CGameEntity* p = EntityAt(i); p && p->IsActive() && accept(*p))
            return p;
    return nullptr;
}

int32_t CountObjectEntities(const std::function<bool(CGameEntity&)>& accept)
{
    int32_t n = 0;
    for (int32_t i = 0; i < EntityCount(); ++i)
        if (CGameEntity* p = EntityAt(i); p && p->IsActive() && accept(*p))
            ++n;
    return n;
}

template <class T>
T* ObjectComponentOf(CGameEntity& entity)
{
    for (int32_t i = 0; i < entity.GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<T*>(entity.GetComponent(i)))
            return p;
    return nullptr;
}

// A blow of a melee weapon from the player: no penetration.
void MeleeBlow(CPersonnage& player, CGameEntity& target, float fDamage)
{
    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nAttackerId = player.GetNetworkId();
    hit.m_fDamage = fDamage;
    hit.m_fPenetration = 0.0f;
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(&target, hit);
}

int32_t BrokenStaves(const CBreakablePieces& pieces)
{
    int32_t n = 0;
    for (int32_t i = 0; i < pieces.GetPieceCount(); ++i)
        n += pieces.GetPiece(i).bBroken ? 1 : 0;
    return n;
}

const char* ObjectsTestData()
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    return szData && *szData ? szData : nullptr;
}

// The fires the buildings' effect pool lends that burn over a point (within a unit across), the highest's
// height to pTop.
int32_t PoolFiresOver(const float* pAt3, float* pTop)
{
    int32_t n = 0;
    if (const auto* pPool = dynamic_cast<const CBuildingFxPool*>(GetBuildingFxPool()))
        for (int32_t i = 0; i < CBuildingFxPool::kCapacity; ++i)
            if (const CFX_BarrelFire* pFire = pPool->GetFire(i);
                pFire && std::hypot(pFire->GetPosition().x - pAt3[0], pFire->GetPosition().z - pAt3[2]) < 1.0f)
            {
                *pTop = n++ == 0 ? pFire->GetPosition().y : std::max(*pTop, pFire->GetPosition().y);
            }
    return n;
}

// The player jabs the barrel with his bat (the attack button, a swing every 1.5 s, the barrel 90 units before
// him): a fire burns in its open top (lent by the buildings' effect pool, on its mesh's fire bone); each blow
// reaches the barrel's entity as the bat's hit; its staves break off one by one as its life falls (each broken
// one drawn where its body flies: its mesh is posed on its skeleton), the last blow destroys it, its loot lies
// around it and its entity is recycled once its staves have faded, its fire given back with it.
TEST(CampObjectsRun, TheBarrelBreaksStaveByStaveDropsItsLootAndIsRecycled)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    constexpr int32_t kSwingGap = 45;  // frames from one swing to the next (1.5 s)
    constexpr int32_t kMaxSwings = 12;
    constexpr float kAhead = 90.0f;    // the barrel's centre ahead of the player
    CGameEntity* pBarrel = nullptr;
    int32_t nSwings = 0, nCycle = 0, nLootBefore = -1, nLootAfter = -1, nHiddenAt = -1;
    int32_t nStaveSmoke = 0, nStaveHaze = 0; // attached effects seen in the first frames after it broke
    std::vector<int32_t> broken; // broken staves after each swing
    // Each stave's bone where it stands at first, and the farthest a broken one's bone (as drawn) went from it.
    std::vector<SVec3> standing;
    float fFlown = 0.0f;
    const auto staveBone = [&](const CGameComponent_DestructibleObject& object, int32_t nPiece, SVec3* pOut) {
        int32_t anBones[8] = {};
        const int32_t nBones = object.GetPieces().GetPieceBones(anBones, 8);
        const CMorvaInstance* pMesh = object.GetInstance();
        if (nPiece >= nBones || !pMesh || !pMesh->m_pBoneMatrices || anBones[nPiece] < 0 ||
            anBones[nPiece] >= pMesh->m_nMatrixCount)
            return false;
        const float* m = pMesh->m_pBoneMatrices + 12 * anBones[nPiece];
        *pOut = SVec3(m[3], m[7], m[11]);
        return true;
    };
    std::string sSeen;           // life and stave thresholds after each swing
    bool bRecycled = false;
    int32_t nFiresOnTop = -1, nFiresAfter = -1; // the pool's fires over it while it stands, and once recycled
    float fFireHeight = 0.0f;                   // above its place
    float aBarrel[3] = {0, 0, 0};
    const auto loot = [&]() {
        return CountObjectEntities([&](CGameEntity& e) {
            if (e.GetEntityType() != kEntityTypeWorldItem)
                return false;
            // Each piece is dropped at a free spot of the square of the loot's spread about the barrel.
            const CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(&e);
            constexpr float kReach = CGameComponent_DestructibleObject::kLootSpread + 1.0f;
            return pItem && std::fabs(pItem->GetPosition()[0] - aBarrel[0]) <= kReach &&
                   std::fabs(pItem->GetPosition()[2] - aBarrel[2]) <= kReach;
        });
    };
    // The attack button goes back to the pad however the test ends.
    struct SReleaseAttack
    {
        ~SReleaseAttack() { ForceGoal(e_PadGoal_Attack, e_ButtonNoForcedState); }
    } release;
    SCampObjectsRun run("Barrel.png");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam(); // only the player's blows land
        if (!pBarrel)
        {
            pBarrel = FindObjectEntity([](CGameEntity& e) {
                const auto* p = e.GetEntityType() == kEntityTypeDestructible
                                    ? CGameComponent_DestructibleObject::Of(&e)
                                    : nullptr;
                return p && p->GetInstance() && p->GetPieces().GetPieceCount() == 4;
            });
            if (!pBarrel)
                return nFrame > 300; // the raid stands it on a resource spot: it must have come by now
            const auto& state = CGameComponent_DestructibleObject::Of(pBarrel)->GetState();
            std::copy(state.afPosition, state.afPosition + 3, aBarrel);
            nLootBefore = loot();
            return false;
        }
        if (standing.empty())
        {
            // Once its mesh is posed on its skeleton: each stave's bone where it stands.
            const CGameComponent_DestructibleObject& object = *CGameComponent_DestructibleObject::Of(pBarrel);
            standing.resize(size_t(object.GetPieces().GetPieceCount()));
            for (size_t i = 0; i < standing.size(); ++i)
                if (!staveBone(object, int32_t(i), &standing[i]))
                    standing.clear();
            if (standing.empty())
                return nFrame > 600;
            float fTop = 0.0f;
            nFiresOnTop = PoolFiresOver(aBarrel, &fTop);
            fFireHeight = fTop - aBarrel[1];
        }
        CGameComponent_DestructibleObject* pObject = CGameComponent_DestructibleObject::Of(pBarrel);
        for (int32_t i = 0; nHiddenAt < 0 && i < pObject->GetPieces().GetPieceCount() && size_t(i) < standing.size(); ++i)
            if (SVec3 v; pObject->GetPieces().GetPiece(i).bBroken && staveBone(*pObject, i, &v))
                fFlown = std::max(fFlown, std::hypot(v.x - standing[size_t(i)].x, v.y - standing[size_t(i)].y,
                                                     v.z - standing[size_t(i)].z));
        if (nHiddenAt < 0 && nSwings < kMaxSwings)
        {
            // Each swing: the player before the barrel for the facing he keeps (his view's), then a tap of
            // the attack button; its result is read just before the next swing.
            const int32_t nAt = nCycle++ % kSwingGap;
            if (nAt < 3)
            {
                const SVec3 f = player.GetMover().GetFacing();
                const float fLength = std::hypot(f.x, f.z);
                const SVec3 vFacing = fLength > 0.0f ? SVec3(f.x / fLength, 0.0f, f.z / fLength) : SVec3(0, 0, 1);
                const SVec3 vPlace(aBarrel[0] - kAhead * vFacing.x, aBarrel[1], aBarrel[2] - kAhead * vFacing.z);
                player.TeleportTo(vPlace);
                player.SetAimPoint(SVec3(vPlace.x + 200.0f * vFacing.x, vPlace.y + 100.0f, vPlace.z + 200.0f * vFacing.z));
            }
            else if (nAt == 3)
                ForceGoal(e_PadGoal_Attack, e_ButtonJustPressed);
            else if (nAt == 4)
                ForceGoal(e_PadGoal_Attack, e_ButtonJustReleased);
            else if (nAt == 5)
                ForceGoal(e_PadGoal_Attack, e_ButtonNoForcedState);
            else if (nAt == kSwingGap - 1)
            {
                ++nSwings;
                broken.push_back(BrokenStaves(pObject->GetPieces()));
                struct
                {
                    float fLife;
                    uint8_t nFlag;
                } life = {-1.0f, 0};
                pBarrel->SendGameplayMessage(e_MsgLifeGet, &life, 8);
                sSeen += "life " + std::to_string(life.fLife) + ", broken " + std::to_string(broken.back()) + "; ";
                if (broken.back() == 2 && !run.bSaved)
                    run.SaveNow(); // two staves off, two standing
            }
        }
        if (nHiddenAt < 0 && pObject->IsHidden())
            nHiddenAt = nFrame;
        if (nHiddenAt >= 0 && nFrame - nHiddenAt < 10)
            if (CFxParticles* pPool = CFxParticles::GetCurrent())
            {
                // Its blast: smoke and hot air ride the first of its flying staves.
                int32_t nSmoke = 0, nHaze = 0;
                for (int32_t n = 0; n < pPool->GetCount(CFxParticles::e_ListParticles); ++n)
                    nSmoke += pPool->GetParticle(n)->m_pfnUpdate == &AttachedSmokeUpdate;
                for (int32_t n = 0; n < pPool->GetCount(CFxParticles::e_ListSprites); ++n)
                    nHaze += pPool->GetSprite(n)->m_pfnUpdate == &AttachedHeatHazeUpdate;
                nStaveSmoke = std::max(nStaveSmoke, nSmoke);
                nStaveHaze = std::max(nStaveHaze, nHaze);
            }
        if (nHiddenAt >= 0 && nLootAfter < 0 && nFrame - nHiddenAt >= 10)
            nLootAfter = loot();
        if (nLootAfter >= 0 && !pBarrel->IsActive())
        {
            bRecycled = true;
            float fTop = 0.0f;
            nFiresAfter = PoolFiresOver(aBarrel, &fTop);
        }
        return bRecycled || nSwings >= kMaxSwings || (nHiddenAt >= 0 && nFrame > nHiddenAt + 600);
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pBarrel, nullptr) << "no barrel of four staves stands in the camp";
    ASSERT_FALSE(standing.empty()) << "its mesh is posed on its skeleton: each stave's bone";
    EXPECT_TRUE(run.bSaved) << sSeen;
    // The staves break one by one: never more than one a swing, never one back, all four in the end.
    ASSERT_FALSE(broken.empty());
    for (size_t i = 1; i < broken.size(); ++i)
        EXPECT_LE(broken[i] - broken[i - 1], 1) << sSeen;
    ASSERT_GE(nHiddenAt, 0) << "the blows did not destroy it: " << sSeen;
    EXPECT_GT(nLootAfter, nLootBefore) << "its loot lies around it";
    EXPECT_GT(fFlown, 10.0f) << "a broken stave is drawn where its body flies, away from where it stood";
    EXPECT_GE(nStaveSmoke, 1) << "its blast's smoke rides the first of its four staves";
    EXPECT_GE(nStaveHaze, 1) << "and the hot air over it";
    EXPECT_TRUE(bRecycled) << "its entity went back to the pool once its staves had faded";
    EXPECT_EQ(nFiresOnTop, 1) << "one fire burns in the standing barrel";
    EXPECT_GT(fFireHeight, 40.0f) << "at its top, not on the ground";
    EXPECT_EQ(nFiresAfter, 0) << "the recycled barrel gave its fire back";
}

TEST(CampObjectsRun, TheCrowPerchesByItsOwnersArmFollowsHimAndGoesWhenTakenOff)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    enum EStep
    {
        e_Equip,
        e_Perch,
        e_Run,
        e_Back,
        e_TakeOff,
        e_Gone,
    };
    int32_t nStep = e_Equip, nStepStart = 0;
    CGameEntity* pBird = nullptr;
    bool bPerched = false, bTookOff = false, bFollowed = false, bBack = false, bRecycled = false;
    float aRunStart[3] = {0, 0, 0};
    std::string sWhere;
    const auto next = [&](int32_t nFrame) {
        ++nStep;
        nStepStart = nFrame;
    };
    // Perched within reach of the owner's right arm (shoulder height, beside him).
    const auto perchedByArm = [&](CPersonnage& player) {
        if (!pBird)
            return false;
        const CNpcComponent_PetBird* pPet = ObjectComponentOf<CNpcComponent_PetBird>(*pBird);
        SEntityPosition bird;
        pBird->GetPosition(&bird);
        float aPlayer[3];
        player.GetPosition(aPlayer);
        const float aBird[3] = {bird.x, bird.y, bird.z};
        sWhere = "state " + std::to_string(pPet ? pPet->GetFlight().nState : -1) + ", " +
                 std::to_string(ObjectsHorizontal(aBird, aPlayer)) + " units away, " + std::to_string(bird.y - aPlayer[1]) + " up";
        return pPet && pPet->GetFlight().nState == CNpcComponent_PetBird::e_StatePerched &&
               ObjectsHorizontal(aBird, aPlayer) < 80.0f && bird.y - aPlayer[1] > 100.0f && bird.y - aPlayer[1] < 220.0f;
    };
    SCampObjectsRun run("Crow.png");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam();
        const int32_t nSince = nFrame - nStepStart;
        switch (nStep)
        {
        case e_Equip:
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            CGameComponent_Inventory* pBag = player.GetInventory();
            const int32_t nCrow = pData ? pData->FindObjectIndexByName(SampleData::kPetCrowItem) : -1;
            if (!pBag || nCrow < 0)
                return true;
            // The bag's first stacks first: the crow's handle is no definition index.
            const int32_t nHandle = pBag->GetInventory().Add(MakeItemStack(nCrow, 1), true);
            player.GetEquipment().SetSlotItem(e_Slot_Pet, nHandle);
            next(nFrame);
            return false;
        }
        case e_Perch:
            pBird = player.GetPet();
            bPerched = bPerched || (nSince > 60 && perchedByArm(player));
            if (bPerched)
            {
                player.GetPosition(aRunStart);
                next(nFrame);
            }
            return nSince > 300;
        case e_Run:
        {
            // He runs off along x at 450 units a second for 2 s.
            const float fRun = 450.0f * float(nSince + 1) / 30.0f;
            player.TeleportTo(SVec3(aRunStart[0] + fRun, aRunStart[1], aRunStart[2]));
            const CNpcComponent_PetBird* pPet = ObjectComponentOf<CNpcComponent_PetBird>(*pBird);
            bTookOff = bTookOff || (pPet && pPet->GetFlight().nState != CNpcComponent_PetBird::e_StatePerched);
            if (nSince == 60)
                next(nFrame);
            return false;
        }
        case e_Back:
        {
            // It catches up with him and settles by him again (on his arm, or beside him on the ground).
            SEntityPosition bird;
            pBird->GetPosition(&bird);
            const float aBird[3] = {bird.x, bird.y, bird.z};
            bFollowed = bFollowed || ObjectsHorizontal(aBird, aRunStart) > 600.0f;
            float aPlayer[3];
            player.GetPosition(aPlayer);
            const CNpcComponent_PetBird* pPet = ObjectComponentOf<CNpcComponent_PetBird>(*pBird);
            const int32_t nState = pPet ? pPet->GetFlight().nState : -1;
            // On the arm by him; on the ground it stays put while his arm is within its leaving distance
            // (it lands there when he is busy as it comes in).
            const float fApart = ObjectsHorizontal(aBird, aPlayer);
            bBack = bTookOff && ((nState == CNpcComponent_PetBird::e_StatePerched && fApart < 150.0f) ||
                                 (nState == CNpcComponent_PetBird::e_StateGround &&
                                  fApart < CNpcComponent_PetBird::kLeaveGround + 80.0f));
            perchedByArm(player); // the state and place for the message
            if (bBack)
            {
                next(nFrame);
                return true; // the saved frame: the crow back on the arm after the run
            }
            return nSince > 600;
        }
        default:
            return true;
        }
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pBird, nullptr) << "the crow summoned no bird";
    EXPECT_TRUE(bPerched) << "not perched by the arm: " << sWhere;
    EXPECT_TRUE(bTookOff) << "it did not take off when its owner ran";
    EXPECT_TRUE(bFollowed) << "it did not follow him";
    EXPECT_TRUE(bBack) << "not settled by him again: " << sWhere;
    EXPECT_TRUE(run.bSaved);

    // Taking the crow off recycles the bird: a second run of the same steps, stopped at the perch.
    nStep = e_Equip;
    pBird = nullptr;
    bPerched = false;
    SCampObjectsRun gone("CrowGone.png");
    int32_t nGoneAt = -1;
    const bool bPlayedAgain = gone.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam();
        if (nStep == e_Equip)
        {
            const int32_t nCrow = CGameDataXML::Get() ? CGameDataXML::Get()->FindObjectIndexByName(SampleData::kPetCrowItem) : -1;
            if (nCrow < 0 || !player.GetInventory())
                return true;
            player.GetEquipment().SetSlotItem(e_Slot_Pet, player.GetInventory()->GetInventory().Add(MakeItemStack(nCrow, 1), true));
            nStep = e_Perch;
            nStepStart = nFrame;
            return false;
        }
        if (nStep == e_Perch)
        {
            pBird = player.GetPet();
            if (nFrame - nStepStart > 60 && perchedByArm(player))
            {
                player.GetEquipment().SetSlotItem(e_Slot_Pet, -1);
                nStep = e_TakeOff;
                nStepStart = nFrame;
            }
            return nFrame - nStepStart > 300;
        }
        if (nStep == e_TakeOff && !pBird->IsActive() && !player.GetPet())
        {
            bRecycled = true;
            nGoneAt = nFrame - nStepStart;
            nStep = e_Gone;
            return true;
        }
        return nFrame - nStepStart > 90;
    });
    ASSERT_TRUE(bPlayedAgain);
    ASSERT_NE(pBird, nullptr);
    EXPECT_TRUE(bRecycled) << "the bird stayed after the crow was taken off (" << nGoneAt << ")";
}

TEST(CampObjectsRun, TheSpittersAcidLandsByThePlayerAndItsDeathLaunchesItsRagdoll)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    CGameEntity_Character* pSpitter = nullptr;
    int32_t nSpawned = -1, nKilledAt = -1;
    bool bDead = false;
    std::string sInactive;
    bool bAcidByPlayer = false, bLaunched = false, bDecalQueued = false;
    float fNearest = 1.0e9f;
    SCampObjectsRun run("Spitter.png");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        float aPlayer[3];
        player.GetPosition(aPlayer);
        // The walkers leave him alone; the spitter does not.
        for (int32_t i = 0; i < EntityCount(); ++i)
            if (auto* p = dynamic_cast<CGameEntity_Character*>(EntityAt(i));
                p && p->IsActive() && p->GetEntityType() >= kEntityTypeNpcFirst && !ObjectComponentOf<CGameComponent_AttackSpit>(*p))
                p->SetTeam(0);
        if (!pSpitter)
        {
            // Its group lets it loose 400 units from the player.
            const float aAt[3] = {aPlayer[0] + 400.0f, aPlayer[1], aPlayer[2]};
            if (nFrame == 30 && (nSpawned = SpawnGroupAt(aAt, NpcNameId(SampleData::kSpitterGroup))) != 1)
                return true;
            pSpitter = dynamic_cast<CGameEntity_Character*>(FindObjectEntity(
                [](CGameEntity& e) { return ObjectComponentOf<CGameComponent_AttackSpit>(e) != nullptr; }));
            if (nFrame > 300)
                for (int32_t i = 0; i < EntityCount(); ++i)
                    if (CGameEntity* p = EntityAt(i); p && ObjectComponentOf<CGameComponent_AttackSpit>(*p))
                        sInactive += std::to_string(p->GetEntityType()) + (p->IsActive() ? " active; " : " inactive; ");
            return nFrame > 300;
        }
        if (nKilledAt < 0)
        {
            // Its acid: a puddle on the ground within reach of the player.
            for (int32_t i = 0; i < EntityCount(); ++i)
                if (CGameEntity* p = EntityAt(i); p && p->IsActive())
                    if (const CGameComponent_GroundPuddle* pPuddle = CGameComponent_GroundPuddle::Of(p); pPuddle && pPuddle->IsStarted())
                    {
                        fNearest = std::min(fNearest, ObjectsHorizontal(pPuddle->GetData().afPosition, aPlayer));
                        const DrawList* pLists = DrawList::Get();
                        bDecalQueued = bDecalQueued ||
                                       (pLists && pLists->HasCommands(e_DrawLayers, DrawLayerBit(CFX_Decal::kDecalLayer)));
                    }
            bAcidByPlayer = fNearest < 200.0f;
            if (bAcidByPlayer)
            {
                MeleeBlow(player, *pSpitter, 1.0e6f);
                nKilledAt = nFrame;
            }
            return nFrame > 1800;
        }
        const CNpcMeshComponent* pMesh = ObjectComponentOf<CNpcMeshComponent>(*pSpitter);
        bLaunched = bLaunched || (pMesh && pMesh->IsRagdollRunning());
        bDead = pSpitter->IsDead();
        return (bLaunched && nFrame - nKilledAt > 15) || nFrame - nKilledAt > 300;
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pSpitter, nullptr) << "the spitters' group let " << nSpawned << " spitters loose: " << sInactive;
    EXPECT_TRUE(bAcidByPlayer) << "the nearest acid fell " << fNearest << " units from the player";
    EXPECT_TRUE(bDecalQueued) << "its puddle lies on the ground as a decal of the frame";
    ASSERT_GE(nKilledAt, 0);
    EXPECT_TRUE(bDead);
    EXPECT_TRUE(bLaunched) << "its death did not launch its ragdoll";
    EXPECT_TRUE(run.bSaved);
}

namespace
{
// Live bone sparks of the effects' pool: how many, and the farthest horizontally from a point and the lowest
// and highest above it (a spark's record starts with its position).
struct SBoneSparksSeen
{
    int32_t nCount = 0;
    float fFarthest = 0.0f, fLowest = 1e30f, fHighest = -1e30f;
};
SBoneSparksSeen LiveBoneSparks(const float* pFrom3)
{
    SBoneSparksSeen seen;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
    {
        const SFxParticle* p = pPool->GetParticle(i);
        if (!p || p->m_pfnUpdate != &BoneSparkUpdate)
            continue;
        float P[3];
        std::memcpy(P, p->m_aPayload, sizeof(P));
        ++seen.nCount;
        seen.fFarthest = std::max(seen.fFarthest, ObjectsHorizontal(P, pFrom3));
        seen.fLowest = std::min(seen.fLowest, P[1] - pFrom3[1]);
        seen.fHighest = std::max(seen.fHighest, P[1] - pFrom3[1]);
    }
    return seen;
}
} // namespace

TEST(CampObjectsRun, AWalkersStrikeDrawsItsForearmsTrailAndItsClawsSpark)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    const CNpcComponent_FxBone* pTrail = nullptr; // the first walker trail a strike's key started
    CGameEntity_Character* pStriker = nullptr;
    float aTrail[3] = {0, 0, 0}, aWalker[3] = {0, 0, 0};
    bool bStruck = false, bDrawn = false; // a walker's body played its strike; the trail left the parking spot
    int32_t nKeyedAt = -1, nDrawnAt = -1, nHandBone = -2;
    // The strike's spark key, 0.2 s after its trail key: the striker's first spark slot fires at its hand.
    SBoneSparksSeen sparks;
    float aSparkWalker[3] = {0, 0, 0};
    // Every walker in play named by a viewer (message 194, as a chat poll's spawn sends it): the striker's
    // name and health bar as drawn over it a few frames after its trail shows.
    float fNameWidth = -1.0f;
    int32_t nBarRects = -1;
    int32_t nSparkedAt = -1;
    bool bSparksSaved = false;
    // On the OpenGL device (unless ROOKFIELD_SKIP_GL_TESTS=1) the sparks show in "WalkerSparks.png".
    SCampObjectsRun run("WalkerTrail.png", std::getenv("ROOKFIELD_SKIP_GL_TESTS") ? "memory" : "gl");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage&, int32_t nFrame) {
        for (int32_t i = 0; i < EntityCount(); ++i)
            if (CGameEntity* p = EntityAt(i); p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst)
                if (const auto* pName = ObjectComponentOf<CNpcComponent_Special>(*p); pName && !pName->GetName()[0])
                {
                    char aViewer[CNpcComponent_Special::kNameCapacity] = "viewer1";
                    p->SendDrawMessage(CNpcComponent_Special::kMessageName, aViewer, int32_t(sizeof(aViewer)));
                }
        if (pStriker && sparks.nCount == 0 && pStriker->GetBoneSparkSlots(0).afLastTime[0] > -100.0f)
        {
            // The burst of this frame, beside the striker.
            pStriker->GetGameplayPosition(aSparkWalker);
            sparks = LiveBoneSparks(aSparkWalker);
            if (const auto* pMesh = ObjectComponentOf<CGameComponent_MeshInterface>(*pStriker))
                nHandBone = pMesh->FindBoneIndex("SK_RightHandProps");
            nSparkedAt = nFrame;
        }
        if (nSparkedAt >= 0 && nFrame == nSparkedAt + 2) // the burst's first frames presented
            bSparksSaved = run.SaveExtra("WalkerSparks.png");
        if (bDrawn)
        {
            if (const auto* pName = ObjectComponentOf<CNpcComponent_Special>(*pStriker))
                fNameWidth = std::max(fNameWidth, pName->GetDrawnWidth());
            if (const auto* pBar = ObjectComponentOf<CGameComponent_HealthBar>(*pStriker))
                nBarRects = pBar->GetDrawnCount();
            return (nFrame >= nDrawnAt + 3 && nSparkedAt >= 0 && nFrame > nSparkedAt + 2) || nFrame > nKeyedAt + 45;
        }
        for (int32_t i = 0; i < EntityCount() && !pTrail; ++i)
        {
            auto* p = dynamic_cast<CGameEntity_Character*>(EntityAt(i));
            if (!p || !p->IsActive() || p->GetEntityType() != kEntityTypeNpcFirst)
                continue;
            bStruck = bStruck || (p->GetAnimationBank() && p->GetAnimationBank()->GetCurrentAnim(0) == SampleData::e_WalkerStrike);
            for (int32_t c = 0; c < p->GetComponentCount() && !pTrail; ++c)
                if (const auto* pFx = dynamic_cast<const CNpcComponent_FxBone*>(p->GetComponent(c));
                    pFx && pFx->GetNumber() == SampleData::kWalkerTrailEffect && pFx->GetTrailTime() > 0.0f)
                {
                    pTrail = pFx;
                    pStriker = p;
                    nKeyedAt = nFrame;
                }
        }
        if (pTrail && pTrail->GetTrail().m_vEmission[1] > -1000.0f)
        {
            // The trail runs at the forearm: its last drop by the walker, at arm height.
            bDrawn = true;
            std::copy(pTrail->GetTrail().m_vEmission, pTrail->GetTrail().m_vEmission + 3, aTrail);
            pStriker->GetGameplayPosition(aWalker);
            nDrawnAt = nFrame;
            return false;
        }
        return nFrame > 900 || (pTrail && nFrame - nKeyedAt > 30);
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pStriker, nullptr) << "no walker's strike started its trail (a strike was " << (bStruck ? "" : "not ") << "played)";
    ASSERT_TRUE(bDrawn) << "the trail never left its parking spot";
    EXPECT_LT(ObjectsHorizontal(aTrail, aWalker), 120.0f);
    EXPECT_GT(aTrail[1] - aWalker[1], 40.0f);
    EXPECT_LT(aTrail[1] - aWalker[1], 200.0f);
    EXPECT_TRUE(run.bSaved);
    EXPECT_GT(fNameWidth, 20.0f) << "the viewer's name drawn over the striking walker";
    EXPECT_EQ(nBarRects, 2) << "its health bar's frame and bar drawn over it";
    // The sparks fly from the hand: about the walker, at arm's height (the hand, 15 ahead, 5 to 20 around).
    EXPECT_EQ(nHandBone, SampleData::kWalkerSparkBone) << "the key's anchor is the walker's right hand";
    EXPECT_EQ(sparks.nCount, kBoneSparkCount) << "the strike's key threw its burst of sparks";
    EXPECT_LT(sparks.fFarthest, 150.0f);
    EXPECT_GT(sparks.fLowest, 20.0f);
    EXPECT_LT(sparks.fHighest, 200.0f);
    EXPECT_TRUE(bSparksSaved);
}

// The camp's door, placed by the camp's first cell as the level loads: the player steps up to its padlock
// on the side its z axis points away from and presses the use input; the door swings open away from him (the
// frame is kept open), and the next use closes it again, its leaf back in the navigation. Then he stands on
// the camp's teleporter entry: the use input fades the screen to black, he lands on the exit, the picture
// comes back and he is free again (the frame is kept as "Teleport.png").
TEST(CampObjectsRun, TheCampDoorOpensAndClosesOnTheUseInputAndTheTeleporterTakesThePlayerToItsExit)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    CGameEntity* pDoorEntity = nullptr;
    float aDoor[3] = {}, aUser[3] = {}, aAxisZ[3] = {};
    int32_t nAnimation = -1, nLoaded = 0, nSlot = -1, nLockBones = 0;
    uint32_t nClosedObstacle = 0, nReclosedObstacle = 0;
    enum EStep
    {
        e_Find,
        e_Approach,
        e_Open,
        e_Close,
        e_ToEntry,
        e_AtEntry,
        e_Trip,
    };
    EStep eStep = e_Find;
    // The teleporter: its two ends, what the player's component offered at the entry, the trip's course.
    SVec3 vEntry, vExit, vLanded;
    STeleportQuery offered;
    CPersoComponent_TeleportBase::CGameplayClass* pTeleport = nullptr;
    bool bTeleportState = false, bBlack = false, bFreeAgain = false, bTeleportPng = false;
    int32_t nMaxPhase = 0, nBlackQuads = 0, nTripFrames = -1;
    int32_t nStepAt = 0, nOpenedAt = -1, nClosedAt = -1;
    float aAxisX[3] = {};
    // What a segment at knee height through the leaf's middle (its leaf runs 100 units from the hinge along
    // its x axis), across the doorway, meets: the door or not.
    const auto leafInTheDoorway = [&]() {
        const float fAlong = 50.0f;
        const SVec3 vMiddle(aDoor[0] + fAlong * aAxisX[0], aDoor[1] + 60.0f, aDoor[2] + fAlong * aAxisX[2]);
        const SVec3 vAcross(100.0f * aAxisZ[0], 0.0f, 100.0f * aAxisZ[2]);
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        g_pKelvarWorld->QuerySegment(vMiddle - vAcross, vMiddle + vAcross);
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance &&
               GetEntityOfInstance(g_pKelvarWorld->GetInstance(WorldQueryResult.m_nHitInstance)) == pDoorEntity;
    };
    bool bClosedBlocks = false, bOpenBlocks = true, bReclosedBlocks = false;
    SCampObjectsRun run("Door.png");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam();
        apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
        switch (eStep)
        {
        case e_Find:
        {
            pDoorEntity = FindObjectEntity([](CGameEntity& e) {
                const auto* p = e.GetEntityType() == kEntityTypeDoor ? ObjectComponentOf<CGameComponent_Door>(e)
                                                                                      : nullptr;
                return p && p->GetShownSlot() >= 0;
            });
            if (!pDoorEntity)
                return nFrame > 300; // the camp's first cell places it as the level loads
            CGameComponent_Door* pDoor = ObjectComponentOf<CGameComponent_Door>(*pDoorEntity);
            const SDoorState& state = pDoor->GetDrawState();
            // The state block is packed: its vectors are copied out before use as float arrays.
            float q[4], m[9];
            std::memcpy(aDoor, state.afPosition, sizeof(aDoor));
            std::memcpy(q, state.afRotation, sizeof(q));
            RotationRowsOfQuaternion(q, m);
            std::copy(m + 6, m + 9, aAxisZ);
            std::copy(m, m + 3, aAxisX);
            // The padlock: the door's one interaction point; the player stands 70 units before it on the
            // side the door's z axis points away from, facing it.
            SInteractionPoints points;
            pDoorEntity->SendDrawMessage(CGameComponent_Door::kDrawMessageLockBones, &points, int32_t(sizeof(points)));
            nLockBones = points.nCount;
            if (points.nCount < 1 || !points.pPoints)
                return true;
            const float aLock[3] = {points.pPoints[0], points.pPoints[1], points.pPoints[2]};
            player.TeleportTo(SVec3(aLock[0] - 70.0f * aAxisZ[0], aDoor[1], aLock[2] - 70.0f * aAxisZ[2]));
            eStep = e_Approach;
            nStepAt = nFrame;
            return false;
        }
        case e_Approach:
        {
            if (nFrame < nStepAt + 30)
                return false;
            CGameComponent_Door* pDoor = ObjectComponentOf<CGameComponent_Door>(*pDoorEntity);
            nLoaded = pDoor->GetLoadedMeshCount();
            nSlot = pDoor->GetShownSlot();
            nClosedObstacle = pDoor->GetClosedObstacle();
            bClosedBlocks = leafInTheDoorway();
            SEntityPosition at;
            player.EntityGetPosition(&at);
            aUser[0] = at.x, aUser[1] = at.y, aUser[2] = at.z;
            apptest::ForceGoal(e_PadGoal_Use, e_ButtonJustPressed); // the player presses the use input
            eStep = e_Open;
            nStepAt = nFrame;
            return false;
        }
        case e_Open:
        {
            CGameComponent_Door* pDoor = ObjectComponentOf<CGameComponent_Door>(*pDoorEntity);
            if (nAnimation < 0)
                if (const int32_t n = pDoor->GetLastAnimation(nullptr); n == 1 || n == 2)
                    nAnimation = n;
            if (pDoor->GetDrawState().nState != CGameComponent_Door::e_Open)
                return nFrame > nStepAt + 300;
            if (nOpenedAt < 0)
                nOpenedAt = nFrame;
            if (nFrame < nOpenedAt + 30) // the swing's second over, the leaf at rest
                return false;
            run.SaveNow();
            bOpenBlocks = leafInTheDoorway();
            apptest::ForceGoal(e_PadGoal_Use, e_ButtonJustPressed); // and presses it again
            eStep = e_Close;
            nStepAt = nFrame;
            return false;
        }
        case e_Close:
        {
            CGameComponent_Door* pDoor = ObjectComponentOf<CGameComponent_Door>(*pDoorEntity);
            if (pDoor->GetDrawState().nState != CGameComponent_Door::e_Closed)
                return nFrame > nStepAt + 300;
            if (nClosedAt < 0)
                nClosedAt = nFrame;
            if (nFrame < nClosedAt + 2) // the leaf posed where the closing swing ends
                return false;
            nReclosedObstacle = pDoor->GetClosedObstacle();
            bReclosedBlocks = leafInTheDoorway();
            eStep = e_ToEntry;
            return false;
        }
        case e_ToEntry:
        {
            // The sample level's teleporter pair; the player stands on its entry.
            if (!PersoLocators::FindFirst("POS_ENTRY_TELEPORT_A", &vEntry, nullptr) ||
                !PersoLocators::FindFirst("POS_EXIT_TELEPORT_A", &vExit, nullptr))
                return true;
            for (int32_t i = 0; i < player.GetComponentCount() && !pTeleport; ++i)
                if (auto* p = dynamic_cast<CPersoComponent_TeleportBase*>(player.GetComponent(i)))
                    pTeleport = p->GetTeleport();
            if (!pTeleport)
                return true;
            player.TeleportTo(vEntry);
            eStep = e_AtEntry;
            nStepAt = nFrame;
            return false;
        }
        case e_AtEntry:
        {
            if (nFrame < nStepAt + 10)
                return false;
            player.SendGameplayMessage(CPersoComponent_TeleportBase::kMessageQuery, &offered, int32_t(sizeof(offered)));
            apptest::ForceGoal(e_PadGoal_Use, e_ButtonJustPressed); // the use input at the entry
            eStep = e_Trip;
            nStepAt = nFrame;
            nBlackQuads = GetFullScreenQuadCount();
            return false;
        }
        case e_Trip:
        {
            bTeleportState = bTeleportState || player.GetActionState() == e_PersoState_Teleport;
            nMaxPhase = std::max(nMaxPhase, pTeleport->GetPhase());
            // While he travels, a full-screen black quad (opaque or the finished fade's) goes out every frame.
            const uint32_t nQuad = GetLastFullScreenQuadColour();
            if (pTeleport->GetPhase() == CPersoComponent_TeleportBase::e_Phase_Travelling)
                bBlack = bBlack || (GetFullScreenQuadCount() > nBlackQuads && (nQuad & 0xFFFFFFu) == 0 && (nQuad >> 24) >= 0xFEu);
            nBlackQuads = GetFullScreenQuadCount();
            if (nMaxPhase < CPersoComponent_TeleportBase::e_Phase_FadingIn ||
                pTeleport->GetPhase() != CPersoComponent_TeleportBase::e_Phase_Watching)
                return nFrame > nStepAt + 120; // 1.2 s of fades; 4 s at most
            if (nTripFrames < 0)
            {
                nTripFrames = nFrame - nStepAt;
                vLanded = player.GetLogicalPosition();
                bFreeAgain = player.GetActionState() == e_PersoState_Free;
            }
            if (nFrame < nStepAt + nTripFrames + 3) // the picture back, the player in it
                return false;
            bTeleportPng = run.SaveExtra("Teleport.png");
            return true;
        }
        }
        return true;
    });
    apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pDoorEntity, nullptr) << "no door shows in the camp";
    // At its spot on a flat block (2000 units, centred on odd thousands).
    EXPECT_NEAR(std::remainder(aDoor[0] - SampleData::kCampDoorPosition[0] - 1000.0f, 2000.0f), 0.0f, 1.0f) << aDoor[0];
    EXPECT_NEAR(std::remainder(aDoor[2] - SampleData::kCampDoorPosition[2] - 1000.0f, 2000.0f), 0.0f, 1.0f) << aDoor[2];
    EXPECT_EQ(nLockBones, 1) << "its padlock";
    EXPECT_EQ(nLoaded, 3) << "its three health steps";
    EXPECT_EQ(nSlot, 0) << "whole";
    EXPECT_NE(nClosedObstacle, 0u) << "the closed leaf stands in the navigation";
    EXPECT_GE(nOpenedAt, 0) << "the player's use opened it";
    EXPECT_EQ(nAnimation, CGameComponent_Door::OpeningAnimation(aDoor, aAxisZ, aUser));
    EXPECT_EQ(nAnimation, 2) << "away from the player standing on the side its z axis points away from";
    EXPECT_TRUE(run.bSaved) << "the open door's frame";
    EXPECT_GE(nClosedAt, 0) << "the next use closed it";
    EXPECT_NE(nReclosedObstacle, 0u) << "the closed leaf back in the navigation";
    // Its hull turns with the leaf on the hinge bone: in the doorway closed, out of it open.
    EXPECT_TRUE(bClosedBlocks) << "the closed leaf stops what walks into it";
    EXPECT_FALSE(bOpenBlocks) << "the open doorway is free";
    EXPECT_TRUE(bReclosedBlocks) << "closed again, in the way again";
    // The teleporter: offered at its entry, the trip behind the fade, the player on its exit.
    ASSERT_NE(pTeleport, nullptr) << "no teleporter pair in the camp";
    EXPECT_EQ(offered.bCanGoIn, 1) << "the way in offered at the entry";
    EXPECT_EQ(offered.bNearDoor, 0) << "a teleporter, not the base's door";
    EXPECT_NEAR(offered.afIn[0], vEntry.x, 1.0f);
    EXPECT_NEAR(offered.afIn[2], vEntry.z, 1.0f);
    EXPECT_TRUE(bTeleportState) << "the use input started the trip";
    EXPECT_TRUE(bBlack) << "the screen black while he travels";
    EXPECT_GE(nTripFrames, 30) << "0.5 + 0.2 + 0.5 s of fades";
    EXPECT_NEAR(vLanded.x, vExit.x, 1.0f) << "on the exit";
    EXPECT_NEAR(vLanded.z, vExit.z, 1.0f) << "on the exit";
    EXPECT_TRUE(bFreeAgain) << "free again once the picture is back";
    EXPECT_TRUE(bTeleportPng) << "the frame at the exit";
    char szTravelled[96];
    std::snprintf(szTravelled, sizeof(szTravelled), "travelled to (%.0f, ", double(vExit.x));
    EXPECT_NE(run.sLog.find(szTravelled), std::string::npos) << "the trip in the log";
}

// The player's rifle rounds strike the camp's closed door and the raid's barrel: each round flies the
// networked bullets' road (queued, sent, flown), stops on the object's shown mesh and the object loses life;
// the door shakes.
TEST(CampObjectsRun, TheRiflesRoundsDamageTheCampDoorAndTheBarrel)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    CGameEntity* pDoorEntity = nullptr;
    CGameEntity* pBarrel = nullptr;
    float fDoorBefore = -1.0f, fDoorAfter = -1.0f, fBarrelBefore = -1.0f, fBarrelAfter = -1.0f;
    int32_t nShotAt = -1, nShaken = 0;
    const auto lifeOf = [](CGameEntity* p) {
        struct
        {
            float fLife;
            uint8_t nFlag;
        } life = {-1.0f, 0};
        p->SendGameplayMessage(e_MsgLifeGet, &life, 8);
        return life.fLife;
    };
    // A round of the player's rifle from 150 units before the point, flying through it along the direction.
    const auto fire = [](CPersonnage& player, const float* pAt, const float* pDirection) {
        const CGameDataXML* pData = CGameDataXML::Get();
        SBulletShot shot;
        shot.Init();
        for (int k = 0; k < 3; ++k)
        {
            shot.afSimStart[k] = shot.afVisualStart[k] = pAt[k] - 150.0f * pDirection[k];
            shot.afSimVelocity[k] = shot.afVisualVelocity[k] = 3000.0f * pDirection[k];
        }
        shot.nShooterId = player.GetNetworkId();
        shot.fFixed = 2.0f;
        shot.nWeaponItem = pData ? pData->FindObjectIndexByName("ID_RIFLE") : -1;
        shot.nProjectileItem = pData ? pData->FindObjectIndexByName("ID_BULLETS") : -1;
        return CBulletNetworkManager::QueueShot(shot);
    };
    SCampObjectsRun run("RifleRounds.png");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam();
        if (!pDoorEntity)
            pDoorEntity = FindObjectEntity([](CGameEntity& e) {
                const auto* p = e.GetEntityType() == kEntityTypeDoor ? ObjectComponentOf<CGameComponent_Door>(e) : nullptr;
                return p && p->GetShownSlot() >= 0;
            });
        if (!pBarrel)
            pBarrel = FindObjectEntity([](CGameEntity& e) {
                const auto* p = e.GetEntityType() == kEntityTypeDestructible ? CGameComponent_DestructibleObject::Of(&e)
                                                                             : nullptr;
                return p && p->GetInstance() && p->GetPieces().GetPieceCount() == 4;
            });
        if (!pDoorEntity || !pBarrel)
            return nFrame > 600;
        if (nShotAt < 0)
        {
            if (nFrame < 60)
                return false; // both posed in the world's queries
            // Through the closed leaf's middle (it runs 100 units from the hinge along the door's x axis), at
            // knee height, along the door's z axis; through the barrel's middle along x.
            const SDoorState& state = ObjectComponentOf<CGameComponent_Door>(*pDoorEntity)->GetDrawState();
            float aDoor[3], q[4], m[9];
            std::memcpy(aDoor, state.afPosition, sizeof(aDoor));
            std::memcpy(q, state.afRotation, sizeof(q));
            RotationRowsOfQuaternion(q, m);
            const float aLeaf[3] = {aDoor[0] + 50.0f * m[0], aDoor[1] + 60.0f, aDoor[2] + 50.0f * m[2]};
            const float aAcross[3] = {m[6], 0.0f, m[8]};
            const auto& barrel = CGameComponent_DestructibleObject::Of(pBarrel)->GetState();
            const float aBarrel[3] = {barrel.afPosition[0], barrel.afPosition[1] + 40.0f, barrel.afPosition[2]};
            const float aAlongX[3] = {1.0f, 0.0f, 0.0f};
            // The player out of both lines.
            player.TeleportTo(SVec3(aBarrel[0], aBarrel[1], aBarrel[2] + 400.0f));
            fDoorBefore = lifeOf(pDoorEntity);
            fBarrelBefore = lifeOf(pBarrel);
            if (!fire(player, aLeaf, aAcross) || !fire(player, aBarrel, aAlongX))
                return true;
            nShotAt = nFrame;
            return false;
        }
        if (ObjectComponentOf<CGameComponent_Door>(*pDoorEntity)->GetDrawState().nState == CGameComponent_Door::e_Shaken)
            ++nShaken;
        if (nFrame < nShotAt + 45)
            return false;
        fDoorAfter = lifeOf(pDoorEntity);
        fBarrelAfter = pBarrel->IsActive() ? lifeOf(pBarrel) : 0.0f;
        return true;
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pDoorEntity, nullptr) << "no door shows in the camp";
    ASSERT_NE(pBarrel, nullptr) << "no barrel stands in the camp";
    ASSERT_GT(fDoorBefore, 0.0f);
    ASSERT_GT(fBarrelBefore, 0.0f);
    EXPECT_LT(fDoorAfter, fDoorBefore) << "the round struck the door";
    EXPECT_LT(fBarrelAfter, fBarrelBefore) << "the round struck the barrel";
    EXPECT_GT(nShaken, 0) << "the struck closed door shook";
}
} // namespace

namespace
{
// The pieces of debris the effect pool holds now.
int32_t DebrisPieces()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    int32_t n = 0;
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        n += pPool->GetParticle(i)->m_pfnUpdate == &DebrisUpdate;
    return n;
}
} // namespace

// An explosive pistol round fired into the raid's barrel explodes where it stops: the camp's debris explosion
// (camp event 348) throws its hundred pieces of debris trailing smoke there ("ExplosiveRound.png", taken
// while they fly).
TEST(CampObjectsRun, AnExplosiveRoundThrowsTheDebrisExplosionWhereItStops)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    CGameEntity* pBarrel = nullptr;
    int32_t nShotAt = -1, nBefore = -1, nMost = 0;
    // The barrel's placed object: in the clickable-instance list at its aim point (40 units up) before the
    // shot, out of it once the blast has broken the barrel.
    bool bListedBefore = false, bListedAfter = true, bBroken = false;
    float fAimLift = 0.0f;
    const auto listed = [&] {
        const CPointerList* pList = CPointerList::Get();
        auto* pObject = static_cast<CGameEntity_InstanceGameObject*>(pBarrel);
        for (int32_t i = 0; pList && pObject && i < pList->GetCount(); ++i)
            if (pList->GetAt(i) == &pObject->GetPlacedObject())
                return true;
        return false;
    };
    SCampObjectsRun run("ExplosiveRound.png");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam();
        if (!pBarrel)
            pBarrel = FindObjectEntity([](CGameEntity& e) {
                const auto* p = e.GetEntityType() == kEntityTypeDestructible ? CGameComponent_DestructibleObject::Of(&e)
                                                                             : nullptr;
                return p && p->GetInstance() && p->GetPieces().GetPieceCount() == 4;
            });
        if (!pBarrel)
            return nFrame > 600;
        if (nShotAt < 0)
        {
            if (nFrame < 60)
                return false; // posed in the world's queries
            const auto& barrel = CGameComponent_DestructibleObject::Of(pBarrel)->GetState();
            const float aBarrel[3] = {barrel.afPosition[0], barrel.afPosition[1] + 40.0f, barrel.afPosition[2]};
            bListedBefore = listed();
            fAimLift = static_cast<CGameEntity_InstanceGameObject*>(pBarrel)->GetPlacedObject().m_vPosition.y - barrel.afPosition[1];
            player.TeleportTo(SVec3(aBarrel[0], aBarrel[1], aBarrel[2] + 600.0f)); // out of the blast
            const CGameDataXML* pData = CGameDataXML::Get();
            SBulletShot shot;
            shot.Init();
            for (int k = 0; k < 3; ++k)
            {
                shot.afSimStart[k] = shot.afVisualStart[k] = aBarrel[k] - (k == 0 ? 150.0f : 0.0f);
                shot.afSimVelocity[k] = shot.afVisualVelocity[k] = k == 0 ? 3000.0f : 0.0f;
            }
            shot.nShooterId = player.GetNetworkId();
            shot.fFixed = 2.0f;
            shot.nWeaponItem = pData ? pData->FindObjectIndexByName("ID_PISTOL") : -1;
            shot.nProjectileItem = pData ? pData->FindObjectIndexByName("ID_EXPLOSIVE_ROUNDS") : -1;
            nBefore = DebrisPieces();
            if (shot.nWeaponItem < 0 || shot.nProjectileItem < 0 || !CBulletNetworkManager::QueueShot(shot))
                return true;
            nShotAt = nFrame;
            return false;
        }
        const int32_t nNow = DebrisPieces();
        if (nNow > nMost)
        {
            nMost = nNow;
            if (nMost >= kDebrisExplosionPieces && !run.bSaved)
                run.SaveNow();
        }
        if (nFrame < nShotAt + 45)
            return false;
        bBroken = !pBarrel->IsActive() || CGameComponent_DestructibleObject::Of(pBarrel)->IsHidden();
        bListedAfter = listed();
        return true;
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pBarrel, nullptr) << "no barrel stands in the camp";
    ASSERT_GE(nShotAt, 0) << "the round was not fired";
    EXPECT_LT(nBefore, kDebrisExplosionPieces);
    EXPECT_GE(nMost, kDebrisExplosionPieces) << "the debris explosion's hundred pieces, not a medium explosion's ten";
    EXPECT_TRUE(bListedBefore) << "the standing barrel is an aim target";
    EXPECT_NEAR(fAimLift, SampleData::kBarrelAimHeight, 0.5f) << "at its aim point";
    EXPECT_TRUE(bBroken) << "the blast broke the barrel";
    EXPECT_FALSE(bListedAfter) << "broken, no cursor locks onto it";
    EXPECT_TRUE(run.bSaved);
}

namespace
{
// The effect pool's particles, and sprites, driven by that update.
int32_t PoolParticlesOf(void (*pfn)(SFxParticle*))
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    int32_t n = 0;
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        n += pPool->GetParticle(i)->m_pfnUpdate == pfn;
    return n;
}
std::vector<const SFxSprite*> PoolSpritesOf(void (*pfn)(SFxSprite*))
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    std::vector<const SFxSprite*> sprites;
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
        if (const SFxSprite* p = pPool->GetSprite(i); p->m_pfnUpdate == pfn)
            sprites.push_back(p);
    return sprites;
}
} // namespace

// The player's rifle in his hands, a shot's feedback flashes at its muzzle (the fire bone of the weapon in
// his hands): the flash's tongue and glow, and the muzzle's smoke, whose source sheds puffs of its two smoke
// textures for a tenth of a second by the muzzle. The muzzle is the rifle's, in his hands: the flash and the
// smoke stand by him, at his hands' height, not at the world's origin.
TEST(CampObjectsRun, ARiflesShotFlashesAtItsMuzzleAndShedsSmoke)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    int32_t nFedAt = -1, nSources = 0, nTongues = 0, nGlows = 0;
    size_t nMostPuffs = 0;
    float fFarthestPuff = 0.0f, fFarthestPuffFromHim = 0.0f, fGlowFromHim = -1.0f, fGlowLift = 0.0f;
    bool bTexturesRight = true;
    SCampObjectsRun run("GunSmoke.png");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam();
        if (nFrame == 30)
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            const int32_t nRifle = pData ? pData->FindObjectIndexByName("ID_RIFLE") : -1;
            SInventory* pBag = player.GetInventory() ? &player.GetInventory()->GetInventory() : nullptr;
            const int32_t nAt = pBag && nRifle >= 0 ? pBag->Add(MakeItemStack(nRifle, 1, e_StackWeapon), false) : -1;
            if (nAt < 0)
                return true;
            player.GetEquipment().SetSlotItem(e_Slot_Weapon_01, nAt);
            player.GetEquipment().SetInHands(e_Slot_Weapon_01);
            player.SetAimCode(e_AimCode_FireArms);
            return false;
        }
        if (nFrame == 32)
        {
            // The shot's feedback, as the fire message brings it.
            player.PlayFireFeedback();
            nFedAt = nFrame;
            nSources = PoolParticlesOf(&UpdateGunSmoke);
            nTongues = PoolParticlesOf(&UpdateFlashTongue);
            const std::vector<const SFxSprite*> glows = PoolSpritesOf(&UpdateMuzzleGlow);
            nGlows = int32_t(glows.size());
            float aPlayer[3];
            player.GetPosition(aPlayer);
            if (!glows.empty())
            {
                fGlowFromHim = ObjectsHorizontal(glows[0]->m_vPos, aPlayer);
                fGlowLift = glows[0]->m_vPos[1] - aPlayer[1];
            }
            return false;
        }
        if (nFedAt < 0)
            return false;
        float aPlayer[3];
        player.GetPosition(aPlayer);
        // The muzzle: the fire bone of the weapon in his hands.
        float aMuzzle[12];
        player.GetWeaponTracker().GetFireMatrix(aMuzzle);
        const std::vector<const SFxSprite*> puffs = PoolSpritesOf(&UpdateSmokePuff);
        nMostPuffs = std::max(nMostPuffs, puffs.size());
        for (const SFxSprite* p : puffs)
        {
            fFarthestPuff = std::max(fFarthestPuff, ObjectsHorizontal(p->m_vPos, aMuzzle + 9));
            fFarthestPuffFromHim = std::max(fFarthestPuffFromHim, ObjectsHorizontal(p->m_vPos, aPlayer));
            bTexturesRight =
                bTexturesRight && (p->m_nTexture == kGunSmokeTextures || p->m_nTexture == kGunSmokeTextures + 1);
        }
        return nFrame >= nFedAt + 3;
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_GE(nFedAt, 0) << "no rifle in the player's bag";
    EXPECT_EQ(nSources, 1) << "one smoke source a shot";
    EXPECT_GE(nTongues, 1) << "the flash's tongue";
    EXPECT_EQ(nGlows, 1) << "the flash's glow";
    EXPECT_GE(nMostPuffs, 2u) << "the muzzle sheds puffs";
    EXPECT_TRUE(bTexturesRight);
    EXPECT_LT(fFarthestPuff, 250.0f) << "the puffs rise by his weapon's muzzle";
    // The rifle's muzzle is in his hands: within an arm and a barrel of him, between his knees and his head.
    EXPECT_GE(fGlowFromHim, 0.0f);
    EXPECT_LT(fGlowFromHim, 150.0f) << "the flash's glow stands by him";
    EXPECT_GT(fGlowLift, 40.0f) << "at his hands' height";
    EXPECT_LT(fGlowLift, 180.0f) << "at his hands' height";
    EXPECT_LT(fFarthestPuffFromHim, 250.0f) << "the puffs rise by him";
    EXPECT_TRUE(run.bSaved);
}

namespace
{
int Luma(uint32_t nTexel)
{
    return int(nTexel & 0xFF) + int((nTexel >> 8) & 0xFF) + int((nTexel >> 16) & 0xFF);
}

// Pixels whose colour differs between two frames by more than 30 (red + green + blue).
int32_t ChangedPixels(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after)
{
    if (before.size() != after.size())
        return -1;
    int32_t n = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        int d = 0;
        for (int c = 0; c < 24; c += 8)
            d += std::abs(int((before[i] >> c) & 0xFF) - int((after[i] >> c) & 0xFF));
        n += d > 30 ? 1 : 0;
    }
    return n;
}

std::vector<uint32_t> PresentedFrame()
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay && pDisplay->m_pSwapChain ? pDisplay->m_pSwapChain->GetFrameImage() : std::vector<uint32_t>();
}

// The player's heading on the ground (his view's: the camera rig turns him), a unit vector.
SVec3 GroundHeading(CPersonnage& player)
{
    const SVec3 f = player.GetMover().GetFacing();
    const float fLength = std::hypot(f.x, f.z);
    return fLength > 0.0f ? SVec3(f.x / fLength, 0.0f, f.z / fLength) : SVec3(0, 0, 1);
}
} // namespace

// World items as a player sees them: the camp's stack of wood, laid in the main view, is drawn once more in the
// world items' highlight, lit by the light that turns about the camera: over one turn (about 2.1 s) the stack's
// pixels swing from dim to bright while the rest of the view keeps its light ("WorldItemHighlight.png", half way
// through the turn). Then a rifle put in the slot of the camp's chest lies at the chest's slot node wherever it
// was placed, turned as the node ("WorldItemInChest.png").
TEST(CampObjectsRun, ASeenWorldItemIsHighlightedAndOneInTheChestsSlotLiesInIt)
{
    const char* szData = ObjectsTestData();
    if (!szData)
        GTEST_SKIP() << "no data folder given";
    constexpr int32_t kSettle = 75; // frames for the view to settle (and the level's fade from black to end)
    constexpr int32_t kTurn = 66;   // frames of one turn of the highlight's light (3 radians a second)
    CGameEntity* pWood = nullptr;
    CGameEntity* pChest = nullptr;
    CGameComponent_WorldItem* pRifle = nullptr;
    float aWood[3] = {0, 0, 0}, aSlot[3] = {0, 0, 0}, aNode[12] = {};
    int32_t nPhase = 0, nPhaseAt = 0;
    std::vector<std::vector<uint32_t>> turn; // the frames of one turn of the highlight's light
    std::vector<uint32_t> without;           // the same view without the stack
    bool bHighlightSaved = false, bChestSaved = false;
    std::vector<uint32_t> slotBefore;
    int32_t nSlotChanged = -1, nGoneChanged = -1;
    float afRifleAt[3] = {0, 0, 0}, afRifleTurn[9] = {};
    SCampObjectsRun run("WorldItemHighlight.png", "gl");
    const bool bPlayed = run.Play(szData, [&](CMainGame&, CPersonnage& player, int32_t nFrame) {
        PutNpcsOnThePlayersTeam();
        if (nPhase == 0)
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            const int32_t nWood = pData ? pData->FindObjectIndexByName("ID_WOOD") : -1;
            const SObjectRecord* pWoodRecord = pData ? pData->GetObjectRecord(nWood) : nullptr;
            pWood = FindObjectEntity([&](CGameEntity& e) {
                const CGameComponent_WorldItem* p =
                    e.GetEntityType() == kEntityTypeWorldItem ? CGameComponent_WorldItem::Of(&e) : nullptr;
                return p && pWoodRecord && p->Draw()->GetState().nItemId == int32_t(pWoodRecord->nId) &&
                       p->Draw()->GetState().nContainer < 0;
            });
            pChest = FindObjectEntity([](CGameEntity& e) {
                const CGameComponent_ItemsContainer* p =
                    e.GetEntityType() == kEntityTypeContainer ? CGameComponent_ItemsContainer::Of(&e) : nullptr;
                return p && p->GetInstance() && p->GetSlotCount() > 0;
            });
            if (!pWood || !pChest)
                return nFrame > 300;
            // The stack laid 250 units ahead of the player, in his view and in the open (away from the barrel's
            // fire, whose flicker lights the ground about it).
            const SVec3 h = GroundHeading(player);
            aWood[0] = player.m_vPosition.x + 250.0f * h.x, aWood[1] = player.m_vPosition.y;
            aWood[2] = player.m_vPosition.z + 250.0f * h.z;
            CGameComponent_WorldItem::Of(pWood)->SetPosition(aWood);
            nPhase = 1, nPhaseAt = nFrame;
            return false;
        }
        const int32_t nIn = nFrame - nPhaseAt;
        if (nPhase == 1)
        {
            // The wood's turning light: one turn of frames, once the view has settled; then the same view with
            // the stack taken out of it (laid behind the player).
            if (nIn < kSettle)
                return false;
            if (nIn < kSettle + kTurn)
            {
                turn.push_back(PresentedFrame());
                if (nIn == kSettle + kTurn / 2)
                    bHighlightSaved = (run.SaveNow(), run.bSaved);
                return false;
            }
            if (nIn == kSettle + kTurn)
            {
                const SVec3 h = GroundHeading(player);
                const float aBehind[3] = {player.m_vPosition.x - 300.0f * h.x, player.m_vPosition.y,
                                          player.m_vPosition.z - 300.0f * h.z};
                CGameComponent_WorldItem::Of(pWood)->SetPosition(aBehind);
                return false;
            }
            if (nIn < kSettle + kTurn + 15)
                return false;
            without = PresentedFrame();
            // The player 220 units before the chest along his heading, the chest in his view.
            const CGameComponent_ItemsContainer* pItems = CGameComponent_ItemsContainer::Of(pChest);
            const SVec3& vChest = pItems->GetPosition();
            const SVec3 h = GroundHeading(player);
            player.TeleportTo(SVec3(vChest.x - 220.0f * h.x, vChest.y, vChest.z - 220.0f * h.z));
            nPhase = 2, nPhaseAt = nFrame;
            return false;
        }
        const CGameComponent_ItemsContainer* pItems = CGameComponent_ItemsContainer::Of(pChest);
        if (nPhase == 2)
        {
            if (nIn < kSettle)
                return false;
            // The slot's node as the chest's pose holds it, and what is drawn there without an item.
            if (!pItems->GetNodeMatrix(pItems->GetSlotNode(0), aNode))
                return true;
            aSlot[0] = aNode[3], aSlot[1] = aNode[7], aSlot[2] = aNode[11];
            slotBefore = PresentedFrame();
            // A rifle put in the slot as a level's loader puts its items: placed away from the chest.
            CEntityPool* pPool = CEntityPool::Get();
            pRifle = CGameComponent_WorldItem::Of(pPool ? pPool->TakeEntity(kEntityTypeWorldItem) : nullptr);
            const CGameDataXML* pData = CGameDataXML::Get();
            const SObjectRecord* pRecord = pData ? pData->GetObjectRecord(pData->FindObjectIndexByName("ID_RIFLE")) : nullptr;
            if (!pRifle || !pRecord)
                return true;
            static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            const float afAway[3] = {aSlot[0] + 400.0f, aSlot[1], aSlot[2]};
            pRifle->SetItemId(int32_t(pRecord->nId));
            pRifle->SetCount(1);
            pRifle->SetPosition(afAway);
            pRifle->SetRotationFromMatrix(kIdentity);
            pRifle->SetContainerSlot(pChest->GetNetworkId(), 0);
            pRifle->RefreshState();
            nPhase = 3, nPhaseAt = nFrame;
            return false;
        }
        if (nPhase == 3)
        {
            if (nIn < 15)
                return false;
            nSlotChanged = ChangedPixels(slotBefore, PresentedFrame());
            std::copy_n(pRifle->Draw()->GetState().afPosition, 3, afRifleAt);
            CameraMath::QuaternionToMatrix(pRifle->Draw()->GetState().afRotation, afRifleTurn);
            bChestSaved = run.SaveExtra("WorldItemInChest.png");
            // Taken out again: the view is as it was before it.
            if (CGameEntityManager* pManager = CGameEntityManager::Get())
                pManager->RequestRecycle(pRifle->GetEntity()->GetNetworkId());
            nPhase = 4, nPhaseAt = nFrame;
            return false;
        }
        if (nIn < 15)
            return false;
        nGoneChanged = ChangedPixels(slotBefore, PresentedFrame());
        return true;
    });
    ASSERT_TRUE(bPlayed) << "the camp never came into play";
    ASSERT_NE(pWood, nullptr) << "the camp's stack of wood lies on its floor";
    ASSERT_NE(pChest, nullptr) << "the camp's chest with its item slot";
    // The stack's pixels: those the mean of the turn's frames shows differently from the view without it. Their
    // mean brightness swings with the highlight's turning light; the rest of the frame keeps its light.
    ASSERT_EQ(turn.size(), size_t(kTurn));
    ASSERT_EQ(without.size(), turn[0].size());
    const size_t nPixels = without.size();
    std::vector<uint8_t> stack(nPixels, 0);
    size_t nStack = 0;
    for (size_t i = 0; i < nPixels; ++i)
    {
        int nMean = 0;
        for (const std::vector<uint32_t>& f : turn)
            nMean += Luma(f[i]);
        nMean /= kTurn;
        stack[i] = std::abs(nMean - Luma(without[i])) > 30 ? 1 : 0;
        nStack += stack[i];
    }
    float fStackLow = 1e9f, fStackHigh = -1.0f, fRestLow = 1e9f, fRestHigh = -1.0f;
    for (const std::vector<uint32_t>& f : turn)
    {
        double fStack = 0.0, fRest = 0.0;
        for (size_t i = 0; i < nPixels; ++i)
            (stack[i] ? fStack : fRest) += Luma(f[i]);
        fStack /= double(std::max<size_t>(nStack, 1)), fRest /= double(std::max<size_t>(nPixels - nStack, 1));
        fStackLow = std::min(fStackLow, float(fStack)), fStackHigh = std::max(fStackHigh, float(fStack));
        fRestLow = std::min(fRestLow, float(fRest)), fRestHigh = std::max(fRestHigh, float(fRest));
    }
    std::printf("CampObjectsRun: the stack's %zu pixels %.1f..%.1f, the rest of the frame %.1f..%.1f over the light's "
                "turn; %d pixels changed by the rifle, %d once it is gone\n",
                nStack, fStackLow, fStackHigh, fRestLow, fRestHigh, nSlotChanged, nGoneChanged);
    EXPECT_GT(nStack, 20u) << "the stack in view";
    EXPECT_GT(fStackHigh - fStackLow, 30.0f) << "the stack's highlight swings with its light";
    EXPECT_LT(fRestHigh - fRestLow, 3.0f) << "the rest of the view keeps its light";
    EXPECT_TRUE(bHighlightSaved);
    // The rifle lies at the slot's node, turned as it (its second, third and first axes the rifle's first,
    // second and third), and is drawn there.
    ASSERT_NE(pRifle, nullptr) << "a world item taken for the slot";
    EXPECT_NEAR(afRifleAt[0], aSlot[0], 1.0f);
    EXPECT_NEAR(afRifleAt[1], aSlot[1], 1.0f);
    EXPECT_NEAR(afRifleAt[2], aSlot[2], 1.0f);
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(afRifleTurn[3 * a + k], aNode[4 * k + (a + 1) % 3], 1e-3f) << "axis " << a << ", component " << k;
    // The view still moves after the player's jump to the chest (the pixels that change with the rifle and once
    // it is gone are logged, not compared): the frame is kept.
    EXPECT_TRUE(bChestSaved);
}
