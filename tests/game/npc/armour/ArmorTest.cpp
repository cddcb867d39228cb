// NPC armour: what a struck armour does with a hit's penetration, its replicated life bits, the hits it
// lets through (a miss, a stale pose, the finishing blow), its loot into the corpse by life range and the
// taken bit, and what it forbids while it holds.
#include "game/npc/armour/Armor.h"

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/levels/objects/props/BreakablePieces.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/finishing/FinishMove.h"
#include "game/npc/movement/WalkRun.h"
#include "tests/game/entities/EntityFixture.h"
#include "tests/support/LogCapture.h"
#include "game/npc/rewards/NpcLoot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// An armour of life 100 that works on penetrations from 1 to 10, with two loot entries that adjoin
// at 50 and 51. The least and greatest counts are equal in each entry, so the number handed out is
// fixed: one of item 11 or two of item 12.
SNpcParams ArmorParams(bool bAllowRun, bool bAllowFinish)
{
    SNpcParams p;
    p.SetFloat("life", 100.0f);
    p.SetFloat("penetrationMin", 1.0f);
    p.SetFloat("penetrationMax", 10.0f);
    p.SetFloat("stoppingPowerOffset", 5.0f);
    p.SetInt("allowRun", bAllowRun ? 1 : 0);
    p.SetInt("allowFinish", bAllowFinish ? 1 : 0);
    SNpcParams& low = p.List("loot").emplace_back();
    low.SetInt("lifeMin", 0), low.SetInt("lifeMax", 50), low.SetInt("item", 11), low.SetInt("minNb", 1), low.SetInt("maxNb", 1);
    SNpcParams& high = p.List("loot").emplace_back();
    high.SetInt("lifeMin", 51), high.SetInt("lifeMax", 100), high.SetInt("item", 12), high.SetInt("minNb", 2), high.SetInt("maxNb", 2);
    return p;
}

// Records the loot the armour hands to the corpse (message 46).
class CLootLog : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // Other messages reach this component too and are passed over. The length check comes
        // before the copy, which reads two 32-bit numbers, 8 bytes.
        if (nId != CGameComponent_NpcLoot::kMessageAddLoot || nLength < 8)
            return;
        int32_t a[2];
        // Copied out because the payload is an untyped pointer whose alignment is not known here.
        std::memcpy(a, pPayload, 8);
        added.emplace_back(a[0], a[1]);
    }
    std::vector<std::pair<int32_t, int32_t>> added; // {count, object}
};
} // namespace

// AbsorbDamage changes both the armour's life and the hit in place; what is left in the hit's
// damage is what the NPC still takes.
TEST(ArmorAbsorb, PenetrationDecidesWhoTakesTheDamage)
{
    SArmorDesc desc;
    desc.fPenetrationMin = 1.0f;
    desc.fPenetrationMax = 10.0f;
    // With 30 damage on a life of 100: penetration 0.5 is under the minimum and hurts neither; 5
    // costs the armour 30 and the NPC nothing; 12 is over the maximum, so the armour drops to 70
    // and the NPC also takes the full 30. The limits 1 and 10 themselves behave like 5.
    struct
    {
        float fPenetration;
        float fArmorAfter, fNpcDamage;
    } const kCases[] = {{0.5f, 100.0f, 0.0f}, {5.0f, 70.0f, 0.0f}, {12.0f, 70.0f, 30.0f}, {1.0f, 70.0f, 0.0f}, {10.0f, 70.0f, 0.0f}};
    for (const auto& c : kCases)
    {
        // Life and hit start anew for each case, as the call alters both.
        float fArmor = 100.0f;
        HitInfo hit;
        hit.m_fDamage = 30.0f;
        hit.m_fPenetration = c.fPenetration;
        CGameComponent_Armor::AbsorbDamage(desc, fArmor, hit);
        EXPECT_FLOAT_EQ(fArmor, c.fArmorAfter) << c.fPenetration;
        EXPECT_FLOAT_EQ(hit.m_fDamage, c.fNpcDamage) << c.fPenetration;
    }
}

TEST(ArmorAbsorb, ASurvivingArmourNeverReplicatesZero)
{
    // The life is scaled to 0..127. Here 0.4 * 127 / 100 is 0.508, which would be cut to 0 and
    // read as a broken armour, so the result is raised to 1.
    EXPECT_EQ(CGameComponent_Armor::LifeBits(0.4f, 100.0f), 1) << "0.4 of 100 shows 1";
    EXPECT_EQ(CGameComponent_Armor::LifeBits(0.0f, 100.0f), 0);
    EXPECT_EQ(CGameComponent_Armor::LifeBits(100.0f, 100.0f), 127);
    // 50 of 100 scales to 63.5 and gives 63: the fraction is dropped, not rounded up.
    EXPECT_EQ(CGameComponent_Armor::LifeBits(50.0f, 100.0f), 63);
    const float aPush[3] = {0.0f, 5.0f, 0.0f};
    EXPECT_EQ(CGameComponent_Armor::HeadingBits(aPush) & 1, 0) << "bit 0 stays the loot-pending bit";
}

// The loot bone is looked up in the armour's skeleton; a bone it lacks gives -1 (the broken armour's loot
// then lands where the armour stands) and is logged once per NPC type, whichever bone is missing.
TEST(ArmorLootBone, AMissingBoneIsNotFoundAndIsLoggedOncePerType)
{
    // A negative id means that no test in this process has set up the name dictionary yet. The
    // arena is created before the dictionary.
    if (RegisterName("armour_root") < 0)
    {
        MorvaEngine::CreateMainArena(4 << 20);
        ASSERT_TRUE(InitNameDictionary(8, 256));
    }
    const char* const apNames[] = {"armour_root", "armour_chest"};
    const int32_t aNodes[][2] = {{0, -1}, {1, 0}};
    const bool bLevelMode = IsLevelResourceMode();
    SetLevelResourceFlag(false); // the skeleton outlives any level: from the main arena
    const int32_t nHierarchy = RegisterHierarchy(SHierarchyDescription{2, apNames, 2, aNodes});
    // Put back before the assertion below, which would leave the function if it failed.
    SetLevelResourceFlag(bLevelMode);
    ASSERT_GE(nHierarchy, 0);
    // A reference to the armour's own record of types already logged, shared by the whole process.
    // It is saved, emptied for the test and restored at the end, so types logged elsewhere neither
    // silence the lines expected here nor get lost.
    std::set<int32_t>& logged = CGameComponent_Armor::MissingLootBoneTypesLogged();
    const std::set<int32_t> saved = logged;
    logged.clear();
    // The order matters, as each case builds on the record left by those before. The belt is
    // logged for type 1000, then silent; the strap is silent too, because the type counts and not
    // the bone. Type 1001 logs once more, and the chest, which is found as node 1, logs nothing.
    struct
    {
        const char* pBone;
        int32_t nType;
        int32_t nNode;
        bool bLogged;
    } const kCases[] = {{"armour_chest", 1000, 1, false}, {"armour_belt", 1000, -1, true}, {"armour_belt", 1000, -1, false},
                        {"armour_strap", 1000, -1, false}, {"armour_belt", 1001, -1, true}, {"armour_chest", 1001, 1, false}};
    for (const auto& c : kCases)
    {
        // Starts at -2, which is neither a node nor the -1 for a missing bone, so a result that
        // was not set would show.
        int32_t nNode = -2;
        const std::string sLog = testsupport::CaptureLog([&] { nNode = CGameComponent_Armor::FindLootBone(nHierarchy, c.pBone, c.nType); });
        EXPECT_EQ(nNode, c.nNode) << c.pBone << " " << c.nType;
        EXPECT_EQ(sLog.find(std::string("loot bone ") + c.pBone) != std::string::npos, c.bLogged) << c.pBone << " " << c.nType << sLog;
    }
    logged = saved;
}

// The broken armour's ground loot. The loot bone carried by a piece (the plate's lower half "SK_0"): the
// loot waits until that piece, broken off at zero life, has faded halfway (past 4 s), then lands where the
// bone lies. A bone that no piece carries: it lands there at once. A bone the armour's skeleton lacks: it
// lands at once where the armour stands.
TEST(ArmorBrokenLoot, TheLootLandsAtItsBoneOnceItsPieceFadedOrAtOnceWhereTheArmourStands)
{
    if (RegisterName("SK_0") < 0)
    {
        MorvaEngine::CreateMainArena(4 << 20);
        ASSERT_TRUE(InitNameDictionary(8, 256));
    }
    std::unique_ptr<MorvaEngine::CPhysicsEngine> pEngine(MorvaEngine::CPhysicsEngine::Create());
    pEngine->SetGravity(0, 0, 0);
    const float fFrameBefore = GetGameFrameTime();
    // Each Update of the pieces now advances their time by half a second. The frame time is
    // global, so the former value is put back at the end.
    SetGameFrameTime(0.5f);
    CMorvaInstance armour;
    armour.m_vPosition = SVec3(300.0f, 10.0f, -200.0f);
    // Three bones: the root, the upper half "SK_50" and the lower half "SK_0", each at its own place.
    std::vector<float> matrices(3 * 12, 0.0f);
    // Each matrix is 12 floats with the position at 3, 7 and 11. The bones stand at (300, 60,
    // -200), (340, 40, -195) and (380, 20, -190). The armour is at height 10, so its own place
    // cannot be mistaken for that of a bone.
    for (int32_t b = 0; b < 3; ++b)
    {
        float* m = &matrices[size_t(b) * 12];
        m[0] = m[5] = m[10] = 1.0f;
        m[3] = 300.0f + 40.0f * float(b), m[7] = 60.0f - 20.0f * float(b), m[11] = -200.0f + 5.0f * float(b);
    }
    // The armour gets a bare pointer into the vector, which must therefore neither grow nor go
    // away while the armour is used.
    armour.m_pBoneMatrices = matrices.data();
    armour.m_nMatrixCount = 3;
    SPhysicsMeshDesc desc;
    // Bodies are made for nodes 1 and 2 and none for the root, which gives the case of a bone that
    // no piece carries.
    for (const auto& [pName, nNode] : {std::pair{"SK_50", 1}, std::pair{"SK_0", 2}})
    {
        SPhysicsBodyDesc& body = desc.m_aBodies.emplace_back();
        body.m_aBoxes.push_back(SPhysicsBoxDesc{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {5, 5, 5}});
        body.m_nNode = nNode;
        body.m_nNameId = RegisterName(pName);
    }
    CBreakablePieces pieces;
    pieces.SetupFromDescription(&armour, &desc, 100.0f);
    // Reads the matrices when called, so a comparison uses the bone's place at that moment.
    const auto bone = [&](int32_t b) {
        return std::array<float, 3>{matrices[size_t(b) * 12 + 3], matrices[size_t(b) * 12 + 7], matrices[size_t(b) * 12 + 11]};
    };
    ASSERT_TRUE(pieces.Update(0.0f)) << "both halves break at zero life";
    float at[3] = {0, 0, 0};
    int32_t nWaits = 0;
    // The place is asked for before each step. After eight steps, 4.0 s, the piece is not yet past
    // the limit; the ninth makes 4.5 s and ends the wait. The cap of 20 ends the loop if the loot
    // is held back for good.
    for (; nWaits < 20 && !CGameComponent_Armor::BrokenLootPlace(armour, 2, pieces, at); ++nWaits)
        pieces.Update(0.0f); // half a second more
    EXPECT_EQ(nWaits, 9) << "until 4.5 s after the break (alpha 0.25)";
    EXPECT_EQ((std::array<float, 3>{at[0], at[1], at[2]}), bone(2)) << "where the lower half's bone lies";
    // Both must be answered at the first call, without a further Update. Bone 0 has no piece, and
    // -1 is what FindLootBone gives for a bone the skeleton lacks.
    struct
    {
        int32_t nBone;
        std::array<float, 3> expected;
    } const kAtOnce[] = {{0, bone(0)}, {-1, {300.0f, 10.0f, -200.0f}}};
    for (const auto& c : kAtOnce)
    {
        ASSERT_TRUE(CGameComponent_Armor::BrokenLootPlace(armour, c.nBone, pieces, at)) << c.nBone;
        EXPECT_EQ((std::array<float, 3>{at[0], at[1], at[2]}), c.expected) << c.nBone;
    }
    // The pieces are released while the physics engine still exists; the engine goes after them.
    pieces.Release();
    pEngine.reset();
    SetGameFrameTime(fFrameBefore);
}

// Tests the armour through the messages and events its NPC receives, with the loot log beside it
// as the corpse's side.
class ArmorTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        m_Npc.SetSimulatedHere(true);
        m_pLoot = new CLootLog;
        m_Npc.AddComponent(new CGameComponent(43, m_pLoot, nullptr));
    }
    // The armour joins the NPC before it is reset, and starts from the full life of its
    // description. The returned pointer is for looking at its state.
    CGameComponent_Armor* Wear(bool bAllowRun, bool bAllowFinish)
    {
        auto* pArmor = new CGameComponent_Armor(ArmorParams(bAllowRun, bAllowFinish));
        m_Npc.AddComponent(pArmor);
        pArmor->Reset();
        return pArmor;
    }
    CTestEntity m_Npc{1000};
    CLootLog* m_pLoot = nullptr;
};

// A penetration of 5 is within the armour's range, so a hit that counted as striking it would
// leave 70 life and no damage. Unchanged values therefore show that the hit was let through.
TEST_F(ArmorTest, HitsThatDoNotStrikeThePosedArmourPassUntouched)
{
    CGameComponent_Armor* pArmor = Wear(true, true);
    for (uint8_t nKind : {uint8_t(8), uint8_t(43)})
    {
        HitInfo hit;
        hit.m_nHitKind = nKind;
        hit.m_fDamage = 30.0f;
        hit.m_fPenetration = 5.0f;
        hit.m_fStoppingPower = 20.0f;
        // The hit is passed by address, so a component that absorbs it changes this very object.
        m_Npc.SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
        EXPECT_EQ(hit.m_fDamage, 30.0f) << "no pose of this frame (and the finishing blow never): through";
        EXPECT_EQ(hit.m_fStoppingPower, 20.0f);
    }
    EXPECT_EQ(pArmor->GetLife(), 100.0f);
}

// Follows the armour's life from the replicated block to the loot choice, then the taken bit from
// the event through the block to what is drawn.
TEST_F(ArmorTest, AKillWhileItHoldsSendsTheEntryOfItsLifeToTheCorpseAndTakingItHidesIt)
{
    CGameComponent_Armor* pArmor = Wear(true, true);
    uint8_t* pBlock = static_cast<uint8_t*>(pArmor->GetGameplay()->GetNetworkData());
    pBlock[0] = 76; // 60 % of 127: as a peer taking the NPC over receives it
    // Turns the received bits back into life: 76 * 100 / 127 is about 59.8. That lies in the 51 to
    // 100 range, so the kill below must give two of item 12.
    pArmor->GetGameplay()->OnNetworkDataReceived();
    EXPECT_NEAR(pArmor->GetLife(), 59.8f, 0.1f);
    HitInfo kill;
    m_Npc.SendGameplayMessage(e_MsgLifeKilled, &kill, int32_t(sizeof(kill)));
    ASSERT_EQ(m_pLoot->added.size(), 1u);
    EXPECT_EQ(m_pLoot->added[0], std::make_pair(2, 12)) << "the [51, 100] entry";

    // The event carries the number of the object taken. 99 is no loot of this armour and must
    // leave the bit clear; 12 is the item just handed to the corpse.
    const int16_t nOther = 99, nTaken = 12;
    m_Npc.ProcessNetworkEvent(CGameComponent_NpcLoot::kEventTaken, &nOther, 2);
    EXPECT_EQ(pArmor->GetBlock()[0] & CGameComponent_Armor::kTakenBit, 0) << "another object";
    m_Npc.ProcessNetworkEvent(CGameComponent_NpcLoot::kEventTaken, &nTaken, 2);
    // The block is looked at after an Update of the gameplay half, which follows the event.
    pArmor->GetGameplay()->Update();
    EXPECT_NE(pArmor->GetBlock()[0] & CGameComponent_Armor::kTakenBit, 0);
    // Passes the block to the draw half as a state packet would. The draw half is updated before
    // it is asked what it shows.
    pArmor->GetDraw()->ReadState(pArmor->GetBlock(), pArmor->GetGameplay()->GetNetworkDataLength());
    pArmor->GetDraw()->Update();
    EXPECT_TRUE(pArmor->IsShownTaken()) << "every peer hides it";
}

TEST_F(ArmorTest, AnIntactArmourMayForbidRunningAndFinishing)
{
    Wear(false, false);
    uint8_t bRun = 1;
    // The question is a byte that starts at 1; a component that forbids the action sets it to 0,
    // and one that has no objection leaves it.
    m_Npc.SendGameplayMessage(e_MsgMayRun, &bRun, 1);
    EXPECT_EQ(bRun, 0);
    // The finish veto is asked of the draw halves, so these are updated first. The pointer is
    // tested because a component may have none.
    for (int32_t i = 0; i < m_Npc.GetComponentCount(); ++i)
        if (CGC_DrawInterface* pDraw = m_Npc.GetComponent(i)->GetDraw())
            pDraw->Update();
    uint8_t bFinish = 1;
    m_Npc.SendDrawMessage(e_DrawFinishVeto, &bFinish, 1);
    EXPECT_EQ(bFinish, 0);

    // The counterpart with both actions allowed: the bytes stay at 1, so it is the description's
    // settings that forbid them and not the mere presence of an armour.
    CTestEntity other(1000);
    other.SetSimulatedHere(true);
    auto* pFree = new CGameComponent_Armor(ArmorParams(true, true));
    other.AddComponent(pFree);
    pFree->Reset();
    uint8_t bOtherRun = 1, bOtherFinish = 1;
    other.SendGameplayMessage(e_MsgMayRun, &bOtherRun, 1);
    other.SendDrawMessage(e_DrawFinishVeto, &bOtherFinish, 1);
    EXPECT_EQ(bOtherRun, 1);
    EXPECT_EQ(bOtherFinish, 1);
}
