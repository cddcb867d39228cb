// The flamethrower's stream: one particle of each kind after a reset, the catch-up of a long frame, the
// wall that stops the stream at once and the reach that stops it short, the fire hits the burn sprites
// send (one per character and sprite, the weapon's damage over 15, never on the shooter), the dry fire
// source they light, the bad owner and weapon ids, and the peers: only the shooter's peer sends hits.
#include "game/fx/fire/FxFlamethrower.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/fx/pools/FxDecal.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "net/object/NetworkObject.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kFlamePeerFlag = "--rookfield_flame_peer";
constexpr uint8_t kShooterPeer = 0;
constexpr uint8_t kObserverPeer = 2;
constexpr int32_t kShooterSlot = 1;
constexpr int32_t kTargetSlot = 2;
constexpr float kWeaponDamage = 30.0f;
constexpr float kFrame = 1.0f / 60.0f;

// A character of the stream's tests, replicated with the owner it is given.
class CFlameTarget : public CCharacterMessage, public Network::NetworkObject
{
public:
    CFlameTarget(float x, float z, uint8_t nOwner) : Network::NetworkObject(1, nOwner)
    {
        m_nTypeWord = 3;
        m_vPosition = {x, 0.0f, z};
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool CanBeHit() override { return m_bHittable; }
    bool IsOwnedByWorld() const override { return false; }
    const char* GetName() const override { return "CFlameTarget"; }
    bool m_bHittable = true;
};

// A camp fire that keeps the events it receives.
class CFlameSource : public CFireWaterGenerator
{
public:
    CFlameSource() : CFireWaterGenerator(e_Fire) {}
    void ProcessNetworkEvent(int32_t nEventId, const void*, int32_t) override { events.push_back(nEventId); }
    bool IsOwnedByWorld() const override { return false; }
    std::vector<int32_t> events;
};

// A world object the stream can strike: it answers segment queries crossing its plane x = m_fX and keeps
// the instance events it receives.
class CFlameObject : public CInstance_Game, public CNetworkInstance
{
public:
    CFlameObject(uint32_t nTypeCode, float x) : m_fX(x)
    {
        m_nTypeWord = nTypeCode << 5;
        m_vPosition = {x, 0.0f, 0.0f};
    }
    void CollideSegment(const SVec3& vStart, const SVec3& vEnd, uint32_t) override
    {
        if (vEnd.x == vStart.x)
            return;
        const float t = (m_fX - vStart.x) / (vEnd.x - vStart.x);
        if (t < 0.0f || t > 1.0f || (WorldQueryResult.m_nHitState != e_WorldHit_None && t >= WorldQueryResult.m_fHitDistance))
            return;
        WorldQueryResult.m_nHitState = e_WorldHit_Instance;
        WorldQueryResult.m_fHitDistance = t;
        WorldQueryResult.m_nHitInstance = m_nId;
    }
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        const auto* p = static_cast<const uint8_t*>(pData);
        events.push_back({nEventId, std::vector<uint8_t>(p, p + (p ? nLength : 0))});
    }
    bool IsOwnedByWorld() const override { return false; }
    float m_fX;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> events;
};

class FxFlamethrowerTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(11);
        m_nPeer = GetLocalPeerId();
        m_SavedList = CObjectList::Get();
        CObjectList::Get().Clear();
        CObjectList::Get().Add("ID_FLAMER", 3);
        CObjectList::Get().GetAt(0)->m_fDamage = kWeaponDamage;
        CCharacterMessage::ResetCharacterLists();
        CFX_Decal::Clear();
        // A wall facing the stream at x = 500.
        CWorldBuilder builder({-3000, -100, -3000}, {3000, 1000, 3000}, 3, 1, 1);
        builder.AddWallFacingMinusX(500, -100, 1000, -3000, 3000);
        ASSERT_TRUE(m_World.LoadFromData(builder.Build(), "flames"));
        m_World.InitInstanceTable(16);
        m_World.SetInstanceCount(0);
        m_pShooter = Character(kShooterSlot, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        m_pPool->Clear();
        ClearDynamicInstances();
        for (auto& p : m_Objects)
            m_World.ReleaseInstance(p.get());
        m_Objects.clear();
        for (auto& p : m_Characters)
            m_World.ReleaseInstance(p.get());
        m_Characters.clear();
        m_pSource.reset();
        CNetworkInstance::ResetIds();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        CFX_Decal::Clear();
        CObjectList::Get() = m_SavedList;
        SetLocalPeerId(m_nPeer);
        FxPoolFixture::TearDown();
    }
    CFlameTarget* Character(int32_t nSlot, float x, float z, uint8_t nOwner = kShooterPeer)
    {
        m_Characters.push_back(std::make_unique<CFlameTarget>(x, z, nOwner));
        CFlameTarget* p = m_Characters.back().get();
        EXPECT_TRUE(m_World.PlaceInstance(nSlot, p));
        // The frame's list: every character of the test.
        for (auto& q : m_Characters)
            q->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        return p;
    }
    // One frame: the stream (when firing) from the nozzle along the aim, then the pool.
    void Frame(float dt, bool bFiring = true)
    {
        CFxManager::Get().SetFrameTime(dt, false);
        if (bFiring)
        {
            float vNozzle[3] = {m_vNozzle[0], m_vNozzle[1], m_vNozzle[2]};
            m_Flame.Emit(vNozzle, m_vAim, m_nOwner, m_nWeapon);
        }
        m_pPool->Update(dt);
    }
    template <class R>
    int32_t Count(void (*pfn)(R*)) const
    {
        int32_t n = 0;
        if constexpr (std::is_same_v<R, SFxParticle>)
        {
            for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
                n += m_pPool->GetParticle(i)->m_pfnUpdate == pfn ? 1 : 0;
        }
        else
        {
            for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
                n += m_pPool->GetSprite(i)->m_pfnUpdate == pfn ? 1 : 0;
        }
        return n;
    }
    std::vector<SFxSprite*> Burns() const
    {
        std::vector<SFxSprite*> out;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            if (m_pPool->GetSprite(i)->m_pfnUpdate == &UpdateFlameBurn)
                out.push_back(m_pPool->GetSprite(i));
        return out;
    }
    // One burn sprite's whole life against a character standing in the stream at x = 300: the hits sent.
    int32_t HitsOfOneSprite(CHitEventQueue& queue)
    {
        m_Flame.Reset();
        Frame(kFrame);
        for (int32_t i = 0; i < 60; ++i)
            Frame(kFrame, false);
        return queue.GetCount();
    }

    CKelvarWorld m_World{nullptr};
    std::vector<std::unique_ptr<CFlameTarget>> m_Characters;
    std::unique_ptr<CFlameSource> m_pSource;
    std::vector<std::unique_ptr<CFlameObject>> m_Objects;
    CFlameTarget* m_pShooter = nullptr;
    SFxFlamethrower m_Flame;
    float m_vNozzle[3] = {0.0f, 100.0f, 0.0f};
    float m_vAim[3] = {1.0f, 0.0f, 0.0f};
    int32_t m_nOwner = kShooterSlot;
    int32_t m_nWeapon = 0;
    CObjectList m_SavedList;
    uint8_t m_nPeer = Network::kPeerNone;
};

TEST_F(FxFlamethrowerTest, EmitMovesTheNozzleAndAResetSpawnsOneOfEachKindAtOnce)
{
    CFxManager::Get().SetFrameTime(kFrame, false);
    float vNozzle[3] = {0.0f, 100.0f, 0.0f};
    const float vAim[3] = {2.0f, 0.0f, 0.0f}; // not normalised: the move is 85 along the unit aim
    m_Flame.Emit(vNozzle, vAim, m_nOwner, m_nWeapon);
    EXPECT_FLOAT_EQ(vNozzle[0], 85.0f) << "the caller's nozzle comes back moved";
    EXPECT_FLOAT_EQ(m_Flame.m_vNozzle[0], 0.0f);
    EXPECT_EQ(Count(&UpdateFlameTongue), 1);
    EXPECT_EQ(Count(&UpdateFlameBurn), 1);
    EXPECT_EQ(Count(&UpdateFlameHaze), 1);
    EXPECT_EQ(Count(&UpdateFlameGlare), 1);
    // The first burn sprite is placed along by its catch-up (one frame late: 20 units past the nozzle).
    const std::vector<SFxSprite*> burns = Burns();
    ASSERT_EQ(burns.size(), 1u);
    EXPECT_NEAR(burns[0]->m_vPos[0], 85.0f + 1200.0f * kFrame, 1e-3f);
    EXPECT_NEAR(burns[0]->m_fLife, 31.0f / 60.0f + kFrame, 1e-6f);

    // Released and pressed again: one of each again in the first frame, even right after a spawn.
    m_Flame.Reset();
    m_pPool->Clear();
    Frame(kFrame);
    EXPECT_EQ(Count(&UpdateFlameTongue), 1);
    EXPECT_EQ(Count(&UpdateFlameBurn), 1);
}

TEST_F(FxFlamethrowerTest, ALongFrameSpawnsSeveralOfEachKindEachFurtherAlong)
{
    CFxManager::Get().SetFrameTime(0.1f, false);
    float vNozzle[3] = {0.0f, 100.0f, 0.0f};
    m_Flame.Emit(vNozzle, m_vAim, m_nOwner, m_nWeapon);
    EXPECT_EQ(Count(&UpdateFlameTongue), 5) << "1/45 s apart over 0.1 s";
    const std::vector<SFxSprite*> burns = Burns();
    ASSERT_EQ(burns.size(), 2u) << "1/15 s apart";
    // The earlier spawn is later by a whole period and further along by its flight.
    EXPECT_NEAR(burns[0]->m_vPos[0] - burns[1]->m_vPos[0], 1200.0f / 15.0f, 1e-2f);
    EXPECT_NEAR(burns[0]->m_vPos[0], 85.0f + 120.0f, 1e-2f);
}

TEST_F(FxFlamethrowerTest, AWallAtTheNozzleStopsTheStreamAtOnceAndItRisesFromBehindTheWallFace)
{
    m_vNozzle[0] = 450.0f; // the nozzle's tip (535) is past the wall at 500
    m_Flame.Reset();
    Frame(kFrame);
    const std::vector<SFxSprite*> burns = Burns();
    ASSERT_EQ(burns.size(), 1u);
    SFlameBurnView view{};
    ASSERT_TRUE(GetFlameBurnView(burns[0], &view));
    EXPECT_EQ(view.nStop, 0) << "no reach";
    EXPECT_FALSE(view.bImpactPending) << "the first update makes the impact";
    EXPECT_EQ(Count(&UpdateFlameImpact), 1);
    EXPECT_EQ(CFX_Decal::GetCount(), 1) << "the scorch";
    // Spawned 50 behind the wall's face, moved along by its frame of catch-up, and only rising from there.
    const float fX = burns[0]->m_vPos[0], fY = burns[0]->m_vPos[1];
    EXPECT_NEAR(fX, 450.0f + 1200.0f * kFrame, 1e-2f);
    for (int32_t i = 0; i < 10; ++i)
        Frame(kFrame, false);
    EXPECT_FLOAT_EQ(burns[0]->m_vPos[0], fX);
    EXPECT_GT(burns[0]->m_vPos[1], fY + 50.0f);
}

TEST_F(FxFlamethrowerTest, TheReachStopsTheStreamShortOfAWallAheadAndOpenAirLetsItFlyItsLife)
{
    // Wall ahead at 500: the reach fraction (500 - 85) / 500 less 0.13.
    Frame(kFrame);
    SFlameBurnView view{};
    ASSERT_TRUE(GetFlameBurnView(Burns()[0], &view));
    EXPECT_EQ(view.nStop, uint8_t(255.0f * ((500.0f - 85.0f) / 500.0f - 0.13f)));
    for (int32_t i = 0; i < 40; ++i)
        Frame(kFrame, false);
    EXPECT_GE(Count(&UpdateFlameImpact), 1) << "the burn sprite stopped";

    // Aimed away from the wall: nothing within 500, the particles die in flight without an impact.
    m_pPool->Clear();
    CFX_Decal::Clear();
    m_vAim[0] = -1.0f;
    m_Flame.Reset();
    Frame(kFrame);
    ASSERT_TRUE(GetFlameBurnView(Burns()[0], &view));
    EXPECT_EQ(view.nStop, 255);
    const float fStartX = Burns()[0]->m_vPos[0];
    for (int32_t i = 0; i < 29; ++i)
        Frame(kFrame, false);
    ASSERT_EQ(Burns().size(), 1u);
    EXPECT_LT(Burns()[0]->m_vPos[0], fStartX - 500.0f) << "still flying";
    for (int32_t i = 0; i < 10; ++i)
        Frame(kFrame, false);
    EXPECT_EQ(Burns().size(), 0u);
    EXPECT_EQ(Count(&UpdateFlameImpact), 0);
    EXPECT_EQ(CFX_Decal::GetCount(), 0);
}

TEST_F(FxFlamethrowerTest, ACharacterInTheStreamTakesOneFireHitPerBurnSpriteAndTheShooterNone)
{
    CFlameTarget* pTarget = Character(kTargetSlot, 300.0f, 0.0f);
    CHitEventQueue queue;
    ASSERT_EQ(HitsOfOneSprite(queue), 1) << "one sprite, one hit, however many updates it touches";
    const HitInfo* pHit = queue.GetEntry(0);
    EXPECT_FLOAT_EQ(pHit->m_fDamage, kWeaponDamage / 15.0f);
    EXPECT_EQ(pHit->m_nHitKind, e_HitKind_Effect);
    EXPECT_EQ(pHit->m_bDestroysObject, 1);
    EXPECT_EQ(pHit->m_nAttackerId, kShooterSlot);
    EXPECT_EQ(pHit->m_nWeaponItemId, 0);
    EXPECT_GT(pHit->m_vImpulse[0], 0.0f) << "along the stream";

    // A second of stream: about the weapon's damage, one hit for each burn sprite that reached it.
    m_pPool->Clear();
    CHitEventQueue second;
    m_Flame.Reset();
    for (int32_t i = 0; i < 60; ++i)
        Frame(kFrame);
    for (int32_t i = 0; i < 60; ++i)
        Frame(kFrame, false);
    EXPECT_NEAR(second.GetCount(), 15, 1) << "15 burn sprites a second, each reaching it";
    float fDamage = 0.0f;
    for (int32_t i = 0; i < second.GetCount(); ++i)
    {
        EXPECT_NE(second.GetEntry(i)->m_nAttackerId, -1);
        fDamage += second.GetEntry(i)->m_fDamage;
    }
    EXPECT_NEAR(fDamage, float(second.GetCount()) * kWeaponDamage / 15.0f, 1e-3f) << "about the weapon's damage a second";

    // A character that cannot be hit, and one standing beside the stream, take nothing.
    m_pPool->Clear();
    pTarget->m_bHittable = false;
    Character(3, 300.0f, 400.0f);
    CHitEventQueue third;
    EXPECT_EQ(HitsOfOneSprite(third), 0);
}

TEST_F(FxFlamethrowerTest, OnlyTheShootersPeerSendsTheHits)
{
    // The shooter belongs to peer 0. Peer 2 draws the same stream, hitting nobody.
    Character(kTargetSlot, 300.0f, 0.0f);
    SetLocalPeerId(kObserverPeer);
    {
        CHitEventQueue queue;
        EXPECT_EQ(HitsOfOneSprite(queue), 0);
        EXPECT_GE(Count(&UpdateFlameImpact), 1) << "the stream is drawn all the same";
    }
    m_pPool->Clear();
    SetLocalPeerId(kShooterPeer);
    CHitEventQueue queue;
    EXPECT_EQ(HitsOfOneSprite(queue), 1);
}

TEST_F(FxFlamethrowerTest, TwoPeerProcessesSendTheHitOnce)
{
    // This process is the shooter's peer; the test binary run again is the observer's.
    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_fx";
    const std::string sPeer = std::string(kFlamePeerFlag) + "=" + std::to_string(kObserverPeer);
    const char* aArgs[] = {"--gtest_filter=FxFlamethrowerTest.DISABLED_ObserverPeerProcess",
                           "--gtest_also_run_disabled_tests", sPeer.c_str()};
    const int nObserverHits = RunProgramAndWait(sProgram.c_str(), aArgs, 3);
    EXPECT_EQ(nObserverHits, 0) << "the observer's exit status counts the hits it sent";

    Character(kTargetSlot, 300.0f, 0.0f);
    SetLocalPeerId(kShooterPeer);
    CHitEventQueue queue;
    EXPECT_EQ(HitsOfOneSprite(queue), 1);
}

// The observer's side, run only by the test above in a process of its own: the exit status is the number
// of hits it sent (and 100 when it drew no stream).
TEST_F(FxFlamethrowerTest, DISABLED_ObserverPeerProcess)
{
    bool bStarted = false;
    for (const std::string& arg : ::testing::internal::GetArgvs())
        bStarted = bStarted || arg.rfind(kFlamePeerFlag, 0) == 0;
    if (!bStarted)
        GTEST_SKIP() << "started by the two-process test only";
    Character(kTargetSlot, 300.0f, 0.0f);
    SetLocalPeerId(kObserverPeer);
    CHitEventQueue queue;
    const int32_t nHits = HitsOfOneSprite(queue);
    const bool bDrawn = Count(&UpdateFlameImpact) >= 1;
    TearDown();
    std::_Exit(bDrawn ? nHits : 100);
}

TEST_F(FxFlamethrowerTest, ADrySourceUnderTheStreamIsLitOnceBySprite)
{
    m_pSource = std::make_unique<CFlameSource>();
    m_pSource->m_vPosition = {300.0f, 0.0f, 0.0f};
    m_pSource->Reset();
    m_pSource->m_nSector = 0; // in the world
    ASSERT_TRUE(CFireWaterGenerator::IsFireOut(m_pSource.get()));
    m_Flame.Reset();
    Frame(kFrame);
    for (int32_t i = 0; i < 60; ++i)
        Frame(kFrame, false);
    EXPECT_EQ(m_pSource->events, std::vector<int32_t>{kFlameEventLightSource});

    // Seen by another peer, the stream leaves the source to the shooter's.
    m_pSource->events.clear();
    SetLocalPeerId(kObserverPeer);
    m_pPool->Clear();
    m_Flame.Reset();
    Frame(kFrame);
    for (int32_t i = 0; i < 60; ++i)
        Frame(kFrame, false);
    EXPECT_TRUE(m_pSource->events.empty());
}

TEST_F(FxFlamethrowerTest, AStruckObjectIsIgnitedOrBurntOncePerSpriteByTheShootersPeer)
{
    // A burnable object (42) takes event 51, a breakable one (56) the fire hit at its position; once each
    // per burn sprite that stopped on it.
    for (uint32_t nType : {kFlameTypeIgnites, kFlameTypeBurns, 7u})
    {
        m_Objects.push_back(std::make_unique<CFlameObject>(nType, 300.0f));
        CFlameObject* pObject = m_Objects.back().get();
        ASSERT_TRUE(m_World.PlaceInstance(8 + int32_t(m_Objects.size()), pObject));
        ClearDynamicInstances();
        ASSERT_TRUE(AddDynamicInstance(pObject));
        m_pPool->Clear();
        m_Flame.Reset();
        Frame(kFrame);
        SFlameBurnView view{};
        ASSERT_TRUE(GetFlameBurnView(Burns()[0], &view));
        EXPECT_EQ(view.nStruckObject, nType == 7u ? -1 : pObject->m_nId) << nType;
        for (int32_t i = 0; i < 40; ++i)
            Frame(kFrame, false);
        if (nType == 7u)
        {
            EXPECT_TRUE(pObject->events.empty()) << "other objects are only stopped at";
            continue;
        }
        ASSERT_EQ(pObject->events.size(), 1u) << nType;
        if (nType == kFlameTypeIgnites)
        {
            EXPECT_EQ(pObject->events[0].first, kFlameEventIgnite);
            EXPECT_TRUE(pObject->events[0].second.empty());
            continue;
        }
        EXPECT_EQ(pObject->events[0].first, kNetEventHit);
        HitInfo hit;
        ASSERT_TRUE(hit.Unpack(pObject->events[0].second.data(), uint32_t(pObject->events[0].second.size())));
        EXPECT_FLOAT_EQ(hit.m_fDamage, kWeaponDamage / 15.0f);
        EXPECT_EQ(hit.m_nHitKind, e_HitKind_Effect);
        EXPECT_FLOAT_EQ(hit.m_vImpactPoint[0], 300.0f);
    }

    // Another peer's copy of the stream strikes nothing.
    SetLocalPeerId(kObserverPeer);
    m_pPool->Clear();
    m_Objects[0]->events.clear();
    ClearDynamicInstances();
    ASSERT_TRUE(AddDynamicInstance(m_Objects[0].get()));
    m_Flame.Reset();
    Frame(kFrame);
    for (int32_t i = 0; i < 40; ++i)
        Frame(kFrame, false);
    EXPECT_TRUE(m_Objects[0]->events.empty());
}

TEST_F(FxFlamethrowerTest, BadOwnerAndWeaponIdsMakeNoStreamOrNoDamage)
{
    Character(kTargetSlot, 300.0f, 0.0f);
    CHitEventQueue queue;
    m_nOwner = 9; // an empty slot
    Frame(kFrame);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
    m_nOwner = -5;
    Frame(kFrame);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);

    m_nOwner = kShooterSlot;
    for (int32_t nWeapon : {-1, 1, 4000})
    {
        m_nWeapon = nWeapon;
        EXPECT_FLOAT_EQ(GetWeaponDamage(nWeapon, m_nOwner), 0.0f);
        EXPECT_EQ(HitsOfOneSprite(queue), 0) << nWeapon;
        EXPECT_GE(Count(&UpdateFlameImpact), 1) << "the stream still burns the wall";
        m_pPool->Clear();
    }
}
} // namespace
