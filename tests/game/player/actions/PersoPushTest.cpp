// Pushing a movable object by one of its handles: the use action offers the nearest free handle within
// reach and the use input takes it (event 307, the object's active mask), a handle already held is
// refused, a handle is not offered when a wall stands between the object and the player or at the
// handle's standing point, the stick moves the object and the player stays at the handle's standing point
// behind it while it moves, the object keeps the room the pusher takes behind its handle free of walls,
// the object stops when the stick is centred, a handle too high or too low for the player ends the push,
// and cancelling lets the handle go with event 308, whose unused second field travels as 0.
#include "game/player/character/Personnage.h"

#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/objects/props/MovableObject.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "game/levels/TestRigidBody.h"
#include "../FlatLevelWorld.h"
#include "../PlayerPadKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kPushKeyForward = 0x11; // W: the stick forward, along +z with the default camera
constexpr int kPushKeyBackward = 0x1F; // S: the stick backward, along -z
constexpr int kPushKeyCancel = 0x10;  // Q
constexpr int kPushKeyUse = 0x12;     // E
constexpr int32_t kPushObjectId = 300;
constexpr int32_t kPusherId = 77;
constexpr float kPushSpeed = 100.0f; // the cart's speed; one player is enough
constexpr float kPushFrame = 0.125f; // exact in binary

using CPushBody = levelstest::CTestRigidBody;

class PersoPush : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        SetGameFrameTime(kPushFrame);
        JoinSession(0);
        m_pPreviousWorld = g_pKelvarWorld;
        m_pWorld = MakeFlatLevelWorld();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.moveObjects[0].nPlayers = 1;
        world.moveObjects[0].fSpeed = kPushSpeed;
        const std::string path = m_folder.File("WDM2_Push.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));

        // The cart at the origin with two handles 100 from its centre, 120 above the ground: handle 0
        // behind it (z = -100) pushing toward +z, handle 1 on its left (x = -100) pushing toward +x. A
        // handle bone's first axis points the way it pushes; its pusher stands behind, against it.
        m_pObject = Active(kPushObjectId, 0, kEntityTypeMovableObject);
        m_pMovable = new CGameComponent_MovableObject();
        ASSERT_GE(m_pObject->AddComponent(m_pMovable), 0);
        m_pObject->Reset();
        const int16_t anBones[2] = {0, 1};
        m_pSimulated = new CMorvaInstanceEntity();
        m_pSimulated->m_pBoneMatrices = m_aBodyBones;
        m_pSimulated->m_nMatrixCount = 2;
        PoseBody();
        m_pMovable->Gameplay()->Attach(m_pSimulated, &m_Body, anBones, 2);
        int32_t nCart = int32_t(HashStringId("MOVE_CART"));
        m_pMovable->Gameplay()->HandleMessage(e_MsgMovableObjectId, &nCart, 4, nullptr);
        m_pShown = new CMorvaInstanceEntity();
        m_pShown->m_pBoneMatrices = m_aBones;
        m_pShown->m_nMatrixCount = 2;
        m_pMovable->Draw()->Attach(m_pShown, anBones, 2);
        ShowObject();

        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->SetOwner(0);
        m_pPlayer->SetPadIndex(0);
        m_pPlayer->SetNetworkId(kPusherId);
        // The session's first player character; the player layer tells the objects how far behind a
        // handle it stands.
        m_Players.players.push_back({m_pPlayer.get(), 0});
        m_pfnPreviousPushDistance =
            CGameComponent_MovableObject::SetPushDistanceSource(&CPersonnage::GetSessionPushDistance);
        m_pObjectEvents = new CTestGameplayHalf(0);
        m_pObject->AddComponent(new CGameComponent(43, m_pObjectEvents, nullptr));
    }
    void TearDown() override
    {
        CGameComponent_MovableObject::SetPushDistanceSource(m_pfnPreviousPushDistance);
        m_Players.players.clear();
        m_pPlayer.reset();
        m_pShown->m_pBoneMatrices = nullptr;
        m_pSimulated->m_pBoneMatrices = nullptr;
        m_pObject->Deactivate();
        m_pWorld.reset();
        g_pKelvarWorld = m_pPreviousWorld;
        m_pData.reset();
        CDataChecksum::Reset();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        EntityLayerTest::TearDown();
    }

    // The presentation shows the replicated block, and its skeleton puts the handles about the shown
    // position.
    void ShowObject()
    {
        m_pMovable->Draw()->ReadState(&m_pMovable->Gameplay()->GetState(), int32_t(sizeof(m_pMovable->Gameplay()->GetState())));
        const float* p = m_pMovable->GetDrawPosition();
        PoseHandles(p, m_aBones);
    }
    // The simulated instance's skeleton puts the handles about the body.
    void PoseBody() { PoseHandles(m_Body.aPosition, m_aBodyBones); }
    void PoseHandles(const float* p, float* pBones) const
    {
        const float aHandle0[12] = {0, 0, -1, p[0], 0, 1, 0, p[1] + m_fHandleHeight, 1, 0, 0, p[2] - 100.0f};
        const float aHandle1[12] = {1, 0, 0, p[0] - 100.0f, 0, 1, 0, p[1] + m_fHandleHeight, 0, 0, 1, p[2]};
        std::memcpy(pBones, aHandle0, sizeof(aHandle0));
        std::memcpy(pBones + 12, aHandle1, sizeof(aHandle1));
    }
    // The floor and these polygons become the level; the player moves into it.
    void UseWorld(const std::vector<std::vector<SVec3>>& aPolygons)
    {
        m_pWorld->ReleaseInstance(m_pPlayer.get());
        m_pWorld = MakeFlatLevelWorld(aPolygons);
        g_pKelvarWorld = m_pWorld.get();
        g_pKelvarWorld->AddInstance(m_pPlayer.get());
    }
    // One game frame: the player, then the object's simulation, the physics step and the replication; a
    // key pressed before the frame counts as pressed in it and as held from the next.
    void Frame()
    {
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
        m_pMovable->Gameplay()->Update();
        m_Body.StepPhysics(kPushFrame);
        PoseBody();
        ShowObject();
        m_keys.Hold();
    }
    // The object in the entity grid at its shown position, where the use action looks for handles.
    void ListObject()
    {
        m_Grid.SetWorldSize(64000);
        m_Grid.Add(m_pObject, ObjectPosition());
    }
    void PlacePlayer(float x, float z)
    {
        const float a[3] = {x, 0.0f, z};
        m_pPlayer->SetPosition(a, false);
    }
    // The events the object heard with that id, each as its 4-byte fields.
    std::vector<std::vector<int32_t>> Heard(uint16_t nEvent) const
    {
        std::vector<std::vector<int32_t>> heard;
        const SHalfLog& log = m_pObjectEvents->log;
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i] == nEvent)
            {
                std::vector<int32_t> fields(log.eventPayloads[i].size() / 4);
                std::memcpy(fields.data(), log.eventPayloads[i].data(), fields.size() * 4);
                heard.push_back(fields);
            }
        return heard;
    }
    int16_t HeldMask() const
    {
        int16_t anPushers[2] = {-1, -1};
        m_pObject->SendDrawMessage(e_MsgMovablePushers, anPushers, sizeof(anPushers));
        return anPushers[0];
    }
    SVec3 ObjectPosition() const
    {
        const float* p = m_pMovable->GetDrawPosition();
        return SVec3(p[0], p[1], p[2]);
    }

    CEntityGrid m_Grid;
    datatest::CTempFolder m_folder{"perso_push"};
    CKelvarWorld* m_pPreviousWorld = nullptr;
    std::unique_ptr<CKelvarWorld> m_pWorld; // a floor at y = 0
    CGameComponent_MovableObject::PushDistanceSource m_pfnPreviousPushDistance = nullptr;
    std::unique_ptr<CGameDataXML> m_pData;
    playertest::CPadKeys m_keys{
        {0, kPushKeyForward}, {1, kPushKeyBackward}, {13, kPushKeyCancel}, {34, kPushKeyUse}};
    CTestEntity* m_pObject = nullptr;
    CGameComponent_MovableObject* m_pMovable = nullptr;
    CMorvaInstanceEntity* m_pShown = nullptr;
    CMorvaInstanceEntity* m_pSimulated = nullptr; // the gameplay half's instance
    float m_fHandleHeight = 120.0f;               // above the object's position
    CTestGameplayHalf* m_pObjectEvents = nullptr;
    CPushBody m_Body;
    float m_aBones[24] = {};
    float m_aBodyBones[24] = {};
    std::unique_ptr<CPersonnage> m_pPlayer;
};

TEST_F(PersoPush, TakingAFreeHandleHoldsItAndAHeldOneIsRefused)
{
    PlacePlayer(0.0f, -150.0f);
    m_pPlayer->StartPush(kPushObjectId, 0);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject);
    EXPECT_EQ(Heard(e_MovableEventGrab), (std::vector<std::vector<int32_t>>{{0, kPusherId}}))
        << "the handle first, then the pusher";
    ShowObject();
    EXPECT_EQ(HeldMask(), 0b01);
    EXPECT_EQ(m_pMovable->FindHandleOfPusher(kPusherId), 0);

    // Another player at the same handle is refused and sends nothing; the free handle is still offered.
    CPersonnage other;
    other.SetOwner(0);
    other.SetNetworkId(kPusherId + 1);
    other.StartPush(kPushObjectId, 0);
    EXPECT_EQ(other.GetActionState(), e_PersoState_Free);
    EXPECT_EQ(other.GetPush().nTarget, -1);
    EXPECT_EQ(Heard(e_MovableEventGrab).size(), 1u);
    other.StartPush(kPushObjectId, 1);
    EXPECT_EQ(other.GetActionState(), e_PersoState_PushObject);
    ShowObject();
    EXPECT_EQ(HeldMask(), 0b11);
    other.EndPush();
    ShowObject();
    EXPECT_EQ(HeldMask(), 0b01) << "the other player let go of handle 1 only";
}

TEST_F(PersoPush, TheUseInputAtAHandleStartsThePushAndAHeldHandleIsNotOffered)
{
    ListObject();
    // Both handles within reach, handle 1 the nearer: the use action offers it and the use input takes it.
    PlacePlayer(-75.0f, -65.0f);
    Frame();
    ASSERT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_Push);
    EXPECT_EQ(m_pPlayer->GetInteraction().nTarget, kPushObjectId);
    m_keys.Down(kPushKeyUse);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject);
    EXPECT_EQ(Heard(e_MovableEventGrab), (std::vector<std::vector<int32_t>>{{1, kPusherId}}));
    EXPECT_EQ(HeldMask(), 0b10);
    EXPECT_NEAR(m_pPlayer->GetMover().GetFacing().x, 1.0f, 1e-5f) << "facing the way handle 1 pushes";

    // A second player at the same spot is offered the other, free handle only.
    CPersonnage other;
    other.SetOwner(0);
    other.SetPadIndex(1);
    other.SetNetworkId(kPusherId + 1);
    const float a[3] = {-75.0f, 0.0f, -65.0f};
    other.SetPosition(a, false);
    other.Update(true);
    ASSERT_EQ(other.GetInteraction().nKind, e_Interaction_Push);
    EXPECT_EQ(other.GetInteraction().nHandle, 0);
}

TEST_F(PersoPush, TheObjectAndThePlayerMoveTogetherAlongTheStick)
{
    // The player comes to the handle from aside and turns to push.
    PlacePlayer(40.0f, -200.0f);
    m_pPlayer->StartPush(kPushObjectId, 0);
    ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject);
    const float fRadius = m_pPlayer->GetRadius();
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(m_pPlayer->GetPush().nPhase, 1);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().z, -100.0f - fRadius, 1e-3f) << "behind the handle";
    EXPECT_NEAR(m_pPlayer->GetMover().GetFacing().z, 1.0f, 1e-5f) << "facing the way the handle pushes";
    EXPECT_FLOAT_EQ(ObjectPosition().z, 0.0f) << "nothing moves without the stick";

    // Two seconds of the stick forward: the object moves at its speed, the player keeps behind it.
    m_keys.Down(kPushKeyForward);
    for (int i = 0; i < 15; ++i)
        Frame();
    const float fShown = ObjectPosition().z; // where the player finds the handle in the next frame
    Frame();
    ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject);
    EXPECT_GT(ObjectPosition().z, 1.5f * kPushSpeed);
    EXPECT_LE(ObjectPosition().z, 2.0f * kPushSpeed);
    EXPECT_NEAR(ObjectPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().z, fShown - 100.0f - fRadius, 1e-3f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, 0.0f, 1e-3f);
    ASSERT_FALSE(Heard(e_MovableEventPush).empty());
    float aDirection[3];
    std::memcpy(aDirection, Heard(e_MovableEventPush).back().data(), sizeof(aDirection));
    EXPECT_NEAR(aDirection[2], 1.0f, 1e-5f);
    EXPECT_EQ(Heard(e_MovableEventPush).back()[3], 0) << "the handle after the direction";

    // Let go of the stick: the object stops within a frame and the player stays at the handle.
    m_keys.Up(kPushKeyForward);
    const float fReleased = ObjectPosition().z;
    for (int i = 0; i < 4; ++i)
        Frame();
    const float fStopped = ObjectPosition().z;
    EXPECT_LE(fStopped, fReleased + kPushSpeed * kPushFrame);
    Frame();
    EXPECT_FLOAT_EQ(ObjectPosition().z, fStopped) << "no longer rolling";
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().z, fStopped - 100.0f - fRadius, 1e-3f);
}

TEST_F(PersoPush, LettingGoReleasesTheHandleWithTheUnusedFieldAsZero)
{
    // Cancelling, and the use input pressed again after the first frame, both let go; the use input
    // pressed on the frame that starts the push does not.
    const struct
    {
        int nKey;
        const char* pWhat;
    } cases[] = {{kPushKeyCancel, "cancel"}, {kPushKeyUse, "use"}};
    for (const auto& c : cases)
    {
        m_pObjectEvents->log = SHalfLog{};
        PlacePlayer(0.0f, -150.0f);
        m_keys.Down(kPushKeyUse);
        m_pPlayer->StartPush(kPushObjectId, 0);
        Frame();
        ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject) << c.pWhat;
        m_keys.Up(kPushKeyUse);
        for (int i = 0; i < 8; ++i)
            m_keys.Hold(); // the button's re-press inhibit runs out
        Frame();
        EXPECT_TRUE(Heard(e_MovableEventRelease).empty()) << c.pWhat;

        m_keys.Down(c.nKey);
        Frame();
        EXPECT_EQ(Heard(e_MovableEventRelease), (std::vector<std::vector<int32_t>>{{0, 0}}))
            << c.pWhat << ": the handle, then the unused field as 0";
        EXPECT_EQ(HeldMask(), 0) << c.pWhat;
        EXPECT_EQ(m_pMovable->FindHandleOfPusher(kPusherId), -1) << c.pWhat;
        EXPECT_EQ(m_pPlayer->GetPush().nTarget, -1);
        // The end plays out (no animation here) and the player is free again.
        m_keys.Up(c.nKey);
        for (int i = 0; i < 8; ++i)
            m_keys.Hold();
        Frame();
        EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << c.pWhat;
        EXPECT_EQ(Heard(e_MovableEventRelease).size(), 1u) << c.pWhat << ": released once";
    }
}

// A wall facing +x at that x, 400 high, from z = -60 to 60.
std::vector<SVec3> PushWallFacingPlusX(float x)
{
    return {{x, 0.0f, -60.0f}, {x, 400.0f, -60.0f}, {x, 400.0f, 60.0f}, {x, 0.0f, 60.0f}};
}

TEST_F(PersoPush, AHandleIsOfferedOnlyWhenTheWayToItAndItsStandingPointAreClear)
{
    // The player at (-60, -10) is within reach of handle 1 only, whose standing point is 43 behind it at
    // x = -143. The way from the object (raised 20) to the player, and the way from the player (raised 30)
    // to the standing point and 35 units beyond it (to x = -166.7), must hit nothing.
    const struct
    {
        float fWallX; // 0: no wall
        bool bOffered;
        const char* pWhat;
    } cases[] = {
        {0.0f, true, "no wall"},
        {-10.0f, false, "a wall between the object and the player"},
        {-160.0f, false, "a wall just past the standing point"},
        {-185.0f, true, "a wall further than 35 past the standing point"},
    };
    ListObject();
    for (const auto& c : cases)
    {
        UseWorld(c.fWallX != 0.0f ? std::vector<std::vector<SVec3>>{PushWallFacingPlusX(c.fWallX)}
                                  : std::vector<std::vector<SVec3>>{});
        PlacePlayer(-60.0f, -10.0f);
        Frame();
        EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << c.pWhat;
        EXPECT_EQ(m_pPlayer->GetInteraction().nKind == e_Interaction_Push, c.bOffered) << c.pWhat;
        if (c.bOffered)
        {
            EXPECT_EQ(m_pPlayer->GetInteraction().nHandle, 1) << c.pWhat;
        }
    }
}

TEST_F(PersoPush, TheObjectKeepsTheRoomThePusherTakesBehindItsHandleFreeOfWalls)
{
    // The session's first player tells the objects how far behind a handle it stands: its radius.
    EXPECT_FLOAT_EQ(CPersonnage::GetSessionPushDistance(), m_pPlayer->GetRadius());
    ASSERT_FLOAT_EQ(m_pPlayer->GetRadius(), 43.0f);

    // Pulling the object back by handle 0 toward a wall at z = -234: the pusher's room is 25 about the
    // point 43 behind the handle (which is 100 behind the object's centre), so the object may come back to
    // z = -62.5 (room from -230.5) in steps of 12.5 but not to -75 (room from -243). Taking 50 for the
    // room would stop it at -50.
    UseWorld({{{-60.0f, 0.0f, -234.0f}, {60.0f, 0.0f, -234.0f}, {60.0f, 400.0f, -234.0f}, {-60.0f, 400.0f, -234.0f}}});
    PlacePlayer(0.0f, -150.0f);
    m_pPlayer->StartPush(kPushObjectId, 0);
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_EQ(m_pPlayer->GetPush().nPhase, 1);
    m_keys.Down(kPushKeyBackward);
    for (int i = 0; i < 24; ++i)
        Frame();
    ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject);
    EXPECT_NEAR(m_Body.aPosition[2], -62.5f, 1e-3f);
    EXPECT_NEAR(m_Body.aPosition[0], 0.0f, 1e-3f);
    Frame();
    EXPECT_NEAR(m_Body.aPosition[2], -62.5f, 1e-3f) << "held at the wall while the stick pulls";
    m_keys.Up(kPushKeyBackward);

    // Without a player in the session the objects keep 50.
    m_Players.players.clear();
    EXPECT_FLOAT_EQ(CPersonnage::GetSessionPushDistance(), 50.0f);
}

TEST_F(PersoPush, AHandleOutOfTheGripHeightEndsThePush)
{
    // The player's ground is 0 and its height 180: a handle more than 75 from 180 ends the push, however
    // near the player's feet it is.
    const struct
    {
        float fHeight;
        bool bEnds;
    } cases[] = {{120.0f, false}, {106.0f, false}, {254.0f, false}, {100.0f, true}, {20.0f, true}, {260.0f, true}};
    for (const auto& c : cases)
    {
        m_pObjectEvents->log = SHalfLog{};
        m_fHandleHeight = c.fHeight;
        ShowObject();
        PlacePlayer(0.0f, -150.0f);
        m_pPlayer->StartPush(kPushObjectId, 0);
        ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_PushObject) << c.fHeight;
        for (int i = 0; i < 6; ++i)
            Frame();
        EXPECT_EQ(Heard(e_MovableEventRelease).size(), c.bEnds ? 1u : 0u) << c.fHeight;
        EXPECT_EQ(m_pPlayer->GetPush().nTarget, c.bEnds ? -1 : kPushObjectId) << c.fHeight;
        EXPECT_EQ(HeldMask(), c.bEnds ? 0 : 0b01) << c.fHeight;
        if (!c.bEnds)
            m_pPlayer->EndPush();
        for (int i = 0; i < 2; ++i)
            Frame();
        ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << c.fHeight;
    }
}
} // namespace
