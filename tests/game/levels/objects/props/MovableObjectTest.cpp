// Movable objects: the speed the agreeing pushers give, opposite pushes cancelling, a wall or a character in
// the way stopping the push, the object pulled upright, the push events' range checks, the presentation's
// pusher ids and queries, the active list, the world's queries meeting the placed object, the containers
// the object runs into, and an unpushed object coming to rest on the physics world's ground.
#include "support/TestSessionShell.h"
#include "game/levels/objects/props/MovableObject.h"

#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "../../TestRigidBody.h"
#include "../../CpuMeshFixture.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/MorvaInstanceEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kSpeed = 100.0f; // the fixture's object: 2 players needed, 100 units per second
constexpr float kFrame = 0.1f;

using CTestBody = levelstest::CTestRigidBody;

// The object's collision: a vertical cylinder of radius 100 about its position.
class CSolidInstance : public CMorvaInstanceEntity
{
public:
    void UpdateBounds() override
    {
        m_vBoundsCentre = m_vPosition;
        m_fBoundsRadius = 100.0f;
    }
    // A segment passing within 100 of its position hits it.
    void CollideSegment(const SVec3& a, const SVec3& b, uint32_t) override
    {
        const SVec3 d = b - a;
        const float fLengthSq = d.x * d.x + d.z * d.z;
        const float t = fLengthSq > 0.0f ? std::clamp(((m_vPosition.x - a.x) * d.x + (m_vPosition.z - a.z) * d.z) / fLengthSq, 0.0f, 1.0f) : 0.0f;
        const float dx = a.x + d.x * t - m_vPosition.x, dz = a.z + d.z * t - m_vPosition.z;
        if (dx * dx + dz * dz < 100.0f * 100.0f)
            WorldQueryResult.m_nHitState = e_WorldHit_Instance;
    }
    bool CollideEllipsoid(const SVec3& c, float fRadius, float, float, SVec3*, SVec3*, uint32_t, const float*) override
    {
        const float dx = c.x - m_vPosition.x, dz = c.z - m_vPosition.z;
        return std::sqrt(dx * dx + dz * dz) < 100.0f + fRadius;
    }
};

class CTestCharacter : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
};

class CMovableEntity : public CGameEntity
{
public:
    CMovableEntity() { SetEntityType(kEntityTypeMovableObject); }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition(); }
};

class MovableObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fFrame = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        InitWorldQueries(2048);
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.moveObjects[0].nPlayers = 2;
        world.moveObjects[0].fSpeed = kSpeed;
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));

        m_pEntity = std::make_unique<CMovableEntity>();
        m_pComponent = new CGameComponent_MovableObject();
        ASSERT_GE(m_pEntity->AddComponent(m_pComponent), 0);
        m_pEntity->Reset();
        // Handles 0 and 1 at x = -100 facing +x (their pushers stand behind, at -150); handle 2 at x = +100
        // facing -x (its pusher stands ahead of the object, at +150).
        for (int b = 0; b < 3; ++b)
        {
            float* m = m_aBones + b * 12;
            const float fAxis = b == 2 ? -1.0f : 1.0f;
            const float aBone[12] = {fAxis, 0, 0, b == 2 ? 100.0f : -100.0f, 0, 1, 0, 0, 0, 0, fAxis, 0};
            std::memcpy(m, aBone, sizeof(aBone));
        }
        m_pInstance = new CSolidInstance();
        m_pInstance->m_pBoneMatrices = m_aBones;
        m_pInstance->m_nMatrixCount = 3;
        const int16_t anBones[3] = {0, 1, 2};
        Gameplay()->Attach(m_pInstance, &m_Body, anBones, 3);
        int32_t nId = int32_t(HashStringId("MOVE_CART"));
        Gameplay()->HandleMessage(e_MsgMovableObjectId, &nId, 4, nullptr);
    }
    void TearDown() override
    {
        m_pInstance->m_pBoneMatrices = nullptr;
        m_pEntity->Deactivate();
        m_pEntity.reset();
        m_world.reset();
        m_pData.reset();
        CDataChecksum::Reset();
        ResetWorldQueries();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        SetGameFrameTime(m_fFrame);
    }
    CGameComponent_MovableObject::CGameplayClass* Gameplay() const { return m_pComponent->Gameplay(); }

    void Grab(int32_t nHandle, int32_t nPusher)
    {
        const int32_t an[2] = {nHandle, nPusher};
        m_pEntity->ProcessNetworkEvent(e_MovableEventGrab, an, sizeof(an));
    }
    void Push(int32_t nHandle, float x, float z)
    {
        uint8_t payload[16];
        const float a[3] = {x, 0, z};
        std::memcpy(payload, a, 12);
        std::memcpy(payload + 12, &nHandle, 4);
        m_pEntity->ProcessNetworkEvent(e_MovableEventPush, payload, sizeof(payload));
    }

    datatest::CTempFolder m_folder{"movable"};
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CMovableEntity> m_pEntity;
    std::unique_ptr<CKelvarWorld> m_world;
    CGameComponent_MovableObject* m_pComponent = nullptr;
    CSolidInstance* m_pInstance = nullptr;
    CTestBody m_Body;
    float m_aBones[36] = {};
    float m_fFrame = 0.0f;
};
} // namespace

TEST_F(MovableObjectTest, SpeedFollowsTheNumberOfAgreeingPushers)
{
    struct SCase
    {
        int nPushers;
        float fExpected;
    };
    // One player on a two-player object: a quarter of the speed; two: the speed; three: 1.2 times it.
    const SCase cases[] = {{0, 0.0f}, {1, 0.25f * kSpeed}, {2, kSpeed}, {3, 1.2f * kSpeed}};
    for (const SCase& c : cases)
    {
        for (int h = 0; h < 3; ++h)
        {
            const int32_t an[2] = {h, 10 + h};
            m_pEntity->ProcessNetworkEvent(e_MovableEventRelease, an, sizeof(an));
        }
        m_Body.aVelocity[0] = 0.0f;
        for (int h = 0; h < c.nPushers; ++h)
        {
            Grab(h, 10 + h);
            Push(h, 2.0f, 0.0f); // any length: the direction is normalised
        }
        Gameplay()->Update();
        EXPECT_FLOAT_EQ(m_Body.aVelocity[0], c.fExpected) << c.nPushers << " pushers";
        EXPECT_FLOAT_EQ(Gameplay()->GetState().aVelocity[0], c.fExpected);
        EXPECT_FLOAT_EQ(m_Body.aVelocity[2], 0.0f);
    }
}

TEST_F(MovableObjectTest, OppositePushesCancel)
{
    Grab(0, 10);
    Grab(1, 11);
    Push(0, 1, 0);
    Push(1, -1, 0);
    m_Body.aVelocity[0] = 7.0f;
    m_Body.aTurning[1] = 3.0f;
    Gameplay()->Update();
    EXPECT_EQ(Gameplay()->GetPushSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(m_Body.aVelocity[0], 0.0f); // stopped, not left rolling
    EXPECT_FLOAT_EQ(m_Body.aTurning[1], 0.0f) << "nor left spinning in place";
    // A push across the first counts as a new direction, not against it.
    Push(1, 0, 1);
    Gameplay()->Update();
    EXPECT_GT(Gameplay()->GetPushSpeed(), 0.0f);
}

TEST_F(MovableObjectTest, WallAtAPushersPlaceStopsThePushAndReleasesTheHolds)
{
    CWorldBuilder builder({-1000, -200, -1000}, {1000, 800, 1000}, 1, 1, 1);
    builder.AddFloor(0, -900, 900, -900, 900);
    builder.AddWallFacingMinusX(180, -100, 600, -500, 500);
    m_world = std::make_unique<CKelvarWorld>(nullptr);
    ASSERT_TRUE(m_world->LoadFromData(builder.Build(), "test"));

    // Handle 2's pusher stands at x = 150 with a volume of radius 25; this frame moves it 10 further, into
    // the wall at 180.
    Grab(2, 12);
    Grab(0, 10);
    Push(2, 1, 0);
    Push(0, 1, 0);
    Gameplay()->Update();
    EXPECT_EQ(Gameplay()->GetPushSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(m_Body.aVelocity[0], 0.0f);
    for (int h = 0; h < 3; ++h)
        EXPECT_EQ(Gameplay()->GetPusher(h).fHoldTimer, 0.0f) << h;
    EXPECT_EQ(Gameplay()->GetState().nActivePushers, 0b101); // still held, only the pushes end

    // The same push away from the wall moves on.
    Push(2, -1, 0);
    Push(0, -1, 0);
    Gameplay()->Update();
    EXPECT_FLOAT_EQ(m_Body.aVelocity[0], -kSpeed);
}

// Placed in play, the object stands in the world's queries where it stands: a segment through its place meets
// it (its mesh has a hull), one through where it stood before does not; deactivated, no segment meets it.
TEST_F(MovableObjectTest, APlacedObjectIsMetByTheWorldsSegmentQueriesWhereItStands)
{
    MorvaEngine::CreateMainArena(4 << 20);
    ASSERT_TRUE(InitCpuMeshTable(8, 32));
    ASSERT_TRUE(InitMeshTable(16, 4));
    const CpuMeshHandle hCpu = CpuMeshAllocHandle();
    CpuMeshAddNode(hCpu, "col_hull", levelstest::NodeRecord(3, 1, 3));
    SMeshRecordDesc desc;
    desc.m_nCpuMesh = hCpu;
    m_pInstance->m_nMesh = MeshAddRecord(desc);
    ASSERT_GE(m_pInstance->m_nMesh, 0);

    CWorldBuilder builder({-1000, -200, -1000}, {1000, 800, 1000}, 2, 1, 2);
    builder.AddFloor(0, -900, 900, -900, 900);
    m_world = std::make_unique<CKelvarWorld>(nullptr);
    ASSERT_TRUE(m_world->LoadFromData(builder.Build(), "test"));
    m_world->InitInstanceTable(8);
    m_world->SetInstanceCount(0);
    InitMobileInstances(4, nullptr, 0);
    m_world->AddInstance(m_pInstance);
    // A segment across the world at x: whether it met the object (its hull reports the hit).
    const auto met = [&](float x) {
        WorldQueryResult = SWorldQueryResult();
        m_world->QuerySegment(SVec3(x, 50, -800), SVec3(x, 50, 800));
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance;
    };

    // What placing it in play sends the object: its place.
    const auto place = [&](float x) {
        float aAt[3] = {x, 0, 0};
        Gameplay()->HandleMessage(e_MsgMovablePlace, aAt, int32_t(sizeof(aAt)), nullptr);
    };
    place(-500);
    EXPECT_TRUE(met(-500));
    EXPECT_FALSE(met(500));
    place(500);
    EXPECT_FALSE(met(-500)) << "not left where it stood";
    EXPECT_TRUE(met(500));
    EXPECT_EQ(GetMobileInstanceCount(), 1);

    m_pEntity->Deactivate();
    EXPECT_FALSE(met(500));
    EXPECT_EQ(GetMobileInstanceCount(), 0);
    FreeMobileInstances();
    m_pInstance->m_nMesh = -1;
    MeshReleaseTable();
    FreeCpuMeshTable();
}

TEST_F(MovableObjectTest, CharacterInFrontBlocksAndOneBehindDoesNot)
{
    CTestCharacter pusher, front, behind;
    // The object's collision reaches 100 + 1.25 x 30 from its centre, 10 ahead after this frame's move.
    const float aFront[3] = {130, 0, 0}, aBehind[3] = {-120, 0, 0}, aPusher[3] = {-110, 0, 0};
    front.SetPosition(aFront, false);
    behind.SetPosition(aBehind, false);
    pusher.SetPosition(aPusher, false);
    pusher.AsEntity()->SetNetworkId(10);
    front.AsEntity()->SetNetworkId(20);
    behind.AsEntity()->SetNetworkId(21);
    pusher.AddToLivingList();
    behind.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    Grab(0, 10);
    Grab(1, 11);
    Push(0, 1, 0);
    Push(1, 1, 0);
    Gameplay()->Update();
    EXPECT_FLOAT_EQ(m_Body.aVelocity[0], kSpeed) << "the pusher and a character behind do not block";

    pusher.AddToLivingList();
    behind.AddToLivingList();
    front.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    Push(0, 1, 0);
    Push(1, 1, 0);
    Gameplay()->Update();
    EXPECT_FLOAT_EQ(m_Body.aVelocity[0], 0.0f);
    EXPECT_EQ(Gameplay()->GetPusher(0).fHoldTimer, 0.0f);
}

TEST_F(MovableObjectTest, TiltedObjectIsPulledUpright)
{
    // Tilted 30 degrees about z: the up axis' vertical component is cos 30 = 0.866.
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    const float aTilted[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    std::memcpy(m_Body.aRotation, aTilted, sizeof(aTilted));
    float fPrevious = m_Body.aRotation[4];
    for (int i = 0; i < 30; ++i)
    {
        Gameplay()->Update();
        if (i < 5)
        {
            EXPECT_GT(m_Body.aRotation[4], fPrevious) << "frame " << i;
        }
        fPrevious = m_Body.aRotation[4];
        // The frame stays orthonormal.
        const float* r = m_Body.aRotation;
        EXPECT_NEAR(r[0] * r[3] + r[1] * r[4] + r[2] * r[5], 0.0f, 1e-5f);
        EXPECT_NEAR(r[3] * r[3] + r[4] * r[4] + r[5] * r[5], 1.0f, 1e-5f);
    }
    EXPECT_GE(fPrevious, 0.93f);
}

TEST_F(MovableObjectTest, ForgedPushEventsChangeNothing)
{
    uint8_t payload[16] = {};
    const float aNan[3] = {NAN, 0, 0};
    struct SCase
    {
        int32_t nHandle;
        const float* pDirection;
        int32_t nLength;
    };
    const float aGood[3] = {1, 0, 0};
    // A handle past the mesh's three, a negative one, a direction that is not a number, a short payload.
    const SCase cases[] = {{3, aGood, 16}, {-1, aGood, 16}, {0, aNan, 16}, {0, aGood, 12}};
    for (const SCase& c : cases)
    {
        std::memcpy(payload, c.pDirection, 12);
        std::memcpy(payload + 12, &c.nHandle, 4);
        m_pEntity->ProcessNetworkEvent(e_MovableEventPush, payload, c.nLength);
    }
    const int32_t anGrabs[][2] = {{16, 5}, {-1, 5}, {100000, 5}};
    for (const auto& grab : anGrabs)
        m_pEntity->ProcessNetworkEvent(e_MovableEventGrab, grab, 8);
    for (int h = 0; h < CGameComponent_MovableObject::kMaxHandles; ++h)
    {
        EXPECT_EQ(Gameplay()->GetPusher(h).fHoldTimer, 0.0f);
        EXPECT_EQ(m_pComponent->Draw()->GetPusherId(h), -1);
    }
    EXPECT_EQ(Gameplay()->GetState().nActivePushers, 0);
}

TEST_F(MovableObjectTest, PresentationTracksPushersAndTheActiveList)
{
    ASSERT_EQ(CGameComponent_MovableObject::GetActiveCount(), 1);
    EXPECT_EQ(CGameComponent_MovableObject::GetActive(0), m_pComponent);
    Grab(1, 42);
    EXPECT_EQ(m_pComponent->FindHandleOfPusher(42), 1);
    EXPECT_EQ(m_pComponent->FindHandleOfPusher(43), -1);
    const int32_t an[2] = {1, 42};
    m_pEntity->ProcessNetworkEvent(e_MovableEventRelease, an, 8);
    EXPECT_EQ(m_pComponent->FindHandleOfPusher(42), -1);

    // The presentation shows the replicated block.
    m_pComponent->Draw()->ReadState(&Gameplay()->GetState(), int32_t(sizeof(Gameplay()->GetState())));
    int16_t anPushers[2] = {-1, -1};
    m_pEntity->SendDrawMessage(e_MsgMovablePushers, anPushers, sizeof(anPushers));
    EXPECT_EQ(anPushers[1], 3);
    int32_t nObject = 0;
    m_pEntity->SendDrawMessage(e_MsgMovableGetObjectId, &nObject, 4);
    EXPECT_EQ(nObject, int32_t(HashStringId("MOVE_CART")));

    m_pEntity->Deactivate();
    EXPECT_EQ(CGameComponent_MovableObject::GetActiveCount(), 0);
    m_pEntity->Reset();
    EXPECT_EQ(CGameComponent_MovableObject::GetActiveCount(), 1);
}

// The rolling sound: a loop sound at the object while it moves faster than 5 units per second, stopped at
// once when it slows to 5 or less; an object without a rolling sound registers none.
TEST_F(MovableObjectTest, TheRollingSoundPlaysOnlyAboveFiveUnitsPerSecond)
{
    CTextTable texts;
    ASSERT_TRUE(texts.Parse(m_folder.Write("Sounds.h", "#define SND_CART_ROLL 0x30\n").c_str()));
    m_pData.reset();
    CDataChecksum::Reset();
    SWorldDescriptionData world = datatest::FixtureWorld();
    world.moveObjects[0].sLoopSound = "SND_CART_ROLL";
    world.moveObjects.push_back(SWorldObjectData{"MOVE_SILENT"});
    const std::string path = m_folder.File("WDM2_Rolling.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    CLoopSounds* pSounds = CLoopSounds::Create(nullptr);

    SMovableObjectState state{};
    state.nMeshType = 0;
    state.nBodyBone = -1;
    state.aOrientation[3] = 1.0f;
    state.nObjectId = int32_t(HashStringId("MOVE_CART"));
    const struct
    {
        float aVelocity[3];
        bool bPlays;
    } frames[] = {{{6, 0, 0}, true}, {{0, 0, -5.1f}, true}, {{3, 4, 0}, false}, {{0, 0, 0}, false},
                  {{0, 0, 5.5f}, true}, {{0.5f, 0, 0}, false}};
    for (const auto& frame : frames)
    {
        std::memcpy(state.aVelocity, frame.aVelocity, sizeof(state.aVelocity));
        m_pComponent->Draw()->ReadState(&state, int32_t(sizeof(state)));
        m_pComponent->Draw()->Update();
        const int32_t nSlot = m_pComponent->Draw()->GetSoundSlot();
        EXPECT_EQ(pSounds->GetUsedCount(), frame.bPlays ? 1 : 0) << frame.aVelocity[0] << " " << frame.aVelocity[2];
        EXPECT_EQ(pSounds->GetSoundId(nSlot), frame.bPlays ? 0x30 : -1);
    }

    std::memcpy(state.aVelocity, frames[0].aVelocity, sizeof(state.aVelocity));
    state.nObjectId = int32_t(HashStringId("MOVE_SILENT"));
    m_pComponent->Draw()->ReadState(&state, int32_t(sizeof(state)));
    m_pComponent->Draw()->Update();
    EXPECT_EQ(pSounds->GetUsedCount(), 0) << "an object without a rolling sound";
    CLoopSounds::Destroy();
}

namespace
{
class CTrophyShell : public CTestSessionShell
{
public:
    void TriggerTrophy(int32_t nTrophy) override { trophies.push_back(nTrophy); }
    std::vector<int32_t> trophies;
};

// A movable object in the entity layer, touching what its body's last step touched.
class MovableContactsTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), datatest::FixtureWorld()));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pMovable = Active(300, 0, kEntityTypeMovableObject);
        ASSERT_NE(m_pMovable, nullptr);
        m_pComponent = new CGameComponent_MovableObject();
        ASSERT_GE(m_pMovable->AddComponent(m_pComponent), 0);
        m_pMovable->Reset();
        m_pComponent->Gameplay()->Attach(new CMorvaInstanceEntity(), &m_Body, nullptr, 0);
        int32_t nId = int32_t(HashStringId("MOVE_CART"));
        m_pComponent->Gameplay()->HandleMessage(e_MsgMovableObjectId, &nId, 4, nullptr);
    }
    void TearDown() override
    {
        m_pMovable->Deactivate();
        m_pData.reset();
        CDataChecksum::Reset();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CGameSession::SetShell(m_pPreviousShell);
        EntityLayerTest::TearDown();
    }
    // An active entity of the type with a recorder (and an alarm when asked), and a body of its own.
    CTestComponent* Touchable(int32_t nId, int32_t nType, bool bAlarm, CTestBody& body)
    {
        CTestEntity* pEntity = Active(nId, 0, nType);
        if (bAlarm)
            pEntity->AddComponent(new CTestComponent(24, 0));
        auto* pLog = new CTestComponent(e_ComponentKind_Generic, 0);
        pEntity->AddComponent(pLog);
        body.SetUserId(nId);
        return pLog;
    }
    static int32_t Hits(const CTestComponent* pLog)
    {
        const auto& events = pLog->Gameplay()->log.events;
        return int32_t(std::count(events.begin(), events.end(), uint16_t(kNetEventHit)));
    }

    datatest::CTempFolder m_folder{"movable_contacts"};
    std::unique_ptr<CGameDataXML> m_pData;
    CTrophyShell m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
    CTestEntity* m_pMovable = nullptr;
    CGameComponent_MovableObject* m_pComponent = nullptr;
    CTestBody m_Body;
    CTestBody m_RemoteBody; // another peer's copy of the object, when a test makes one
};
} // namespace

TEST_F(MovableContactsTest, ContainersItRunsIntoTakeAHitAndAnAlarmedOneAwardsTheTrophy)
{
    CTestBody alarmed, plain, door, stray;
    CTestComponent* pAlarmed = Touchable(301, 2001, true, alarmed);
    CTestComponent* pPlain = Touchable(302, 2001, false, plain);
    CTestComponent* pDoor = Touchable(303, 2003, true, door);
    m_Body.contacts = {nullptr, &alarmed, &stray, &door, &plain};
    m_pComponent->Gameplay()->Update();
    EXPECT_EQ(m_Body.GetUserId(), 300) << "others find the object by its entity";
    EXPECT_EQ(Hits(pAlarmed), 1);
    EXPECT_EQ(Hits(pPlain), 1);
    EXPECT_EQ(Hits(pDoor), 0) << "only containers";
    EXPECT_EQ(m_Shell.trophies, std::vector<int32_t>{45});
    HitInfo hit;
    const auto& payload = pPlain->Gameplay()->log.eventPayloads.back();
    ASSERT_TRUE(hit.Unpack(payload.data(), uint32_t(payload.size())));
    EXPECT_FLOAT_EQ(hit.m_fDamage, 0.0f);

    m_Body.contacts.clear();
    m_pComponent->Gameplay()->Update();
    EXPECT_EQ(Hits(pAlarmed), 1) << "nothing touched, nothing hit";
}

// The owner's transform is what every peer shows: the object carried along by its body (turned a quarter
// about y and moved 2 units a frame for a second, as its pushers' physics would), its state sent in the
// frames' packets and received back through the loopback as another session receives it; the shown state
// and transform match the owner's once the last packet is due.
TEST_F(MovableContactsTest, TheOwnersTransformIsWhatEveryPeerShows)
{
    const float aQuarter[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    std::memcpy(m_Body.aRotation, aQuarter, sizeof(aQuarter));
    m_Body.aPosition[2] = 50.0f;
    for (int i = 0; i < 60; ++i)
    {
        m_Body.aPosition[0] += 2.0f;
        Step();
    }
    const SMovableObjectState& owner = m_pComponent->Gameplay()->GetState();
    const SMovableObjectState& shown = m_pComponent->Draw()->GetState();
    EXPECT_LT(shown.aPosition[0], owner.aPosition[0] - 2.0f) << "shown a few packets behind";
    Step(30); // the last state shows 0.125 s after its stamp
    EXPECT_NEAR(owner.aPosition[0], 120.0f, 0.01f) << "the owner follows its body";
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(shown.aPosition[k], owner.aPosition[k]) << k;
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(shown.aOrientation[k], owner.aOrientation[k]) << k;
    EXPECT_NEAR(std::fabs(owner.aOrientation[1]), std::sqrt(0.5f), 1e-4f) << "a quarter turn about y";
    EXPECT_NEAR(m_pComponent->GetDrawPosition()[0], 120.0f, 0.01f);
}

// Another peer's object: its body (and the instance the world's queries meet) follows each state received from
// the owner, kinematic, a packet behind while it moves and where the owner's is once the last one is due; a
// state that is not finite moves nothing; taken over, it is simulated again where it stood.
TEST_F(MovableContactsTest, AnotherPeersObjectHasItsBodyCarriedByEachReceivedState)
{
    CTestEntity* pRemote = Active(310, 1, kEntityTypeMovableObject);
    ASSERT_NE(pRemote, nullptr);
    auto* pReplica = new CGameComponent_MovableObject();
    ASSERT_GE(pRemote->AddComponent(pReplica), 0);
    pRemote->Reset();
    ASSERT_FALSE(pRemote->IsSimulatedHere());
    CTestBody& remoteBody = m_RemoteBody;
    auto* pRemoteInstance = new CMorvaInstanceEntity();
    pReplica->Gameplay()->Attach(pRemoteInstance, &remoteBody, nullptr, 0);
    remoteBody.aPosition[0] = -500.0f; // where it was placed before the owner moved it

    uint8_t aPacket[CEntityDataManager::kPacketBytes];
    int32_t nLength = 0;
    const auto SendToReplica = [&]() {
        ASSERT_TRUE(m_pMovable->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
        ASSERT_GE(nLength, int32_t(sizeof(SMovableObjectState)));
        pRemote->NetworkRead(aPacket, nLength, GetEngineClockTime());
    };
    const float aQuarter[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    std::memcpy(m_Body.aRotation, aQuarter, sizeof(aQuarter));
    m_Body.aPosition[2] = 50.0f;
    for (int i = 0; i < 30; ++i)
    {
        m_Body.aPosition[0] += 2.0f;
        Step();
        SendToReplica();
    }
    EXPECT_FALSE(remoteBody.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic)) << "carried, not simulated here";
    EXPECT_TRUE(remoteBody.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides)) << "and still met by this peer's bodies";
    EXPECT_GT(remoteBody.aPosition[0], 40.0f) << "it follows the owner";
    EXPECT_LT(remoteBody.aPosition[0], 60.0f) << "a due packet behind";
    Step(10);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(remoteBody.aPosition[k], m_Body.aPosition[k]) << "position " << k;
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(remoteBody.aRotation[k], aQuarter[k], 1e-5f) << "rotation " << k;
    EXPECT_FLOAT_EQ(pRemoteInstance->m_aPosition[0], 60.0f) << "the world's queries meet it where it is";
    EXPECT_NEAR(pRemoteInstance->m_aOrientation[2], -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(pReplica->Draw()->GetState().aPosition[0], 60.0f) << "shown there too";

    // A peer's state that is not finite leaves the body where it stands.
    ASSERT_TRUE(m_pMovable->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
    const float fBad = std::nanf("");
    std::memcpy(aPacket + nLength - int32_t(sizeof(SMovableObjectState)) + 8, &fBad, sizeof(fBad));
    pRemote->NetworkRead(aPacket, nLength, GetEngineClockTime());
    Step(10);
    EXPECT_FLOAT_EQ(remoteBody.aPosition[0], 60.0f);
    EXPECT_FLOAT_EQ(pReplica->Gameplay()->GetState().aPosition[0], 60.0f) << "nor does it reach the block";

    // Taken over (its last state the one that was not finite): simulated here again where it stood.
    pRemote->SetSimulatedHere(true);
    pRemote->CopyDrawStateToGameplay();
    EXPECT_TRUE(remoteBody.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic));
    EXPECT_FLOAT_EQ(remoteBody.aPosition[0], 60.0f);
    EXPECT_FLOAT_EQ(pReplica->Gameplay()->GetState().aPosition[0], 60.0f) << "what it sends from now on";
    pRemote->Deactivate();
}

// Left alone on the physics world's ground, the object settles as a heavy object does and then stays put:
// raised above the floor, tilted (less than the uprighting corrects) or both, it comes down flat on its base
// and its transform no longer changes, frame after frame, with nobody pushing it. (Stopped every frame,
// its fall with it, it came down at a crawl and crept on without end.)
TEST_F(MovableObjectTest, AnUnpushedObjectComesToRestOnTheGround)
{
    using MorvaEngine::CPhysicsEngine;
    using MorvaEngine::CPhysicsMeshData;
    constexpr float kGameFrame = 1.0f / 30.0f;
    constexpr float kHalf = 35.0f;       // a box of 70, as the camp's cart
    constexpr float kLevelMargin = 1.6f; // the level's collision margin holds it a little above the floor
    SetGameFrameTime(kGameFrame);
    std::unique_ptr<CPhysicsEngine> pEngine(CPhysicsEngine::Create());
    pEngine->SetFixedStep(1.0f / 60.0f, 3); // the level's steps
    const float afFloor[] = {-2000, 0, -2000, 2000, 0, -2000, 2000, 0, 2000, -2000, 0, 2000};
    const int32_t anFloor[] = {0, 2, 1, 0, 3, 2};
    static_cast<MorvaEngine::CPhysicsEngineImpl*>(pEngine.get())->BuildStaticLevelFromTriangles(afFloor, 4, anFloor, 2);
    // The body as a movable object's is made.
    SPhysicsMeshDesc desc;
    SPhysicsBodyDesc box;
    box.m_aBoxes.push_back(SPhysicsBoxDesc{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {kHalf, kHalf, kHalf}});
    desc.m_aBodies.push_back(box);
    desc.m_fLinearDamping = 0.075f;
    desc.m_fAngularDamping = 0.5f;
    desc.m_fFriction = 0.7f;
    desc.m_fRollingFriction = 0.6f;
    const struct
    {
        float fRaised; // the base's lowest corner above the floor
        float fTilt;   // degrees about z
    } cases[] = {{40.0f, 12.0f}, {0.5f, 8.0f}, {60.0f, 0.0f}};
    for (const auto& c : cases)
    {
        const float fTilt = c.fTilt * 3.14159265f / 180.0f;
        const float aTilted[9] = {std::cos(fTilt), std::sin(fTilt), 0, -std::sin(fTilt), std::cos(fTilt), 0, 0, 0, 1};
        const float aAt[3] = {100.0f, kLevelMargin + c.fRaised + kHalf * (std::cos(fTilt) + std::sin(fTilt)), -300.0f};
        CPhysicsMeshData* pBody = pEngine->CreateMeshData(&desc, aAt, aTilted, nullptr, nullptr);
        ASSERT_NE(pBody, nullptr);
        pBody->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, true);
        pBody->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, true);
        pBody->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, true);
        pBody->SetMass(0, 1.65f);
        const int16_t anBones[3] = {0, 1, 2};
        Gameplay()->Attach(m_pInstance, pBody, anBones, 3);
        // Five seconds of frames as the game runs them: the object's update, then the physics step.
        float aLast[12] = {}, fLastSecond = 0.0f;
        for (int i = 0; i < 150; ++i)
        {
            Gameplay()->Update();
            pEngine->StartStep(2.0f * kGameFrame);
            pEngine->WaitStep();
            float aNow[12];
            pBody->GetRotation(0, aNow);
            pBody->GetPosition(0, aNow + 9);
            if (i >= 120)
                for (int k = 0; k < 12; ++k)
                    fLastSecond = std::max(fLastSecond, std::fabs(aNow[k] - aLast[k]));
            std::memcpy(aLast, aNow, sizeof(aLast));
        }
        const std::string what = std::to_string(c.fRaised) + " up, " + std::to_string(c.fTilt) + " degrees";
        EXPECT_NEAR(aLast[10], kHalf + kLevelMargin, 1.0f) << what << ": on its base on the floor";
        EXPECT_GT(aLast[4], 0.998f) << what << ": flat";
        EXPECT_NEAR(aLast[9], aAt[0], 10.0f) << what << ": not slid away";
        EXPECT_NEAR(aLast[11], aAt[2], 10.0f) << what << ": not slid away";
        EXPECT_LT(fLastSecond, 1e-4f) << what << ": still over the last second";
        Gameplay()->Update();
        EXPECT_FLOAT_EQ(Gameplay()->GetState().aPosition[1], aLast[10]) << what << ": what it sends";
        Gameplay()->Attach(m_pInstance, &m_Body, anBones, 3); // the engine's body goes with the engine
        pEngine->DestroyMeshData(pBody);
    }
}
