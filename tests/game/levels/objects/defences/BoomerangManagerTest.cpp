// Boomerangs: the side and return points of a throw, their flight out and back, one hit per contact on
// the host, and throw and catch events checked before they start or end a flight.
#include "game/levels/objects/defences/BoomerangManager.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/hits/HitQueue.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/LevelEffects.h"
#include "game/entities/entity/ObjectList.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/GameSemantics.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A character that changes place only when told to, with a fixed facing, radius 30 and height 180.
// The tests put one on the flight line and list it by hand.
class CTarget : public CCharacterMessage
{
public:
    CTarget(float x, float z, uint32_t nKind)
    {
        m_vPosition = {x, 0.0f, z};
        m_nTypeWord = nKind;
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

// Packs a throw payload field by field: start at byte 0, direction at 12, target id at 24, target
// point at 28, weapon at 40, thrower at 42, one flag byte at 44 and the throw id at 45. The id's
// offset is not a multiple of four, so the fields are copied with memcpy rather than laid over a
// struct. Any change to the layout the manager reads must be made here too.
std::vector<uint8_t> Throw(const SVec3& s, const SVec3& d, int32_t nTarget, const SVec3& t, int16_t nThrower,
                           int32_t nThrowId, int16_t nWeapon = -1)
{
    std::vector<uint8_t> b(CBoomerangManager::kThrowBytes);
    const float aS[3] = {s.x, s.y, s.z}, aD[3] = {d.x, d.y, d.z}, aT[3] = {t.x, t.y, t.z};
    std::memcpy(b.data(), aS, 12);
    std::memcpy(b.data() + 12, aD, 12);
    std::memcpy(b.data() + 24, &nTarget, 4);
    std::memcpy(b.data() + 28, aT, 12);
    std::memcpy(b.data() + 40, &nWeapon, 2);
    std::memcpy(b.data() + 42, &nThrower, 2);
    b[44] = 1;
    std::memcpy(b.data() + 45, &nThrowId, 4);
    return b;
}

// Gives each test an empty world with one floor at height -200, well below the flights, and a
// fresh manager. The manager is created last, once the world and its instance table are in place.
class BoomerangManagerTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CWorldBuilder builder({-3000, -200, -3000}, {3000, 1000, 3000}, 1, 1, 1);
        builder.AddFloor(-200, -3000, 3000, -3000, 3000);
        ASSERT_TRUE(m_world.LoadFromData(builder.Build(), "boomerangs"));
        m_world.InitInstanceTable(16);
        m_world.SetInstanceCount(0);
        m_pManager = CBoomerangManager::Create();
    }
    void TearDown() override
    {
        // The manager goes first, before the ids and character lists that its flights may have
        // used are reset.
        CBoomerangManager::Destroy();
        CNetworkInstance::ResetIds();
        CCharacterMessage::ResetCharacterLists();
        // Characters listed by a test are locals of its body and are already destroyed here. Two
        // swaps pass both sides of the frame lists, so that no later test meets them.
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        EntityLayerTest::TearDown();
    }

    CKelvarWorld m_world{nullptr};
    // Not owned through this pointer: it is valid from Create in SetUp until Destroy in TearDown.
    CBoomerangManager* m_pManager = nullptr;
};

// The side value is the angle between the throw and the line to the target, divided by 1.57 and
// held within -1 to 1. It scales a sideways offset of up to 750 at the side point, so 45 degrees
// gives 0.785398 / 1.57, about 0.5.
TEST(BoomerangCurves, SideValuesFollowTheAngleBetweenThrowAndTarget)
{
    const SVec3 S(0, 0, 0), T(1000, 0, 0);
    // Straight at the target: no side offset, the return point on the line at max(g, 800).
    SBoomerangCurve straight = CBoomerangManager::BuildCurve(S, SVec3(1, 0, 0), T, false);
    EXPECT_FLOAT_EQ(straight.fSide, 0.0f);
    // The side point lies halfway to the target: half of 1000 is 500.
    EXPECT_NEAR(straight.vSide.x, 500.0f, 1e-3f);
    EXPECT_NEAR(straight.vSide.z, 0.0f, 1e-3f);
    EXPECT_NEAR(straight.vReturn.x, 1000.0f, 1e-3f);
    const SBoomerangCurve near = CBoomerangManager::BuildCurve(S, SVec3(1, 0, 0), SVec3(300, 0, 0), false);
    EXPECT_NEAR(near.vReturn.x, 800.0f, 1e-3f) << "at least 800 out";
    // Beyond 90 degrees: the full 750 to one side, and the return point on the other.
    for (const SVec3& d : {SVec3(-0.2f, 0, 1), SVec3(-1, 0, 0.2f)})
    {
        // The two directions are about 101 and 169 degrees off the target line. Divided by 1.57
        // their angles would give about 1.13 and 1.88, so both check the limit of 1.
        const SBoomerangCurve wide = CBoomerangManager::BuildCurve(S, d, T, false);
        EXPECT_NEAR(std::fabs(wide.fSide), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(wide.vSide.z), 750.0f, 1e-2f);
        // A negative product means that the two z values have opposite signs and that neither is
        // zero, whichever side the curve picked.
        EXPECT_LT(wide.vSide.z * wide.vReturn.z, 0.0f) << "opposite sides";
    }
    // These directions have length 1.41, not 1, so the checks also show that only the heading of a
    // throw counts for its side value.
    const SBoomerangCurve left = CBoomerangManager::BuildCurve(S, SVec3(1, 0, 1), T, false);
    const SBoomerangCurve right = CBoomerangManager::BuildCurve(S, SVec3(1, 0, -1), T, false);
    // Headings are approximate to a few thousandths of a radian.
    EXPECT_LT(left.fSide * right.fSide, 0.0f) << "mirrored throws, mirrored sides";
    EXPECT_NEAR(std::fabs(left.fSide), 0.785398f / 1.57f, 1e-2f);
    EXPECT_NEAR(std::fabs(right.fSide), 0.785398f / 1.57f, 1e-2f);
    // After a hit the return point comes to 0.7 of the way.
    EXPECT_NEAR(CBoomerangManager::BuildCurve(S, SVec3(1, 0, 0), T, true).vReturn.x, 700.0f, 1e-3f);
}

TEST_F(BoomerangManagerTest, ACharacterIsHitOncePerContactOnTheWayOutAndAgainOnTheWayBack)
{
    CHitEventQueue queue;
    auto* pThrower = new CInstance_Game();
    pThrower->m_vPosition = {0.0f, -50.0f, 0.0f};
    // Slot 1 matches the thrower number 1 that the throw below carries.
    ASSERT_TRUE(m_world.PlaceInstance(1, pThrower));
    // Halfway along a throw aimed straight at its target point. Such a curve has no side offset,
    // so both the way out and the way back pass this spot.
    CTarget npc(500.0f, 0.0f, 3);
    npc.m_vPosition.y = 0.0f;
    npc.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    const std::vector<uint8_t> t = Throw({0, 100, 0}, {1, 0, 0}, -1, {1000, 100, 0}, 1, 77);
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventThrow, t.data(), int32_t(t.size()));
    ASSERT_EQ(m_pManager->GetRecord(0).nState, 1);
    std::vector<int32_t> hitFrames;
    int32_t nFrame = 0;
    // The limit of 600 frames is ten seconds of flight: a boomerang that never comes back fails
    // the state check below instead of hanging the test.
    for (; nFrame < 600 && m_pManager->GetRecord(0).nState != 0; ++nFrame)
    {
        // Nothing in this test empties the queue, so a hit shows as a higher count after the
        // update. Several hits in one frame would add just one entry to hitFrames.
        const int32_t nBefore = queue.GetCount();
        m_pManager->UpdateAll(1.0f / 60.0f);
        if (queue.GetCount() > nBefore)
            hitFrames.push_back(nFrame);
    }
    EXPECT_EQ(m_pManager->GetRecord(0).nState, 0) << "caught and freed";
    // This must be an ASSERT, because the next line reads both entries.
    ASSERT_EQ(hitFrames.size(), 2u) << "out and back";
    // More than ten frames apart means two separate passes, not one contact reported on
    // neighbouring frames.
    EXPECT_GT(hitFrames[1] - hitFrames[0], 10);
    EXPECT_EQ(queue.GetEntry(0)->m_nHitKind, CBoomerangManager::kHitKind);
}

TEST_F(BoomerangManagerTest, ThrowsAndCatchesAreCheckedAndAnEleventhThrowIsDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> bad = Throw({0, 0, 0}, {nan, 0, 0}, -1, {1000, 0, 0}, 1, 1);
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventThrow, bad.data(), int32_t(bad.size()));
    // A direction of zero length is finite but gives no heading, so it is refused as the NaN one
    // is.
    bad = Throw({0, 0, 0}, {0, 0, 0}, -1, {1000, 0, 0}, 1, 1);
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventThrow, bad.data(), int32_t(bad.size()));
    const std::vector<uint8_t> good = Throw({0, 0, 0}, {1, 0, 0}, -1, {1000, 0, 0}, 1, 5);
    // The content is valid and only the stated length is one byte short, so the length check alone
    // must refuse it.
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventThrow, good.data(), int32_t(good.size()) - 1);
    for (int i = 0; i < CBoomerangManager::kRecords; ++i)
        EXPECT_EQ(m_pManager->GetRecord(i).nState, 0) << "nothing started";

    // One throw more than there are records. The ids run from 100 upwards in record order, and the
    // check below shows that the extra throw neither replaced a running flight nor shifted the
    // others.
    for (int i = 0; i < CBoomerangManager::kRecords + 1; ++i)
    {
        const std::vector<uint8_t> t = Throw({0, 0, 0}, {1, 0, 0}, -1, {1000, 0, 0}, 1, 100 + i);
        m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventThrow, t.data(), int32_t(t.size()));
    }
    for (int i = 0; i < CBoomerangManager::kRecords; ++i)
        EXPECT_EQ(m_pManager->GetRecord(i).nThrowId, 100 + i);

    // Throw 104 is the fifth one started, so it sits in record 4.
    const int32_t nUnknown = 999, nKnown = 104;
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventCatch, &nUnknown, 4);
    // The id is known but one byte of it is missing. Record 4 must still be in state 1 in the loop
    // below, like the rest.
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventCatch, &nKnown, 3);
    for (int i = 0; i < CBoomerangManager::kRecords; ++i)
        EXPECT_EQ(m_pManager->GetRecord(i).nState, 1);
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventCatch, &nKnown, 4);
    // A valid catch does not free the record at once: it enters state 5 with its timer at 1.0,
    // whereas a free record has state 0.
    EXPECT_EQ(m_pManager->GetRecord(4).nState, 5);
    EXPECT_FLOAT_EQ(m_pManager->GetRecord(4).fCaughtTimer, 1.0f);
}

// A weapon model that keeps where it was last submitted for drawing.
class CWeaponModel : public CMorvaInstance
{
public:
    CWeaponModel() { m_nMesh = 1; }
    // Only the build step can reach the base class. A submit is recorded here and not passed on,
    // so the tests need no renderer.
    void Update(uint32_t nFlags) override
    {
        // Building comes before the submit branch, so when one call asks for both, the item
        // inspected below is the one just built.
        if (bBuildItems && (nFlags & e_UpdateBuildItem))
            CMorvaInstance::Update(e_UpdateBuildItem);
        if (nFlags & e_UpdateSubmit)
        {
            vDrawnAt = m_vPosition;
            std::memcpy(aDrawnOrientation, m_aOrientation, sizeof(aDrawnOrientation));
            ++nSubmitted;
            const RenderRecord* pItem = GetRenderItem();
            // The semantic is read during the submit because it belongs to that draw's item and is
            // gone after the next build.
            const void* pEffect =
                pItem ? FindSemanticInList(pItem->m_pSemantics, GameSemantic(kWeaponEffectSemantic)) : nullptr;
            fDrawnEffect = pEffect ? *static_cast<const float*>(pEffect) : -1.0f;
        }
    }
    static constexpr int32_t kWeaponEffectSemantic = 150;
    bool bBuildItems = false; // build real render items (with a frame arena)
    SVec3 vDrawnAt;
    float aDrawnOrientation[9] = {};
    int32_t nSubmitted = 0;
    float fDrawnEffect = -1.0f; // game semantic 150 of the submitted item, -1 when it has none
};

// The heat-haze trails the effects would draw: their newest point and point count.
class CSpriteEffects : public CNoLevelEffects
{
public:
    void DrawHeatHazeTrail(SFxHeatHazeTrail& trail) override
    {
        // A negative head marks an empty trail, which has no point to index. It is still logged,
        // with count 0, so that the number of entries equals the number of draw calls.
        if (trail.nHead < 0)
            return trails.push_back({SVec3(), 0});
        const SFxHeatHazeTrail::SPoint& h = trail.aPoints[trail.nHead];
        trails.push_back({SVec3(h.x, h.y, h.z), trail.nCount});
    }
    struct STrail
    {
        SVec3 vHead;
        int32_t nCount;
    };
    std::vector<STrail> trails;
};

TEST_F(BoomerangManagerTest, TheWeaponGivesSpeedAndDamageAndItsModelSpinsAlongTheFlightWithATrail)
{
    // The object list's weapon 0: damage 0.75, 600 units a second, its model.
    CObjectList& list = CObjectList::Get();
    // The object list and the effects are put back however the test ends.
    struct SRestore
    {
        // The list is copied before the test clears it. The destructor also runs when an ASSERT
        // leaves the test early, so the shared list does not keep this test's weapon.
        CObjectList& list;
        const CObjectList saved;
        ~SRestore()
        {
            SetLevelEffects(nullptr);
            list = saved;
        }
    } restore{list, list};
    list.Clear();
    // The index must be 0, since the throw below names its weapon by that number.
    ASSERT_EQ(list.Add("BOOMERANG_WOOD", 0), 0);
    CWeaponModel model;
    SObjectDefinition* pWeapon = list.GetAt(0);
    pWeapon->m_fDamage = 0.75f;
    pWeapon->m_fFlightSpeed = 600.0f;
    pWeapon->m_pInstance = &model;
    CSpriteEffects effects;
    SetLevelEffects(&effects);

    CHitEventQueue queue;
    auto* pThrower = new CInstance_Game();
    pThrower->m_vPosition = {0.0f, -50.0f, 0.0f};
    ASSERT_TRUE(m_world.PlaceInstance(1, pThrower));
    CTarget npc(500.0f, 0.0f, 3);
    npc.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    const std::vector<uint8_t> t = Throw({0, 100, 0}, {1, 0, 0}, -1, {1000, 100, 0}, 1, 78, 0);
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventThrow, t.data(), int32_t(t.size()));
    // At 600 units a second, a step of 0.1 s covers 60 units.
    m_pManager->Update(0.1f);
    // A reference, so the later checks read the record as it stands after each further update.
    const CBoomerangManager::SRecord& r = m_pManager->GetRecord(0);
    EXPECT_NEAR(Length(r.vCurrent - SVec3(0, 100, 0)), 60.0f, 1.0f) << "600 units a second";
    // DrawAll has not been called yet, so this submit comes from Update itself.
    EXPECT_EQ(model.nSubmitted, 1);
    EXPECT_FLOAT_EQ(model.vDrawnAt.x, r.vCurrent.x) << "the model flies at the boomerang's point";
    EXPECT_FLOAT_EQ(model.vDrawnAt.z, r.vCurrent.z);
    // Its orientation is a rotation (orthonormal rows).
    for (int32_t a = 0; a < 3; ++a)
        for (int32_t b = 0; b < 3; ++b)
        {
            // Each row is three floats in sequence, so row 2 starts at index 6. A row's product
            // with itself must be 1 and with another row 0.
            const float* u = model.aDrawnOrientation + 3 * a;
            const float* v = model.aDrawnOrientation + 3 * b;
            EXPECT_NEAR(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], a == b ? 1.0f : 0.0f, 1e-4f) << a << b;
        }
    // The spin turns with time.
    float aLater[9];
    CBoomerangManager::SpinOrientation(r.vFlight, r.nCurveSide == 1, 0.5f, aLater);
    EXPECT_GT(std::fabs(aLater[1] - model.aDrawnOrientation[1]) + std::fabs(aLater[4] - model.aDrawnOrientation[4]),
              0.1f);

    // The heat-haze trail keeps a point each step of the engine clock: the newest at the boomerang.
    const float fClock = GetEngineClockTime();
    for (int32_t i = 0; i < 4; ++i)
    {
        // The trail goes by the engine clock, which is set by hand apart from the step given to
        // Update. Steps of 0.1 s exceed the 0.05 s between trail points, so each update can add
        // one.
        SetEngineClockTime(fClock + 0.1f * float(i + 1));
        m_pManager->Update(0.1f);
    }
    // Put back before the next ASSERT, so that a failure there cannot leave the shared clock moved
    // on.
    SetEngineClockTime(fClock);
    ASSERT_GE(r.trail.nCount, 2);
    // Drops whatever the updates logged, leaving only what DrawAll draws.
    effects.trails.clear();
    m_pManager->DrawAll();
    ASSERT_EQ(effects.trails.size(), 1u);
    EXPECT_EQ(effects.trails[0].nCount, r.trail.nCount);
    EXPECT_FLOAT_EQ(effects.trails[0].vHead.x, r.vCurrent.x);

    // The NPC on the way takes the weapon's damage.
    for (int32_t i = 0; i < 60 && queue.GetCount() == 0; ++i)
        m_pManager->Update(0.1f);
    // The loop above gives up after 60 steps, six seconds of flight, so a hit must be confirmed
    // before entry 0 is read.
    ASSERT_GT(queue.GetCount(), 0);
    EXPECT_FLOAT_EQ(queue.GetEntry(0)->m_fDamage, 0.75f);
}

// A weapon with the effect flag draws its flying model with game semantic 150 at 1.0 on that draw's render
// item; one without the flag, and the model's next build (a ground object showing it), have none.
TEST_F(BoomerangManagerTest, AWeaponWithTheEffectFlagFliesWithTheWeaponEffectOnItsDrawnModel)
{
    CObjectList& list = CObjectList::Get();
    struct SRestore
    {
        CObjectList& list;
        const CObjectList saved;
        // True only when no frame arena existed on entry, so the destructor destroys just the one
        // this test created.
        bool bOwnFrameArena;
        ~SRestore()
        {
            list = saved;
            if (bOwnFrameArena)
                MorvaEngine::DestroyGlobalArenas();
        }
    } restore{list, list, MorvaEngine::GetFrameArena() == nullptr};
    if (restore.bOwnFrameArena)
    {
        ASSERT_TRUE(MorvaEngine::CreateFrameArena(1u << 20, 2));
    }
    // A negative base means that the game semantics are not registered yet. The check keeps them
    // from being registered a second time in the same process.
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll();
    list.Clear();
    ASSERT_EQ(list.Add("BOOMERANG_FIRE", 0), 0);
    CWeaponModel model;
    // The effect is attached to a render item, so this test needs real ones.
    model.bBuildItems = true;
    SObjectDefinition* pWeapon = list.GetAt(0);
    pWeapon->m_pInstance = &model;

    const std::vector<uint8_t> t = Throw({0, 100, 0}, {1, 0, 0}, -1, {1000, 100, 0}, 1, 78, 0);
    m_pManager->ProcessNetworkEvent(CBoomerangManager::e_EventThrow, t.data(), int32_t(t.size()));
    for (const uint8_t nFlag : {uint8_t(1), uint8_t(0)})
    {
        // The flag changes while the boomerang is already flying, so it has to be read at each
        // draw and not kept from the throw. Going from 1 to 0 also shows that the first draw's
        // effect does not linger.
        pWeapon->m_nEffectFlag = nFlag;
        m_pManager->DrawAll();
        EXPECT_FLOAT_EQ(model.fDrawnEffect, nFlag ? 1.0f : -1.0f) << int(nFlag);
    }
    // Draws with the effect once more, so that the rebuild below starts from a model whose last
    // item carried it.
    pWeapon->m_nEffectFlag = 1;
    m_pManager->DrawAll();
    // Marks the model as not built, so that it builds again although the frame has not changed.
    model.m_nBuildFrame = -1;
    // The qualified call goes past the override above and builds as any other user of the model
    // would, with no effect added.
    model.CMorvaInstance::Update(CMorvaInstance::e_UpdateBuildItem);
    ASSERT_NE(model.GetRenderItem(), nullptr);
    EXPECT_EQ(FindSemanticInList(model.GetRenderItem()->m_pSemantics, GameSemantic(150)), nullptr)
        << "the model's next build starts without it";
    // The model is declared after restore and so is destroyed before it. Clearing the pointer
    // keeps the list from referring to a dead model in between.
    pWeapon->m_pInstance = nullptr;
}

// The recorder: at most one point per 0.05 s of the clock, the 16th replacing the oldest, u growing by the
// distance flown, a clock running back emptying the trail.
TEST(HeatHazeTrail, RecordsAtMostOnePointPerIntervalReplacesTheOldestAndRestartsAfterTheClockRanBack)
{
    const float fClock = GetEngineClockTime();
    SFxHeatHazeTrail trail;
    ResetHeatHazeTrail(trail);
    const float P0[3] = {0, 0, 0};
    SetEngineClockTime(10.0f);
    AddHeatHazeTrailPoint(trail, P0);
    ASSERT_EQ(trail.nCount, 1);
    EXPECT_FLOAT_EQ(trail.aPoints[0].u, -4.0f) << "a trail's first point";
    const float P1[3] = {300, 0, 0};
    // Only 0.03 s after the first point, so this one is dropped.
    SetEngineClockTime(10.03f);
    AddHeatHazeTrailPoint(trail, P1);
    EXPECT_EQ(trail.nCount, 1) << "within 0.05 s: ignored";
    // The interval counts from the last recorded point, not the last call: 10.06 is 0.06 s after
    // the first point but only 0.03 s after the ignored one.
    SetEngineClockTime(10.06f);
    AddHeatHazeTrailPoint(trail, P1);
    ASSERT_EQ(trail.nCount, 2);
    EXPECT_EQ(trail.nHead, 1);
    // The distance is scaled by 1/200: 300 / 200 = 1.5.
    EXPECT_NEAR(trail.aPoints[1].u, -4.0f + 1.5f, 1e-5f) << "300 units add 1.5";

    // Fourteen more points after the two recorded make 16, one more than the trail holds. The
    // point for i = 14 fills index 14 and the one for i = 15 wraps to index 0.
    for (int32_t i = 2; i < 16; ++i)
    {
        // Steps of 0.06 s stay just above the interval, so none of these points is dropped.
        SetEngineClockTime(10.0f + 0.06f * float(i));
        const float P[3] = {300.0f + 10.0f * float(i), 0, 0};
        AddHeatHazeTrailPoint(trail, P);
    }
    EXPECT_EQ(trail.nCount, 15);
    EXPECT_EQ(trail.nHead, 0) << "the 16th point lands on the oldest (the first recorded)";
    // The last point, i = 15, lies at 300 + 150 = 450, which shows that index 0 was overwritten.
    EXPECT_FLOAT_EQ(trail.aPoints[0].x, 450.0f);

    SetEngineClockTime(5.0f); // the clock ran back
    // The call that notices the earlier time only empties the trail; its own point is lost.
    AddHeatHazeTrailPoint(trail, P0);
    EXPECT_EQ(trail.nCount, 0) << "emptied; nothing recorded";
    EXPECT_EQ(trail.nHead, -1);
    // The clock still stands at 5.0, but an empty trail has no last point to wait for, so this one
    // is recorded at once and u starts again at -4.
    AddHeatHazeTrailPoint(trail, P1);
    EXPECT_EQ(trail.nCount, 1) << "the next call starts a new trail";
    EXPECT_FLOAT_EQ(trail.aPoints[0].u, -4.0f);
    // The engine clock is shared by the whole process, so later tests get back the time found at
    // the start.
    SetEngineClockTime(fClock);
}
} // namespace
