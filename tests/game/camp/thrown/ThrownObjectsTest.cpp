// Thrown grenades and baits. A grenade's fuse counts from the time already used in the hand and ends in a
// blast at the grenade (then it is released); an unknown item never explodes. The thrown body bounces off
// an instance with half its speed; a bounce is heard when the direction turns (u.v < 0.4) or a fall turns
// into a rise. An acid grenade's puddles lie on a sunflower spiral, the centre first. A bait calls the NPCs
// within its range every "DelayTime", counts down "LifeTime" from its latest hit and then explodes, and is
// given back to a player only while unhurt.
#include "game/camp/thrown/Bait.h"
#include "game/camp/thrown/Grenade.h"

#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitQueue.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/object/ScriptedPeer.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A character with fixed size and direction that stands in for a blast's victim, an NPC or a
// thrower. It ignores direction changes, so its position and the id and type from the constructor
// are what tell one witness from another.
class CThrowWitness : public CCharacterMessage
{
public:
    CThrowWitness(int32_t nId, float x, float z, int32_t nEntityType)
    {
        m_vPosition = {x, 0.0f, z};
        SetEntityType(nEntityType);
        SetNetworkId(nId);
    }
    // The flag is ignored: a move takes effect at once, whatever the caller passes.
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

// A thrower's visible object that keeps the events it receives and the last point of a fire bottle.
class CThrowerVisible : public CInstance_Game_VisibleInterface
{
public:
    using CInstance_Game_VisibleInterface::CInstance_Game_VisibleInterface;
    // The base handler is not called, so an event is recorded and has no further effect here. The
    // point is copied from a payload of exactly 12 bytes, three floats; with any other length the
    // event still counts but the point keeps its old value.
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        events.push_back(nEventId);
        if (nEventId == CGameComponent_Grenade::kFireBottleEvent && pData && nLength == 12)
            std::memcpy(point, pData, sizeof(point));
    }
    std::vector<int32_t> events;
    float point[3] = {};
};

// Gives each test one simulating session, a small item database loaded from a file, a scripted
// second peer and a hit queue. Tests throw with Throw(), advance time with Frame(), then look at
// the queue, at the entity's state or at what the peer received.
class ThrownObjectsTest : public EntityLayerTest
{
protected:
    // Since 0.125 is a power of two, adding frames gives no rounding error: 9 frames are exactly
    // 1.125 s, and the time limits below can be one frame wide.
    static constexpr float kFrame = 0.125f; // exact in binary
    static constexpr int32_t kThrower = 900;
    static constexpr uint8_t kPeer = 2;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        // The frame time must be fixed before anything is thrown, because the tests turn frame
        // counts into seconds with kFrame.
        SetGameFrameTime(kFrame);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kPeer);
        SWorldDescriptionData world;
        SItemData frag{"ID_FRAG", "", "Ammunition"};
        frag.sAmmoType = "AMMO_TYPE_GRENADE";
        // The tests depend on these numbers: a fuse of 3 s, and a radius of 300 that takes in the
        // witnesses standing at 50 and 100 units.
        frag.ammunitionValues = {{"DelayTime", 3.0f}, {"ExplosiveRadius", 300.0f}, {"ExplosiveDamage", 100.0f}};
        SItemData bait{"ID_BAIT", "", "Ammunition"};
        bait.sAmmoType = "AMMO_TYPE_BAIT";
        // The delay of 2 s sets the time between calls, the range of 1500 decides which NPCs hear
        // them, and the life time of 5 s starts to matter once the bait is hit.
        bait.ammunitionValues = {{"DelayTime", 2.0f},       {"BaitRange", 1500.0f},       {"Health", 100.0f},
                                 {"LifeTime", 5.0f},        {"ExplosiveRadius", 300.0f}, {"ExplosiveDamage", 100.0f},
                                 {"Noise", 0.5f}};
        SItemData fire{"ID_FIRE_BOTTLE", "", "Ammunition"};
        fire.sAmmoType = "AMMO_TYPE_GRENADE";
        // Apart from its numbers, the damage type is what distinguishes this item from the frag
        // grenade; both have the same ammunition type.
        fire.sDamageType = "DAMAGE_TYPE_INCENDIARY";
        fire.ammunitionValues = {{"DelayTime", 1.0f}, {"ExplosiveRadius", 200.0f}, {"ExplosiveDamage", 10.0f}};
        SItemData thrower{"ID_BAIT_THROWER", "", "Weapon"};
        thrower.sWeaponType = "WEAPON_TYPE_GRENADE";
        world.items = {frag, bait, thrower, fire};
        world.aCurves[e_CurveBreakableObjectsLifeFactor] = GlobalCurve{1.0f, 0.0f, 1.0f};
        world.aCurves[e_CurveNpcDamageFactor] = GlobalCurve{1.0f, 0.0f, 1.0f};
        const std::string path = m_Folder.File("WDM2_Thrown.xml");
        // The description is written out and read back, so the items reach the tests through the
        // real loader and a field lost on the way would show up here.
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pQueue = std::make_unique<CHitEventQueue>();
        Active(kThrower, 0, 0);
        // The character lists belong to the class and outlive a test, so they are emptied and
        // swapped to keep an earlier test's witnesses out of this one.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
    }
    // Entities go before the item database and before the base fixture's own teardown. The
    // character lists are cleared after the witnesses are destroyed, so that none of them is still
    // listed when the next test starts.
    void TearDown() override
    {
        m_pQueue.reset();
        m_Thrown.clear();
        m_Characters.clear();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_pPeer.reset();
        m_pData.reset();
        EntityLayerTest::TearDown();
    }
    // Looks the name up as an index and then reads the id from that record. The name must be one
    // of the items written in SetUp, as the result of the search is used unchecked.
    uint32_t IdOf(const char* pName) const
    {
        return m_pData->GetObjectRecord(m_pData->FindObjectIndexByName(pName))->nId;
    }
    // A thrown entity with that id, simulated here, launched from the origin.
    CGameEntity* Throw(int32_t nId, bool bBait, const char* pItem, float fElapsed, const char* pWeapon = nullptr,
                       int32_t nThrower = kThrower)
    {
        const int32_t nType = bBait ? kEntityTypeBait : kEntityTypeGrenade;
        m_Thrown.emplace_back(bBait ? MakeBaitEntity() : MakeGrenadeEntity());
        m_pPool->AddEntity(m_Thrown.back().get());
        m_pPool->SetLoadTimeIds(0);
        // Owner 0 is the session joined in SetUp, which is what makes this side simulate the body.
        // The NPCs of the bait tests are registered to kPeer instead.
        m_pDispatcher->RegisterOwner(0, nId, nType);
        CGameEntity* pEntity = m_pPool->GetOrCreateForNetworkId(nType, nId); // a released one may come first
        EXPECT_NE(pEntity, nullptr);
        // Nine floats of identity rotation followed by three of position, so the body starts
        // unturned at the origin. The fire bottle test relies on the same layout when it reads
        // elements 9 and 11 as x and z.
        float frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        pEntity->SendGameplayMessage(CGameEntity_Grenade::kMessageSetTransform, frame, int32_t(sizeof(frame)));
        // Item and weapon travel as ids, with 0 for a throw without a weapon. The elapsed time is
        // what has already been used up in the hand.
        CBulletNetworkManager::SThrowLaunch launch{int32_t(IdOf(pItem)), pWeapon ? int32_t(IdOf(pWeapon)) : 0,
                                                   {0.0f, 0.0f, 0.0f}, nThrower, fElapsed, 1.0f};
        pEntity->SendGameplayMessage(CBulletNetworkManager::kMessageThrowLaunch, &launch, int32_t(sizeof(launch)));
        return pEntity;
    }
    // One simulated frame with the witnesses present. They are listed anew each time and the lists
    // are swapped before the step, so the step can find them; a bare Step() runs without adding
    // them again.
    void Frame()
    {
        for (auto& pCharacter : m_Characters)
            pCharacter->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        Step();
    }
    // The targets of the aggro events (273) the peer received since the last call.
    std::vector<int32_t> AggroTargets()
    {
        std::vector<int32_t> targets;
        // Receive() hands over what has arrived and empties the queue, so a call whose result is
        // ignored serves to discard older messages.
        for (const Network::SChannelMessage& m : m_pPeer->Receive())
        {
            Network::CNetworkStream stream(uint32_t(m.Bytes.size()));
            stream.SetBytes(m.Bytes);
            int32_t nTarget = 0;
            uint16_t nEvent = 0;
            // The target is read before the event number, in the order they stand in the message.
            // A message too short for both, or one with another event, is skipped.
            if (Network::ReadPackedInt(stream, &nTarget) && Network::ReadValue(stream, nEvent) &&
                nEvent == kNpcEventAggro)
                targets.push_back(nTarget);
        }
        return targets;
    }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::unique_ptr<CHitEventQueue> m_pQueue;
    // Owns the thrown entities while the pool works with plain pointers to them. The pool may
    // answer a throw with an older, released entity, so tests use the pointer Throw() returns and
    // not the last element here.
    std::vector<std::unique_ptr<CGameEntity>> m_Thrown;
    // The witnesses Frame() lists as living; a character missing from here is not added by it.
    std::vector<std::unique_ptr<CThrowWitness>> m_Characters;
};

// With 1.5 s of the 3 s fuse already used, 1.5 s remain, which is 12 frames. The blast must come
// after that and no later than one frame on, so frame 13, at 1.625 s, is the single frame that
// passes.
TEST_F(ThrownObjectsTest, AGrenadeExplodesWhenTheFuseLeftInTheHandRunsOut)
{
    m_Characters.push_back(std::make_unique<CThrowWitness>(950, 100.0f, 0.0f, 1000));
    CGameEntity* pGrenade = Throw(600, false, "ID_FRAG", 1.5f);
    // The fuse reported is the item's full delay; the time used in the hand is not subtracted from
    // it.
    ASSERT_FLOAT_EQ(CGameComponent_Grenade::Of(pGrenade)->GetFuse(), 3.0f);
    float fExploded = -1.0f;
    // The limit of 40 frames is 5 s, well past the fuse. Without a blast the time stays at -1 and
    // the first check below fails.
    for (int32_t nFrame = 1; nFrame <= 40 && fExploded < 0.0f; ++nFrame)
    {
        Frame();
        if (m_pQueue->GetCount() > 0)
            fExploded = float(nFrame) * kFrame;
    }
    EXPECT_GT(fExploded, 1.5f);
    EXPECT_LE(fExploded, 1.5f + kFrame);
    ASSERT_EQ(m_pQueue->GetCount(), 1) << "the witness within the blast radius is hit";
    EXPECT_EQ(m_pQueue->GetEntry(0)->m_nAttackerId, kThrower);
    // The release is seen one step after the blast, so the entity is not checked straight away.
    Step();
    EXPECT_FALSE(pGrenade->IsActive()) << "released after its blast";
}

TEST_F(ThrownObjectsTest, AFireBottleBreaksIntoItsFireAtTheThrowersVisibleObjectOnEveryPeer)
{
    // The thrower: a character of the entity table with its visible object.
    constexpr int32_t kFireThrower = 960;
    m_Characters.push_back(std::make_unique<CThrowWitness>(kFireThrower, 0.0f, 0.0f, 0));
    CThrowWitness* pThrower = m_Characters.back().get();
    auto pOwned = std::make_unique<CThrowerVisible>(pThrower);
    // The plain pointer is taken before ownership moves to the thrower, as the test still has to
    // read the recorded events.
    CThrowerVisible* pVisible = pOwned.get();
    pThrower->SetVisibleInterface(std::move(pOwned));
    m_pPool->AddEntity(pThrower);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, kFireThrower, 0);
    // The pool must hand out this very witness for the id; otherwise the event would go to another
    // object and the record would stay empty.
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(0, kFireThrower), pThrower);

    CGameEntity* pBottle = Throw(601, false, "ID_FIRE_BOTTLE", 0.0f, nullptr, kFireThrower);
    auto* pGrenade = dynamic_cast<CGameEntity_Grenade*>(pBottle);
    ASSERT_NE(pGrenade, nullptr);
    // Discards what the setup and the throw sent, so that the message found at the end comes from
    // the break.
    m_pPeer->Receive();
    float aLay[12] = {};
    for (int32_t nFrame = 0; nFrame < 12 && pVisible->events.empty(); ++nFrame)
    {
        // The position is read before the frame runs. When the loop stops, it therefore holds
        // where the bottle lay just before the frame in which it broke. Twelve frames are 1.5 s,
        // enough for the 1 s fuse.
        pGrenade->ReadTransform(aLay);
        Frame();
    }
    ASSERT_EQ(pVisible->events, std::vector<int32_t>{CGameComponent_Grenade::kFireBottleEvent}) << "nothing else";
    EXPECT_FLOAT_EQ(pVisible->point[0], aLay[9]) << "where the bottle lay";
    EXPECT_FLOAT_EQ(pVisible->point[2], aLay[11]);
    bool bToPeer = false;
    for (const Network::SChannelMessage& m : m_pPeer->Receive())
        bToPeer = bToPeer || m.sObject == "CNetworkInstanceEvent";
    EXPECT_TRUE(bToPeer) << "the other peers' copies light it too";
}

TEST_F(ThrownObjectsTest, AGrenadeOfAnUnknownItemNeverExplodesAndMalformedLaunchesAreRefused)
{
    CGameEntity* pGrenade = Throw(601, false, "ID_FRAG", 0.0f);
    const std::string log = testsupport::CaptureLog([&] {
        // The same launch is sent twice: at full size, refused for its non-finite vector, and then
        // cut to 28 bytes, refused for its length. Neither may disturb the first launch, so the
        // item must still be the frag grenade afterwards.
        CBulletNetworkManager::SThrowLaunch launch{12345, 0, {NAN, 0.0f, 0.0f}, kThrower, 0.0f, 1.0f};
        pGrenade->SendGameplayMessage(CBulletNetworkManager::kMessageThrowLaunch, &launch, int32_t(sizeof(launch)));
        pGrenade->SendGameplayMessage(CBulletNetworkManager::kMessageThrowLaunch, &launch, 28);
    });
    EXPECT_NE(log.find("non-finite"), std::string::npos);
    EXPECT_NE(log.find("28 bytes"), std::string::npos);
    EXPECT_EQ(CGameComponent_Grenade::Of(pGrenade)->GetState().nItemId, int32_t(IdOf("ID_FRAG")));
    // This launch is well formed and is accepted, replacing the frag grenade with an item the
    // database does not know. Sixty frames are 7.5 s, far beyond the frag's 3 s, so an old fuse
    // still running would be noticed.
    CBulletNetworkManager::SThrowLaunch unknown{12345, 0, {0.0f, 0.0f, 0.0f}, kThrower, 0.0f, 1.0f};
    pGrenade->SendGameplayMessage(CBulletNetworkManager::kMessageThrowLaunch, &unknown, int32_t(sizeof(unknown)));
    m_Characters.push_back(std::make_unique<CThrowWitness>(951, 50.0f, 0.0f, 1000));
    for (int32_t i = 0; i < 60; ++i)
        Frame();
    EXPECT_TRUE(pGrenade->IsActive());
    EXPECT_EQ(m_pQueue->GetCount(), 0);
}

TEST(ThrownBodies, AnInstanceWallSendsTheBodyBackAtHalfSpeed)
{
    const float s[3] = {0.0f, 0.0f, 0.0f}, p[3] = {150.0f, 0.0f, 0.0f}, v[3] = {600.0f, 0.0f, 0.0f};
    const float n[3] = {-1.0f, 0.0f, 0.0f};
    float at[3], out[3];
    // The move from 0 to 150 meets the wall at two thirds, x = 100. The remaining 50 units are
    // turned back, giving x = 50, and the speed of 600 becomes -300.
    BounceOffInstance(s, p, v, n, 100.0f / 150.0f, kThrownRestitution, at, out);
    EXPECT_NEAR(at[0], 50.0f, 1e-3f);
    EXPECT_NEAR(out[0], -300.0f, 1e-3f);
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);
}

TEST(ThrownBodies, ABounceIsHeardWhenTheDirectionTurns)
{
    // Each case gives the velocity before and after the contact. In the third, u.v is (90000 -
    // 10000) / 100000 = 0.8, which alone would be silent; it is heard because the vertical speed
    // changes from -100 to 100.
    const struct
    {
        float m[3];
        float v[3];
        // The speed before the contact divided by 500 and capped at 1: 300 gives 0.6, while 900
        // would give 1.8 and is held at 1. A value of -1 means no sound.
        float fVolume;
    } cases[] = {
        {{300.0f, 0.0f, 0.0f}, {280.0f, 50.0f, 0.0f}, -1.0f},   // u.v >= 0.4: rolling on
        {{300.0f, 0.0f, 0.0f}, {-300.0f, 0.0f, 0.0f}, 0.6f},    // a reversal at 300
        {{300.0f, -100.0f, 0.0f}, {300.0f, 100.0f, 0.0f}, std::sqrt(100000.0f) / 500.0f}, // a fall turned to a rise
        {{20.0f, 0.0f, 0.0f}, {-20.0f, 0.0f, 0.0f}, -1.0f},     // too slow
        {{900.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f},       // stopped dead, full volume
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ThrownBounceVolume(c.m, c.v), c.fVolume, 1e-4f) << c.m[0] << " to " << c.v[0];
}

TEST(ThrownBodies, AcidPuddlesLieOnASunflowerSpiralTheCentreFirst)
{
    const float c[3] = {100.0f, 5.0f, -50.0f};
    float p[3];
    ScatterPoint(c, 0, kScatterPoints, 200.0f, 1.0f, p);
    EXPECT_FLOAT_EQ(p[0], 100.0f);
    EXPECT_FLOAT_EQ(p[2], -50.0f);
    float fLo = 0.0f, fHi = 0.0f;
    ScatterDelayWindow(0, kScatterPoints, &fLo, &fHi);
    EXPECT_FLOAT_EQ(fLo, 0.0f);
    EXPECT_FLOAT_EQ(fHi, kScatterDelaySpread);
    for (int32_t i = 1; i < kScatterPoints; ++i)
    {
        ScatterPoint(c, i, kScatterPoints, 200.0f, 1.0f, p);
        // Measured in the ground plane; the height is checked separately and must stay that of the
        // centre.
        const float r = std::hypot(p[0] - c[0], p[2] - c[2]);
        EXPECT_LT(r, 200.0f);
        EXPECT_FLOAT_EQ(p[1], 5.0f);
        ScatterDelayWindow(i, kScatterPoints, &fLo, &fHi);
        EXPECT_GE(fLo, 0.0f);
        // A window is 0.42 wide unless it would begin before zero, in which case it is cut there.
        // One ending at 1.0 begins at 0.58; one ending at 0.3 begins at 0 and is 0.3 wide.
        EXPECT_NEAR(fHi - std::max(fLo, 0.0f), std::min(0.42f, fHi), 1e-5f);
    }
}

TEST_F(ThrownObjectsTest, ABaitCallsTheNpcsWithinItsRangeEveryDelay)
{
    // One NPC stands a unit inside the range of 1500 and the other 100 units outside. Both belong
    // to the scripted peer, so a call to either would be among the messages it receives.
    for (auto [nId, x] : {std::pair{960, 1499.0f}, std::pair{961, 1600.0f}})
    {
        m_Characters.push_back(std::make_unique<CThrowWitness>(nId, x, 0.0f, 1000));
        m_pDispatcher->RegisterOwner(kPeer, nId, 1000);
    }
    Throw(610, true, "ID_BAIT", 1.0f);
    AggroTargets();
    std::vector<float> pulses;
    // The limit of 5.25 s leaves room for three calls, at 1.125, 3.125 and 5.125 s. The bait is
    // never hit here, so its 5 s life time does not end the series.
    for (int32_t nFrame = 1; nFrame * kFrame <= 5.25f; ++nFrame)
    {
        Frame();
        for (int32_t nTarget : AggroTargets())
        {
            EXPECT_EQ(nTarget, 960) << "1600 units is beyond the range";
            pulses.push_back(float(nFrame) * kFrame);
        }
    }
    // The first frame makes the body; the pulses come 1 s after it, then every 2 s.
    ASSERT_EQ(pulses.size(), 3u);
    EXPECT_FLOAT_EQ(pulses[0], 1.0f + kFrame);
    EXPECT_FLOAT_EQ(pulses[1] - pulses[0], 2.0f);
    EXPECT_FLOAT_EQ(pulses[2] - pulses[1], 2.0f);
}

TEST_F(ThrownObjectsTest, AHitBaitCountsDownFromItsLatestHitAndCannotBePickedUp)
{
    m_Characters.push_back(std::make_unique<CThrowWitness>(962, 100.0f, 0.0f, 1000));
    CGameEntity* pBait = Throw(611, true, "ID_BAIT", 0.0f, "ID_BAIT_THROWER");
    const CGameComponent_Attractor* pAttractor = CGameComponent_Attractor::Of(pBait);
    ASSERT_NE(pAttractor, nullptr);
    EXPECT_EQ(static_cast<CGameEntity_Grenade*>(pBait)->GetTeam(), 0) << "on the players' side";
    EXPECT_EQ(pAttractor->GetState().bCanPickUp, 1);
    // The reply to the life query is five bytes, of which the first four are the maximum as a
    // float; it is copied out because the buffer is not aligned for a float.
    uint8_t aLife[5] = {};
    pBait->SendGameplayMessage(e_MsgLifeGetMaximum, aLife, 5);
    float fMaximum = 0.0f;
    std::memcpy(&fMaximum, aLife, 4);
    // The expected factor is read from the loaded curve at the current profile level, so the check
    // holds whatever level the session has.
    const float fFactor = m_pData->GetCurve(e_CurveNpcDamageFactor).Evaluate(GetGameLevels().m_nProfileLevel);
    EXPECT_FLOAT_EQ(fMaximum, 100.0f * fFactor) << "\"Health\" at the level's factor";

    HitInfo hit;
    // Ten points leave a bait of this health alive, so what follows is the effect of being hit and
    // not of being destroyed.
    hit.m_fDamage = 10.0f;
    pBait->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    EXPECT_FLOAT_EQ(pAttractor->GetState().fCountdown, 5.0f);
    EXPECT_EQ(pAttractor->GetState().bCanPickUp, 0);
    int32_t nPicker = kThrower;
    const std::string log = testsupport::CaptureLog(
        [&] { pBait->ProcessNetworkEvent(CGameComponent_Attractor::kEventPickUp, &nPicker, 4); });
    EXPECT_NE(log.find("pick-up is refused"), std::string::npos);
    // A second hit 3 s later moves the end to 5 s after it.
    for (int32_t i = 0; i < 24; ++i)
        Frame();
    // Without a restart the first countdown would have 2 s left at this point, and the bait would
    // be gone long before the lower limit of 5 s checked below.
    pBait->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    float fEnd = -1.0f;
    for (int32_t nFrame = 1; nFrame <= 60 && fEnd < 0.0f; ++nFrame)
    {
        Frame();
        if (!pBait->IsActive())
            fEnd = float(nFrame) * kFrame;
    }
    EXPECT_GE(fEnd, 5.0f);
    EXPECT_LE(fEnd, 5.0f + 3.0f * kFrame) << "the self-hit and the release take a frame or two";
    EXPECT_GE(m_pQueue->GetCount(), 1) << "the blast hits the witness";
}

TEST_F(ThrownObjectsTest, AnUnhurtBaitGoesBackToThePlayerAndAnUnknownBaitStaysInert)
{
    CGameEntity* pBait = Throw(612, true, "ID_BAIT", 0.0f, "ID_BAIT_THROWER");
    Frame();
    int32_t nPicker = kThrower;
    // The event carries the id of the player who picks the bait up. The entity is given back
    // during the next step, not inside the event.
    pBait->ProcessNetworkEvent(CGameComponent_Attractor::kEventPickUp, &nPicker, 4);
    Step();
    EXPECT_FALSE(pBait->IsActive());

    CGameEntity* pInert = Throw(613, true, "ID_BAIT", 0.0f);
    CBulletNetworkManager::SThrowLaunch unknown{4242, 0, {0.0f, 0.0f, 0.0f}, kThrower, 0.0f, 1.0f};
    // A valid launch has already been handled, so this one also shows that an unknown item takes
    // away the pick-up and the calls the known one would have had.
    pInert->SendGameplayMessage(CBulletNetworkManager::kMessageThrowLaunch, &unknown, int32_t(sizeof(unknown)));
    m_Characters.push_back(std::make_unique<CThrowWitness>(963, 100.0f, 0.0f, 1000));
    m_pDispatcher->RegisterOwner(kPeer, 963, 1000);
    AggroTargets();
    // Forty frames are 5 s, more than two full delays of the known bait, with an NPC well within
    // its range.
    for (int32_t i = 0; i < 40; ++i)
        Frame();
    EXPECT_TRUE(AggroTargets().empty());
    EXPECT_EQ(CGameComponent_Attractor::Of(pInert)->GetState().bCanPickUp, 0);
    nPicker = kThrower;
    pInert->ProcessNetworkEvent(CGameComponent_Attractor::kEventPickUp, &nPicker, 4);
    Step();
    EXPECT_TRUE(pInert->IsActive());
}
} // namespace
