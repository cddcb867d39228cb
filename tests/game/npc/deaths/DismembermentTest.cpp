// Head explosion and cut parts: which critical kills burst the head or cut it off, the triggers on every
// peer (a part takes only its own message, a second trigger is ignored), the piece coming off at the next
// update with message 54 and the hidden sub-meshes of each part.
#include "game/npc/deaths/Dismemberment.h"

#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "tests/game/data/GameDataFixture.h"
#include "tests/game/entities/EntityFixture.h"
#include "tests/support/RunFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Gameplay half that counts the piece-off messages sent to its character and ignores the other
// ids. It takes the place of the loot, which listens for the same message.
class CPieceOffLog : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void*, int32_t, bool*) override { nPieces += nId == e_MsgPieceOff ? 1 : 0; }
    int32_t nPieces = 0;
};

// Loads a small world with three weapons, because whether a kill cuts or bursts depends on the
// weapon's item data and not on the hit alone.
class DismembermentTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SWorldDescriptionData world = datatest::FixtureWorld();
        SItemData bow{"ID_LONGBOW", "", "Weapon"};
        bow.sWeaponType = "WEAPON_TYPE_LONGBOW";
        bow.sAnimSet = "ANIMSET_GUN";
        SItemData axe{"ID_AXE", "", "Weapon"};
        axe.sWeaponType = "WEAPON_TYPE_MELEE";
        axe.sAnimSet = "ANIMSET_GUN";
        // The axe and the bat are both melee weapons with the same animation set; this value is
        // what makes one cut the head off and the other burst it.
        axe.weaponValues = {{"IsCuttingWeapon", 1.0f}};
        SItemData bat{"ID_BAT", "", "Weapon"};
        bat.sWeaponType = "WEAPON_TYPE_MELEE";
        bat.sAnimSet = "ANIMSET_GUN";
        world.items.push_back(bow);
        world.items.push_back(axe);
        world.items.push_back(bat);
        const std::string path = m_Folder.File("WDM2_Camp.xml");
        // The world goes through a file and the game's own loader, so the item indices in the hits
        // come from loaded data.
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    void TearDown() override
    {
        m_pData.reset();
        EntityLayerTest::TearDown();
    }
    // Builds a killing hit. A null weapon gives item index -1, and the critical mark travels in
    // m_bAttackerFlag. The weapon must be one of those SetUp wrote.
    HitInfo Kill(const char* pWeapon, bool bCritical) const
    {
        HitInfo hit;
        hit.m_nWeaponItemId = pWeapon ? m_pData->FindObjectIndexByName(pWeapon) : -1;
        hit.m_bAttackerFlag = bCritical ? 1 : 0;
        hit.m_vImpulse[0] = 10.0f;
        return hit;
    }
    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
};
} // namespace

TEST_F(DismembermentTest, WhichCriticalKillsBurstTheHeadOrCutIt)
{
    struct
    {
        // Without the critical mark nothing happens to the head, even with the axe. A critical
        // kill cuts with a cutting weapon and bursts with the bat or with no weapon; the longbow
        // does neither. No row expects both, so one kill does not start two effects on the same
        // head.
        const char* pWeapon;
        bool bCritical;
        bool bBurst, bCut;
    } const kCases[] = {
        {nullptr, true, true, false},     {nullptr, false, false, false}, {"ID_LONGBOW", true, false, false},
        {"ID_AXE", true, false, true},    {"ID_AXE", false, false, false}, {"ID_BAT", true, true, false},
    };
    for (const auto& c : kCases)
    {
        const HitInfo hit = Kill(c.pWeapon, c.bCritical);
        EXPECT_EQ(CNpcComponent_ExplodeHead::BurstsHead(hit), c.bBurst) << (c.pWeapon ? c.pWeapon : "none") << c.bCritical;
        EXPECT_EQ(CNpcComponent_CutBodyPart::Cuts(hit), c.bCut) << (c.pWeapon ? c.pWeapon : "none") << c.bCritical;
    }
}

TEST_F(DismembermentTest, ACriticalCutKillTakesTheHeadPartOffOnEveryPeer)
{
    auto pNpc = std::make_unique<CGameEntity_Character>();
    pNpc->SetEntityType(1000);
    m_pPool->AddEntity(pNpc.get());
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 3800, 1000);
    // Binds network id 3800 to this character, so that the event sent after the kill finds it and
    // not a new entity.
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 3800), pNpc.get());
    pNpc->SetSimulatedHere(true);
    auto* pLog = new CPieceOffLog;
    pNpc->AddComponent(new CGameComponent(43, pLog, nullptr));
    SNpcParams head, arm, burst;
    head.SetInt("type", e_BodyPartHead);
    arm.SetInt("type", e_BodyPartLeftArm);
    auto* pHead = new CNpcComponent_CutBodyPart(head);
    auto* pArm = new CNpcComponent_CutBodyPart(arm);
    auto* pBurst = new CNpcComponent_ExplodeHead(burst);
    pNpc->AddComponent(pBurst);
    pNpc->AddComponent(pHead);
    pNpc->AddComponent(pArm);
    // The three pointers have different types, so they are cast to their common base for the list.
    // The reset comes before the kill and puts the parts in their starting state.
    for (CGameComponent* p : {static_cast<CGameComponent*>(pBurst), static_cast<CGameComponent*>(pHead), static_cast<CGameComponent*>(pArm)})
        p->Reset();

    HitInfo kill = Kill("ID_AXE", true);
    pNpc->SendGameplayMessage(e_MsgLifeKilled, &kill, int32_t(sizeof(kill)));
    Step(30); // event 112 reaches every peer; the piece comes off at the next update
    // State 2 means the piece has come off; 0 is a part that has not been triggered.
    EXPECT_EQ(pHead->GetState(), 2);
    EXPECT_EQ(pArm->GetState(), 0) << "event 112 cuts the head part only";
    EXPECT_EQ(pBurst->GetState(), 0) << "a cutting weapon does not burst the head";
    EXPECT_EQ(pLog->nPieces, 1) << "the loot hears of the piece";
    pNpc->SendDrawMessage(e_DrawCutHead, nullptr, 0);
    // The update gives a wrongly accepted second trigger the chance to drop another piece before
    // the count is checked.
    pHead->GetDraw()->Update();
    EXPECT_EQ(pLog->nPieces, 1) << "a second trigger is ignored";

    uint8_t bExploded = 0;
    // This message is a question: the head's component answers by writing into the one-byte
    // payload. A head that was cut off leaves the 0 in place; after the explode trigger the answer
    // is 1 at once, without an update.
    pNpc->SendDrawMessage(e_DrawHeadExploded, &bExploded, 1);
    EXPECT_EQ(bExploded, 0);
    pNpc->SendDrawMessage(e_DrawExplodeHead, nullptr, 0);
    pNpc->SendDrawMessage(e_DrawHeadExploded, &bExploded, 1);
    EXPECT_EQ(bExploded, 1);
    pNpc.reset();
}

TEST_F(DismembermentTest, APieceStopsSimulatingFourSecondsAfterItComesOff)
{
    struct
    {
        const char* pName;
        bool bBurst;
        // The message has to suit the part, as a left arm ignores the triggers of other parts.
        int32_t nMessage;
    } const kCases[] = {{"burst head", true, e_DrawExplodeHead}, {"cut left arm", false, e_DrawCutLeftArm}};
    SetGameFrameTime(0.5f);
    for (const auto& c : kCases)
    {
        CGameEntity_Character npc;
        SNpcParams arm;
        arm.SetInt("type", e_BodyPartLeftArm);
        CGameComponent* pPart = c.bBurst ? static_cast<CGameComponent*>(new CNpcComponent_ExplodeHead(SNpcParams()))
                                         : static_cast<CGameComponent*>(new CNpcComponent_CutBodyPart(arm));
        npc.AddComponent(pPart);
        pPart->Reset();
        // IsPieceAtRest is called on the concrete class, so the lambda casts back to the type that
        // c.bBurst chose above.
        const auto AtRest = [&] {
            return c.bBurst ? static_cast<CNpcComponent_ExplodeHead*>(pPart)->IsPieceAtRest()
                            : static_cast<CNpcComponent_CutBodyPart*>(pPart)->IsPieceAtRest();
        };
        for (int i = 0; i < 3; ++i)
            pPart->GetDraw()->Update();
        EXPECT_FALSE(AtRest()) << c.pName << ": nothing came off, no clock runs";
        npc.SendDrawMessage(c.nMessage, nullptr, 0);
        // The trigger alone detaches nothing; this update does, and its 0.5 s already counts. Six
        // more make 3.5 s and the eighth reaches 4.0 s, which is enough: here the limit is
        // inclusive.
        pPart->GetDraw()->Update(); // comes off: the first 0.5 s
        for (int i = 0; i < 6; ++i)
            pPart->GetDraw()->Update();
        EXPECT_FALSE(AtRest()) << c.pName << ": 3.5 s";
        pPart->GetDraw()->Update();
        EXPECT_TRUE(AtRest()) << c.pName << ": 4.0 s";
        pPart->Reset();
        EXPECT_FALSE(AtRest()) << c.pName << ": a reset puts the part back";
    }
}

TEST(Dismemberment, CuttingTheTorsoHidesTheFourGroups)
{
    // HiddenMaterials fills the array and returns how many entries it wrote. The torso writes
    // four, so a caller's array needs room for four even when a limb uses just a[0].
    float a[4];
    EXPECT_EQ(HiddenMaterials(e_BodyPartTorso, a), 4);
    EXPECT_EQ(HiddenMaterials(e_BodyPartLeftArm, a), 1);
    EXPECT_EQ(a[0], 2.0f);
    EXPECT_EQ(HiddenMaterials(e_BodyPartRightArm, a), 1);
    EXPECT_EQ(a[0], 3.0f);
    // A type that is no body part still hides one group, 4.
    EXPECT_EQ(HiddenMaterials(-1, a), 1);
    EXPECT_EQ(a[0], 4.0f);
    EXPECT_EQ(BodyPartOfMessage(50), e_BodyPartHead);
    EXPECT_EQ(BodyPartOfMessage(53), e_BodyPartTorso);
    // Messages 50 to 53 run from the head to the torso; 54 reports a piece that came off and is no
    // trigger, so it maps to no part.
    EXPECT_EQ(BodyPartOfMessage(54), -1);
}
