// Skinned players in the entity layer. Two sessions of one process over the entity layer's channels: this
// peer owns a player that walks and then aims; the other session's peer (the scripted peer 2) speaks for
// that player's copy, so the owner's state packet travels as the bytes of a reliable entity message. After
// one replication the copy's animation player plays the owner's rows with the same weights and speeds.
// A finish move warns the characters within 600 units (event 84) with the player's id and its time.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"

#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/characters/PersoApparence.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/presentation/MorvaPerso.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tests/game/player/PlayerPeerChecks.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "game/player/character/PadGoals.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <fstream>
#include <memory>

namespace
{
constexpr int kLoopbackKeyForward = 0x11;
constexpr int kLoopbackKeyAim = 0x2A;
constexpr int kLoopbackAnims = 8; // idle, walk, run, then the aim pose and the aimed walk read from the first

// The asset tables and a temporary data folder of the mesh tests, opened inside another fixture.
class CLoopbackAssets : public AssetTablesTest
{
public:
    void Open() { AssetTablesTest::SetUp(); }
    void Close() { AssetTablesTest::TearDown(); }
    void TestBody() override {}
    const std::string& Folder() const { return m_sFolder; }
    std::string File(const char* pName) const { return Path(pName); }
};

// Animations of one second, every node at rest.
std::vector<SAnimStoreAnim> LoopbackAnimations() { return playertest::RestAnimations(kLoopbackAnims); }

// The reliable entity message of one packet: count, id, session, type, time stamp, length, payload.
std::vector<uint8_t> LoopbackReliableMessage(int32_t nId, const uint8_t* pPayload, int32_t nLength)
{
    Network::CNetworkStream stream(4096);
    Network::WritePackedInt(stream, 1);
    Network::WritePackedInt(stream, nId);
    Network::WriteValue(stream, uint8_t(1));
    Network::WriteValue(stream, int16_t(kEntityTypePlayer));
    Network::WriteValue(stream, -1.0f);
    Network::WriteValue(stream, uint16_t(nLength));
    stream.Write(pPayload, uint32_t(nLength));
    return stream.GetBytes();
}

// A character of this peer in the frame's character list, its entity events logged.
class CLoopbackNpc : public playertest::CStandingTestNpc
{
public:
    bool IsDead() override { return bDead; }
    bool bDead = false;
};

class PlayerLoopbackAnim : public playertest::CPlayerEntityTest<CTestPersoShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_Assets.Open();
        ClearDataFolders();
        AddDataFolder(m_Assets.Folder().c_str());
        const float c[3] = {0, 90, 0}, h[3] = {25, 90, 15};
        const std::vector<MeshSamples::SSampleBone> mover = {{"SK_Root", -1, {0, 0, 0}}, {"SK_Mover", 0, {0, 0, 0}}};
        for (const char* szExtension : {".p3m", ".cmh"})
        {
            const bool bSwapped = std::strcmp(szExtension, ".p3m") == 0;
            const std::string s = szExtension;
            ASSERT_TRUE(MeshSamples::SkinnedMesh(MeshSamples::CharacterBones(), c, h, "Default", "", bSwapped)
                            .Save(m_Assets.File(("Body" + s).c_str()).c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(mover, c, h, "Default", "", bSwapped)
                            .Save(m_Assets.File(("Mover" + s).c_str()).c_str()));
        }
        std::ofstream(m_Assets.File("Default.mat")) << "<material type=\"default\"/>\n";
        ASSERT_TRUE(WriteAnimStoreFile(m_Assets.File("Body.anim").c_str(), LoopbackAnimations()));
        SPersoApparenceData character;
        character.sMesh = "/Body.cmh";
        character.sAnim = "/Body.anim";
        character.sMoverMesh = "/Mover.cmh";
        character.sMoverAnim = "/Body.anim";
        character.sCharacterType = "MEDIUM_MAN";
        ASSERT_TRUE(WritePersoApparence(m_Assets.File("Man.xml").c_str(), character));
        const std::string custo = m_Assets.File(CPersoApparenceXML::kFileName);
        ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), {"Man.xml"}));
        m_pCusto = std::make_unique<CPersoApparenceXML>(custo.c_str(), m_Assets.Folder().c_str());
        // One set for every weapon: idle 0, walk 1, run 2, the aim pose 3 to 5, the aimed walk from 0.
        SWeaponAnimSet hands;
        hands.nStatic = 0;
        hands.nWalk = 1;
        hands.nRun = 2;
        hands.nAimFrontUpDown = 3;
        hands.nAimMove = 0;
        const std::string sets = m_Assets.File("WeaponAnimSets.xml");
        ASSERT_TRUE(WriteWeaponAnimSets(sets.c_str(), {hands}));
        m_pAnimSets = std::make_unique<CWeaponAnimSetsXML>(sets.c_str());
        m_pGear = std::make_unique<playertest::CGearData>();
        ASSERT_TRUE(m_pGear->IsLoaded());
        m_Values.nState = 1; // in play: the aim key is read
        OpenFlatLevel(m_pRasterizer, m_pWorld);
    }
    void TearDown() override
    {
        // The characters go before the instance table they live in.
        m_Players.clear();
        CMorvaInstanceTable::Destroy();
        m_pWorld.reset();
        m_pRasterizer.reset();
        m_pGear.reset();
        m_pAnimSets.reset();
        m_pCusto.reset();
        ClearDataFolders();
        m_Assets.Close();
        CPlayerEntityTest::TearDown();
    }

    CLoopbackAssets m_Assets;
    std::unique_ptr<CPersoApparenceXML> m_pCusto;
    std::unique_ptr<CWeaponAnimSetsXML> m_pAnimSets;
    std::unique_ptr<playertest::CGearData> m_pGear;
    std::unique_ptr<CRasterizer> m_pRasterizer;
    std::unique_ptr<CKelvarWorld> m_pWorld;
};

TEST_F(PlayerLoopbackAnim, TheCopyOfAWalkingAimingPlayerPlaysTheOwnersRowsAfterOneReplication)
{
    playertest::CPadKeys keys{{0, kLoopbackKeyForward}, {e_PadGoal_AimKey, kLoopbackKeyAim}};
    CPersonnage* pOwner = Player(20000);
    CPersonnage* pCopy = Player(20001, kPeer);
    ASSERT_NE(pOwner->GetCharacterInstance(), nullptr);
    ASSERT_NE(pCopy->GetCharacterInstance(), nullptr);
    pOwner->SetPadIndex(0);
    pOwner->SetKeyboardMouseMode(true);
    const float aStart[3] = {0.0f, 0.0f, 0.0f};
    pOwner->SetPosition(aStart, true);
    // A gun in the hands: a weapon that aims.
    SInventory& inventory = pOwner->GetInventory()->GetInventory();
    pOwner->GetEquipment().SetSlotItem(e_Slot_Weapon_01, inventory.Add(m_pGear->Stack("ID_GUN"), true));
    pOwner->GetEquipment().SetInHands(e_Slot_Weapon_01);
    const CAnimPlayer* pFrom = pOwner->GetCharacterInstance()->GetAnimPlayer();

    // Walking for a second, the aim key held over the last quarter of it.
    const auto Frame = [&] {
        keys.Hold();
        ++m_pRasterizer->m_nFrameCounter;
        CCharacterMessage::SwapFrameLists();
        SetEngineClockTime(GetEngineClockTime() + GetGameFrameTime());
        pOwner->Update(true);
    };
    keys.Down(kLoopbackKeyForward);
    for (int i = 0; i < 45; ++i)
        Frame();
    EXPECT_EQ(pFrom->GetCurrentAnim(0), 1) << "walking";
    keys.Down(kLoopbackKeyAim);
    for (int i = 0; i < 15; ++i)
        Frame();
    ASSERT_EQ(pOwner->GetActionState(), e_PersoState_Aim);
    keys.Up(kLoopbackKeyAim);
    keys.Up(kLoopbackKeyForward);

    // One replication: the owner's state packet, as the other session's peer sends it for the copy, then
    // the copy's frame.
    pOwner->EntityUpdate();
    uint8_t aPacket[CEntityPacketQueue::kMaxPacket];
    int32_t nLength = 0;
    ASSERT_TRUE(pOwner->BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
    ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", LoopbackReliableMessage(pCopy->GetNetworkId(), aPacket, nLength)));
    pCopy->EntityUpdate();

    const CAnimPlayer* pTo = pCopy->GetCharacterInstance()->GetAnimPlayer();
    EXPECT_GE(playertest::ExpectReplicatedRows(pFrom, pTo), 3) << "the walk, the run layer and the aim pose";
    EXPECT_NEAR(pCopy->GetSpeedRatio(), pOwner->GetSpeedRatio(), 0.01f) << "the header's speed, in percent";
}

TEST_F(PlayerLoopbackAnim, AFinishMoveWarnsTheLivingCharactersWithinSixHundredUnits)
{
    CPersonnage* pPlayer = Player(20000);
    const float aAt[3] = {0.0f, 0.0f, 0.0f};
    pPlayer->SetPosition(aAt, true);
    const struct
    {
        float x;
        bool bDead;
        bool bWarned;
    } npcs[] = {{0.0f, false, false}, {590.0f, false, true}, {-300.0f, true, false}, {610.0f, false, false}};
    std::vector<std::unique_ptr<CLoopbackNpc>> owned;
    std::vector<CTestComponent*> logs; // owned by their characters
    CCharacterMessage::SwapFrameLists();
    for (size_t i = 0; i < std::size(npcs); ++i)
    {
        owned.push_back(std::make_unique<CLoopbackNpc>());
        CLoopbackNpc* p = owned.back().get();
        p->SetEntityType(2020);
        m_pPool->AddEntity(p);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 30000 + int32_t(i), 2020);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(2020, 30000 + int32_t(i)), p);
        logs.push_back(new CTestComponent(43, 0));
        p->AddComponent(logs.back());
        const float a[3] = {npcs[i].x, 0.0f, 20.0f};
        p->SetPosition(a, false);
        p->bDead = npcs[i].bDead;
        p->AddToLivingList();
    }
    pPlayer->AddToLivingList();
    CCharacterMessage::SwapFrameLists();

    // The first character is the one finished: it is not warned.
    pPlayer->StartStunFinish(owned[0].get(), 1, 0, 50.0f, 0.2f);
    ASSERT_EQ(pPlayer->GetActionState(), e_PersoState_FinishMove);
    const float fRemaining = pPlayer->GetCharacterInstance()->GetAnimPlayer()->GetCurrentAnimLength(0);
    for (size_t i = 0; i < std::size(npcs); ++i)
    {
        const SHalfLog& log = logs[i]->Gameplay()->log;
        const bool bWarned = std::find(log.events.begin(), log.events.end(), CPersonnage::kEventFinishWarning) !=
                             log.events.end();
        EXPECT_EQ(bWarned, npcs[i].bWarned) << "character " << i;
        if (!bWarned)
            continue;
        const size_t n = size_t(std::find(log.events.begin(), log.events.end(), CPersonnage::kEventFinishWarning) -
                                log.events.begin());
        // The pack list puts its fields on the wire last declared first: the time, then the player's id.
        ASSERT_EQ(log.eventPayloads[n].size(), 6u) << "the time and the player's id";
        int16_t nId = 0;
        float fTime = 0.0f;
        std::memcpy(&fTime, log.eventPayloads[n].data(), 4);
        std::memcpy(&nId, log.eventPayloads[n].data() + 4, 2);
        EXPECT_EQ(nId, pPlayer->GetNetworkId());
        EXPECT_GE(fTime, fRemaining - 0.5f);
        EXPECT_LE(fTime, fRemaining + 0.5f);
    }
    CCharacterMessage::SwapFrameLists();
    CCharacterMessage::SwapFrameLists();
}
} // namespace
