// Land mines: the level's pools hold 200 of them; message 197 places a mine (position, item, damage
// multiplier), which then lies there for position queries and in the table of mines in play; a copy takes
// the placed state from its owner's packet; a player's pick-up (event 261) gives the mine item back to
// that player's owner (event 295, count 1) and releases the mine, unless the request is short, names no
// player, comes from a peer that does not own the picker or lacks the take-back right, or the mine's item
// is not in the game data.
#include "game/camp/thrown/Mine.h"

#include "game/camp/services/CampManager.h"

#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/CharacterMessage.h"
#include "net/session/NetworkRights.h"
#include "net/object/ScriptedPeer.h"
#include "online/account/LevelKinds.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"
#include "game/entities/session/MainGameValues.h"

#include "game/fx/FxManager.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// A character near the mine: an NPC, a player (entity type 0) or one of the players' team (team 0).
class CMineWitness : public CCharacterMessage
{
public:
    // Every witness stands at height 0, so against a mine laid at y = 0 only x and z decide the
    // distance.
    CMineWitness(float x, float z, int32_t nEntityType, int32_t nTeam)
    {
        m_vPosition = {x, 0.0f, z};
        SetEntityType(nEntityType);
        SetTeam(nTeam);
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

TEST(Mines, PoolsHoldTwoHundredMinesWithTheirComponent)
{
    // The mines are installed before the session builds its pools and uninstalled only after the
    // session is destroyed. The order matters because the pools take their mine type from what is
    // installed when CreateEntityPools runs.
    InstallMinesInSession();
    CGameSession::Create()->CreateEntityPools(false);
    int32_t nMines = 0;
    // The registry can have empty slots and holds entities of other types too, so both are
    // filtered out before counting. A mine counts towards the 200 even if one of its two checks
    // fails, which keeps the two kinds of failure apart.
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity* pEntity = CGameEntity::GetRegistered(i);
            pEntity && pEntity->GetEntityType() == kEntityTypeMine)
        {
            ++nMines;
            EXPECT_NE(dynamic_cast<CGameEntity_Mine*>(pEntity), nullptr);
            EXPECT_NE(CGameComponent_Mine::Of(pEntity), nullptr);
        }
    EXPECT_EQ(nMines, 200);
    CGameSession::Destroy();
    UninstallMinesFromSession();
}

class MineTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kMineId = 900;
    static constexpr int32_t kCopyId = 901;
    static constexpr int32_t kPlayerId = 902;       // owned here
    static constexpr int32_t kPeerPlayerId = 903;   // owned by the peer
    static constexpr uint8_t kPeer = 2;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        // This peer both sends the pick-up requests and receives the items handed back, so it has
        // to exist before its player is registered below.
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kPeer);
        // The game data with the mine item.
        SWorldDescriptionData world;
        // The two radii are kept far apart on purpose: 30 to set the mine off, 300 for the blast.
        // A character at 31 is therefore hit by an explosion it could not have caused itself. NPC
        // and player damage also differ, so a mix-up shows in the numbers.
        SItemData mine{"ID_LANDMINE", "", "Weapon"};
        mine.sWeaponType = "WEAPON_TYPE_LANDMINE";
        mine.slots = {"SLOT_WEAPON_GRENADE"};
        mine.weaponValues = {{"MineExplodeRadius", 300.0f}, {"MineDetectRadius", 30.0f}, {"MineNpcDamage", 200.0f},
                             {"MinePersoDamage", 50.0f},    {"MineStoppingPower", 3.0f}, {"MinePenetrationPower", 4.0f}};
        world.items = {mine};
        // Level factors at profile level 2: NPCs 2 x 2 = 4, players 1 + 2 = 3.
        world.aCurves[e_CurveBreakableObjectsLifeFactor] = GlobalCurve{0.0f, 1.0f, 2.0f};
        world.aCurves[e_CurveNpcDamageFactor] = GlobalCurve{1.0f, 1.0f, 1.0f};
        // The levels are global to the process. The old profile level is remembered here and put
        // back in TearDown, so later tests do not run at level 2.
        m_nProfileLevel = GetGameLevels().m_nProfileLevel;
        GetGameLevels().SetProfileLevel(2);
        // The item goes through a real file and the real loader, so the tests use the index the
        // game data assigns and not a made-up one.
        const std::string path = m_Folder.File("WDM2_Mines.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_nItem = m_pData->FindObjectIndexByName("ID_LANDMINE");
        // A negative index means the name was not found. Without this stop the tests would go on
        // with mines whose item is unknown.
        ASSERT_GE(m_nItem, 0);

        m_pMine = Mine(kMineId, 0);
        Active(kPlayerId, 0, 0);
        Active(kPeerPlayerId, kPeer, 0);
        // Registering the entities may already have queued messages for the peer. They are dropped
        // here so that a test sees only what it caused itself.
        Network::TakeChannelMessages(kPeer);
    }
    void TearDown() override
    {
        // The rights live in a singleton and a test can leave this peer with none, so they are
        // restored whatever the outcome was.
        Network::CNetworkRights::Get().SetPeerRights(kPeer, Network::CNetworkRights::kAllRights);
        // Repeats the Destroy that some tests make themselves, because a failed ASSERT leaves the
        // test body before it gets there.
        CCampManager::Destroy();
        m_pPeer.reset();
        // The pool was given plain pointers to the mines in m_Mines. Manager and pool therefore go
        // first, and the mines are deleted only when neither can reach them any more.
        m_pManager.reset();
        m_pPool.reset();
        m_Mines.clear();
        m_pData.reset();
        m_Characters.clear();
        // The character lists are static and were filled with pointers to the witnesses just
        // deleted. Resetting and swapping keeps those pointers from being met by the next test's
        // frames.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        GetGameLevels().SetProfileLevel(m_nProfileLevel);
        EntityLayerTest::TearDown();
    }
    // An active mine with that id, owned by nOwner.
    CGameEntity_Mine* Mine(int32_t nId, uint8_t nOwner)
    {
        // The fixture keeps ownership through m_Mines and the pool only borrows the pointer.
        // Growth of the vector moves the unique_ptrs but not the mines, so pointers returned
        // earlier, m_pMine among them, stay valid.
        m_Mines.emplace_back(static_cast<CGameEntity_Mine*>(
            CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine})));
        m_pPool->AddEntity(m_Mines.back().get());
        m_pPool->SetLoadTimeIds(0);
        // The owner is registered before the id is claimed from the pool. The expectation below
        // holds only while no other free mine is in the pool, so tests that add spare mines do it
        // after their last call to this helper.
        m_pDispatcher->RegisterOwner(nOwner, nId, kEntityTypeMine);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeMine, nId), m_Mines.back().get());
        return m_Mines.back().get();
    }
    static void Place(CGameEntity* pMine, float x, float y, float z, int32_t nItem, float fDamage = 1.5f)
    {
        // The default multiplier of 1.5 differs from 1, so a placement that lost its multiplier
        // would be noticed.
        SMinePlacement place{{x, y, z}, nItem, fDamage};
        pMine->SendGameplayMessage(CGameComponent_Mine::kMessagePlace, &place, sizeof(place));
    }
    static SVec3 Where(CGameEntity* pEntity)
    {
        SEntityPosition p;
        pEntity->GetPosition(&p);
        return SVec3(p.x, p.y, p.z);
    }
    bool IsListed(const CGameEntity_Mine* pMine) const
    {
        // Compares pointers, not ids or positions, so a different mine at the same spot does not
        // count.
        for (int32_t i = 0; i < CGameEntity_Mine::GetMineCount(); ++i)
            if (CGameEntity_Mine::GetMine(i) == pMine)
                return true;
        return false;
    }
    // Event 261 for the mine from the sender, with the picker's id (or fewer bytes).
    void PickUp(const Network::CScriptedPeer& from, int32_t nPicker, int32_t nBytes = 4)
    {
        Network::CNetworkStream stream(64);
        // The header is the target's id, the event number, the payload length and a stamp, in that
        // order; GivenToPeer reads the same layout back.
        Network::WritePackedInt(stream, kMineId);
        Network::WriteValue(stream, CGameComponent_Mine::kEventPickUp);
        Network::WritePackedInt(stream, nBytes);
        Network::WriteValue(stream, -1.0f);
        // Copies straight from the picker's id, so nBytes must not exceed 4. The length in the
        // header is the same number, which makes a 3-byte request a well-formed but short one and
        // not a cut-off stream.
        stream.Write(&nPicker, uint32_t(nBytes));
        from.Send("ReliableEvent", stream.GetBytes());
    }
    // The items given to the peer's players: event 295 records on its channel.
    std::vector<SItemTransferEvent> GivenToPeer()
    {
        std::vector<SItemTransferEvent> given;
        // Receive takes the messages off the peer's channel, so a second call reports only what
        // arrived since the first.
        for (const Network::SChannelMessage& m : m_pPeer->Receive())
        {
            Network::CNetworkStream stream(uint32_t(m.Bytes.size()));
            stream.SetBytes(m.Bytes);
            int32_t nTarget = 0, nLength = 0;
            uint16_t nEvent = 0;
            float fStamp = 0.0f;
            // The reads rely on short-circuit order: each one moves the stream on to the next
            // field, and the event number is compared only after the whole header has been read.
            // Other messages and other events are skipped silently.
            if (m.sObject != "ReliableEvent" || !Network::ReadPackedInt(stream, &nTarget) ||
                !Network::ReadValue(stream, nEvent) || !Network::ReadPackedInt(stream, &nLength) ||
                !Network::ReadValue(stream, fStamp) || nEvent != e_InventoryEventAdd)
                continue;
            SItemTransferEvent e;
            EXPECT_EQ(nTarget, kPeerPlayerId);
            // The payload begins where the header reads stopped, which is the total size minus the
            // unread bytes. In a message of 40 bytes with 8 unread it starts at offset 32.
            const size_t nAt = m.Bytes.size() - stream.GetUnreadBytes();
            // A payload that does not unpack is left out of the result, so it shows up as a
            // missing item in the caller's count.
            if (e.m_PackList.Unpack(m.Bytes.data() + nAt, uint32_t(nLength)))
                given.push_back(e);
        }
        return given;
    }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::vector<std::unique_ptr<CGameEntity_Mine>> m_Mines;
    // Borrowed from m_Mines, which owns it; the tests' default mine with id kMineId, simulated on
    // this peer.
    CGameEntity_Mine* m_pMine = nullptr;
    int32_t m_nItem = -1;
    int32_t m_nProfileLevel = 100;
    std::vector<std::unique_ptr<CMineWitness>> m_Characters;

    // A character listed for the coming frames.
    CMineWitness* Character(float x, float z, int32_t nEntityType, int32_t nTeam)
    {
        // Characters are listed in the order they are created here, and the blast test relies on
        // that order when it reads the hit queue by index.
        m_Characters.push_back(std::make_unique<CMineWitness>(x, z, nEntityType, nTeam));
        return m_Characters.back().get();
    }
    // One frame: the characters listed, then the entities' step.
    void Frame()
    {
        // The listing is repeated each frame and must come before the swap, since the swap is what
        // turns the list just filled into the one the step works with.
        for (auto& pCharacter : m_Characters)
            pCharacter->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        Step();
    }
};

TEST_F(MineTest, APlacedMineLiesThereAndIsListed)
{
    Place(m_pMine, 100.0f, 5.0f, -40.0f, m_nItem);
    const CGameComponent_Mine* pComponent = CGameComponent_Mine::Of(m_pMine);
    ASSERT_NE(pComponent, nullptr);
    EXPECT_TRUE(pComponent->IsPlaced());
    EXPECT_EQ(pComponent->GetGameplayState().nItem, m_nItem);
    EXPECT_FLOAT_EQ(pComponent->GetGameplayState().fDamageMultiplier, 1.5f);
    const SVec3 at = Where(m_pMine);
    EXPECT_FLOAT_EQ(at.x, 100.0f);
    EXPECT_FLOAT_EQ(at.y, 5.0f);
    EXPECT_FLOAT_EQ(at.z, -40.0f);
    EXPECT_TRUE(IsListed(m_pMine));
    // The two probes bracket the tolerance: one is 0.099 from the mine and still matches, the
    // other is 0.11 away and does not.
    const float aNear[3] = {100.0f, 5.0f, -40.099f}, aFar[3] = {100.0f, 5.0f, -40.11f};
    EXPECT_TRUE(CGameEntity_Mine::IsMineAt(aNear));
    EXPECT_FALSE(CGameEntity_Mine::IsMineAt(aFar));

    // Its first frame with a network id clears the placed flag.
    m_pMine->Update();
    EXPECT_FALSE(pComponent->IsPlaced());
    EXPECT_FLOAT_EQ(Where(m_pMine).x, 100.0f) << "the owner's mine stays where it was laid";
}

TEST_F(MineTest, TheDebugKeysLandMineIsAPlacedMineFromThePools)
{
    // This mine goes into the pool without a network id or an owner, so it is free for
    // CreateLandMine to take. The mine from SetUp already has its id and is not available.
    m_Mines.emplace_back(
        static_cast<CGameEntity_Mine*>(CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine})));
    m_pPool->AddEntity(m_Mines.back().get());
    CCampManager::Create();
    CGameEntity* pLaid = CCampManager::Get()->CreateLandMine(SVec3(300.0f, 0.0f, 20.0f));
    // The manager can go before the checks because the mine belongs to m_Mines, not to the
    // manager.
    CCampManager::Destroy();
    ASSERT_EQ(pLaid, m_Mines.back().get());
    EXPECT_TRUE(IsListed(m_Mines.back().get()));
    EXPECT_FLOAT_EQ(Where(pLaid).x, 300.0f);
    EXPECT_FLOAT_EQ(Where(pLaid).z, 20.0f);
    EXPECT_FLOAT_EQ(CGameComponent_Mine::Of(pLaid)->GetGameplayState().fDamageMultiplier, 1.0f);
    EXPECT_EQ(CGameComponent_Mine::Of(pLaid)->GetGameplayState().nItem, -1) << "no mine item";
}

TEST_F(MineTest, AMalformedPlacementChangesNothing)
{
    // A valid placement comes first, so that "nothing changed" can be told from "never placed": x
    // must stay 10 and the multiplier 1.5.
    Place(m_pMine, 10.0f, 0.0f, 10.0f, m_nItem);
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    const std::string log = testsupport::CaptureLog([&] {
        Place(m_pMine, fNan, 0.0f, 0.0f, m_nItem);
        Place(m_pMine, 0.0f, 0.0f, 0.0f, m_nItem, std::numeric_limits<float>::infinity());
        SMinePlacement place{{1.0f, 2.0f, 3.0f}, m_nItem, 1.0f};
        // Position and item fill the first 16 bytes (12 + 4), so the message ends just before the
        // multiplier. Had it been accepted, x would have become 1.
        m_pMine->SendGameplayMessage(CGameComponent_Mine::kMessagePlace, &place, 16);
    });
    EXPECT_NE(log.find("non-finite"), std::string::npos);
    EXPECT_NE(log.find("16 bytes"), std::string::npos);
    EXPECT_FLOAT_EQ(Where(m_pMine).x, 10.0f);
    EXPECT_FLOAT_EQ(CGameComponent_Mine::Of(m_pMine)->GetGameplayState().fDamageMultiplier, 1.5f);
}

TEST_F(MineTest, ACopyTakesThePlacedStateFromItsOwnersPacket)
{
    CGameEntity_Mine* pCopy = Mine(kCopyId, kPeer);
    // The owner's state, built by a mine placed there, travels as the peer's reliable message.
    CGameEntity_Mine* pSource = Mine(kCopyId + 10, 0);
    Place(pSource, -7.0f, 3.0f, 250.0f, m_nItem, 2.0f);
    uint8_t aPacket[64];
    int32_t nLength = 0;
    ASSERT_TRUE(pSource->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
    // The packet is the bare state with nothing around it; the object id and type are added by the
    // message written below.
    ASSERT_EQ(nLength, int32_t(sizeof(SMineState)));
    Network::CNetworkStream stream(256);
    Network::WritePackedInt(stream, 1);
    // The id is the copy's and not the source's, which is how a state built by a local mine
    // reaches the one owned by the peer.
    Network::WritePackedInt(stream, kCopyId);
    Network::WriteValue(stream, uint8_t(1));
    Network::WriteValue(stream, int16_t(kEntityTypeMine));
    Network::WriteValue(stream, -1.0f);
    Network::WriteValue(stream, uint16_t(nLength));
    stream.Write(aPacket, uint32_t(nLength));
    ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", stream.GetBytes()));
    // The received state is applied in the copy's own update, so the checks must follow it. They
    // read the draw state, the half a copy is filled through.
    pCopy->Update();
    const SVec3 at = Where(pCopy);
    EXPECT_FLOAT_EQ(at.x, -7.0f);
    EXPECT_FLOAT_EQ(at.z, 250.0f);
    EXPECT_EQ(CGameComponent_Mine::Of(pCopy)->GetDrawState().nItem, m_nItem);
    EXPECT_FLOAT_EQ(CGameComponent_Mine::Of(pCopy)->GetDrawState().fDamageMultiplier, 2.0f);
}

TEST_F(MineTest, APickUpGivesTheMineBackToThePickersOwnerAndReleasesIt)
{
    Place(m_pMine, 0.0f, 0.0f, 0.0f, m_nItem);
    PickUp(*m_pPeer, kPeerPlayerId);
    const std::vector<SItemTransferEvent> given = GivenToPeer();
    ASSERT_EQ(given.size(), 1u);
    // The event carries the item's id from its data record, not the index the mine stores, so the
    // expected value is looked up through that index.
    EXPECT_EQ(uint32_t(given[0].nId), m_pData->GetObjectRecord(m_nItem)->nId);
    EXPECT_EQ(given[0].nCount, 1);
    // No frame is stepped in between: the pick-up releases the mine while the event is being
    // handled, unlike an explosion, whose release takes a frame.
    EXPECT_FALSE(m_pMine->IsActive());
    EXPECT_FALSE(IsListed(m_pMine));
    const float aOrigin[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(CGameEntity_Mine::IsMineAt(aOrigin));
}

TEST_F(MineTest, RefusedPickUpsLeaveTheMineInPlace)
{
    Network::CScriptedPeer third(5);
    // Owned by peer 5 itself, so the ownership condition is met and only the entity type (2001
    // instead of 0) can cause the refusal.
    Active(kPeerPlayerId + 10, 5, 2001); // an entity that is no player
    // Each row breaks one condition and keeps the others valid, so a row that fails points to the
    // check that is missing.
    const struct
    {
        const char* pWhat;
        const Network::CScriptedPeer* pFrom;
        int32_t nPicker;
        int32_t nBytes;
        bool bWithoutRight;
        bool bUnknownItem;
    } cases[] = {
        {"a short request", m_pPeer.get(), kPeerPlayerId, 3, false, false},
        {"an unknown picker", m_pPeer.get(), 4242, 4, false, false},
        {"a picker that is no player", &third, kPeerPlayerId + 10, 4, false, false},
        {"a peer speaking for another's player", &third, kPeerPlayerId, 4, false, false},
        {"a peer speaking for this peer's player", m_pPeer.get(), kPlayerId, 4, false, false},
        {"a peer without right 11", m_pPeer.get(), kPeerPlayerId, 4, true, false},
        {"an item outside the game data", m_pPeer.get(), kPeerPlayerId, 4, false, true},
    };
    for (const auto& c : cases)
    {
        // The mine is placed again in every round, which gives it a known item each time. Index
        // 999 is outside the game data, which holds a single item here.
        Place(m_pMine, 30.0f, 0.0f, 30.0f, c.bUnknownItem ? 999 : m_nItem);
        // Set in every round so that the row without rights does not affect the next one. The
        // value 0 takes away all of the peer's rights, the take-back right among them.
        Network::CNetworkRights::Get().SetPeerRights(kPeer, c.bWithoutRight ? 0u : Network::CNetworkRights::kAllRights);
        const std::string log = testsupport::CaptureLog([&] { PickUp(*c.pFrom, c.nPicker, c.nBytes); });
        EXPECT_FALSE(log.empty()) << c.pWhat;
        EXPECT_TRUE(m_pMine->IsActive()) << c.pWhat;
        EXPECT_TRUE(IsListed(m_pMine)) << c.pWhat;
        // Reading the peer's channel also empties it, so nothing is carried over into the next
        // row; the third peer's channel is emptied below for the same reason.
        EXPECT_TRUE(GivenToPeer().empty()) << c.pWhat;
        third.Receive();
    }
}

TEST_F(MineTest, AnNpcWithinTheDetectionRadiusSetsItOffWithinATenthOfASecond)
{
    // The mine is never handed this queue, yet its blast ends up in it, so the queue has to exist
    // before the first frame.
    CHitEventQueue queue;
    Place(m_pMine, 0.0f, 0.0f, 0.0f, m_nItem, 1.5f);
    // A player and one of the players' team stand on the mine; an NPC waits outside the radius.
    Character(5.0f, 0.0f, 0, 1);
    Character(0.0f, 5.0f, 2100, 0);
    // The distance counts to the character's centre. At 31 it is outside the radius of 30 although
    // the witness itself has a radius of 30.
    CMineWitness* pNpc = Character(31.0f, 0.0f, 2100, 1);
    for (int f = 0; f < 30; ++f)
        Frame();
    EXPECT_TRUE(m_pMine->IsActive()) << "neither players nor their team set a mine off";
    EXPECT_EQ(queue.GetCount(), 0);

    // Moving from 31 to 29 crosses the detection radius and changes nothing else, so the explosion
    // can only come from this NPC.
    pNpc->m_vPosition.x = 29.0f;
    int nFrames = 0;
    // The limit of 60 frames ends the loop if the mine never goes off; the checks below then fail
    // instead of the test hanging.
    while (m_pMine->IsActive() && nFrames < 60)
    {
        Frame();
        ++nFrames;
    }
    EXPECT_LE(nFrames, 8) << "the check runs every 0.1 s, and the release takes a frame";
    EXPECT_FALSE(m_pMine->IsActive()) << "released";
    EXPECT_FALSE(IsListed(m_pMine));

    // The blast: every character within 300 units, NPCs 200 x 4, players 50 x 3, times the multiplier.
    ASSERT_EQ(queue.GetCount(), 3);
    // Entries follow the order of creation: the player takes 50 x 3 x 1.5 = 225, the two others
    // 200 x 4 x 1.5 = 1200 each. The team member at index 1 cannot set the mine off, but it is hit
    // with the NPC damage.
    EXPECT_FLOAT_EQ(queue.GetEntry(0)->m_fDamage, 50.0f * 3.0f * 1.5f);
    EXPECT_FLOAT_EQ(queue.GetEntry(1)->m_fDamage, 200.0f * 4.0f * 1.5f);
    EXPECT_FLOAT_EQ(queue.GetEntry(2)->m_fDamage, 200.0f * 4.0f * 1.5f);
    EXPECT_EQ(queue.GetEntry(2)->m_nHitKind, 42);
    // The attacker is the mine's own network id, not the id of whoever laid it.
    EXPECT_EQ(queue.GetEntry(2)->m_nAttackerId, kMineId);
    EXPECT_FLOAT_EQ(queue.GetEntry(2)->m_fStoppingPower, 3.0f);
    EXPECT_FLOAT_EQ(queue.GetEntry(2)->m_fPenetration, 4.0f);
}

TEST_F(MineTest, OnlyTheSimulatingPeersMineWithAKnownItemExplodes)
{
    CHitEventQueue queue;
    CGameEntity_Mine* pCopy = Mine(kCopyId, kPeer);
    Place(pCopy, 0.0f, 0.0f, 0.0f, m_nItem);
    Place(m_pMine, 500.0f, 0.0f, 500.0f, 999); // no such item
    // Each mine has an enemy NPC exactly on top of it, so distance and team would allow both to
    // explode. What holds them back is the foreign owner in one case and the unknown item in the
    // other.
    Character(0.0f, 0.0f, 2100, 1);
    Character(500.0f, 500.0f, 2100, 1);
    for (int f = 0; f < 30; ++f)
        Frame();
    EXPECT_TRUE(pCopy->IsActive()) << "the peer that owns it decides";
    EXPECT_TRUE(m_pMine->IsActive());
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(MineTest, TheCampSaveKeepsItsMinesAndALoadRestoresEachOnce)
{
    // The camp manager saves mines only in a level of this kind, so it is set before anything is
    // saved.
    m_Values.nKind = e_LevelKind_Camp;
    CCampManager::Create();
    // Laid on this peer through the gameplay half only, as a player lays them.
    Place(m_pMine, 10.0f, 0.0f, 20.0f, m_nItem, 2.5f);
    CGameEntity_Mine* pSecond = Mine(kCopyId + 20, 0);
    Place(pSecond, -30.0f, 5.0f, 40.0f, m_nItem, 1.0f);
    tinyxml2::XMLDocument document;
    CCampManager::Get()->SaveXML(document);
    const tinyxml2::XMLElement* pMines = document.FirstChildElement("mines");
    ASSERT_NE(pMines, nullptr);
    const tinyxml2::XMLElement* pFirst = pMines->FirstChildElement("mine");
    ASSERT_NE(pFirst, nullptr);
    // The save names the item instead of storing its index, so loading has to look the name up in
    // the game data again.
    EXPECT_STREQ(pFirst->Attribute("item"), "ID_LANDMINE");
    EXPECT_FLOAT_EQ(pFirst->FloatAttribute("pos_X"), 10.0f);
    EXPECT_FLOAT_EQ(pFirst->FloatAttribute("pos_Z"), 20.0f);
    EXPECT_FLOAT_EQ(pFirst->FloatAttribute("damage"), 2.5f);
    ASSERT_NE(pFirst->NextSiblingElement("mine"), nullptr);
    // Exactly two entries are expected: the second has no sibling after it.
    EXPECT_EQ(pFirst->NextSiblingElement("mine")->NextSiblingElement("mine"), nullptr);

    // Both go; the save brings them back from the pools, once even when it is loaded twice.
    m_pManager->Free(kMineId);
    m_pManager->Free(kCopyId + 20);
    ASSERT_EQ(CGameEntity_Mine::GetMineCount(), 0);
    // Two saved mines need two free ones. The third is a spare: if the second load restored a mine
    // again, it would find one to take and the count below would exceed 2.
    for (int i = 0; i < 3; ++i)
    {
        m_Mines.emplace_back(static_cast<CGameEntity_Mine*>(
            CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine})));
        m_pPool->AddEntity(m_Mines.back().get());
    }
    CCampManager::Get()->LoadXML(document);
    CCampManager::Get()->LoadXML(document);
    ASSERT_EQ(CGameEntity_Mine::GetMineCount(), 2);
    const float aFirst[3] = {10.0f, 0.0f, 20.0f}, aSecond[3] = {-30.0f, 5.0f, 40.0f};
    EXPECT_TRUE(CGameEntity_Mine::IsMineAt(aFirst));
    EXPECT_TRUE(CGameEntity_Mine::IsMineAt(aSecond));
    // The order of the restored mines is not assumed. Each is recognised by its x, so the one at
    // 10 must have multiplier 2.5 and the other 1. Both state halves are compared, because a
    // restored mine has to be filled in both.
    for (int32_t i = 0; i < 2; ++i)
    {
        const CGameComponent_Mine* pRestored = CGameComponent_Mine::Of(CGameEntity_Mine::GetMine(i));
        EXPECT_EQ(pRestored->GetGameplayState().nItem, m_nItem);
        EXPECT_EQ(pRestored->GetDrawState().nItem, m_nItem);
        const float fExpected = pRestored->GetGameplayState().afPosition[0] == 10.0f ? 2.5f : 1.0f;
        EXPECT_FLOAT_EQ(pRestored->GetGameplayState().fDamageMultiplier, fExpected);
        EXPECT_FLOAT_EQ(pRestored->GetDrawState().fDamageMultiplier, fExpected);
    }

    // Outside the camp level the mines are neither written nor read.
    m_Values.nKind = 2;
    // A fresh document, since the first one still contains the mines element from the camp save.
    tinyxml2::XMLDocument other;
    CCampManager::Get()->SaveXML(other);
    EXPECT_EQ(other.FirstChildElement("mines"), nullptr);
    CCampManager::Destroy();
}

TEST_F(MineTest, SavedMinesThatCannotComeBackAreSkipped)
{
    // Two free mines besides the one placed below. The entries in the document are arranged so
    // that exactly two can be restored and the last finds the pools empty.
    for (int i = 0; i < 2; ++i)
    {
        m_Mines.emplace_back(static_cast<CGameEntity_Mine*>(
            CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine})));
        m_pPool->AddEntity(m_Mines.back().get());
    }
    Place(m_pMine, 1.0f, 0.0f, 1.0f, m_nItem);
    tinyxml2::XMLDocument document;
    // Entry by entry: 100 takes the first free mine; z = 1.05 is only 0.05 from the placed mine
    // and is skipped; the unknown item and the nan position are refused; 300 takes the second free
    // mine; 400 finds none left. Skipped entries must not use up a mine, or 300 would fail too.
    ASSERT_EQ(document.Parse("<camp><mines>"
                             "<mine pos_X='100' pos_Y='0' pos_Z='0' item='ID_LANDMINE'/>"          // no damage: 1
                             "<mine pos_X='1' pos_Y='0' pos_Z='1.05' item='ID_LANDMINE'/>"          // a mine is there
                             "<mine pos_X='200' pos_Y='0' pos_Z='0' item='ID_NO_SUCH_MINE'/>"
                             "<mine pos_X='nan' pos_Y='0' pos_Z='0' item='ID_LANDMINE'/>"
                             "<mine pos_X='300' pos_Y='0' pos_Z='0' item='ID_LANDMINE' damage='3'/>"
                             "<mine pos_X='400' pos_Y='0' pos_Z='0' item='ID_LANDMINE'/>"           // pools empty
                             "</mines></camp>"),
              tinyxml2::XML_SUCCESS);
    int32_t nRestored = 0;
    // LoadMines is called directly with the camp element as parent, so neither the camp manager
    // nor the level kind plays a part.
    const std::string log = testsupport::CaptureLog(
        [&] { nRestored = LoadMines(document, document.FirstChildElement("camp")); });
    EXPECT_EQ(nRestored, 2);
    // The two restored mines plus the one placed by hand, which matches neither position in the
    // loop below and is passed over there.
    EXPECT_EQ(CGameEntity_Mine::GetMineCount(), 3);
    EXPECT_NE(log.find("ID_NO_SUCH_MINE"), std::string::npos);
    EXPECT_NE(log.find("not a number"), std::string::npos);
    EXPECT_NE(log.find("no free mine"), std::string::npos);
    for (int32_t i = 0; i < CGameEntity_Mine::GetMineCount(); ++i)
    {
        const SMineState& state = CGameComponent_Mine::Of(CGameEntity_Mine::GetMine(i))->GetGameplayState();
        if (state.afPosition[0] == 100.0f)
        {
            EXPECT_FLOAT_EQ(state.fDamageMultiplier, 1.0f) << "a missing damage is 1";
        }
        else if (state.afPosition[0] == 300.0f)
        {
            EXPECT_FLOAT_EQ(state.fDamageMultiplier, 3.0f);
        }
    }
}

TEST_F(MineTest, APlacedMineIsInTheEntityGridUntilItIsReleased)
{
    // The grid must exist and have its size before the mine is placed, because placing is what
    // enters the mine into it.
    CEntityGrid grid;
    grid.SetWorldSize(64000);
    Place(m_pMine, 120.0f, 0.0f, -80.0f, m_nItem);
    // A key of -1 means the mine is not in the grid; it returns to -1 on release, as the last
    // check shows.
    EXPECT_NE(CGameComponent_Mine::Of(m_pMine)->GetGridKey(), -1);
    CGameEntity* apFound[8];
    ASSERT_EQ(grid.FindNearOfType(SVec3(120.0f, 0.0f, -80.0f), false, kEntityTypeMine, apFound, 8), 1);
    EXPECT_EQ(apFound[0], m_pMine);
    Place(m_pMine, 120.0f, 0.0f, -80.0f, m_nItem); // placed again: still one entry
    EXPECT_EQ(grid.FindNearOfType(SVec3(120.0f, 0.0f, -80.0f), false, kEntityTypeMine, apFound, 8), 1);
    // Releasing takes the mine out of the grid straight away, without a frame in between, so a
    // search never returns a mine that is back in the pool.
    m_pManager->Free(kMineId);
    EXPECT_EQ(grid.FindNearOfType(SVec3(120.0f, 0.0f, -80.0f), false, kEntityTypeMine, apFound, 8), 0);
    EXPECT_EQ(CGameComponent_Mine::Of(m_pMine)->GetGridKey(), -1);
}

TEST_F(MineTest, ItsLightBlinksFirstWithinThreeSecondsThenEveryThreeAndAThird)
{
    Place(m_pMine, 0.0f, 0.0f, 0.0f, m_nItem);
    const CGameComponent_Mine* pComponent = CGameComponent_Mine::Of(m_pMine);
    const float* r = pComponent->GetRotation();
    EXPECT_FLOAT_EQ(r[4], 1.0f) << "a turn about the vertical axis";
    // r[0] and r[2] are the cosine and sine of the turn up to sign, and their squares add up to 1
    // for every angle. The test therefore does not depend on which angle the mine got.
    EXPECT_NEAR(r[0] * r[0] + r[2] * r[2], 1.0f, 1e-5f);
    SetGameFrameTime(0.05f);
    CFxManager::Get().SetFrameTime(0.05f, false); // the beacon runs on the effect time
    std::vector<int> starts;
    float fPeak = 0.0f, fPrevious = 0.0f;
    for (int f = 1; f <= 200; ++f) // 10 s
    {
        m_pMine->Update();
        const float b = pComponent->GetLightBrightness();
        // A blink starts where the brightness leaves exactly 0. As fPrevious begins at 0, a light
        // already on in the first frame counts as a start too.
        if (b > 0.0f && fPrevious == 0.0f)
            starts.push_back(f);
        fPeak = std::max(fPeak, b);
        EXPECT_LE(b, 1.0f);
        fPrevious = b;
    }
    // Two starts always fit: the latest first one at frame 61 plus the longest gap of 70 gives
    // 131, well within the 200 frames.
    ASSERT_GE(starts.size(), 2u);
    EXPECT_LE(starts[0], 61) << "the first blink within 3 s";
    // At 0.05 s a frame, 3 s of waiting is 60 frames and the two ramps are 3 each, 66 in all. The
    // range of 66 to 70 leaves room for a few frames lost when one phase passes into the next.
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], 68, 2) << "3 s of waiting, then rising and falling over 0.15 s each";
    // One frame raises the light by 0.05 / 0.15, about a third, so a sample may miss the full 1.0
    // but not the step at two thirds.
    EXPECT_GT(fPeak, 0.66f) << "sampled every 0.05 s of a 0.15 s ramp";
    // The effect manager is shared by all tests, so its frame time goes back to 0.
    CFxManager::Get().SetFrameTime(0.0f, false);
}
} // namespace
