// Explosions: the characters within either horizontal reach (and not too far above or below) take a
// queued hit scaled by the level curves, players by the player curve and factor; NPCs within the noise
// radius turn on the player nearest the blast; the camp entity shows the effect on every peer; grid
// entities are reached only through their own instance, never through world geometry; an attacker that
// is gone makes the explosion do nothing.
#include "game/camp/thrown/Explosions.h"

#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/services/CampManager.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/entity/NoiseEvent.h"
#include "game/levels/objects/defences/BuildingTrap.h"
#include "game/levels/level/CharacterMessage.h"
#include "net/object/ScriptedPeer.h"
#include "support/RunFolder.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// A character of fixed size, 30 wide in radius and 180 high. The tests pass type 0 with family 1
// for a player and type 2100 with family 3 for an NPC.
class CBlastCharacter : public CCharacterMessage
{
public:
    CBlastCharacter(float x, float y, float z, int32_t nEntityType, uint32_t nFamily)
    {
        m_vPosition = {x, y, z};
        m_nTypeWord = nFamily;
        SetEntityType(nEntityType);
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsDead() override { return bDead; }
    // The fixture's unique_ptrs own these characters.
    bool IsOwnedByWorld() const override { return false; }
    bool bDead = false;
};

// An instance the size of a crate: a sphere that segment queries meet unless it is transparent to them.
class CBlastCrate : public CMorvaInstance
{
public:
    explicit CBlastCrate(const SVec3& at) { m_vPosition = at; }
    // Solves |s + t * d - centre|² = 40² for t and takes the smaller root, where the segment
    // enters the sphere. From (0, 50, 0) over 300 units along z, a crate at z = 200 gives a =
    // 90000, b = -120000, c = 38400 and t = 0.533, which is 160 units: the centre less the radius.
    void CollideSegment(const SVec3& s, const SVec3& e, uint32_t nIdArg) override
    {
        // This flag is what lets a query look past the crate to whatever stands behind it.
        if (m_nFlags & e_InstanceFlag_NoCollision)
            return;
        const SVec3 d = e - s, m = s - m_vPosition;
        const float a = Dot(d, d), b = 2.0f * Dot(d, m), c = Dot(m, m) - 40.0f * 40.0f;
        const float disc = b * b - 4.0f * a * c;
        // A segment without length would divide by zero below, and a negative discriminant means
        // the line misses the sphere.
        if (a <= 0.0f || disc < 0.0f)
            return;
        const float t = (-b - std::sqrt(disc)) / (2.0f * a);
        SWorldQueryResult& r = WorldQueryResult;
        // The result is shared by everything the query meets, so a hit is written only if it is
        // nearer than the one already there. A segment that starts inside the sphere has a
        // negative entry point and counts as a miss.
        if (t < 0.0f || t > 1.0f || (r.m_nHitState != e_WorldHit_None && t >= r.m_fHitDistance))
            return;
        r.m_nHitState = e_WorldHit_Instance;
        // Stored as a fraction of the segment from 0 to 1, not as a length.
        r.m_fHitDistance = t;
        // The instance's index is in the low 16 bits of the argument.
        r.m_nHitInstance = int32_t(nIdArg & 0xFFFFu);
    }
};

// A grid entity whose presentation half answers message 135 with its instance.
class CInstanceAnswer : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void* p, int32_t nLength, bool*) override
    {
        // The exact size is required before the cast. With no instance set, the answer is null,
        // which is how the western target of the grid test has nothing of its own.
        if (nId == 135 && nLength == int32_t(sizeof(STrapInstanceQuery)))
            static_cast<STrapInstanceQuery*>(p)->pInstance = pInstance;
    }
    CMorvaInstance* pInstance = nullptr;
};

// Blasts are run at profile level 4 against curves written for the test. Hits are read from a
// local CHitEventQueue, and events sent over the network from a scripted peer.
class ExplosionsTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kAttackerId = 700;
    static constexpr int32_t kCampId = 701;
    static constexpr uint8_t kPeer = 3;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        // Characters are added to one list and read from another after a swap, so clearing takes a
        // reset followed by a swap.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kPeer);
        // Params names this entity as the one behind the blast. Without it TriggerBlast does
        // nothing, so it must exist in the tests that expect hits.
        m_pAttacker = Active(kAttackerId, 0, 2015);
        m_nProfileLevel = GetGameLevels().m_nProfileLevel;
        GetGameLevels().SetProfileLevel(4);
        // NPCs take 2 x level (8), players 3 + level (7), times the player factor.
        SWorldDescriptionData world;
        world.aCurves[e_CurveBreakableObjectsLifeFactor] = GlobalCurve{0.0f, 1.0f, 2.0f};
        world.aCurves[e_CurveNpcDamageFactor] = GlobalCurve{3.0f, 1.0f, 1.0f};
        const std::string path = m_Folder.File("WDM2_Blast.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    void TearDown() override
    {
        // Also covers a test that ended early on a failed ASSERT, so no manager reaches the next
        // test.
        CCampManager::Destroy();
        m_Characters.clear();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_pData.reset();
        GetGameLevels().SetProfileLevel(m_nProfileLevel);
        m_pPeer.reset();
        EntityLayerTest::TearDown();
    }
    // The fixture keeps ownership, and the pointer is valid until m_Characters is cleared. A blast
    // does not see the character until the test has called SwapFrameLists.
    CBlastCharacter* Character(float x, float y, float z, int32_t nEntityType = 2100, uint32_t nFamily = 3)
    {
        m_Characters.push_back(std::make_unique<CBlastCharacter>(x, y, z, nEntityType, nFamily));
        m_Characters.back()->AddToLivingList();
        return m_Characters.back().get();
    }
    // Everything not passed in keeps the value Init gave it; tests change further fields on the
    // copy they get back.
    static SBlastParams Params(float fRadius, float fSecond, float fDamage)
    {
        SBlastParams p;
        SBlastParams::Init(&p);
        p.fRadius = fRadius;
        p.fSecondRadius = fSecond;
        p.fDamage = fDamage;
        p.nAttacker = kAttackerId;
        return p;
    }
    // The entity events the peer received since the last call: {target, event, payload}.
    using SEvent = SReceivedEntityEvent;
    // Receiving drains the peer, so a test should call this once and go through the returned list.
    std::vector<SEvent> PeerEvents() { return ReliableEntityEvents(m_pPeer->Receive()); }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::vector<std::unique_ptr<CBlastCharacter>> m_Characters;
    CTestEntity* m_pAttacker = nullptr;
    int32_t m_nProfileLevel = 100;
};

TEST_F(ExplosionsTest, CharactersWithinEitherHorizontalReachAreHit)
{
    const struct
    {
        const char* pWhat;
        float x, y;
        bool bHit;
    } cases[] = {
        {"250 away and 250 lower", 250.0f, -250.0f, false},
        {"250 away and 200 higher", 250.0f, 200.0f, true},
        {"exactly at the radius", 300.0f, 0.0f, false},
        {"just inside the radius", 299.0f, 0.0f, true},
        {"inside the second radius only", 349.0f, 0.0f, true},
        {"beyond both", 351.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        // The lists hold plain pointers, so both are emptied here before the previous case's
        // character is deleted.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_Characters.clear();
        // 0.6 and 0.8 are the sides of a right triangle with hypotenuse 1, so 250 becomes x = 150
        // and z = 200 while the horizontal distance stays 250. A check along a single axis would
        // give wrong results here.
        Character(c.x * 0.6f, c.y, c.x * 0.8f); // the distance split over x and z
        CCharacterMessage::SwapFrameLists();
        // TriggerBlast is not handed the queue: the one constructed last receives the hits. A new
        // one per case starts the count at zero.
        CHitEventQueue queue;
        // The nearer cases use 300 for both radii. The cases at 349 and 351 get a second radius of
        // 350, so the first of them can only be reached through it.
        SBlastParams p = Params(300.0f, c.x < 340.0f ? 300.0f : 350.0f, 100.0f);
        TriggerBlast(p);
        EXPECT_EQ(queue.GetCount(), c.bHit ? 1 : 0);
    }
}

TEST_F(ExplosionsTest, PlayersAndNpcsTakeTheirOwnCurvesDamage)
{
    Character(100.0f, 0.0f, 0.0f, 0, 1);      // a player
    Character(-100.0f, 10.0f, 0.0f);          // an NPC at the same distance
    CCharacterMessage::SwapFrameLists();
    CHitEventQueue queue;
    SBlastParams p = Params(300.0f, 300.0f, 200.0f);
    p.fPlayerFactor = 0.25f;
    p.fDamageMultiplier = 1.5f;
    p.fStoppingPower = 4.0f;
    p.fPenetration = 6.0f;
    p.nHitKind = 0x12A; // only its low byte is kept
    p.afPosition[1] = 0.0f;
    TriggerBlast(p);
    ASSERT_EQ(queue.GetCount(), 2);
    // The hits come in the order the characters were added, the player first.
    const HitInfo& player = *queue.GetEntry(0);
    const HitInfo& npc = *queue.GetEntry(1);
    // 200 * 1.5 * 7 * 0.25 = 525 for the player. The player factor does not touch the NPC, which
    // takes 200 * 1.5 * 8 = 2400.
    EXPECT_FLOAT_EQ(player.m_fDamage, 200.0f * 1.5f * 7.0f * 0.25f);
    EXPECT_FLOAT_EQ(npc.m_fDamage, 200.0f * 1.5f * 8.0f);
    EXPECT_EQ(npc.m_nAttackerId, kAttackerId);
    EXPECT_EQ(npc.m_nHitKind, 0x2A);
    EXPECT_EQ(npc.m_bStopsHere, 1) << "the explosion flag";
    EXPECT_FLOAT_EQ(npc.m_fStoppingPower, 4.0f);
    EXPECT_FLOAT_EQ(npc.m_fPenetration, 6.0f);
    EXPECT_FLOAT_EQ(npc.m_vImpulse[0], -100.0f) << "from the blast to the character, not normalised";
    EXPECT_FLOAT_EQ(npc.m_vImpulse[1], 10.0f);

    // The developer damage setting multiplies by 15.
    SGeneralSettings settings;
    settings.SetStartValues();
    // A configuration is made only when none exists yet, and this pointer keeps it alive to the
    // end of the test.
    std::unique_ptr<CGameConfig> pOwnConfig;
    if (!GetGameConfig())
        pOwnConfig = std::make_unique<CGameConfig>(settings);
    const int32_t nSetting = GetGameConfig()->m_nDeveloperDamageSetting;
    GetGameConfig()->m_nDeveloperDamageSetting = 1;
    // Constructed while the first queue still lives, and takes over as the receiver. The
    // characters are still in the current list, since nothing has swapped it, so the same blast
    // hits both again.
    CHitEventQueue cheat;
    TriggerBlast(p);
    GetGameConfig()->m_nDeveloperDamageSetting = nSetting;
    ASSERT_EQ(cheat.GetCount(), 2);
    // 2400 * 15 = 36000.
    EXPECT_FLOAT_EQ(cheat.GetEntry(1)->m_fDamage, 200.0f * 1.5f * 8.0f * 15.0f);
}

TEST_F(ExplosionsTest, TheCampShowsItAndReachedNpcsTurnOnTheNearestPlayer)
{
    CCampManager::Create();
    CCampManager::Get()->SetCampEntityNetworkId(kCampId);
    CTestEntity* pNear = Active(710, 0, 0);
    pNear->position = SEntityPosition{50.0f, 0.0f, 0.0f};
    pNear->SetNetworkId(710);
    CTestEntity* pFar = Active(711, 0, 0);
    pFar->position = SEntityPosition{900.0f, 0.0f, 0.0f};
    // The far player is listed first, so taking simply the first entry would fail the check on the
    // noise's source.
    m_Players.players = {{pFar, 0}, {pNear, 0}};
    CBlastCharacter* pNpc = Character(200.0f, 0.0f, 0.0f);
    pNpc->SetNetworkId(720);
    // The scripted peer is registered as the NPC's owner, so the noise events for it show up in
    // PeerEvents.
    m_pDispatcher->RegisterOwner(kPeer, 720, 2100);
    // Stands at 200, well within the noise radius, so being dead is the sole reason it gets no
    // noise event.
    CBlastCharacter* pDead = Character(0.0f, 0.0f, 200.0f);
    pDead->bDead = true;
    pDead->SetNetworkId(721);
    m_pDispatcher->RegisterOwner(kPeer, 721, 2100);
    CBlastCharacter* pFarNpc = Character(0.0f, 0.0f, -280.0f); // hit, but beyond the noise radius
    pFarNpc->SetNetworkId(722);
    m_pDispatcher->RegisterOwner(kPeer, 722, 2100);
    CCharacterMessage::SwapFrameLists();
    CHitEventQueue queue;
    SBlastParams p = Params(300.0f, 300.0f, 50.0f);
    p.fNoiseRadius = 250.0f;
    p.fNoise = 0.1f;
    p.nCampEvent = 346;
    p.nSoundId = 77;
    p.afPosition[0] = 0.0f;
    TriggerBlast(p);
    CCampManager::Destroy();
    // The blast hits all three, the dead one included; death matters for the noise and not for the
    // hit.
    EXPECT_EQ(queue.GetCount(), 3);

    std::vector<int32_t> aggroed;
    // The checks inside the loop would pass unnoticed if the event never arrived, so its arrival
    // is recorded and tested separately.
    bool bEffect = false;
    for (const SEvent& e : PeerEvents())
    {
        if (e.nEvent == 346)
        {
            bEffect = true;
            EXPECT_EQ(e.nTarget, kCampId);
            // 4 bytes of sound id and 12 bytes of position.
            ASSERT_EQ(e.payload.size(), 16u);
            int32_t nSound = 0;
            std::memcpy(&nSound, e.payload.data(), 4);
            EXPECT_EQ(nSound, 77) << "the sound first, then the position";
        }
        else if (e.nEvent == kNetEventNoise)
        {
            aggroed.push_back(e.nTarget);
            SNoiseRecord aggro;
            ASSERT_TRUE(aggro.Unpack(e.payload.data(), uint32_t(e.payload.size())));
            EXPECT_EQ(aggro.m_nSourceId, 710) << "the player nearest the blast, not the attacker";
            EXPECT_FLOAT_EQ(aggro.m_fValue, 0.1f);
        }
    }
    EXPECT_TRUE(bEffect);
    // Comparing the whole list also rules out a second event to the same NPC.
    EXPECT_EQ(aggroed, std::vector<int32_t>{720}) << "living NPCs within the noise radius only";
}

TEST_F(ExplosionsTest, AnAttackerThatIsGoneMakesNoExplosion)
{
    CCampManager::Create();
    CCampManager::Get()->SetCampEntityNetworkId(kCampId);
    // Well within reach, so any blast that did run would leave a hit in the queue.
    Character(10.0f, 0.0f, 0.0f);
    CCharacterMessage::SwapFrameLists();
    CHitEventQueue queue;
    SBlastParams p = Params(300.0f, 300.0f, 50.0f);
    p.nCampEvent = 346;
    p.nAttacker = 4242;
    TriggerBlast(p);
    // The second case names an existing entity, so here the position that is not a number is what
    // stops the blast.
    SBlastParams nan = Params(300.0f, 300.0f, 50.0f);
    nan.afPosition[0] = std::numeric_limits<float>::quiet_NaN();
    nan.nCampEvent = 346;
    TriggerBlast(nan);
    CCampManager::Destroy();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_TRUE(PeerEvents().empty()) << "not even the camp-wide effect";
}

TEST_F(ExplosionsTest, GridEntitiesAreReachedThroughOtherInstancesButNotThroughWalls)
{
    // Floor at 0; a wall at x = 150 between the blast and the entity beyond it.
    CWorldBuilder builder({-3000, -100, -3000}, {3000, 1000, 3000}, 1, 1, 1);
    builder.AddFloor(0, -3000, 3000, -3000, 3000);
    builder.AddWallFacingMinusX(150, 0, 1000, -3000, 100);
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "blast"));
    world.InitInstanceTable(16);
    world.SetInstanceCount(0);
    // The level's world for this test only, given back however the test ends.
    struct SWorldGuard
    {
        // Declared after the world, so it is destroyed first: the global pointer is put back
        // before the world it pointed to is gone.
        CKelvarWorld* pPrevious = g_pKelvarWorld;
        ~SWorldGuard() { g_pKelvarWorld = pPrevious; }
    } worldGuard;
    g_pKelvarWorld = &world;
    CEntityGrid grid;
    grid.SetWorldSize(64000);

    // Behind a crate (east, the crate half way), behind the wall (north-east, z < 100), in the open with
    // nothing of its own on the probe (west).
    struct STarget
    {
        SVec3 at;
        CTestEntity* pEntity = nullptr;
        CBlastCrate* pOwn = nullptr;
    } targets[3] = {{SVec3(0, 50, 400)}, {SVec3(400, 50, 0)}, {SVec3(-400, 50, 0)}};
    // The crate spans 160 to 240 units from the blast, in front of the first target's own
    // instance, so the probe meets it first.
    auto* pCrate = new CBlastCrate(SVec3(0, 50, 200));
    ASSERT_TRUE(world.PlaceInstance(1, pCrate));
    world.GetCell(0).AddInstanceReference(1); // the one cell lists the instances segment queries meet
    for (int i = 0; i < 3; ++i)
    {
        STarget& t = targets[i];
        t.pEntity = Active(730 + i, 0, 2014);
        t.pEntity->position = SEntityPosition{t.at.x, t.at.y, t.at.z};
        auto* pAnswer = new CInstanceAnswer();
        t.pEntity->AddComponent(new CGameComponent(e_ComponentKind_Generic, nullptr, pAnswer));
        // The western target gets no instance and its component answers null, so it is not reached
        // even though nothing stands in the way.
        if (i < 2)
        {
            // Its instance reaches 250 units towards the blast, within the probe of 300.
            const SVec3 toward = t.at * (250.0f / Length(t.at));
            // The scale is 250 over the target's distance. For the first target, 250 / 403.1 =
            // 0.62 turns (0, 50, 400) into about (0, 31, 248).
            t.pOwn = new CBlastCrate(toward);
            ASSERT_TRUE(world.PlaceInstance(2 + i, t.pOwn));
            world.GetCell(0).AddInstanceReference(uint32_t(2 + i));
            pAnswer->pInstance = t.pOwn;
        }
        // The grid gets the same position as the entity, and it is where the blast finds entities
        // that are not characters.
        grid.Add(t.pEntity, t.at);
    }
    CHitEventQueue queue;
    SBlastParams p = Params(300.0f, 300.0f, 10.0f);
    p.afPosition[1] = 50.0f;
    TriggerBlast(p);
    ASSERT_EQ(queue.GetCount(), 1) << "only the one behind the crate";
    // A unit vector pointing from the target at positive z back to the origin, unlike a
    // character's impulse, which is unscaled and points away.
    EXPECT_FLOAT_EQ(queue.GetEntry(0)->m_vImpulse[2], -1.0f) << "pushed back toward the blast";
    // The NPC curve applies to grid entities as well: 10 * 8 = 80.
    EXPECT_FLOAT_EQ(queue.GetEntry(0)->m_fDamage, 10.0f * 8.0f);
    EXPECT_FALSE(pCrate->m_nFlags & e_InstanceFlag_NoCollision) << "the crate is solid again";
}
} // namespace
