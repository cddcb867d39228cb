// The networked bullets: the frame's shot queue (50 shots a frame, the 51st refused), the shot event's checks,
// the table of 128 live bullets and their flight through characters with penetration.
#include "support/TestSessionShell.h"
#include "game/camp/bullets/BulletNetworkManager.h"

#include "game/entities/entity/EntityTypes.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/pools/FxParticles.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/EventRecord.h"
#include "game/levels/level/CharacterMessage.h"
#include "tests/game/entities/EntityFixture.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/containers/WorldItem.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

namespace
{
// Follows a shot from the static per-frame queue, through the checks on its network event, to a
// live bullet in the manager's table and the hits, items, grenades or blasts it causes. The
// fixture supplies one shooter simulated on this peer and one on another, because effects on the
// game are made only for the local one. Targets puts characters on the line of fire, Shot builds a
// shot along x, and SpawnBullet followed by Update calls flies it. Hits are collected by a
// CHitEventQueue that must exist before the bullet moves. Several tests reload the data to give
// the same ammunition another behaviour.
TEST(BulletNetworkManager, FiftyShotsAFrameAndTheSendEmptiesTheQueue)
{
    // The queue is static and outlives a test, so shots left by an earlier one are flushed before
    // counting.
    CBulletNetworkManager::SendQueuedShots();
    SBulletShot shot;
    shot.Init();
    EXPECT_EQ(shot.nShooterId, -1);
    EXPECT_EQ(shot.nProjectileItem, -1);
    for (int32_t i = 0; i < CBulletNetworkManager::kMaxShotsPerFrame; ++i)
    {
        // The shooter id doubles as the shot's number, so reading 49 at index 49 later shows that
        // the order is kept.
        shot.nShooterId = i;
        ASSERT_TRUE(CBulletNetworkManager::QueueShot(shot));
    }
    const std::string log = testsupport::CaptureLog([&] { EXPECT_FALSE(CBulletNetworkManager::QueueShot(shot)); });
    EXPECT_NE(log.find("Too many Bullets launched on the same frame, increase buffer size (current = 50)"),
              std::string::npos);
    // The refused shot did not overwrite an entry: fifty are still queued.
    ASSERT_EQ(CBulletNetworkManager::GetQueuedCount(), 50);
    EXPECT_EQ(CBulletNetworkManager::GetQueuedShot(49)->nShooterId, 49);
    CBulletNetworkManager::SendQueuedShots();
    EXPECT_EQ(CBulletNetworkManager::GetQueuedCount(), 0);
    // An index at or past the count gives null, even though the slot was in use a moment ago.
    EXPECT_EQ(CBulletNetworkManager::GetQueuedShot(0), nullptr);
    CBulletNetworkManager::ResetSendCount();
}
} // namespace


namespace
{
// A minimal character for bullets to hit: it stands at height 0 with a fixed size, and its death
// can be switched on by a test without touching the rest of its state.
class CBulletTarget : public CCharacterMessage
{
public:
    CBulletTarget(float x, float z) { m_vPosition = {x, 0.0f, z}; }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    // The impact points expected below lie 15 units before a target's centre, half of this radius.
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
    // Dead but, like a downed player, neither out of play nor unhittable: the bullets decide by its kind.
    bool IsDead() override { return m_bDead; }
    bool IsOutOfPlay() override { return IsHidden(); }
    bool IsHittable() override { return CanBeHit(); }
    void SetDeadForTest(bool bDead) { m_bDead = bDead; }

private:
    bool m_bDead = false;
};

class BulletsTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kShooterHere = 700;
    static constexpr int32_t kShooterElsewhere = 701;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        // Reset and swapped, so that characters left in the lists by an earlier test are not found
        // by this one's bullets.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        Active(kShooterHere, 0, 2015);
        // Simulated by peer 2, while this peer is 0: a bullet from this shooter flies here but
        // must not cause damage, items or blasts.
        Active(kShooterElsewhere, 2, 2015);
        SWorldDescriptionData world = datatest::FixtureWorld();
        for (SItemData& item : world.items)
            if (item.sId == "ID_SHELLS")
                item.sAmmoType = "AMMO_TYPE_BULLET";
        const std::string path = m_Folder.File("WDM2_Bullets.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        // Tests that load their own data go on using this index. They may change the shells in
        // place or append items behind them, but must not move them.
        m_nAmmo = m_pData->FindObjectIndexByName("ID_SHELLS");
        ASSERT_GE(m_nAmmo, 0);
        m_pManager = std::make_unique<CBulletNetworkManager>();
    }
    void TearDown() override
    {
        m_pManager.reset();
        // The targets are freed before the lists are reset and swapped; without those two calls
        // the next test's bullets could meet pointers to them.
        m_Targets.clear();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
    }
    void Targets(std::initializer_list<float> xs)
    {
        for (float x : xs)
        {
            m_Targets.push_back(std::make_unique<CBulletTarget>(x, 0.0f));
            m_Targets.back()->AddToLivingList();
        }
        // Swapped once after all targets are added. The bullets search the swapped-in list, so a
        // target added without it would not be hit.
        CCharacterMessage::SwapFrameLists();
    }
    SBulletShot Shot(int32_t nShooter, float fPenetration) const
    {
        SBulletShot shot;
        shot.Init();
        shot.nShooterId = nShooter;
        shot.nProjectileItem = m_nAmmo;
        shot.fFixed = 2.0f;
        shot.fPenetration = fPenetration;
        // The shot starts at height 100, within a target's 180, and moves 1000 units a second
        // along x. Its x is therefore 1000 times its flight time: 0.3 s is 300 units.
        const float afStart[3] = {0.0f, 100.0f, 0.0f}, afVelocity[3] = {1000.0f, 0.0f, 0.0f};
        for (int i = 0; i < 3; ++i)
        {
            shot.afSimStart[i] = shot.afVisualStart[i] = afStart[i];
            shot.afSimVelocity[i] = shot.afVisualVelocity[i] = afVelocity[i];
        }
        return shot;
    }
    static std::vector<uint8_t> ShotBytes(const SBulletShot& shot)
    {
        // Wire order: the fields in the reverse of the shot's declaration.
        std::vector<uint8_t> out;
        using NetworkRecord::Put;
        // Only the first of the afFactors goes on the wire. The result is 102 bytes, a length the
        // event test checks.
        Put(out, shot.fFuseTimeUsed), Put(out, shot.afFactors[0]), Put(out, shot.fPenetration);
        Put(out, shot.fStoppingPower), Put(out, shot.fExplosiveBoost), Put(out, shot.fDamageFactor);
        Put(out, shot.nProjectileItem), Put(out, shot.nWeaponItem), Put(out, shot.fFixed), Put(out, shot.nShooterId);
        Put(out, shot.nSecondByte), Put(out, shot.bAccurate), Put(out, shot.afExtra), Put(out, shot.afVisualVelocity);
        Put(out, shot.afVisualStart), Put(out, shot.afSimVelocity), Put(out, shot.afSimStart);
        return out;
    }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CBulletNetworkManager> m_pManager;
    std::vector<std::unique_ptr<CBulletTarget>> m_Targets;
    int32_t m_nAmmo = -1;
};

TEST_F(BulletsTest, PenetrationCarriesTheBulletThroughTwoAndStopsItInTheThird)
{
    // Given out of order, so the hits only come nearest first if the manager sorts them.
    // Penetration 2.5 passes the targets at 200 and 300 and ends at 400, and the one at 600 is not
    // reached.
    Targets({300.0f, 600.0f, 200.0f, 400.0f});
    for (const auto& [nShooter, bHitsHere] : {std::pair{kShooterHere, true}, {kShooterElsewhere, false}})
    {
        SCOPED_TRACE(nShooter);
        // The manager is never handed this queue, so constructing it is what makes it the
        // receiver. A new one for each shooter starts empty.
        CHitEventQueue queue;
        ASSERT_TRUE(m_pManager->SpawnBullet(Shot(nShooter, 2.5f)));
        // A new bullet is moved ahead by the interpolation time. At 1000 units a second, 0.2 s
        // would already reach the target at 200, and the hits would no longer all fall in the
        // update below.
        ASSERT_LT(CEntityDataManager::GetInterpolationTime(), 0.2f) << "the catch-up stops short of the first";
        // The logical bullet reaches 425 and stops in the third; the drawn one is still on its way.
        m_pManager->Update(0.3f);
        ASSERT_EQ(m_pManager->GetActiveCount(), 1);
        const SBulletNetwork* pBullet = m_pManager->GetBullet(0);
        EXPECT_NEAR(pBullet->afPosition[0], 400.0f, 0.5f) << "stopped in the third";
        EXPECT_NEAR(pBullet->fStopDistance, 400.0f, 0.5f);
        if (bHitsHere)
        {
            ASSERT_EQ(queue.GetCount(), 3);
            const float afExpected[] = {200.0f, 300.0f, 400.0f};
            for (int32_t i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(queue.GetEntry(i)->m_vImpactPoint[0], afExpected[i] - 15.0f, 0.5f) << "nearest first";
                EXPECT_EQ(queue.GetEntry(i)->m_nAttackerId, nShooter);
                // The damage is the same for all three: passing through a body does not weaken the
                // later hits.
                EXPECT_FLOAT_EQ(queue.GetEntry(i)->m_fDamage, 12.5f);
            }
        }
        else
            EXPECT_EQ(queue.GetCount(), 0) << "only the shooter's peer turns hits into damage";
        // The drawn bullet ends once it has travelled to the stop point.
        m_pManager->Update(0.05f);
        EXPECT_EQ(m_pManager->GetActiveCount(), 1);
        m_pManager->Update(0.1f);
        EXPECT_EQ(m_pManager->GetActiveCount(), 0);
    }
}

TEST_F(BulletsTest, ShotEventsWithBadValuesAreDroppedOnEveryPeer)
{
    // Each bad shot below is a copy of this one with a single field changed, so a drop can only be
    // due to that field.
    SBulletShot good = Shot(kShooterHere, 1.0f);
    SBulletShot notANumber = good;
    notANumber.afSimVelocity[1] = std::nanf("");
    SBulletShot infinite = good;
    infinite.fDamageFactor = INFINITY;
    SBulletShot noAmmo = good;
    noAmmo.nProjectileItem = -1;
    SBulletShot farAmmo = good;
    farAmmo.nProjectileItem = 100000;
    SBulletShot farWeapon = good;
    farWeapon.nWeaponItem = 100000;
    for (const SBulletShot& shot : {notANumber, infinite, noAmmo, farAmmo, farWeapon})
    {
        const std::vector<uint8_t> bytes = ShotBytes(shot);
        m_pManager->ProcessNetworkEvent(CBulletNetworkManager::kEventShot, bytes.data(), int32_t(bytes.size()));
    }
    std::vector<uint8_t> shortBytes = ShotBytes(good);
    // One byte short, 101 instead of 102, with every value in it still valid.
    shortBytes.pop_back();
    m_pManager->ProcessNetworkEvent(CBulletNetworkManager::kEventShot, shortBytes.data(), int32_t(shortBytes.size()));
    EXPECT_EQ(m_pManager->GetActiveCount(), 0);
    const std::vector<uint8_t> bytes = ShotBytes(good);
    ASSERT_EQ(bytes.size(), 102u);
    // The untouched shot goes last. Had it been refused as well, the zero count above would prove
    // nothing about the checks.
    m_pManager->ProcessNetworkEvent(CBulletNetworkManager::kEventShot, bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(m_pManager->GetActiveCount(), 1);
    // The bullet has not been updated yet, so all of this distance comes from the arrival itself.
    EXPECT_NEAR(m_pManager->GetBullet(0)->afPosition[0], 1000.0f * CEntityDataManager::GetInterpolationTime(), 0.01f)
        << "a late peer's bullet catches up the interpolation time";
}

TEST_F(BulletsTest, TheTableHoldsAHundredAndTwentyEightBullets)
{
    for (int32_t i = 0; i < CBulletNetworkManager::kMaxBullets; ++i)
        ASSERT_TRUE(m_pManager->SpawnBullet(Shot(kShooterHere, 1.0f)));
    // The next spawn is refused and no live bullet is replaced, as the unchanged count shows.
    EXPECT_FALSE(m_pManager->SpawnBullet(Shot(kShooterHere, 1.0f)));
    EXPECT_EQ(m_pManager->GetActiveCount(), CBulletNetworkManager::kMaxBullets);
    // There is neither a target nor a world to stop the bullets, so only their lifetime can empty
    // the table.
    m_pManager->Update(2.5f);
    EXPECT_EQ(m_pManager->GetActiveCount(), 0) << "every bullet ends at its lifetime";
}

// Ammunition that may be looted stays where it struck the world as an item to pick up, made only where
// the shooter is simulated; without a free world item nothing is made.
TEST_F(BulletsTest, ASpentRoundOnAWallStaysAsAnItemWhereTheShooterIsSimulated)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    for (SItemData& item : world.items)
        if (item.sId == "ID_SHELLS")
        {
            item.sAmmoType = "AMMO_TYPE_BULLET";
            // A chance of 100 percent takes the luck out of it, so a missing item can only mean
            // that the round was not meant to leave one.
            item.ammunitionValues.push_back({"PercentCanBeLoot", 100.0f});
        }
    const std::string path = m_Folder.File("WDM2_Loot.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    ASSERT_FLOAT_EQ(m_pData->GetObjectRecord(m_nAmmo)->ammunition.fPercentCanBeLoot, 100.0f);

    CWorldBuilder builder({-3000, -100, -3000}, {3000, 1000, 3000}, 1, 1, 1);
    // The wall stands at x = 600 across the whole width and from below the floor to height 1000,
    // so a shot along x at height 100 has to meet it.
    builder.AddWallFacingMinusX(600, -100, 1000, -3000, 3000);
    CKelvarWorld level(nullptr);
    ASSERT_TRUE(level.LoadFromData(builder.Build(), "wall"));
    level.InitInstanceTable(4);
    level.SetInstanceCount(0);
    // Puts the global world pointer back even when an ASSERT leaves the test early. It is declared
    // after the level and so destroyed before it, and the global does not outlive what it points
    // to.
    struct SWorldGuard
    {
        CKelvarWorld* pPrevious = g_pKelvarWorld;
        ~SWorldGuard() { g_pKelvarWorld = pPrevious; }
    } worldGuard;
    g_pKelvarWorld = &level;

    // The only world item in the pool. It shows who may take one, and once it is taken the last
    // shot finds none.
    std::unique_ptr<CGameEntity> pPooled(CGameEntity::Assemble(new CGameEntity_Item(kEntityTypeWorldItem),
                                                               {new CGameComponent_WorldItem}));
    ASSERT_NE(pPooled, nullptr);
    m_pPool->AddEntity(pPooled.get());
    CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(pPooled.get());
    const auto Fly = [&](int32_t nShooter) {
        ASSERT_TRUE(m_pManager->SpawnBullet(Shot(nShooter, 1.0f)));
        // Each update moves the bullet 20 units, so the wall is reached after about 30. The limit
        // of 100 keeps a bullet that never ends from hanging the test.
        for (int i = 0; i < 100 && m_pManager->GetActiveCount() > 0; ++i)
            m_pManager->Update(0.02f);
        ASSERT_EQ(m_pManager->GetActiveCount(), 0) << "the drawn bullet reached the wall";
    };
    // The other peer's shot goes first, while the item is still inactive. After the local shot the
    // item would be active either way and the check would be worthless.
    Fly(kShooterElsewhere);
    EXPECT_FALSE(pPooled->IsActive()) << "another peer's shot leaves no item here";
    Fly(kShooterHere);
    ASSERT_TRUE(pPooled->IsActive());
    const auto& state = pItem->Gameplay()->GetState();
    // The item carries the record's id, not its index in the table, so it is compared with nId.
    EXPECT_EQ(uint32_t(state.nItemId), m_pData->GetObjectRecord(m_nAmmo)->nId);
    EXPECT_EQ(state.nCount, 1);
    // The wall is at 600, so the position lies 15 units behind its face.
    EXPECT_NEAR(state.afPosition[0], 615.0f, 1.0f) << "its tip a little into the wall";
    EXPECT_NEAR(state.afPosition[1], 100.0f, 0.5f);
    Fly(kShooterHere); // no world item left: the round is lost, nothing breaks
    // Deactivated by hand before the unique_ptr frees it at the end of the test.
    pPooled->Deactivate();
}

// Stuck projectiles (134) and thrown pieces (135) are checked on arrival: the wrong length, a value that is
// not a number or an item outside the table is dropped with a log line.
TEST_F(BulletsTest, StuckProjectileAndThrownPieceEventsAreChecked)
{
    // Builds the event from its fields: 4 + 2 + 2 bytes for the ids, then 16, 12 and 12 for
    // rotation, velocity and position, 48 in all. The ammunition and the position's x can be
    // chosen to spoil a single value.
    const auto Stuck = [&](int16_t nAmmo, float fX) {
        std::vector<uint8_t> out;
        using NetworkRecord::Put;
        const float afRotation[4] = {0, 0, 0, 1}, afVelocity[3] = {1, 0, 0}, afPosition[3] = {fX, 5, 6};
        Put(out, int32_t(kShooterHere)), Put(out, nAmmo), Put(out, int16_t(-1)), Put(out, afRotation);
        Put(out, afVelocity), Put(out, afPosition);
        return out;
    };
    std::vector<uint8_t> good = Stuck(int16_t(m_nAmmo), 40.0f);
    ASSERT_EQ(good.size(), 48u);
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    for (const std::vector<uint8_t>& bad : {cut, Stuck(int16_t(m_nAmmo), std::nanf("")), Stuck(30000, 1.0f),
                                            Stuck(-1, 1.0f)})
    {
        m_pManager->ProcessNetworkEvent(CBulletNetworkManager::kEventStuckProjectile, bad.data(), int32_t(bad.size()));
        // The position stays null until an event is accepted, so a null after each bad one shows
        // it stored nothing.
        EXPECT_EQ(m_pManager->GetLastStuckPosition(), nullptr);
    }
    m_pManager->ProcessNetworkEvent(CBulletNetworkManager::kEventStuckProjectile, good.data(), int32_t(good.size()));
    ASSERT_NE(m_pManager->GetLastStuckPosition(), nullptr);
    EXPECT_FLOAT_EQ(m_pManager->GetLastStuckPosition()[0], 40.0f);

    // A thrown piece of physics type -1 names no item: dropped, as is a short one.
    std::vector<uint8_t> piece(60, 0);
    // Two bytes of 0xFF read as a 16-bit -1 in either byte order; the other bytes are zero.
    piece[52] = piece[53] = 0xFF;
    const std::string text = testsupport::CaptureLog([&] {
        // The two lengths fail for different reasons. At 59 bytes the reading runs out, and at 60
        // it succeeds but the value is refused, so the log has to hold both lines.
        for (const int32_t nLength : {59, 60})
            m_pManager->ProcessNetworkEvent(CBulletNetworkManager::kEventThrownPiece, piece.data(), nLength);
    });
    EXPECT_NE(text.find("Network Event Unpack: error reading data."), std::string::npos);
    EXPECT_NE(text.find("a thrown piece with a bad value"), std::string::npos);
}

// A grenade is no bullet: where the thrower is simulated, an entity of type 2016 is taken from the pools and
// given its velocity, launch frame and launch record in that order; elsewhere nothing is thrown.
TEST_F(BulletsTest, AGrenadeShotThrowsAGrenadeEntityWhereTheThrowerIsSimulated)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    for (SItemData& item : world.items)
        if (item.sId == "ID_SHELLS")
            item.sAmmoType = "AMMO_TYPE_GRENADE";
    const std::string path = m_Folder.File("WDM2_Grenade.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    CTestEntity* pGrenade = Pooled(kEntityTypeGrenade);
    // Records the gameplay messages the grenade entity receives, which is the only way the test
    // sees how it was launched.
    auto* pRecorder = new CTestComponent(43, 0);
    pGrenade->AddComponent(pRecorder);

    // The return value is false for both shooters, since neither call makes a bullet. Whether a
    // grenade was thrown shows only in the pooled entity becoming active.
    EXPECT_FALSE(m_pManager->SpawnBullet(Shot(kShooterElsewhere, 1.0f)));
    EXPECT_FALSE(pGrenade->IsActive());
    EXPECT_FALSE(m_pManager->SpawnBullet(Shot(kShooterHere, 1.0f)));
    EXPECT_EQ(m_pManager->GetActiveCount(), 0) << "no bullet flies";
    ASSERT_TRUE(pGrenade->IsActive());
    const auto& messages = pRecorder->Gameplay()->log.messages;
    const std::vector<int32_t> expected = {CBulletNetworkManager::kMessageThrowVelocity,
                                           CBulletNetworkManager::kMessageThrowFrame,
                                           CBulletNetworkManager::kMessageThrowLaunch};
    std::vector<int32_t> seen;
    // Other messages may reach the entity as well, so the log is cut down to these three before
    // the order is compared.
    for (int32_t n : messages)
        if (std::find(expected.begin(), expected.end(), n) != expected.end())
            seen.push_back(n);
    EXPECT_EQ(seen, expected);
}

TEST(BulletShot, InitTakesTheDefaultsAndTheFrameHelpersHoldTheirGeometry)
{
    SBulletShot shot;
    shot.Init();
    // By default afExtra points along y, the projectile's up direction.
    EXPECT_EQ(shot.afExtra[1], 1.0f);
    EXPECT_EQ(shot.fDamageFactor, 1.0f);
    EXPECT_EQ(shot.fExplosiveBoost, 1.0f);
    EXPECT_EQ(shot.fPenetration, 1.0f);
    EXPECT_EQ(shot.fFixed, 0.0f);
    const float afPoint[3] = {50, 0, 5}, afStart[3] = {0, 0, 0};
    float afEnd[3] = {100, 100, 0};
    // The end point is passed in and overwritten with the projection. In the ground plane x = 50
    // is halfway from 0 to 100, so the height is also taken halfway, 50; the point's own height of
    // 0 plays no part.
    ProjectOntoSegmentXZ(afPoint, afStart, afEnd);
    EXPECT_FLOAT_EQ(afEnd[0], 50.0f);
    EXPECT_FLOAT_EQ(afEnd[1], 50.0f) << "the height follows";
    float afBehind[3] = {100, 0, 0};
    const float afBack[3] = {-10, 0, 0};
    // A point behind the start leaves the end where it was, at 100, and does not pull it back to
    // the start.
    ProjectOntoSegmentXZ(afBack, afStart, afBehind);
    EXPECT_FLOAT_EQ(afBehind[0], 100.0f);
    float aFrame[12];
    const float afTip[3] = {0, 0, 0}, afDirection[3] = {0, 0, 2};
    // The direction has length 2 but comes out as a unit axis, and the origin lies 10 units behind
    // the tip along it, at z = -10. The last argument may be null.
    BuildProjectileFrame(aFrame, afTip, afDirection, 10.0f, nullptr);
    EXPECT_FLOAT_EQ(aFrame[2], 1.0f);
    EXPECT_FLOAT_EQ(aFrame[11], -10.0f);
}
} // namespace

namespace
{
// The statistics a kill reaches.
class CBulletKillShell : public CTestSessionShell
{
public:
    // Counts each statistic by name, so the test can ask for the one a shotgun kill should raise.
    void IncrementStatistic(const char* pName) override { ++counts[pName]; }
    void TriggerTrophy(int32_t) override {}
    std::map<std::string, int> counts;
};

// A gun's bullet takes its hit id from the game's running counter, between the melee blows around it, and
// the shot is remembered: the kill it makes names the weapon in the statistics. A player's hits carry its
// experience bonuses and the projectile's orientation.
TEST_F(BulletsTest, AGunKillNamesItsWeaponAndTheBulletsIdsNeverMeetMeleeIds)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    for (SItemData& item : world.items)
        if (item.sId == "ID_SHELLS")
            item.sAmmoType = "AMMO_TYPE_BULLET";
    // Appended at the end, so that the shells keep the index stored in m_nAmmo.
    world.items.push_back(SItemData{"ID_TEST_SHOTGUN", "", "Weapon"});
    world.items.back().sWeaponType = "WEAPON_TYPE_SHOTGUN";
    world.items.back().weaponValues = {{"MeleeDamage", 1.0f}};
    const std::string path = m_Folder.File("WDM2_Shotgun.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    const int32_t nShotgun = m_pData->FindObjectIndexByName("ID_TEST_SHOTGUN");
    ASSERT_GE(nShotgun, 0);

    constexpr int32_t kPlayer = 702;
    Active(kPlayer, 0, kEntityTypePlayer);
    // The source is static and stays set after the test, so it is cleared again below. Different
    // values for the two bonuses show that each ends up in its own field of the hit.
    CBulletNetworkManager::SetShooterStatSource([](CGameEntity*, int32_t nStat) {
        return nStat == CBulletNetworkManager::kStatHelpingTeammateBonus ? 1.5f
               : nStat == CBulletNetworkManager::kStatLastChanceBonus    ? 2.0f
                                                                          : 1.0f;
    });
    GetGameEventRing().Clear();
    CBulletKillShell shell;
    // The shell is a local object, so the previous one is kept and put back before the test ends.
    ISessionShell* pPreviousShell = CGameSession::SetShell(&shell);

    Targets({300.0f});
    CHitEventQueue queue;
    // Draws one id before the bullet and one after it from the counter melee blows use. The second
    // is drawn between the spawn and the update, so an id below it shows that the bullet took its
    // own when it was spawned and not when it struck.
    const int32_t nMeleeBefore = NextHitId();
    SBulletShot shot = Shot(kPlayer, 1.0f);
    shot.nWeaponItem = nShotgun;
    shot.afExtra[0] = shot.afExtra[1] = 0.0f, shot.afExtra[2] = 1.0f; // the model's up along z
    ASSERT_TRUE(m_pManager->SpawnBullet(shot));
    const int32_t nMeleeAfter = NextHitId();
    m_pManager->Update(0.3f);
    ASSERT_EQ(queue.GetCount(), 1);
    const HitInfo hit = *queue.GetEntry(0);
    EXPECT_NE(hit.m_nHitId, nMeleeBefore);
    EXPECT_NE(hit.m_nHitId, nMeleeAfter);
    EXPECT_GT(hit.m_nHitId, nMeleeBefore) << "one counter for every hit";
    EXPECT_LT(hit.m_nHitId, nMeleeAfter);
    EXPECT_FLOAT_EQ(hit.m_fHelpingTeammateXpBonus, 1.5f);
    EXPECT_FLOAT_EQ(hit.m_fLastChanceXpBonus, 2.0f);
    // A w near 1 or -1 would mean hardly any rotation. Below 0.99 the frame is turned by more than
    // about 16 degrees.
    EXPECT_LT(std::fabs(hit.m_qImpactRotation[3]), 0.99f) << "the projectile's frame, turned by its up vector";

    // Only the hit id is passed along with the victim. The weapon has to be found through the ring
    // entry the shot left under that id, which the checks below read back.
    CGameSession::RegisterKill(hit.m_nHitId, 1003);
    EXPECT_EQ(shell.counts["nbKillsWithShotguns"], 1) << "the kill is credited to the shotgun";
    const SGameEventEntry* pEntry = GetGameEventRing().FindByHitId(hit.m_nHitId);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_nAttackerId, kPlayer);
    EXPECT_EQ(pEntry->m_nWeaponItemId, nShotgun);
    EXPECT_EQ(pEntry->m_nValue, m_nAmmo);

    CGameSession::SetShell(pPreviousShell);
    CBulletNetworkManager::SetShooterStatSource(nullptr);
    GetGameEventRing().Clear();
}

// A dead NPC is no target: the bullet flies through it to the living one behind.
TEST_F(BulletsTest, ADeadNpcIsPassedThroughAndADownedPlayerIsStillHit)
{
    Targets({200.0f, 400.0f});
    // The low five bits of the type word hold the character's kind. They are replaced on their own
    // and the remaining bits stay as they were.
    m_Targets[0]->m_nTypeWord = (m_Targets[0]->m_nTypeWord & ~0x1Fu) | 3u;
    m_Targets[0]->SetDeadForTest(true);
    CHitEventQueue queue;
    ASSERT_TRUE(m_pManager->SpawnBullet(Shot(kShooterHere, 1.0f)));
    m_pManager->Update(0.3f);
    ASSERT_EQ(queue.GetCount(), 1);
    // The living target stands at 400 and is struck 15 units before its centre. A hit on the dead
    // one would have been at 185.
    EXPECT_NEAR(queue.GetEntry(0)->m_vImpactPoint[0], 385.0f, 0.5f) << "the living one behind";

    // The target is still dead and only its kind changes, so the different outcome comes from the
    // kind alone.
    m_Targets[0]->m_nTypeWord = (m_Targets[0]->m_nTypeWord & ~0x1Fu) | CBulletNetworkManager::kPlayerCharacterKind;
    // A second queue, made while the first still exists, takes the hits from here on.
    CHitEventQueue again;
    ASSERT_TRUE(m_pManager->SpawnBullet(Shot(kShooterHere, 1.0f)));
    m_pManager->Update(0.3f);
    ASSERT_GE(again.GetCount(), 1);
    EXPECT_NEAR(again.GetEntry(0)->m_vImpactPoint[0], 185.0f, 0.5f) << "a player lying down is still hit";
}
} // namespace

namespace
{
// The alien beam that strikes the world ends in a small blast there, made where the shooter is simulated.
TEST_F(BulletsTest, TheAlienBeamEndsInASmallBlastWhereItStrikesTheWorld)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    for (SItemData& item : world.items)
        if (item.sId == "ID_SHELLS")
            item.sAmmoType = "AMMO_TYPE_ALIEN_TRANSFORM";
    const std::string path = m_Folder.File("WDM2_Alien.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));

    CWorldBuilder builder({-3000, -100, -3000}, {3000, 1000, 3000}, 1, 1, 1);
    builder.AddWallFacingMinusX(600, -100, 1000, -3000, 3000);
    CKelvarWorld level(nullptr);
    ASSERT_TRUE(level.LoadFromData(builder.Build(), "wall"));
    level.InitInstanceTable(4);
    level.SetInstanceCount(0);
    // Remembers both globals, so it must be constructed before they are replaced below. On
    // leaving, it also empties the static particle pool, so that no blast is carried into another
    // test.
    struct SGuard
    {
        CKelvarWorld* pPreviousWorld = g_pKelvarWorld;
        CFxParticles* pPreviousPool = CFxParticles::GetCurrent();
        ~SGuard()
        {
            g_pKelvarWorld = pPreviousWorld;
            CFxParticles::GetStatic()->Clear();
            CFxParticles::SetCurrent(pPreviousPool);
        }
    } guard;
    g_pKelvarWorld = &level;
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    const auto Blasts = [&] {
        int32_t n = 0;
        // Blasts are told from other particles by their update function, so anything else the
        // impact gives off is not counted.
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pPool->GetParticle(i)->m_pfnUpdate == &UpdateBlast ? 1 : 0;
        return n;
    };
    const auto Fly = [&](int32_t nShooter) {
        ASSERT_TRUE(m_pManager->SpawnBullet(Shot(nShooter, 1.0f)));
        for (int i = 0; i < 100 && m_pManager->GetActiveCount() > 0; ++i)
            m_pManager->Update(0.02f);
        ASSERT_EQ(m_pManager->GetActiveCount(), 0) << "the beam reached the wall";
    };
    // The other peer's beam comes first, so the count of 1 afterwards belongs to the local shot
    // alone.
    Fly(kShooterElsewhere);
    EXPECT_EQ(Blasts(), 0) << "another peer's shot";
    Fly(kShooterHere);
    EXPECT_EQ(Blasts(), 1) << "the beam's end blast";
}
} // namespace

namespace
{
// An explosive round's hit carries the explosion flag (as a blast's hits do), not the destroy-outright flag.
TEST_F(BulletsTest, AnExplosiveRoundsHitCarriesTheExplosionFlag)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    for (SItemData& item : world.items)
        if (item.sId == "ID_SHELLS")
        {
            item.sAmmoType = "AMMO_TYPE_BULLET";
            // The damage and the radius together make the ordinary bullet an explosive round; its
            // ammunition type stays the same.
            item.ammunitionValues.push_back({"ExplosiveDamage", 10.0f});
            item.ammunitionValues.push_back({"ExplosiveRadius", 50.0f});
        }
    const std::string path = m_Folder.File("WDM2_Explosive.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    ASSERT_GT(m_pData->GetObjectRecord(m_nAmmo)->ammunition.fExplosiveDamage, 0.0f);
    Targets({300.0f});
    CHitEventQueue queue;
    // A penetration of 5 would carry a bullet well past a single body, yet the hit is still
    // recorded at the first target, 15 units before 300.
    ASSERT_TRUE(m_pManager->SpawnBullet(Shot(kShooterHere, 5.0f)));
    m_pManager->Update(0.2f);
    ASSERT_GE(queue.GetCount(), 1);
    const HitInfo& hit = *queue.GetEntry(0);
    EXPECT_EQ(hit.m_nHitKind, CBulletNetworkManager::kHitKindBullet);
    // The explosion flag travels in the field named m_bStopsHere, next to the separate flag for
    // destroying an object outright.
    EXPECT_EQ(int32_t(hit.m_bStopsHere), 1) << "the explosion flag";
    EXPECT_EQ(int32_t(hit.m_bDestroysObject), 0) << "not an effect that destroys outright";
    EXPECT_NEAR(hit.m_vImpactPoint[0], 285.0f, 0.5f) << "at the first, penetration left";
}
} // namespace
