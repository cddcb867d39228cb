// The player's receive operation: a hit on a dead player does nothing, 161 and 162 bracket the idle state
// held by a peer, a placement that is short or not finite is dropped and leaves the player where it was,
// a placement from a peer that neither hosts nor plays the character is dropped (so is an explosion), a
// barricade placement moves a barricade, gives it the form of its kind and stands it there, one for an
// instance that is no barricade or from another peer changes nothing, the stun timer, an object the host gives from the ground
// goes into the bag (a burning torch as one torch) and a forged or unknown one does not.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "engine/scene/world/WorldFixture.h"
#include "../FlatLevelWorld.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/objects/defences/Barricade.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class CReceiveShell : public CTestPersoShell
{
public:
    void ReturnToPlay() override { ++nReturns; }
    float GetRainIntensity() const override { return fRain; }
    void PostNotification(int32_t, uint32_t, const char*) override { ++nNotifications; }
    int32_t nReturns = 0;
    int32_t nNotifications = 0;
    float fRain = 0.0f;
};

std::vector<uint8_t> HitBytes(float fDamage)
{
    HitInfo hit;
    hit.m_fDamage = fDamage;
    hit.m_nHitKind = 7;
    std::vector<uint8_t> bytes(kHitInfoPayloadBytes);
    EXPECT_EQ(hit.Pack(bytes.data(), uint32_t(bytes.size())), int32_t(kHitInfoPayloadBytes));
    return bytes;
}

using playertest::Floats;

class PersoReceive : public playertest::CPlayerEntityTest<CReceiveShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_pPlayer = Player(20000);
    }
    void TearDown() override
    {
        m_pPlayer = nullptr;
        m_Players.clear();
        CPlayerEntityTest::TearDown();
    }
    void Receive(uint16_t nEvent, const std::vector<uint8_t>& bytes)
    {
        m_pPlayer->ReceiveNetworkEvent(nEvent, bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()));
    }
    CPersonnage* m_pPlayer = nullptr;
};

TEST_F(PersoReceive, AHitOnTheOwnerHurtsUnlessThePlayerIsDead)
{
    const float fLife = m_pPlayer->GetLife();
    Receive(CPersonnage::e_Receive_Hit, HitBytes(5.0f));
    EXPECT_LT(m_pPlayer->GetLife(), fLife);

    const float fHurt = m_pPlayer->GetLife();
    std::vector<uint8_t> shortHit = HitBytes(5.0f);
    shortHit.pop_back();
    const std::string log = testsupport::CaptureLog([&] { Receive(CPersonnage::e_Receive_Hit, shortHit); });
    EXPECT_NE(log.find("dropped"), std::string::npos);
    EXPECT_FLOAT_EQ(m_pPlayer->GetLife(), fHurt);

    m_pPlayer->SetActionState(e_PersoState_Dead);
    Receive(CPersonnage::e_Receive_Hit, HitBytes(5.0f));
    EXPECT_FLOAT_EQ(m_pPlayer->GetLife(), fHurt);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Dead);
}

TEST_F(PersoReceive, IdleHeldByAPeerIsBracketedByItsTwoEvents)
{
    Receive(CPersonnage::e_Receive_NetIdle, {});
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_NetIdle);
    EXPECT_FALSE(m_pPlayer->CanAct());
    Receive(CPersonnage::e_Receive_EndNetIdle, {});
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_EQ(m_Shell.nReturns, 1) << "the game returns to play";

    // A dead player is not held; the end still returns the game to play and leaves the state.
    m_pPlayer->SetActionState(e_PersoState_Dead);
    Receive(CPersonnage::e_Receive_NetIdle, {});
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Dead);
    Receive(CPersonnage::e_Receive_EndNetIdle, {});
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Dead);
    EXPECT_EQ(m_Shell.nReturns, 2);

    // On a peer that does not own the player, the owner's events do nothing.
    CPersonnage* pRemote = Player(20001, kPeer);
    pRemote->ReceiveNetworkEvent(CPersonnage::e_Receive_NetIdle, nullptr, 0);
    EXPECT_EQ(pRemote->GetActionState(), e_PersoState_Free);
}

TEST_F(PersoReceive, APlacementThatIsShortOrNotFiniteLeavesThePlayerWhereItWas)
{
    auto pWorld = MakeFlatLevelWorld();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        std::vector<uint8_t> bytes;
        bool bMoves;
    } cases[] = {
        {Floats({100.0f, 0.0f, 50.0f}), true},
        {Floats({300.0f, 0.0f}), false},
        {Floats({nan, 0.0f, 0.0f}), false},
        {Floats({0.0f, inf, 0.0f}), false},
        {{}, false},
    };
    for (const auto& c : cases)
    {
        const float a[3] = {0.0f, 0.0f, 0.0f};
        m_pPlayer->SetPosition(a, false);
        const std::string log = testsupport::CaptureLog([&] { Receive(CPersonnage::e_Receive_Place, c.bytes); });
        const SVec3& v = m_pPlayer->GetLogicalPosition();
        EXPECT_EQ(v.x == 100.0f && v.z == 50.0f, c.bMoves) << c.bytes.size();
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_EQ(log.find("dropped") != std::string::npos, !c.bMoves) << c.bytes.size();
    }
    EXPECT_FLOAT_EQ(m_pPlayer->GetCameraFocus().y, m_pPlayer->GetLogicalPosition().y + 200.0f);
}

TEST_F(PersoReceive, OnlyTheHostOrThePlayersOwnPeerPlacesHim)
{
    auto pWorld = MakeFlatLevelWorld();
    CPersonnage* pRemote = Player(20001, kPeer);
    const struct
    {
        CPersonnage* pPlayer;
        uint8_t nSender;
        bool bMoves;
    } cases[] = {
        {pRemote, kPeer, true},             // the peer that plays him
        {pRemote, Network::kPeerHost, true}, // the host
        {pRemote, Network::kPeerNone, true}, // not from the network
        {pRemote, uint8_t(kPeer + 1), false},
        {m_pPlayer, kPeer, false}, // a peer placing this peer's own player
    };
    for (const auto& c : cases)
    {
        const float a[3] = {0.0f, 0.0f, 0.0f};
        c.pPlayer->SetPosition(a, false);
        const std::vector<uint8_t> bytes = Floats({100.0f, 0.0f, 50.0f});
        const std::string log = testsupport::CaptureLog(
            [&] { c.pPlayer->ReceiveNetworkEvent(CPersonnage::e_Receive_Place, bytes.data(), int32_t(bytes.size()), c.nSender); });
        EXPECT_EQ(c.pPlayer->GetLogicalPosition().x == 100.0f, c.bMoves) << int32_t(c.nSender);
        EXPECT_EQ(log.find("dropped") != std::string::npos, !c.bMoves) << int32_t(c.nSender);
    }

}

TEST_F(PersoReceive, ABarricadePlacementForAnotherInstanceChangesNothing)
{
    auto pWorld = MakeFlatLevelWorld();
    CInstance_Polygonal other;
    pWorld->AddInstance(&other);
    const SVec3 vBefore = other.m_vPosition;
    // Variant B in wire order: kind, three rows, position, instance id.
    std::vector<uint8_t> bytes(2);
    const std::vector<uint8_t> vectors = Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 500, 0, 500});
    bytes.insert(bytes.end(), vectors.begin(), vectors.end());
    const int16_t nId = int16_t(other.m_nId);
    bytes.resize(bytes.size() + 2);
    std::memcpy(&bytes[bytes.size() - 2], &nId, 2);
    const std::string log =
        testsupport::CaptureLog([&] { Receive(CPersonnage::e_Receive_PlaceBarricade, bytes); });
    EXPECT_NE(log.find("not a barricade"), std::string::npos);
    EXPECT_FLOAT_EQ(other.m_vPosition.x, vBefore.x);
    pWorld->ReleaseInstance(&other);
}

// A barricade placement is this peer's answer to a placement request: one delivered by another peer moves
// and stands nothing; this peer's own stands the barricade.
TEST_F(PersoReceive, ABarricadePlacementFromAnotherPeerMovesNothing)
{
    auto pWorld = MakeFlatLevelWorld();
    CTowerDefense_Obstacle barricade(0);
    pWorld->AddInstance(&barricade);
    barricade.Reset();
    barricade.StopAnimation();
    const SVec3 vBefore = barricade.m_vPosition;
    // Variant B in wire order: kind, three rows, position, instance id.
    std::vector<uint8_t> bytes(2);
    const std::vector<uint8_t> vectors = Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 500, 0, 500});
    bytes.insert(bytes.end(), vectors.begin(), vectors.end());
    const int16_t nId = int16_t(barricade.m_nId);
    bytes.resize(bytes.size() + 2);
    std::memcpy(&bytes[bytes.size() - 2], &nId, 2);
    const auto receive = [&](uint8_t nSender) {
        m_pPlayer->ReceiveNetworkEvent(CPersonnage::e_Receive_PlaceBarricade, bytes.data(), int32_t(bytes.size()),
                                       nSender);
    };
    const std::string log = testsupport::CaptureLog([&] { receive(kPeer); });
    EXPECT_NE(log.find("not from this peer"), std::string::npos);
    EXPECT_FLOAT_EQ(barricade.m_vPosition.x, vBefore.x);
    EXPECT_FALSE(barricade.IsPlaced());
    receive(GetLocalPeerId());
    EXPECT_FLOAT_EQ(barricade.m_vPosition.x, 500.0f);
    EXPECT_TRUE(barricade.IsPlaced());
    pWorld->ReleaseInstance(&barricade);
}

TEST_F(PersoReceive, ABarricadePlacementMovesTheBarricadeGivesItItsFormAndStandsItThere)
{
    CPersonnage::ForgetBarricadeKinds();
    auto pWorld = MakeFlatLevelWorld();
    using CBarricade = CTowerDefense_Obstacle;
    // A fresh barricade (one stage of the grate) placed by a 218 of that kind: its three lives.
    const auto PlaceWithKind = [&](int16_t nKind) {
        CBarricade barricade(0);
        pWorld->AddInstance(&barricade);
        barricade.Reset();
        barricade.StopAnimation();
        EXPECT_FALSE(barricade.IsPlaced());
        // Variant B in wire order: kind, three rows (a quarter turn), position, instance id.
        std::vector<uint8_t> bytes(2);
        std::memcpy(bytes.data(), &nKind, 2);
        const std::vector<uint8_t> vectors = Floats({0, 0, 1, 0, 1, 0, -1, 0, 0, 500, 0, -300});
        bytes.insert(bytes.end(), vectors.begin(), vectors.end());
        const int16_t nId = int16_t(barricade.m_nId);
        bytes.resize(bytes.size() + 2);
        std::memcpy(&bytes[bytes.size() - 2], &nId, 2);
        Receive(CPersonnage::e_Receive_PlaceBarricade, bytes);
        EXPECT_FLOAT_EQ(barricade.m_vPosition.x, 500.0f);
        EXPECT_FLOAT_EQ(barricade.m_vPosition.z, -300.0f);
        EXPECT_FLOAT_EQ(barricade.m_mOrientation[2], 1.0f) << "the first row";
        EXPECT_FLOAT_EQ(barricade.m_mOrientation[6], -1.0f) << "the third row";
        EXPECT_TRUE(barricade.IsPlaced()) << "stood where it now is, whatever its form";
        std::vector<float> lives;
        for (int32_t m = 0; m < CBarricade::kMaterials; ++m)
            lives.push_back(barricade.GetLife(m));
        pWorld->ReleaseInstance(&barricade);
        return lives;
    };
    const std::vector<float> grate{0.0f, 0.25f, 0.0f};

    // Before the object list is read no kind names a form, and none is taken for good.
    EXPECT_EQ(PlaceWithKind(0), grate);
    // The object list with the three barricade kinds, which the receiver resolves by code name.
    testsupport::CTempRunFolder folder;
    SWorldDescriptionData objects;
    objects.items = {SItemData{"BARRICADE_WOOD", "", "Tool"}, SItemData{"BARRICADE_FENCE", "", "Tool"},
                     SItemData{"BARRICADE_METAL", "", "Tool"}};
    const std::string path = folder.File("WDM2_Barricades.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), objects));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
    const struct
    {
        const char* pKind; // null: a kind that names no form
        std::vector<float> lives;
    } cases[] = {{"BARRICADE_WOOD", {0.25f, 0.0f, 0.0f}},
                 {"BARRICADE_FENCE", {0.0f, 0.25f, 0.0f}},
                 {"BARRICADE_METAL", {0.0f, 0.0f, 0.25f}},
                 {nullptr, grate}};
    for (const auto& c : cases)
    {
        const int32_t nKind = c.pKind ? data.FindObjectIndexByName(c.pKind) : 999;
        EXPECT_GE(nKind, 0);
        EXPECT_EQ(PlaceWithKind(int16_t(nKind)), c.lives) << (c.pKind ? c.pKind : "another kind");
    }
    CPersonnage::ForgetBarricadeKinds();
}

TEST_F(PersoReceive, ARecordShorterThanItsOwnChangesNothingAndSendsNothing)
{
    // Full records would ping the peer's object (127), explode (179), feed the drink (182), show a
    // notification (187), send the player's position to the instance (191), go on as 218 (217) or move a
    // barricade (218).
    auto pWorld = MakeFlatLevelWorld();
    CCampManager::Create();
    CCampManager::Get()->SetPlacementAnchor(0);
    const CTestEntity* pObject = Active(30001, kPeer);
    m_pPeer->Receive(); // the camp entity's id request to the dispatcher
    const struct
    {
        uint16_t nEvent;
        int32_t nLength;
    } cases[] = {{127, 16}, {179, 16}, {182, 4}, {187, 3}, {191, 2}, {217, 50}, {218, 52}};
    const SVec3 vAt = m_pPlayer->GetLogicalPosition();
    const float fLife = m_pPlayer->GetLife();
    for (const auto& c : cases)
        for (const int32_t nLength : {0, 1, c.nLength - 1})
        {
            std::vector<uint8_t> bytes(size_t(nLength), 0);
            const int32_t nId = pObject->GetNetworkId();
            if (nLength >= 4)
                std::memcpy(bytes.data(), &nId, 4);
            testsupport::CaptureLog([&] { Receive(c.nEvent, bytes); });
            EXPECT_TRUE(m_pPeer->Receive().empty()) << c.nEvent << " of " << nLength << " bytes";
            EXPECT_EQ(m_Shell.nNotifications, 0) << c.nEvent << " of " << nLength << " bytes";
            EXPECT_FLOAT_EQ(m_pPlayer->GetLife(), fLife);
            EXPECT_FLOAT_EQ(Length(m_pPlayer->GetLogicalPosition() - vAt), 0.0f);
        }
    // The whole records do reach the wire and the screen.
    std::vector<uint8_t> ping(16, 0);
    const int32_t nId = pObject->GetNetworkId();
    std::memcpy(ping.data(), &nId, 4);
    Receive(127, ping);
    EXPECT_EQ(m_pPeer->Receive().size(), 1u) << "event 129 to the peer's object";
    Receive(187, std::vector<uint8_t>(3, 0));
    EXPECT_EQ(m_Shell.nNotifications, 1) << "a refused result";
    CCampManager::Destroy();
}

TEST_F(PersoReceive, AStunLastsFourSecondsOrOneInTheRain)
{
    Receive(CPersonnage::e_Receive_Stun, {});
    EXPECT_FLOAT_EQ(m_pPlayer->GetStunTimer(), 4.0f);
    m_Shell.fRain = 0.5f;
    Receive(CPersonnage::e_Receive_Stun, {});
    EXPECT_FLOAT_EQ(m_pPlayer->GetStunTimer(), 1.0f);
}

TEST_F(PersoReceive, AnObjectGivenFromTheGroundGoesIntoTheBag)
{
    testsupport::CTempRunFolder folder;
    SWorldDescriptionData objects;
    objects.items = {SItemData{"ID_ROPE", "", "Tool"}, SItemData{CWorldItemManager::kBurningItemName, "", "Light"}};
    const std::string path = folder.File("WDM2_Ground.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), objects));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
    CObjectList::Get().FillFromGameData(data);
    const int32_t nRope = data.FindObjectIndexByName("ID_ROPE");
    const int32_t nTorch = data.FindObjectIndexByName(CWorldItemManager::kBurningItemName);
    const SInventory& bag = m_pPlayer->GetInventory()->GetInventory();
    const auto held = [&](int32_t nDefinition) {
        int32_t aHandles[8];
        const int32_t n = bag.GetItems(nDefinition, aHandles, 8);
        uint32_t nCount = 0;
        for (int32_t i = 0; i < n; ++i)
            nCount += bag.GetItem(aHandles[i])->GetCount();
        return int32_t(nCount);
    };
    const auto given = [](int32_t nDefinition, int32_t nCount) {
        SWorldItemGivenEvent event;
        event.nDefinition = nDefinition;
        event.nCount = nCount;
        std::vector<uint8_t> bytes;
        event.Write(bytes);
        return bytes;
    };
    Receive(CPersonnage::e_Receive_ItemStack, given(nRope, 3));
    EXPECT_EQ(held(nRope), 3);
    // A torch lying on the ground counts its fuel: it comes back as one torch.
    Receive(CPersonnage::e_Receive_ItemStack, given(nTorch, 100));
    EXPECT_EQ(held(nTorch), 1);
    // Objects outside the game data, no objects, and records of the wrong length give nothing.
    std::vector<uint8_t> longer = given(nRope, 1), shorter = given(nRope, 1);
    longer.push_back(0);
    shorter.pop_back();
    for (const std::vector<uint8_t>& bytes : {given(99, 1), given(-1, 1), given(nRope, 0), shorter, longer})
    {
        const std::string log = testsupport::CaptureLog([&] { Receive(CPersonnage::e_Receive_ItemStack, bytes); });
        EXPECT_NE(log.find("dropped"), std::string::npos) << bytes.size() << " bytes";
    }
    EXPECT_EQ(held(nRope), 3);
    EXPECT_EQ(held(nTorch), 1);
    CObjectList::Get().Clear();
}
} // namespace
