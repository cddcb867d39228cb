// Finish moves: of two NPCs offering themselves in one frame the closer wins (an equal distance is
// refused), a recent use press spoils the perfect finish, the request (event 76) carries the record of the
// side the player stands on and no perfect byte with empty hands, the use action asks for an offered
// finish, a player that is down gives the NPC up (event 77), and the slide scale between the distances.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"
#include "game/data/combat/FinishMoves.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/entities/items/InventoryComponent.h"
#include "support/RunFolder.h"

#include <cstring>

namespace
{
constexpr int32_t kNpcType = 2020;
constexpr int kKeyUse = 0x12;

class CNpc : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = SVec3(p[0], p[1], p[2]); }
    void GetDirection(float* pOut) override { std::memcpy(pOut, &vFacing.x, sizeof(float) * 3); }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 40.0f; }
    float GetHeight() override { return 180.0f; }
    SVec3 vFacing{0.0f, 0.0f, 1.0f};
};

// Event 76 as it travels: the perfect byte, the record index, the direction, the player's id.
struct SRequest
{
    uint8_t bPerfect = 0xEE;
    int16_t nRecord = 0x7EEE;
    float afDirection[3] = {};
    int32_t nPlayer = 0;
};
SRequest ReadRequest(const std::vector<uint8_t>& bytes)
{
    SRequest r;
    EXPECT_EQ(bytes.size(), 19u);
    if (bytes.size() < 19)
        return r;
    r.bPerfect = bytes[0];
    std::memcpy(&r.nRecord, &bytes[1], 2);
    std::memcpy(r.afDirection, &bytes[3], 12);
    std::memcpy(&r.nPlayer, &bytes[15], 4);
    return r;
}

class PersoFinishMove : public playertest::CPlayerEntityTest<CTestPersoShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        // The game data first: the finish moves written below become the process's table after it.
        m_pGear = std::make_unique<playertest::CGearData>();
        ASSERT_TRUE(m_pGear->IsLoaded());
        // The weapons' combo set 0, which the moves name.
        SComboSet combos;
        combos.sName = "COMBO_BAT";
        const std::string sCombos = m_run.File("MeleeCombos.xml");
        ASSERT_TRUE(WriteMeleeCombos(sCombos.c_str(), {combos}));
        m_pCombos = std::make_unique<CMeleeCombosXML>(sCombos.c_str());
        SFinishMoveData behind{"back", "COMBO_BAT", "", 600, 700, 150.0f, 60.0f};
        SFinishMoveData front{"", "COMBO_BAT", "", 601, 701, 150.0f, 60.0f};
        const std::string path = m_run.File("FinishMoves.xml");
        ASSERT_TRUE(WriteFinishMoves(path.c_str(), {behind, front}));
        m_pMoves = std::make_unique<CFinishMovesXML>(path.c_str());
        ASSERT_EQ(m_pMoves->GetCount(), 2);
        ASSERT_EQ(CFinishMovesXML::Get(), m_pMoves.get());
        m_Values.nState = 1;
        m_pPlayer = Player(20000);
        m_pPlayer->SetPadIndex(0);
    }
    void TearDown() override
    {
        CPersonnage::SetDebugFinishIndex(-1);
        m_pPlayer = nullptr;
        m_Players.clear();
        m_Npcs.clear();
        m_pMoves.reset();
        m_pCombos.reset();
        m_pGear.reset();
        CPlayerEntityTest::TearDown();
    }
    // An NPC of this peer at the point, its events logged.
    CNpc* Npc(int32_t nId, const SVec3& v)
    {
        m_Npcs.push_back(std::make_unique<CNpc>());
        CNpc* p = m_Npcs.back().get();
        p->SetEntityType(kNpcType);
        m_pPool->AddEntity(p);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, kNpcType);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(kNpcType, nId), p);
        m_Logs.push_back(new CTestComponent(43, 0));
        p->AddComponent(m_Logs.back());
        const float a[3] = {v.x, v.y, v.z};
        p->SetPosition(a, false);
        return p;
    }
    const SHalfLog& Log(size_t n) const { return m_Logs[n]->Gameplay()->log; }
    void HoldBat()
    {
        SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
        m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_01, inventory.Add(m_pGear->Stack("ID_BAT"), true));
        m_pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
        ASSERT_NE(m_pPlayer->GetEquipment().GetInHandsProperties(), nullptr);
    }

    testsupport::CTempRunFolder m_run;
    std::unique_ptr<CMeleeCombosXML> m_pCombos;
    std::unique_ptr<CFinishMovesXML> m_pMoves;
    std::unique_ptr<playertest::CGearData> m_pGear;
    std::vector<std::unique_ptr<CNpc>> m_Npcs;
    std::vector<CTestComponent*> m_Logs; // owned by their NPCs
    CPersonnage* m_pPlayer = nullptr;
};

TEST_F(PersoFinishMove, TheCloserOfTwoProposalsWinsWhateverTheOrderAndAnEqualDistanceIsRefused)
{
    CNpc* pNear = Npc(30001, SVec3(100, 0, 0));
    CNpc* pFar = Npc(30002, SVec3(0, 0, 200));
    CNpc* pTwin = Npc(30003, SVec3(-100, 0, 0));
    EXPECT_TRUE(m_pPlayer->ProposeFinishTarget(pFar, true));
    EXPECT_TRUE(m_pPlayer->ProposeFinishTarget(pNear, true));
    EXPECT_FALSE(m_pPlayer->ProposeFinishTarget(pTwin, true)) << "as close as the holder";
    EXPECT_FALSE(m_pPlayer->ProposeFinishTarget(pFar, true));
    EXPECT_EQ(m_pPlayer->GetFinishProposal(0).pNpc, pNear);

    // The frame's proposals move back a slot each frame.
    m_pPlayer->ShiftFinishProposals();
    EXPECT_EQ(m_pPlayer->GetFinishProposal(0).pNpc, nullptr);
    EXPECT_EQ(m_pPlayer->GetFinishProposal(1).pNpc, pNear);
    EXPECT_TRUE(m_pPlayer->ProposeFinishTarget(pFar, false)) << "a new frame starts empty";
    m_pPlayer->ShiftFinishProposals();
    EXPECT_EQ(m_pPlayer->GetFinishProposal(2).pNpc, pNear);
    EXPECT_EQ(m_pPlayer->GetFinishProposal(1).pNpc, pFar);
}

TEST_F(PersoFinishMove, AUsePressLessThanOneAndAHalfSecondsBeforeSpoilsThePerfectByte)
{
    playertest::CPadKeys keys{{34, kKeyUse}};
    CNpc* pNpc = Npc(30001, SVec3(100, 0, 0));
    const struct
    {
        float fSincePress;
        uint8_t bPerfect;
    } cases[] = {{1.0f, 0}, {1.49f, 0}, {1.5f, 1}, {3.0f, 1}};
    for (const auto& c : cases)
    {
        keys.Down(kKeyUse);
        m_pPlayer->Update(true); // the press is recorded by the update
        keys.Up(kKeyUse);
        SetEngineClockTime(GetEngineClockTime() + c.fSincePress);
        m_pPlayer->ShiftFinishProposals();
        ASSERT_TRUE(m_pPlayer->ProposeFinishTarget(pNpc, true));
        EXPECT_EQ(m_pPlayer->GetFinishProposal(0).bPerfect, c.bPerfect) << c.fSincePress;
        for (int i = 0; i < 8; ++i)
            keys.Hold();
    }
}

TEST_F(PersoFinishMove, TheRequestCarriesTheRecordOfTheSideAndNoPerfectByteWithEmptyHands)
{
    CNpc* pNpc = Npc(30001, SVec3(0, 0, 100));
    pNpc->vFacing = SVec3(0, 0, -1); // toward the player

    // Empty hands: no record, and the perfect byte is 0 whatever the caller asked.
    m_pPlayer->RequestFinishMove(pNpc, true);
    ASSERT_EQ(Log(0).events, std::vector<uint16_t>{CPersonnage::kEventFinishRequest});
    SRequest r = ReadRequest(Log(0).eventPayloads[0]);
    EXPECT_EQ(r.nRecord, -1);
    EXPECT_EQ(r.bPerfect, 0);
    EXPECT_EQ(r.nPlayer, 20000);
    EXPECT_FLOAT_EQ(r.afDirection[2], -1.0f) << "from the NPC toward the player";

    // The NPC faces the player: a record of any other side.
    HoldBat();
    pNpc->vFacing = SVec3(0, 0, -1);
    m_pPlayer->RequestFinishMove(pNpc, true);
    r = ReadRequest(Log(0).eventPayloads[1]);
    EXPECT_EQ(r.nRecord, 1);
    EXPECT_EQ(r.bPerfect, 1);
    EXPECT_FLOAT_EQ(r.afDirection[2], -1.0f);

    // The NPC faces away: the record from behind, the direction reversed.
    pNpc->vFacing = SVec3(0, 0, 1);
    m_pPlayer->RequestFinishMove(pNpc, false);
    r = ReadRequest(Log(0).eventPayloads[2]);
    EXPECT_EQ(r.nRecord, 0);
    EXPECT_EQ(r.bPerfect, 0);
    EXPECT_FLOAT_EQ(r.afDirection[2], 1.0f);

    // The debug menu's index wins over the choice.
    CPersonnage::SetDebugFinishIndex(1);
    m_pPlayer->RequestFinishMove(pNpc, false);
    EXPECT_EQ(ReadRequest(Log(0).eventPayloads[3]).nRecord, 1);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << "the request changes nothing by itself";
}

TEST_F(PersoFinishMove, TheUseInputAsksForAnOfferedFinish)
{
    playertest::CPadKeys keys{{34, kKeyUse}};
    CNpc* pNpc = Npc(30001, SVec3(0, 0, 100));
    ASSERT_TRUE(m_pPlayer->ProposeFinishTarget(pNpc, false));
    keys.Down(kKeyUse);
    m_pPlayer->Update(true);
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_Finish);
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_None) << "a finish shows no prompt";
    EXPECT_EQ(Log(0).events, std::vector<uint16_t>{CPersonnage::kEventFinishRequest});
}

TEST_F(PersoFinishMove, ADownedPlayerGivesTheNpcUpAndABadRecordIsIgnored)
{
    CNpc* pNpc = Npc(30001, SVec3(0, 0, 100));
    // Without the record's animation in the character's bank nothing starts and nothing is sent.
    m_pPlayer->StartFinishMove(pNpc, 0, SVec3(0, 0, 100));
    m_pPlayer->StartFinishMove(pNpc, 7, SVec3(0, 0, 100));
    m_pPlayer->StartStunFinish(pNpc, -3, 0, 50.0f, 0.2f);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_TRUE(Log(0).events.empty());

    m_pPlayer->EnterLastStand(1, nullptr);
    ASSERT_TRUE(m_pPlayer->IsDown());
    const int32_t nState = m_pPlayer->GetActionState();
    m_pPlayer->StartFinishMove(pNpc, 0, SVec3(0, 0, 100));
    EXPECT_EQ(Log(0).events, std::vector<uint16_t>{CPersonnage::kEventFinishGiveUp});
    EXPECT_EQ(m_pPlayer->GetActionState(), nState);
}

TEST(PersoFinishSlide, TheSlideScaleRunsFromTheStartToTheEndDistance)
{
    const struct
    {
        float fDistance;
        float fScale;
    } cases[] = {{150.0f, 1.0f}, {60.0f, 0.0f}, {105.0f, 0.5f}, {600.0f, 6.0f}, {650.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CPersonnage::GetFinishSlideScale(c.fDistance, 150.0f, 60.0f), c.fScale) << c.fDistance;
}
} // namespace
