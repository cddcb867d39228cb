// Root motion of the player: a character whose variant has a mover mesh and mover animations, in a level
// on a flat floor, holding a bat. A melee attack whose mover animation walks 100 units carries the player
// 100 units along its facing (whichever way it faces) and its attack dummy runs the interpolation time
// ahead; a climb is carried by the climb's root motion from the climb target; without the mover's
// animation the attack stands still. On the same character the hit flash tints the character instance.
#include "support/TestSessionShell.h"
#include "game/player/character/Personnage.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/world/WorldFixture.h"
#include "game/data/combat/FinishMoves.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/characters/PersoApparence.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/weapons/AttackButtonHistory.h"
#include "game/player/presentation/HitFlash.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PersoComponents.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tests/game/player/PlayerItemsFixture.h"
#include "tests/game/player/PlayerPadKeys.h"
#include "tests/game/player/PlayerPeerChecks.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

namespace
{
constexpr float kMoverFrame = 1.0f / 60.0f;
constexpr int32_t kAttackAnim = 3;  // the character's swing and the mover's step of the swing
constexpr int32_t kClimbUpMover = 12; // the mover's climb without a ledge: up and forward
constexpr int32_t kAnimCount = 16;    // the character's climbs are 13 to 15
constexpr float kMoverStepUnits = 100.0f;     // units the step's mover bone walks in its one second
constexpr int kClimbKeyCode = 0x2A;
constexpr int kGoalClimb = 26;

// Sixteen animations of 1.1 s on the named node, at rest except two: the step walks the node 100 units
// along the mesh's forward axis in its first second, the climb also lifts it 100 units. The mover bone
// stands for the character's right, backward and up axes.
std::vector<SAnimStoreAnim> Animations(const char* pNode, bool bMover)
{
    std::vector<SAnimStoreAnim> anims;
    for (int i = 0; i < kAnimCount; ++i)
    {
        SAnimStoreAnim anim;
        anim.m_aNodeNames = {pNode};
        // Keys every 0.1 s; the last interval is held, so the step ends at key 10 (1 s) and the animation
        // 0.1 s later.
        anim.m_fSampleRate = 10.0f;
        anim.m_fLastInterval = 0.1f;
        anim.m_nKeyCount = 12;
        anim.m_fLength = 1.1f;
        SAnimStoreTrack track;
        track.m_nFlags = e_AnimTrackPosition | e_AnimTrackRotation;
        for (int k = 0; k < 12; ++k)
        {
            BoneTransform t = kBoneIdentity;
            if (bMover)
            {
                // A quarter turn about X: the bone's Y axis points backward, its Z axis up.
                t.m_aRotation[0] = -0.70710678f;
                t.m_aRotation[3] = 0.70710678f;
                const float f = float(std::min(k, 10)) / 10.0f;
                if (i == kAttackAnim || i == kClimbUpMover)
                    t.m_aPosition[2] = kMoverStepUnits * f;
                if (i == kClimbUpMover)
                    t.m_aPosition[1] = kMoverStepUnits * f;
            }
            track.m_aKeys.push_back(t);
        }
        anim.m_aTracks.push_back(track);
        anims.push_back(anim);
    }
    return anims;
}

SComboAttack Swing()
{
    SComboAttack a;
    a.sType = "SWING";
    a.nAnim = kAttackAnim;
    a.nAnimMover = kAttackAnim;
    a.nPressType = e_ShortPress;
    a.fAngleDelta = 180.0f;
    a.fComboTime = 1.2f;
    a.nFollowKind = e_FollowAnimation;
    a.followAnims = {SComboFollowAnim{0, 0.0f, 100000.0f}};
    return a;
}

class PersoRootMotion : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_fFrameBefore = GetGameFrameTime();
        m_fAnimTimeBefore = GetAnimEngineTime();
        m_fClockBefore = GetEngineClockTime();
        SetGameFrameTime(kMoverFrame);
        SetAnimEngineTime(m_fTime);
        m_Values.nState = 1;
        m_pValuesBefore = SetMainGameValues(&m_Values);
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const float c[3] = {0, 90, 0}, h[3] = {25, 90, 15};
        const std::vector<MeshSamples::SSampleBone> mover = {{"SK_Root", -1, {0, 0, 0}}, {"SK_Mover", 0, {0, 0, 0}}};
        for (const char* szExtension : {".p3m", ".cmh"})
        {
            const bool bSwapped = std::strcmp(szExtension, ".p3m") == 0;
            const std::string s = szExtension;
            ASSERT_TRUE(MeshSamples::SkinnedMesh(MeshSamples::CharacterBones(), c, h, "Default", "", bSwapped).Save(Path("Body" + s).c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(mover, c, h, "Default", "", bSwapped).Save(Path("Mover" + s).c_str()));
        }
        std::ofstream(m_dir / "Default.mat") << "<material type=\"default\"/>\n";
        ASSERT_TRUE(WriteAnimStoreFile(Path("Body.anim").c_str(), Animations("SK_Root", false)));
        ASSERT_TRUE(WriteAnimStoreFile(Path("Mover.anim").c_str(), Animations("SK_Mover", true)));
        SPersoApparenceData character;
        character.sMesh = "/Body.cmh";
        character.sAnim = "/Body.anim";
        character.sMoverMesh = "/Mover.cmh";
        character.sMoverAnim = "/Mover.anim";
        character.sCharacterType = "MEDIUM_MAN";
        ASSERT_TRUE(WritePersoApparence(Path("Man.xml").c_str(), character));
        const std::string custo = Path(CPersoApparenceXML::kFileName);
        ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), {"Man.xml"}));
        m_pCusto = std::make_unique<CPersoApparenceXML>(custo.c_str(), m_sFolder.c_str());
        ASSERT_EQ(m_pCusto->GetCharacterCount(), 1);
        m_pRasterizer = std::make_unique<CRasterizer>(16);
        m_pRasterizer->m_nFrameCounter = 1000;
        m_pWorld = MakeFlatLevelWorld();
        CMorvaInstanceTable::Create().Init();
        m_pGear = std::make_unique<playertest::CGearData>();
        ASSERT_TRUE(m_pGear->IsLoaded());
        SComboSet set;
        set.sName = "COMBO_BAT";
        set.attacks = {Swing()};
        const std::string combos = Path("MeleeCombos.xml");
        ASSERT_TRUE(WriteMeleeCombos(combos.c_str(), {set}));
        m_pCombos = std::make_unique<CMeleeCombosXML>(combos.c_str());
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        m_pCombos.reset();
        m_pGear.reset();
        CMorvaInstanceTable::Destroy();
        m_pWorld.reset();
        m_pRasterizer.reset();
        m_pCusto.reset();
        ClearDataFolders();
        SetMainGameValues(m_pValuesBefore);
        SetGameFrameTime(m_fFrameBefore);
        SetAnimEngineTime(m_fAnimTimeBefore);
        SetEngineClockTime(m_fClockBefore);
        AssetTablesTest::TearDown();
    }
    // The player on the floor at the point, facing that way, the bat in its hands.
    CPersonnage& Player(const SVec3& vAt, const SVec3& vFacing)
    {
        m_pPlayer = std::make_unique<CPersonnage>();
        CPersonnage& player = *m_pPlayer;
        player.SetPosition(&vAt.x, true);
        player.SetDirection(&vFacing.x);
        player.Init(0);
        SInventory& inventory = player.GetInventory()->GetInventory();
        player.GetEquipment().SetSlotItem(e_Slot_Weapon_01, inventory.Add(m_pGear->Stack("ID_BAT"), true));
        player.GetEquipment().SetInHands(e_Slot_Weapon_01);
        EXPECT_NE(player.GetEquipment().GetInHandsProperties(), nullptr);
        EXPECT_NE(player.GetMoverAnim(), nullptr);
        return player;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            ++m_pRasterizer->m_nFrameCounter;
            m_fTime += kMoverFrame;
            SetAnimEngineTime(m_fTime);
            SetEngineClockTime(GetEngineClockTime() + kMoverFrame);
            CCharacterMessage::SwapFrameLists();
            m_pPlayer->Update(true);
            m_pPlayer->LateUpdate();
        }
    }
    void Press()
    {
        CAttackButtonHistory* pHistory = m_pPlayer->GetAttackHistory();
        pHistory->AddEvent(CAttackButtonHistory::e_Press);
        SetEngineClockTime(GetEngineClockTime() + 0.1f);
        pHistory->AddEvent(CAttackButtonHistory::e_Release);
    }

    float m_fFrameBefore = 0.0f;
    float m_fAnimTimeBefore = 0.0f;
    float m_fClockBefore = 0.0f;
    float m_fTime = 20.0f;
    CTestValues m_Values;
    IMainGameValues* m_pValuesBefore = nullptr;
    std::unique_ptr<CPersoApparenceXML> m_pCusto;
    std::unique_ptr<CRasterizer> m_pRasterizer;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<playertest::CGearData> m_pGear;
    std::unique_ptr<CMeleeCombosXML> m_pCombos;
    std::unique_ptr<CPersonnage> m_pPlayer;
};

TEST_F(PersoRootMotion, AMeleeAttackCarriesThePlayerAlongItsFacingByTheStepsRootMotion)
{
    const struct
    {
        SVec3 vAt;
        SVec3 vFacing;
    } cases[] = {{SVec3(0, 0, 0), SVec3(0, 0, 1)}, {SVec3(200, 0, -100), SVec3(-1, 0, 0)}, {SVec3(-50, 0, 50), SVec3(0.6f, 0, -0.8f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vFacing.x);
        CPersonnage& player = Player(c.vAt, c.vFacing);
        Frames(3);
        const SVec3 vStart = player.GetLogicalPosition();
        ASSERT_NEAR(Length(vStart - c.vAt), 0.0f, 0.5f) << "standing still";
        Press();
        Frames(1);
        ASSERT_EQ(player.GetActionState(), e_PersoState_MeleeAttack);
        EXPECT_EQ(player.GetMoverAnim()->GetState(), 1) << "the step plays on the mover";
        Frames(30);
        const SVec3 vHalf = player.GetLogicalPosition() - vStart;
        EXPECT_NEAR(Dot(vHalf, c.vFacing), kMoverStepUnits * 0.5f, 3.0f) << "half the step after half a second";
        Frames(60);
        EXPECT_EQ(player.GetActionState(), e_PersoState_Free) << "the attack is over";
        const SVec3 vMoved = player.GetLogicalPosition() - vStart;
        EXPECT_NEAR(Dot(vMoved, c.vFacing), kMoverStepUnits, 1.0f);
        EXPECT_NEAR(Length(vMoved - c.vFacing * Dot(vMoved, c.vFacing)), 0.0f, 0.5f) << "straight ahead";
        EXPECT_NEAR(vMoved.y, 0.0f, 0.5f) << "on the floor";
    }
}

TEST_F(PersoRootMotion, TheAttackDummyPlaysTheAttackTheInterpolationTimeAhead)
{
    const SVec3 vFacing(1, 0, 0);
    CPersonnage& player = Player(SVec3(100, 0, 100), vFacing);
    CMorvaInstance* pDummy = player.GetCompanionInstance(0);
    ASSERT_NE(pDummy, nullptr);
    Frames(3);
    const SVec3 vStart = player.GetLogicalPosition();
    Press();
    Frames(1);
    ASSERT_EQ(player.GetActionState(), e_PersoState_MeleeAttack);
    EXPECT_EQ(pDummy->GetAnimPlayer()->GetCurrentAnim(0), kAttackAnim) << "the dummy plays the attack";
    Frames(20);
    // 0.125 s of the step ahead of the player: 12.5 units further along the facing.
    const float fAhead = Dot(player.GetMelee().vDummyPosition - player.GetLogicalPosition(), vFacing);
    EXPECT_NEAR(fAhead, kMoverStepUnits * 0.125f, 2.5f);
    EXPECT_NEAR(Dot(pDummy->m_vPosition - player.m_vPosition, vFacing), fAhead, 1e-3f) << "the instance is there";
    EXPECT_NEAR(pDummy->m_aOrientation[6], vFacing.x, 1e-4f) << "facing the player's way";
    EXPECT_NEAR(pDummy->m_aOrientation[8], vFacing.z, 1e-4f);
    Frames(70);
    EXPECT_NEAR(Dot(player.GetMelee().vDummyPosition - vStart, vFacing), kMoverStepUnits, 1.0f) << "the same step in the end";
}

TEST_F(PersoRootMotion, TheMeleeCollisionsDisplayDrawsTheAttackDummy)
{
    CPersonnage& player = Player(SVec3(100, 0, 100), SVec3(1, 0, 0));
    CMorvaInstance* pDummy = player.GetCompanionInstance(0);
    ASSERT_NE(pDummy, nullptr);
    ASSERT_GE(pDummy->m_nMesh, 0);
    Frames(3);
    Press();
    Frames(5);
    ASSERT_EQ(player.GetActionState(), e_PersoState_MeleeAttack);
    EXPECT_NE(pDummy->m_nDrawFrame, m_pRasterizer->m_nFrameCounter) << "not drawn in play";
    const bool bBefore = CPersonnage::IsMeleeCollisionsDisplay();
    CPersonnage::SetMeleeCollisionsDisplay(true);
    Frames(1);
    EXPECT_EQ(pDummy->m_nDrawFrame, m_pRasterizer->m_nFrameCounter) << "drawn with the display on";
    CPersonnage::SetMeleeCollisionsDisplay(bBefore);
}

TEST_F(PersoRootMotion, AClimbIsCarriedByTheClimbsRootMotionFromTheClimbTarget)
{
    // A wall 100 high whose face at x = 100 faces the player, a pit beyond it: a climb without a ledge.
    m_pWorld.reset();
    CWorldBuilder builder({-400, -400, -400}, {400, 400, 400}, 4, 4, 4);
    builder.AddFloor(0.0f, -390, 100, -390, 390);
    builder.AddFloor(-300.0f, 120, 390, -390, 390);
    builder.AddFloor(100.0f, 100, 120, -390, 390);
    builder.AddPolygon({{100, 0, -390}, {100, 0, 390}, {100, 100, 390}, {100, 100, -390}});
    builder.AddWallFacingPlusX(120, -300, 100, -390, 390);
    m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
    m_pWorld->LoadFromData(builder.Build(), "climb");
    m_pWorld->InitInstanceTable(64);
    m_pWorld->SetInstanceCount(0);
    CPersonnage& player = Player(SVec3(40, 0, 0), SVec3(1, 0, 0));
    playertest::CPadKeys keys{{kGoalClimb, kClimbKeyCode}};
    keys.Down(kClimbKeyCode);
    Frames(1);
    ASSERT_EQ(player.GetActionState(), e_PersoState_Climb);
    ASSERT_EQ(player.GetClimb().nKind, 3);
    EXPECT_TRUE(player.GetClimb().bRootMotion) << "the mover has the climb";
    const SVec3 vTarget = player.GetClimb().vTarget;
    EXPECT_NEAR(vTarget.x, 0.0f, 1.0f) << "100 units out from the wall, 100 below its top";
    EXPECT_NEAR(vTarget.y, 0.0f, 1.0f);
    // The root motion carries the player until 0.3 s remain (kind 3), lifting and carrying it forward by
    // 100 units a second from the target; the start is blended away in the first 0.3 s.
    const float fCarried = player.GetClimb().fRemaining - 0.3f;
    ASSERT_GT(fCarried, 0.4f);
    for (int i = 0; i < 49 && player.GetActionState() == e_PersoState_Climb; ++i)
    {
        keys.Hold();
        Frames(1);
    }
    ASSERT_EQ(player.GetActionState(), e_PersoState_Climb);
    const SVec3 vAt = player.GetLogicalPosition();
    EXPECT_NEAR(vAt.x, vTarget.x + kMoverStepUnits * fCarried, 2.0f);
    EXPECT_NEAR(vAt.y, vTarget.y + kMoverStepUnits * fCarried, 2.0f);
    EXPECT_NEAR(vAt.z, 0.0f, 0.5f);
    EXPECT_NEAR(player.GetMover().GetFacing().x, 1.0f, 1e-3f) << "still facing the wall";
}

// An NPC standing where the test puts it, facing the player.
using CStandingNpc = playertest::CStandingTestNpc;

TEST_F(PersoRootMotion, AFinishMoveSlidesByItsRootMotionScaledUntilTheDistanceCheck)
{
    // The step as the finish's root motion; the slide scale between 400 and 100 units is 2/3 at 300 units,
    // the distance check two frames after 0.5 s.
    SFinishMoveData finish{"", "COMBO_BAT", "", kAttackAnim, 0, 400.0f, 100.0f, kAttackAnim, 0.5f};
    const std::string path = Path("FinishMoves.xml");
    ASSERT_TRUE(WriteFinishMoves(path.c_str(), {finish}));
    CFinishMovesXML moves(path.c_str());
    ASSERT_EQ(moves.GetCount(), 1);
    CPersonnage& player = Player(SVec3(0, 0, 0), SVec3(0, 0, 1));
    CStandingNpc npc;
    const float aNpc[3] = {0.0f, 0.0f, 300.0f};
    npc.SetPosition(aNpc, false);
    Frames(3);
    const SVec3 vStart = player.GetLogicalPosition();
    player.StartFinishMove(&npc, 0, SVec3(0, 0, 300));
    ASSERT_EQ(player.GetActionState(), e_PersoState_FinishMove);
    for (int i = 0; i < 90 && player.GetActionState() == e_PersoState_FinishMove; ++i)
        Frames(1);
    EXPECT_EQ(player.GetActionState(), e_PersoState_Free) << "over with its animation";
    // About 32 frames of the step at 2/3 of its 100 units a second, the rest of its second at full speed.
    const SVec3 vMoved = player.GetLogicalPosition() - vStart;
    const float fFrame = kMoverStepUnits / 60.0f;
    EXPECT_NEAR(vMoved.z, 32.0f * fFrame * 2.0f / 3.0f + 28.0f * fFrame, 2.5f);
    EXPECT_NEAR(vMoved.x, 0.0f, 0.5f) << "straight at the NPC";
}

// The main game's camera as the session shell hands it to the player.
class CFinishCameraShell : public CTestSessionShell
{
public:
    CRookfieldCameraKillzone* GetCameraRig() override { return &m_Rig; }
    CRookfieldCameraKillzone m_Rig{nullptr};
};

TEST_F(PersoRootMotion, AFinishMoveTakesTheCameraCloseAndBackOnlyForTheOnlyLocalPlayer)
{
    SFinishMoveData finish{"", "COMBO_BAT", "", kAttackAnim, 0, 400.0f, 100.0f, kAttackAnim, 0.5f};
    const std::string path = Path("FinishMoves.xml");
    ASSERT_TRUE(WriteFinishMoves(path.c_str(), {finish}));
    CFinishMovesXML moves(path.c_str());
    CFinishCameraShell shell;
    ISessionShell* pShellBefore = CGameSession::SetShell(&shell);
    ASSERT_EQ(CGameSession::Get(), nullptr);
    const struct
    {
        int32_t nLocalPlayers; // 0: no session
        float fDuring;
    } cases[] = {{0, 1.0f}, {1, 1.0f}, {2, 0.25f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nLocalPlayers);
        if (c.nLocalPlayers > 0)
        {
            ASSERT_TRUE(CGameSession::Create()->SetLocalPlayerCount(c.nLocalPlayers));
        }
        shell.m_Rig.SetZoomLevel(0.25f);
        {
            // Entities made in a session go before it closes (its close destroys those still there).
            CPersonnage& player = Player(SVec3(0, 0, 0), SVec3(0, 0, 1));
            CStandingNpc npc;
            const float aNpc[3] = {0.0f, 0.0f, 300.0f};
            npc.SetPosition(aNpc, false);
            Frames(3);
            player.StartFinishMove(&npc, 0, SVec3(0, 0, 300));
            EXPECT_EQ(player.GetActionState(), e_PersoState_FinishMove);
            EXPECT_FLOAT_EQ(shell.m_Rig.GetZoomLevel(), c.fDuring) << "a shared screen keeps its camera";
            for (int i = 0; i < 90 && player.GetActionState() == e_PersoState_FinishMove; ++i)
                Frames(1);
            EXPECT_EQ(player.GetActionState(), e_PersoState_Free);
            EXPECT_FLOAT_EQ(shell.m_Rig.GetZoomLevel(), 0.25f) << "the zoom from before the finish";
            m_pPlayer.reset();
        }
        CGameSession::Destroy();
    }
    CGameSession::SetShell(pShellBefore);
}

TEST_F(PersoRootMotion, WithoutTheMoversAnimationTheAttackStandsStill)
{
    CPersonnage& player = Player(SVec3(0, 0, 0), SVec3(0, 0, 1));
    SComboSet set;
    set.sName = "COMBO_BAT";
    set.attacks = {Swing()};
    set.attacks[0].nAnimMover = 40; // beyond the mover's animations
    const std::string combos = Path("MeleeCombos.xml");
    ASSERT_TRUE(WriteMeleeCombos(combos.c_str(), {set}));
    m_pCombos = std::make_unique<CMeleeCombosXML>(combos.c_str());
    Frames(3);
    const SVec3 vStart = player.GetLogicalPosition();
    Press();
    Frames(1);
    ASSERT_EQ(player.GetActionState(), e_PersoState_MeleeAttack);
    Frames(60);
    EXPECT_NEAR(Length(player.GetLogicalPosition() - vStart), 0.0f, 0.5f);
}
} // namespace

namespace
{
// The hit flash on the same character: event 12 tints the player's character instance through its render
// values 126 to 128 and the tint draw callback, fading over 0.35 s.
class PersoHitFlash : public PersoRootMotion
{
protected:
    void SetUp() override
    {
        PersoRootMotion::SetUp();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        m_bOwnCallbacks = GetInstanceDrawCallbackTableCount() == 0;
        if (m_bOwnCallbacks)
        {
            ASSERT_TRUE(InitInstanceDrawCallbackTable(CMorvaInstanceTable::kCapacity));
        }
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        if (m_bOwnCallbacks)
            FreeInstanceDrawCallbackTable();
        PersoRootMotion::TearDown();
    }
    CPersoComponent_NetworkEvent::CDrawClass* Draw(CPersonnage& player)
    {
        for (int32_t i = 0; i < player.GetComponentCount(); ++i)
            if (auto* p = dynamic_cast<CPersoComponent_NetworkEvent*>(player.GetComponent(i)))
                return p->Draw();
        return nullptr;
    }
    static float Value(int32_t nOffset, uint32_t nHandle, int32_t nComponent = 0)
    {
        const void* p = GetInstanceSemanticValue(GameSemantic(nOffset), int32_t(nHandle));
        return p ? static_cast<const float*>(p)[nComponent] : -1.0f;
    }
    bool m_bOwnCallbacks = false;
};

TEST_F(PersoHitFlash, AHitTintsTheCharacterInstanceWhileTheFlashFades)
{
    CPersonnage& player = Player(SVec3(0, 0, 0), SVec3(0, 0, 1));
    CMorvaPerso* pCharacter = player.GetCharacterInstance();
    ASSERT_NE(pCharacter, nullptr);
    const uint32_t nHandle = uint32_t(pCharacter->m_nId) & INSTANCE_SLOT_MASK;
    auto* pDraw = Draw(player);
    ASSERT_NE(pDraw, nullptr);
    pDraw->Update();
    EXPECT_EQ(GetInstanceSemanticValue(GameSemantic(SHitFlash::kIntensityValue), int32_t(nHandle)), nullptr)
        << "no tint before a hit";

    player.ProcessNetworkEvent(CPersoComponent_NetworkEvent::e_DrawEvent_HitFeedback, nullptr, 0);
    pDraw->Update();
    EXPECT_FLOAT_EQ(Value(SHitFlash::kIntensityValue, nHandle), 0.6f);
    const float afRed[4] = {0.5f, 0.0f, 0.0f, 1.0f};
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(Value(SHitFlash::kColourValue, nHandle, c), afRed[c]) << c;
    EXPECT_FLOAT_EQ(Value(SHitFlash::kThirdValue, nHandle), 0.3f);
    EXPECT_EQ(GetInstanceDrawCallback(nHandle, 0), &DrawChainOstrelLight) << "the tint callback";
    // The character's render item answers the same values to its draw.
    ++m_pRasterizer->m_nFrameCounter;
    pCharacter->Update(CMorvaInstance::e_UpdateBuildItem);
    ASSERT_NE(pCharacter->GetRenderItem(), nullptr);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(GetSemanticValue(GameSemantic(SHitFlash::kIntensityValue),
                                                                 pCharacter->GetRenderItem(), 0)),
                    0.6f);

    // It fades with the game time: after 0.1 s of frames, (0.35 - 0.1) / 0.35 of 0.6.
    for (int i = 0; i < 6; ++i)
        pDraw->Update();
    EXPECT_NEAR(Value(SHitFlash::kIntensityValue, nHandle), (0.35f - 6.0f * kMoverFrame) / 0.35f * 0.6f, 1e-4f);
    for (int i = 0; i < 20; ++i)
        pDraw->Update();
    EXPECT_FALSE(pDraw->GetFlash().IsRunning());
    EXPECT_EQ(GetInstanceDrawCallback(nHandle, 0), nullptr) << "the tint goes with the flash";
}
} // namespace
