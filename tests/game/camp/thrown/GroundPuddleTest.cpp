// Ground puddles: message 129 starts a puddle that hurts what stands in it every 0.2 s for its lifetime,
// fades during its last 3 s (event 328) and is released 1.5 s after its damage ends; its data (event 327)
// reaches every peer at its activation; a splat plays once per 0.1 s whatever the number of puddles; glue
// never bubbles; a started puddle lies on the ground as a decal of the frame; malformed starts and events
// change nothing; a delayed ground fire (the acid and glue
// grenades' scattered drops) starts its puddle when its delay runs out, in the order the delays end.
#include "game/camp/thrown/GroundPuddle.h"

#include "game/camp/world/WorldEntityKinds.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityTypes.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/fx/FxManager.h"
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/hits/HitQueue.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/LevelEffects.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"
#include "tests/engine/render/FrameFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Stands on the ground with a radius of 30, which counts towards its reach: it is inside a puddle
// when its distance is less than the puddle's radius plus 30.
class CPuddleWitness : public CCharacterMessage
{
public:
    CPuddleWitness(int32_t nId, float x, float z, int32_t nEntityType)
    {
        m_vPosition = {x, 0.0f, z};
        SetEntityType(nEntityType);
        SetNetworkId(nId);
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

// The queue made in SetUp receives the hits of a whole test, so tests with several cases compare
// counts before and after. Puddles come from the entity pool as in the game, while the fixture
// owns them.
class GroundPuddleTest : public EntityLayerTest
{
protected:
    static constexpr float kFrame = 0.25f; // exact in binary: every frame is one damage tick

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SetGameFrameTime(kFrame);
        // The splat times are shared by all puddles and outlive a test. Without the reset, a splat
        // at the end of one test could silence the first one of the next.
        CGameComponent_GroundPuddle::ResetSharedSoundTimes();
        m_pQueue = std::make_unique<CHitEventQueue>();
    }
    void TearDown() override
    {
        m_pQueue.reset();
        m_Puddles.clear();
        m_Characters.clear();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CGameComponent_GroundPuddle::ResetSharedSoundTimes();
        EntityLayerTest::TearDown();
    }
    // Puts a new entity in the pool and then asks the pool for an active puddle with this id.
    // Registering the owner comes first, so the puddle is created knowing which peer simulates it;
    // the default, 0, is this peer.
    CGameEntity* Puddle(int32_t nId, uint8_t nOwner = 0)
    {
        m_Puddles.emplace_back(MakeGroundPuddleEntity());
        m_pPool->AddEntity(m_Puddles.back().get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(nOwner, nId, kEntityTypeGroundPuddle);
        CGameEntity* pPuddle = m_pPool->GetOrCreateForNetworkId(kEntityTypeGroundPuddle, nId);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(pPuddle, nullptr);
        return pPuddle; // a recycled puddle may come back first
    }
    // Type 0 is acid and 1 is glue. A player damage of -1 means that players take fDamage like
    // everyone else.
    static SPuddleStart Start(float fLifetime, float fDamage, float fPlayerDamage, int32_t nType = 0)
    {
        SPuddleStart start;
        start.fLifetime = fLifetime;
        start.fDamage = fDamage;
        start.fPlayerDamage = fPlayerDamage;
        start.nType = nType;
        return start;
    }
    // The living list is rebuilt for each frame, so the characters are added again and swapped in
    // before the step. A test without characters can call Step directly.
    void Frame()
    {
        for (auto& pCharacter : m_Characters)
            pCharacter->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        Step();
    }
    std::unique_ptr<CHitEventQueue> m_pQueue;
    std::vector<std::unique_ptr<CGameEntity>> m_Puddles;
    std::vector<std::unique_ptr<CPuddleWitness>> m_Characters;
};

TEST_F(GroundPuddleTest, ALifetimeOfTenHurtsTenSecondsFadesAtEightAndAHalfAndEndsAtElevenAndAHalf)
{
    CGameEntity* pPuddle = Puddle(700);
    m_Characters.push_back(std::make_unique<CPuddleWitness>(800, 10.0f, 0.0f, 1000));
    CGameComponent_GroundPuddle::Start(pPuddle, Start(10.0f, 20.0f, -1.0f));
    const CGameComponent_GroundPuddle* pComponent = CGameComponent_GroundPuddle::Of(pPuddle);
    ASSERT_NE(pComponent, nullptr);
    // The lifetime of 10 s plus the 1.5 s that follow the damage.
    EXPECT_FLOAT_EQ(pComponent->GetTimeLeft(), 11.5f);
    float fLastHit = -1.0f, fFade = -1.0f, fEnd = -1.0f;
    // The limit of 60 frames, 15 s, ends the loop even if the puddle never does; fEnd then stays
    // at -1 and the check below fails.
    for (int32_t nFrame = 1; nFrame <= 60 && fEnd < 0.0f; ++nFrame)
    {
        const int32_t nHits = m_pQueue->GetCount();
        Frame();
        const float fAt = float(nFrame) * kFrame;
        // Overwritten by each hit, so it ends up holding the last one, while the fade below is
        // recorded once.
        if (m_pQueue->GetCount() > nHits)
            fLastHit = fAt;
        if (fFade < 0.0f && pComponent->IsFading())
            fFade = fAt;
        if (!pPuddle->IsActive())
            fEnd = fAt;
    }
    EXPECT_FLOAT_EQ(fLastHit, 10.0f);
    // The fade starts when 3 s of the whole 11.5 s are left, which is 1.5 s before the damage
    // stops.
    EXPECT_FLOAT_EQ(fFade, 8.5f);
    EXPECT_FLOAT_EQ(fEnd, 11.5f);
    EXPECT_EQ(m_pQueue->GetCount(), 40) << "one hit per 0.25-s frame (each tick is over) for 10 s";
}

TEST_F(GroundPuddleTest, EachTickTakesAFifthOfTheDamagePerSecondFromThoseInside)
{
    const struct
    {
        int32_t nType;   // of the character: 0 a player, 1000 an NPC
        float fPlayerDamage;
        // A tick takes a fifth: 20 * 0.2 = 4 and 5 * 0.2 = 1. The first case falls back to fDamage
        // because its player value is negative, and the last ignores the player value because the
        // character is an NPC.
        float fExpected;
    } cases[] = {{0, -1.0f, 4.0f}, {0, 5.0f, 1.0f}, {1000, 5.0f, 4.0f}};
    int32_t nId = 800;
    for (const auto& c : cases)
    {
        CGameEntity* pPuddle = Puddle(nId + 100);
        m_Characters.clear();
        // At 50 it is within 40 + 30 = 70, though its centre is outside the puddle's own radius of
        // 40.
        m_Characters.push_back(std::make_unique<CPuddleWitness>(nId++, 0.0f, 50.0f, c.nType));
        m_Characters.push_back(std::make_unique<CPuddleWitness>(nId++, 0.0f, 80.0f, 1000)); // outside: 80 > 40 + 30
        CGameComponent_GroundPuddle::Start(pPuddle, Start(10.0f, 20.0f, c.fPlayerDamage, 1));
        const int32_t nBefore = m_pQueue->GetCount();
        Frame();
        // One more than before, because the queue still holds the earlier cases' hits. Two would
        // mean that the character outside was hurt as well.
        ASSERT_EQ(m_pQueue->GetCount(), nBefore + 1);
        const HitInfo* pHit = m_pQueue->GetEntry(nBefore);
        EXPECT_FLOAT_EQ(pHit->m_fDamage, c.fExpected);
        EXPECT_EQ(pHit->m_nHitKind, CGameComponent_GroundPuddle::kHitKindGlue);
        EXPECT_EQ(pHit->m_nAttackerId, -1);
        // The character stands at z = 50, so the direction from the centre is one unit along z.
        EXPECT_FLOAT_EQ(pHit->m_vImpulse[2], 1.0f) << "pushed away from the centre";
        // With a lifetime of 10 s this puddle would go on hurting the next case's characters, so
        // it is recycled and a step carries that out.
        m_pManager->RequestRecycle(pPuddle->GetNetworkId());
        Step();
    }
}

TEST_F(GroundPuddleTest, PuddlesStartedInOneFrameSplatOnceAndGlueNeverBubbles)
{
    CGameEntity* pFirst = Puddle(701);
    CGameEntity* pSecond = Puddle(702);
    CGameComponent_GroundPuddle::Start(pFirst, Start(5.0f, 1.0f, -1.0f, 0));
    CGameComponent_GroundPuddle::Start(pSecond, Start(5.0f, 1.0f, -1.0f, 1));
    Step(2);
    const CGameComponent_GroundPuddle* a = CGameComponent_GroundPuddle::Of(pFirst);
    const CGameComponent_GroundPuddle* b = CGameComponent_GroundPuddle::Of(pSecond);
    ASSERT_TRUE(a->IsStarted());
    ASSERT_TRUE(b->IsStarted());
    // The sum leaves open which of the two made the splat; only the shared limit of one per 0.1 s
    // matters.
    EXPECT_EQ(int(a->HasSplashed()) + int(b->HasSplashed()), 1);
    EXPECT_FALSE(b->HasBubbles());
    EXPECT_GE(b->GetTexture(), CGameComponent_GroundPuddle::kGlueTexture);
    // Each type has four textures in a row, and a puddle uses one of them, so the checks allow the
    // range rather than a single number.
    EXPECT_LT(b->GetTexture(), CGameComponent_GroundPuddle::kGlueTexture + 4);
    EXPECT_GE(a->GetTexture(), CGameComponent_GroundPuddle::kAcidTexture);
    EXPECT_LT(a->GetTexture(), CGameComponent_GroundPuddle::kAcidTexture + 4);
    // A puddle started later splats again.
    CGameEntity* pThird = Puddle(703);
    CGameComponent_GroundPuddle::Start(pThird, Start(5.0f, 1.0f, -1.0f, 0));
    // Two frames are 0.5 s, and as much has passed since the first splat, far beyond the limit of
    // 0.1 s.
    Step(2);
    EXPECT_TRUE(CGameComponent_GroundPuddle::Of(pThird)->HasSplashed());
}

// A bubbling acid puddle in view sheds the effects' puddle smoke: rising puffs of the bubble textures within
// 30 units of it, the first 0.1 s after it began, then one every 0.15 to 0.25 s.
TEST_F(GroundPuddleTest, ABubblingAcidPuddleShedsRisingSmoke)
{
    // The current particles and the rasterizer are globals. Both are kept here and put back at the
    // end, so other tests find what they had before.
    CFxParticles* pKeptFx = CFxParticles::GetCurrent();
    CFxParticles* pFx = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pFx);
    pFx->Clear();
    CRasterizer* pKeptRasterizer = g_pRasterizer;
    CRasterizer rasterizer(16);
    ClearViews();
    const float aCentre[3] = {0.0f, 0.0f, 0.0f};
    // A view sphere of 5000 around the origin puts the puddle in view, which it must be to shed
    // smoke.
    SetViewSphere(0, aCentre, 5000.0f);
    CFxManager::Get().SetFrameTime(kFrame, false);
    // One puddle in three bubbles: start puddles until one does.
    const CGameComponent_GroundPuddle* pBubbling = nullptr;
    // Whether a puddle bubbles is settled at its start, so no frame is needed to ask. At one in
    // three, 40 tries all fail about once in eleven million runs.
    for (int32_t n = 0; n < 40 && !pBubbling; ++n)
    {
        CGameEntity* pPuddle = Puddle(720 + n);
        CGameComponent_GroundPuddle::Start(pPuddle, Start(30.0f, 1.0f, -1.0f, CGameComponent_GroundPuddle::kTypeAcid));
        if (CGameComponent_GroundPuddle::Of(pPuddle)->HasBubbles())
            pBubbling = CGameComponent_GroundPuddle::Of(pPuddle);
    }
    ASSERT_NE(pBubbling, nullptr);
    // Four frames make one second, well past the 0.1 s before the first puff.
    for (int32_t i = 0; i < 4; ++i)
        Frame();
    int32_t nPuffs = 0;
    // The sprite list is shared with other effects, so the puddle's puffs are picked out by their
    // update function.
    for (int32_t n = 0; n < pFx->GetCount(CFxParticles::e_ListSprites); ++n)
        if (const SFxSprite* s = pFx->GetSprite(n); s->m_pfnUpdate == &PuddleSmokeUpdate)
        {
            ++nPuffs;
            EXPECT_GE(s->m_nTexture, CGameComponent_GroundPuddle::kBubbleTexture);
            EXPECT_LT(s->m_nTexture, CGameComponent_GroundPuddle::kBubbleTexture + 3);
            EXPECT_LE(std::fabs(s->m_vPos[0] - pBubbling->GetData().afPosition[0]), CGameComponent_GroundPuddle::kBubbleSpread + 125.0f)
                << "within its spread, risen a little";
        }
    EXPECT_GE(nPuffs, 1) << "its smoke rises from it";
    CFxManager::Get().SetFrameTime(0.0f, false);
    ClearViews();
    // Put back before the local rasterizer leaves scope, so the global never points to a destroyed
    // object.
    g_pRasterizer = pKeptRasterizer;
    pFx->Clear();
    CFxParticles::SetCurrent(pKeptFx);
}

// A headless frame (draw lists, dynamic geometry) for the puddles to draw into.
class CPuddleFrame : public FrameFixture
{
public:
    // Runs the test framework's fixture by hand as a plain object, so Open and Close must come in
    // pairs.
    void Open()
    {
        FrameFixture::SetUp();
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
    }
    void Close()
    {
        // A test that has already ended the frame to publish it must not end it twice.
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ViewportReset();
        FrameFixture::TearDown();
    }

private:
    // The framework's base class leaves this pure virtual. The empty body is needed to create an
    // object at all.
    void TestBody() override {}
};

TEST_F(GroundPuddleTest, AStartedPuddleLiesOnTheGroundAsADecalOfTheFrame)
{
    CPuddleFrame frame;
    frame.Open();
    CRasterizer* pKeptRasterizer = g_pRasterizer;
    CRasterizer rasterizer(16);
    ClearViews();
    const float aCentre[3] = {0.0f, 0.0f, 0.0f};
    SetViewSphere(0, aCentre, 5000.0f);
    CGameEntity* pPuddle = Puddle(740);
    // Glue never bubbles, so no smoke can add geometry to what is measured.
    CGameComponent_GroundPuddle::Start(pPuddle, Start(30.0f, 1.0f, -1.0f, CGameComponent_GroundPuddle::kTypeGlue));
    // The first frame gets the puddle started; the measurement covers the second, in which it does
    // nothing but draw.
    Frame();
    ASSERT_TRUE(CGameComponent_GroundPuddle::Of(pPuddle)->IsStarted());
    const uint32_t nStart = DynamicGeometry::GetWriteOffset();
    Frame();
    // 4 * 24 = 96 bytes for a square's four corners.
    constexpr uint32_t kQuadBytes = 4u * (12u + 4u + 8u); // positions, colours, texture coordinates
    ASSERT_EQ(DynamicGeometry::GetWriteOffset() - nStart, kQuadBytes) << "one square a frame";
    const auto* p = static_cast<const float*>(
        DynamicGeometry::Address(DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex()), nStart));
    // The streams follow one another instead of being interleaved: four positions of three floats
    // fill the first 12 floats, and the colours begin after them.
    const auto* pColours = reinterpret_cast<const uint32_t*>(p + 12);
    // Computed from the level's present night factor, so the check does not depend on what that
    // is. By full day the grey is 127, giving 0xFF7F7F7F before the conversion.
    const uint32_t nGrey = CGameComponent_GroundPuddle::GreyLevel(GetLevelEffects().GetNightFactor());
    EXPECT_EQ(pColours[0], ColourStreamWord(0xFF000000u | nGrey << 16 | nGrey << 8 | nGrey)) << "opaque grey";
    // The written bytes are read through their address before this point; the frame has to be
    // ended before its draw list is published.
    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(CFX_Decal::kDecalLayer)));
    DrawList::Get()->NextFrame();
    ClearViews();
    g_pRasterizer = pKeptRasterizer;
    frame.Close();
}

TEST_F(GroundPuddleTest, MalformedStartsAndEventsChangeNothing)
{
    CGameEntity* pPuddle = Puddle(704, 2); // shown here, simulated by peer 2
    CGameComponent_GroundPuddle* pComponent = CGameComponent_GroundPuddle::Of(pPuddle);
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    SPuddleData data;
    // Differs from the default of 1, so an accepted record would show in the puddle's data.
    data.fDamage = 7.0f;
    std::vector<uint8_t> bytes;
    data.Write(bytes);
    // The tests below rely on this size: 40 bytes is one short, and 41 is the whole record.
    ASSERT_EQ(bytes.size(), 41u);
    SPuddleData bad = data;
    bad.afPosition[0] = fNan;
    std::vector<uint8_t> badBytes;
    bad.Write(badBytes);
    // Four refusals, two of starts and two of events, each with a bad length and a bad number.
    // Capturing the log lets the test tell them apart, since all four leave the puddles unchanged
    // in the same way.
    const std::string log = testsupport::CaptureLog([&] {
        SPuddleStart start = Start(10.0f, 1.0f, -1.0f);
        CGameEntity* pOwn = Puddle(705);
        pOwn->SendGameplayMessage(CGameComponent_GroundPuddle::kMessageStart, &start, 40);
        start.fLifetime = fNan;
        CGameComponent_GroundPuddle::Start(pOwn, start);
        // Zero after both attempts: neither the start of a wrong length nor the one with a
        // lifetime that is not a number took hold.
        EXPECT_FLOAT_EQ(CGameComponent_GroundPuddle::Of(pOwn)->GetTimeLeft(), 0.0f);
        pPuddle->ProcessNetworkEvent(CGameComponent_GroundPuddle::kEventData, bytes.data(), 40);
        pPuddle->ProcessNetworkEvent(CGameComponent_GroundPuddle::kEventData, badBytes.data(), 41);
    });
    EXPECT_NE(log.find("40 bytes is refused"), std::string::npos);
    EXPECT_NE(log.find("non-finite value is refused"), std::string::npos);
    EXPECT_NE(log.find("event 327 of 40 bytes"), std::string::npos);
    EXPECT_NE(log.find("event 327 with a non-finite value"), std::string::npos);
    // Still the default, so the well-formed fields of the bad record were not taken either.
    EXPECT_FLOAT_EQ(pComponent->GetData().fDamage, 1.0f);
    EXPECT_FALSE(pComponent->IsStarted());
    // The whole record is taken.
    pPuddle->ProcessNetworkEvent(CGameComponent_GroundPuddle::kEventData, bytes.data(), 41);
    EXPECT_FLOAT_EQ(pComponent->GetData().fDamage, 7.0f);
    // On a puddle simulated by another peer, the data event alone is enough to start it.
    EXPECT_TRUE(pComponent->IsStarted());
}

TEST(GroundPuddle, TheSpriteDarkensAtNight)
{
    EXPECT_EQ(CGameComponent_GroundPuddle::GreyLevel(0.0f), 127);
    // Full night halves the daytime grey, rounded down.
    EXPECT_EQ(CGameComponent_GroundPuddle::GreyLevel(1.0f), 63);
}
TEST_F(GroundPuddleTest, DelayedGroundFiresStartTheirPuddlesInTheOrderTheirDelaysEnd)
{
    testsupport::CTempRunFolder folder;
    SWorldDescriptionData world;
    SItemData acid{"ID_ACID_GRENADE", "", "Ammunition"};
    acid.ammunitionValues = {{"DOTTime", 5.0f}, {"DOT", 10.0f}, {"StoppingPower", 2.0f}};
    world.items = {acid};
    // At profile level 3 this gives 2 * 3 = 6 and the next curve 1 + 3 = 4, so the two damages
    // below differ and cannot be mistaken for each other.
    world.aCurves[e_CurveNpcLifeFactor] = GlobalCurve{0.0f, 1.0f, 2.0f};   // 2 x level
    world.aCurves[e_CurveNpcDamageFactor] = GlobalCurve{1.0f, 1.0f, 1.0f}; // 1 + level
    const std::string path = folder.File("WDM2_Acid.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
    const int32_t nItem = data.FindObjectIndexByName("ID_ACID_GRENADE");
    ASSERT_GE(nItem, 0);
    const int32_t nKeptLevel = GetGameLevels().m_nProfileLevel;
    GetGameLevels().SetProfileLevel(3);
    CFxParticles* pKeptFx = CFxParticles::GetCurrent();
    CFxParticles* pFx = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pFx);
    pFx->Clear();
    // One entity for each fire that is accepted. They go into the pool without an id and stay
    // inactive until a fire takes one.
    for (int32_t i = 0; i < 3; ++i)
    {
        m_Puddles.emplace_back(MakeGroundPuddleEntity());
        m_pPool->AddEntity(m_Puddles.back().get());
    }
    // Finds a running puddle by its x position, which is different for each fire. The cast on the
    // null at the end gives both returns the same type, as the lambda's deduced type requires.
    auto started = [&](const float* p) {
        for (const auto& pEntity : m_Puddles)
        {
            const CGameComponent_GroundPuddle* pPuddle = CGameComponent_GroundPuddle::Of(pEntity.get());
            if (pPuddle && pPuddle->GetTimeLeft() > 0.0f && pPuddle->GetData().afPosition[0] == p[0])
                return pPuddle;
        }
        return static_cast<const CGameComponent_GroundPuddle*>(nullptr);
    };

    const float late[3] = {100.0f, 0.0f, 0.0f}, early[3] = {200.0f, 0.0f, 0.0f}, unknown[3] = {300.0f, 0.0f, 0.0f};
    const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    ASSERT_NE(SpawnDelayedGroundFire(late, nItem, 0.3f), nullptr);
    // Spawned after the later one, so passing depends on the delays and not on the order of the
    // calls.
    ASSERT_NE(SpawnDelayedGroundFire(early, nItem, 0.1f), nullptr);
    // The object count is one past the last valid index. The fire itself is accepted, and the item
    // is judged only when the delay ends.
    ASSERT_NE(SpawnDelayedGroundFire(unknown, data.GetObjectCount(), 0.1f), nullptr);
    EXPECT_EQ(SpawnDelayedGroundFire(bad, nItem, 0.1f), nullptr);
    pFx->Update(0.2f); // ages every fire past 0.1 s...
    pFx->Update(0.0f); // ...and the next pass ends those whose delay ran out
    const CGameComponent_GroundPuddle* pEarly = started(early);
    ASSERT_NE(pEarly, nullptr);
    EXPECT_EQ(started(late), nullptr) << "still waiting";
    EXPECT_EQ(started(unknown), nullptr) << "an item outside the game database starts nothing";
    EXPECT_FLOAT_EQ(pEarly->GetData().afNormal[1], -1.0f);
    // 10 * 6 = 60, and for players 10 * 4 = 40.
    EXPECT_FLOAT_EQ(pEarly->GetData().fDamage, 60.0f) << "DOT x the life curve at the profile level";
    EXPECT_FLOAT_EQ(pEarly->GetData().fPlayerDamage, 40.0f) << "DOT x the damage curve";
    EXPECT_FLOAT_EQ(pEarly->GetData().fStoppingPower, 2.0f);
    EXPECT_EQ(pEarly->GetData().nType, CGameComponent_GroundPuddle::kTypeAcid);
    // The lifetime is the item's 5 s plus up to 2 s, and the trailing 1.5 s come on top: between
    // 6.5 and 8.5 s. Only the effects have been updated, so none of it has run down yet.
    EXPECT_GE(pEarly->GetTimeLeft(), 5.0f + CGameComponent_GroundPuddle::kTrailingSeconds);
    EXPECT_LE(pEarly->GetTimeLeft(), 7.0f + CGameComponent_GroundPuddle::kTrailingSeconds);
    // Three entities less the one used by the early fire.
    EXPECT_EQ(m_pPool->GetInactiveCount(), 2) << "the unknown item's fire took no entity";
    // Brings the late fire to an age of 0.4 s, past its delay of 0.3 s; the empty update after it
    // ends the fire as before.
    pFx->Update(0.2f);
    pFx->Update(0.0f);
    EXPECT_NE(started(late), nullptr);
    // All three fires are gone from the particle list, including the one whose item was unknown.
    EXPECT_EQ(pFx->GetCount(CFxParticles::e_ListParticles), 0);

    pFx->Clear();
    CFxParticles::SetCurrent(pKeptFx);
    GetGameLevels().SetProfileLevel(nKeptLevel);
}
} // namespace
