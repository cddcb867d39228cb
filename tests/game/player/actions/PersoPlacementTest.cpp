// Camp building placement: a spot is valid only with a full navigation path to it, no character, world
// polygon or blocking building inside the building's boxes, and a floor close under their corners; the
// host checks the sender's ownership and build right and the spot again before it creates the building.
#include "game/player/actions/PersoPlacement.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/WorldFixture.h"
#include "game/camp/services/CampManager.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/navigation/NavMeshBuilder.h"
#include "game/player/character/Personnage.h"
#include "net/session/NetworkRights.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
constexpr int32_t kRequesterId = 10100;
// Serves both as the pool the building is drawn from and as the entity type in the request, so the
// two have to stay equal.
constexpr int32_t kWorkshopPool = 2010;

void AddGround(CNavMeshBuilder& builder, float fX0, float fZ0, float fX1, float fZ1)
{
    // The corners run so that both triangles face up, provided the second x and z are greater than
    // the first. They share the diagonal from corner 0 to corner 2.
    const float verts[] = {fX0, 0.0f, fZ0, fX0, 0.0f, fZ1, fX1, 0.0f, fZ1, fX1, 0.0f, fZ0};
    const int32_t tris[] = {0, 1, 2, 0, 2, 3};
    builder.AddTriangles(verts, 4, tris, 2);
}

// The world: ground at 0 (x -100..1300, z -100..400) with a pillar wall at x = 800 (z 100..200), strips
// 51 and 49 lower beyond z = 400, and an island (x 1500..2000) that the navigation does not join.
class PersoPlacement : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        // The arena is process-wide and may already exist. The flag records whether this fixture
        // made it, and TearDown destroys it only in that case.
        m_bOwnArena = MorvaEngine::GetMainArena() == nullptr;
        if (m_bOwnArena)
        {
            ASSERT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
        }
        ASSERT_TRUE(InitCpuMeshTable(8, 32));
        SetCpuMeshLevelMode(false);
        ASSERT_TRUE(InitMeshTable(16, 4));
        CWorldBuilder builder({-200, -400, -200}, {2100, 10400, 800}, 8, 4, 4);
        builder.AddFloor(0.0f, -100, 1300, -100, 400);
        builder.AddFloor(-51.0f, -100, 700, 400, 700);
        builder.AddFloor(-49.0f, 700, 1300, 400, 700);
        builder.AddFloor(0.0f, 1500, 2000, -100, 400);
        builder.AddWallFacingMinusX(800, 0, 300, 100, 200);
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->LoadFromData(builder.Build(), "placement");
        m_pWorld->InitInstanceTable(16);
        m_pWorld->SetInstanceCount(0);

        m_Level.SetBlockGrid(std::make_unique<CBlockGrid>(1));
        CNavMeshBuilder nav(m_Level.GetBlockGrid()->GetNavMeshManager());
        // The navigation covers z 0 to 400 on two patches, with a gap from x = 1200 to 1600. The
        // island has ground and navigation of its own, so what fails there is only the path from
        // the player.
        AddGround(nav, 0, 0, 1200, 400);
        AddGround(nav, 1600, 0, 1900, 400);
        ASSERT_TRUE(nav.BuildTiledNavigation());

        SWorldDescriptionData world;
        SBuildingData workshop{"ID_WORKSHOP", "Workshop/Coll.cmh", {"Workshop/Display.cmh"}};
        // Only the workshop is unique. The shed is not, so the two definitions differ in whether a
        // second one may be placed.
        workshop.bUnique = true;
        workshop.bCollisionsWithBox = true;
        SBuildingData shed{"ID_SHED", "Shed/Coll.cmh", {"Shed/Display.cmh"}};
        shed.bCollisionsWithBox = true;
        world.workshops = {workshop, shed};
        // The definitions are written to a temporary folder and read back by the loader, so the
        // records under test are filled the way loaded data fills them.
        const std::string path = m_Folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && m_Data.LoadWorldDescription(path.c_str()));
        // Each ghost: one box node 100 x 90 x 100 about its origin.
        SCpuMeshNodeRecord node{};
        // Identity axes leave the box unturned. Half extents of 0.5, 0.45 and 0.5 stand for 100 x
        // 90 x 100 world units, so the mesh is written at a hundredth of the world's scale.
        node.m_mBoxAxes[0] = node.m_mBoxAxes[4] = node.m_mBoxAxes[8] = 1.0f;
        node.m_vBoxHalfExtents[0] = node.m_vBoxHalfExtents[2] = 0.5f;
        node.m_vBoxHalfExtents[1] = 0.45f;
        const CpuMeshHandle hCpu = CpuMeshAllocHandle();
        ASSERT_GE(CpuMeshAddNode(hCpu, "box_main", node), 0);
        SMeshRecordDesc mesh;
        mesh.m_nCpuMesh = hCpu;
        m_Ghost.m_nMesh = MeshAddRecord(mesh);
        ASSERT_GE(m_Ghost.m_nMesh, 0);
        // The loader gives out const records and no model is loaded here, so the cast puts the
        // same ghost instance into the first mesh of each building. m_Ghost has to live as long as
        // the records are used.
        for (int32_t i = 0; i < m_Data.GetBuildingCount(); ++i)
            const_cast<SBuildingRecord*>(m_Data.GetBuilding(i))->meshes[0].display.pInstance = &m_Ghost;

        CCampManager::Create();
        m_pPlayer = std::make_unique<CPersonnage>();
        // The player stands on the larger navigation patch. The path to a spot starts here, which
        // makes the island unreachable and the other spots reachable.
        Place(*m_pPlayer, SVec3(100, 0, 100));
    }
    void TearDown() override
    {
        m_pOther.reset();
        m_pPlayer.reset();
        CCampManager::Destroy();
        // The world goes before the mesh tables, the reverse of the order in which SetUp made
        // them.
        m_pWorld.reset();
        MeshClearRecords();
        MeshReleaseTable();
        FreeCpuMeshTable();
        if (m_bOwnArena)
            MorvaEngine::DestroyGlobalArenas();
        // The rights are process-wide. Peer 2 gets them all back here as well, so a test that
        // stops at a failed assertion after taking one away does not affect the next.
        Network::CNetworkRights::Get().SetPeerRights(2, Network::CNetworkRights::kAllRights);
        EntityLayerTest::TearDown();
    }
    static void Place(CPersonnage& player, const SVec3& v)
    {
        const float a[3] = {v.x, v.y, v.z};
        player.SetPosition(a, false);
    }
    uint32_t Id(const char* pName) const { return HashStringId(pName); }
    // Asks at height 0 and, unless told otherwise, without a turn. The x and z name the building's
    // centre, so an unturned box covers 50 units to each side.
    bool Valid(const char* pName, float x, float z, float fYaw = 0.0f)
    {
        return m_pPlayer->CanPlaceBuilding(Id(pName), SVec3(x, 0.0f, z), fYaw);
    }
    // A second player standing at the point, listed for this frame.
    void StandAt(const SVec3& v)
    {
        m_pOther = std::make_unique<CPersonnage>();
        Place(*m_pOther, v);
        // Listed before the swap, so the character is in the current list for the check that
        // follows. Any earlier second player is destroyed when the new one is assigned.
        m_pOther->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
    }

    testsupport::CTempRunFolder m_Folder;
    CGameDataXML m_Data;
    CGameLevel m_Level;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    CMorvaInstance m_Ghost;
    std::unique_ptr<CPersonnage> m_pPlayer;
    std::unique_ptr<CPersonnage> m_pOther;
    bool m_bOwnArena = false;
};

TEST_F(PersoPlacement, ASpotNeedsAFullPathClearBoxesAndAFloorUnderThem)
{
    EXPECT_TRUE(Valid("ID_SHED", 400, 200));
    EXPECT_FALSE(Valid("ID_SHED", 1750, 200)) << "the island: only a partial path reaches it";
    // The box covers x 750 to 850 and z 100 to 200, so the wall at x = 800 runs right through it.
    EXPECT_FALSE(Valid("ID_SHED", 800, 150)) << "the pillar stands inside the box";
    // The box covers z 320 to 420 and the ground ends at 400, so the two far corners are over the
    // lower strip. At x = 300 that strip is 51 down, at x = 1000 it is 49 down, and the accepted
    // difference lies between the two.
    EXPECT_FALSE(Valid("ID_SHED", 300, 370)) << "two corners hang 51 lower than the others";
    EXPECT_TRUE(Valid("ID_SHED", 1000, 370)) << "49 lower is still close enough";
    EXPECT_FALSE(Valid("ID_NOTHING", 400, 200)) << "an unknown definition";
    // Two swaps empty both the current and the pending list, so the character added next is the
    // only one in the check.
    CCharacterMessage::SwapFrameLists();
    CCharacterMessage::SwapFrameLists();
    // The shed at x = 400 covers 350 to 450, so the character at 440 is inside. At x = 600 the box
    // starts at 550 and he is 110 units short of it.
    StandAt(SVec3(440, 0, 200));
    EXPECT_FALSE(Valid("ID_SHED", 400, 200)) << "a character inside";
    EXPECT_TRUE(Valid("ID_SHED", 600, 200)) << "a character away from the spot";
}

TEST_F(PersoPlacement, BlockingBuildingsRefuseOnlyWhenTheirBoxesMeet)
{
    CCampManager::SBuilding shed;
    shed.nEntityType = kWorkshopPool;
    shed.nBuildingId = Id("ID_SHED");
    shed.vPosition = SVec3(400, 50, 200);
    // The turned corner reaches x = 470.7. A workshop at 515 starts at 465 and overlaps it; one at
    // 525 starts at 475 and does not. An unturned shed would end at 450 and block neither, so the
    // test fails if the yaw is ignored.
    shed.fYaw = 0.7853982f; // turned: its corner reaches 70.7 along x
    CCampManager::Get()->AddBuilding(shed);
    EXPECT_FALSE(Valid("ID_WORKSHOP", 515, 200)) << "corner into the face";
    EXPECT_TRUE(Valid("ID_WORKSHOP", 525, 200)) << "the corner stops short of the face";
}

// The presentation of a placed building as the player asks it: where it stands (171) and the instance of
// its first mesh slot (135).
class CPlacedBuildingDraw : public CGC_DrawInterface
{
public:
    // The answers are read from the fields at each query, so a test moves, turns or hides the
    // building by assigning them between calls.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgBuildingInfo && nLength >= int32_t(sizeof(SBuildingInfo)))
        {
            auto* pInfo = static_cast<SBuildingInfo*>(pPayload);
            pInfo->aPosition[0] = vAt.x, pInfo->aPosition[1] = vAt.y, pInfo->aPosition[2] = vAt.z;
            pInfo->fRotation = fYaw;
            pInfo->bFlag = bPresented ? 1 : 0;
        }
        else if (nId == CGameComponent_Building::CDrawClass::kMessageSlotInstance && nLength >= 16)
            *static_cast<CMorvaInstance**>(pPayload) = pInstance;
    }
    SVec3 vAt;
    float fYaw = 0.0f;
    bool bPresented = true;
    // Borrowed from the test. Null stands for a building whose first mesh slot has no instance.
    CMorvaInstance* pInstance = nullptr;
};

// The player stands inside a building's boxes (100 x 90 x 100 about its origin, widened by his radius and
// 50 more): turned by the building's yaw, and never for a building not yet presented or without a mesh.
TEST_F(PersoPlacement, ThePlayerIsInsideAnEntitysBoxesWhereTheEntityStands)
{
    CTestEntity entity;
    auto* pDraw = new CPlacedBuildingDraw;
    entity.AddComponent(new CGameComponent(e_ComponentKind_Building, nullptr, pDraw));
    pDraw->vAt = SVec3(400, 0, 200);
    pDraw->pInstance = &m_Ghost;
    // Half the box, the player's radius and the extra 50 units: the distance from the centre to
    // the widened face. The cases lie 2 units to either side of it, so a small error in the sum
    // shows.
    const float fReach = 50.0f + m_pPlayer->GetRadius() + 50.0f;
    const struct
    {
        SVec3 vPlayer;
        float fYaw;
        bool bInside;
        const char* pWhere;
    } cases[] = {
        {{400, 0, 200}, 0.0f, true, "at its centre"},
        {{400 + fReach - 2.0f, 0, 200}, 0.0f, true, "just within the widened face"},
        {{400 + fReach + 2.0f, 0, 200}, 0.0f, false, "just beyond it"},
        {{400 + fReach + 12.0f, 0, 200}, 0.7853982f, true, "turned: its corner reaches further"},
        {{900, 0, 200}, 0.0f, false, "far away"},
    };
    // The same entity is used for all the cases. Its yaw is set before each question, so no case
    // inherits the turn of the one before.
    for (const auto& c : cases)
    {
        pDraw->fYaw = c.fYaw;
        Place(*m_pPlayer, c.vPlayer);
        EXPECT_EQ(m_pPlayer->IsInsideEntityBoxes(entity), c.bInside) << c.pWhere;
    }
    // Back at the centre and unturned, where the first case said yes, so each refusal below comes
    // from the one thing changed before it.
    Place(*m_pPlayer, SVec3(400, 0, 200));
    pDraw->fYaw = 0.0f;
    pDraw->bPresented = false;
    EXPECT_FALSE(m_pPlayer->IsInsideEntityBoxes(entity)) << "not presented yet";
    pDraw->bPresented = true;
    pDraw->pInstance = nullptr;
    EXPECT_FALSE(m_pPlayer->IsInsideEntityBoxes(entity)) << "no instance";
    CMorvaInstance bare;
    pDraw->pInstance = &bare;
    EXPECT_FALSE(m_pPlayer->IsInsideEntityBoxes(entity)) << "no mesh";
}

TEST_F(PersoPlacement, TheHostChecksTheSenderTheRequestAndTheSpotAgain)
{
    JoinSession(0);
    // The requester: a player owned by peer 2, as the host sees it.
    m_pDispatcher->RegisterOwner(2, kRequesterId, kEntityTypePlayer);
    // The player takes the id registered to peer 2, so the host can find him as the requester and
    // compare his owner with the sender.
    m_pPlayer->SetNetworkId(kRequesterId);
    ASSERT_TRUE(m_pManager->Add(m_pPlayer.get()));
    // The building waiting in the pool is the one the host hands out. The component added to it
    // logs the messages it receives when it is placed.
    CTestEntity* pBuilding = Pooled(kWorkshopPool);
    auto* pLog = new CTestComponent(43, 0);
    pBuilding->AddComponent(pLog);
    m_pPool->SetLoadTimeIds(1);

    SBuildingPlacement request;
    request.nRequester = kRequesterId;
    request.nBuildingId = int32_t(Id("ID_WORKSHOP"));
    request.nEntityType = kWorkshopPool;
    request.afPosition[0] = 400.0f;
    request.afPosition[2] = 200.0f;
    uint8_t bRefused = 0;
    // Each row spoils one thing and leaves the others good, so a refusal can only come from the
    // check the row names.
    const struct
    {
        int32_t nEntityType;
        float fYaw;
        uint8_t nSender;
        const char* pWhy;
    } refusals[] = {
        {2013, 0.0f, 2, "an entity type other than 2010 and 2011"},
        {kWorkshopPool, std::numeric_limits<float>::quiet_NaN(), 2, "a yaw that is not a number"},
        {kWorkshopPool, 0.0f, 0, "a sender that does not own the requester"},
    };
    for (const auto& r : refusals)
    {
        request.nEntityType = r.nEntityType;
        request.fYaw = r.fYaw;
        EXPECT_EQ(m_pPlayer->PlaceRequestedBuilding(request, r.nSender, &bRefused), 0) << r.pWhy;
    }
    request.nEntityType = kWorkshopPool;
    request.fYaw = 0.0f;
    // Clears one bit and leaves the other rights, so the refusal is due to the build right alone.
    // All rights return right after.
    Network::CNetworkRights::Get().SetPeerRights(2, Network::CNetworkRights::kAllRights & ~(1u << Network::kRightLayDownBuildings));
    EXPECT_EQ(m_pPlayer->PlaceRequestedBuilding(request, 2, &bRefused), 0) << "without right 6";
    Network::CNetworkRights::Get().SetPeerRights(2, Network::CNetworkRights::kAllRights);

    // A character walked into the spot since the request left.
    StandAt(SVec3(420, 0, 200));
    EXPECT_EQ(m_pPlayer->PlaceRequestedBuilding(request, 2, &bRefused), 0);
    m_pOther.reset();
    // The character is destroyed but may still be listed until the lists have swapped twice. No
    // placement is checked in between.
    CCharacterMessage::SwapFrameLists();
    CCharacterMessage::SwapFrameLists();

    // The building item comes from the requester's inventory or something else, never another player's.
    Active(kRequesterId + 1, 3, kEntityTypePlayer); // peer 3's player
    m_pPool->SetLoadTimeIds(1);
    request.nC = kRequesterId + 1;
    EXPECT_EQ(m_pPlayer->PlaceRequestedBuilding(request, 2, &bRefused), 0) << "another player's item";
    // Nothing refused so far may have left a trace: the workshop is still unlisted before the good
    // request is sent.
    EXPECT_FALSE(CCampManager::Get()->IsBuildingListed(Id("ID_WORKSHOP")));
    request.nC = kRequesterId;

    // Success returns the building's id and a refusal returns 0, so the result alone tells them
    // apart.
    ASSERT_EQ(m_pPlayer->PlaceRequestedBuilding(request, 2, &bRefused), int32_t(Id("ID_WORKSHOP")));
    EXPECT_EQ(bRefused, 0);
    const auto& messages = pLog->Gameplay()->log.messages;
    EXPECT_NE(std::find(messages.begin(), messages.end(), e_RaidMsg_BuildingPlace), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), e_RaidMsg_BuildingId), messages.end());
    EXPECT_TRUE(CCampManager::Get()->IsBuildingListed(Id("ID_WORKSHOP")));

    // The workshop is unique: a second one is refused with the refused byte.
    EXPECT_EQ(m_pPlayer->PlaceRequestedBuilding(request, 2, &bRefused), 0);
    EXPECT_EQ(bRefused, 1);
}

TEST_F(PersoPlacement, ABadRecordIsDroppedAndAnsweredWithNothingPlaced)
{
    const uint8_t aShort[10] = {};
    // Ten bytes are fewer than the record's fields need, and the next call pairs a full length
    // with a null pointer. Each has to be turned down before any field is read.
    m_pPlayer->HandlePlacementRequest(aShort, sizeof(aShort));
    m_pPlayer->HandlePlacementRequest(nullptr, SBuildingPlacement::kBytes);
    EXPECT_FALSE(CCampManager::Get()->IsBuildingListed(Id("ID_WORKSHOP")));
}
} // namespace
