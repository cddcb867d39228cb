// Objects on the ground and the bramble patches they set alight: the torch lying in the world burns at its
// tip (weak when low on fuel) while a smouldering object smokes only when allowed and dry; a bramble patch
// throws bits while a character stands in it, catches fire from a torch lying near, burns and is burnt
// away, each effect seen in the particle pool under stepped game and effect time.
#include "game/fx/blasts/FxBrambles.h"
#include "game/fx/fire/FxItemFire.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxWorldItemEffects.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/objects/hazards/Brambles.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
class CWalker : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    void EntityGetPosition(SEntityPosition*) override {}
};

class FxGroundObjectsTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        // A fixed seed makes the random spread of the effects the same on each run.
        RandomSeed(3);
        // A full copy, because the list is global and is emptied just below; TearDown assigns it
        // back.
        m_KeptList = CObjectList::Get();
        CObjectList& list = CObjectList::Get();
        list.Clear();
        m_nRock = list.Add("ROCK_PILE", 30);
        m_nTorch = list.Add(CWorldItemManager::kBurningItemName, 8);
        m_nEmber = list.Add("EMBER_LOG", CWorldItemManager::kSmoulderingKind);
        // Allows the ember to smoke by default; the smouldering test overwrites this flag for each
        // of its cases.
        list.GetAt(m_nEmber)->m_nEffectFlag = 1;
        m_fKeptGameFrame = GetGameFrameTime();
        // Effect timers belong to slots, and slot numbers come round again in the next test, so a
        // timer left running could hold back the first flames.
        ClearWorldItemEffects();
    }
    void TearDown() override
    {
        CWorldItemManager::Destroy();
        ClearWorldItemEffects();
        // A default set replaces whatever InstallBrambleEffects put in place, so later tests do
        // not inherit it.
        SetBrambleEffects(SBrambleEffects());
        CFX_Meteo::Destroy();
        SetGameFrameTime(m_fKeptGameFrame);
        CObjectList::Get() = m_KeptList;
        FxPoolFixture::TearDown();
    }
    // Builds the event that puts an object in the world. For a torch nCount is its fuel: the tests
    // use 80 for plenty, 10 for low and 0 for spent. The height is left at the event's default.
    static SWorldItemEvent Lying(int32_t nDefinition, int32_t nWorldId, int32_t nCount, float x, float z)
    {
        SWorldItemEvent e;
        e.nDefinition = nDefinition;
        e.nWorldId = nWorldId;
        e.nCount = nCount;
        e.aPosition[0] = x, e.aPosition[2] = z;
        e.nEffect = 1;
        return e;
    }
    // Sprites carry no name for their kind, so they are told apart by the update function they
    // were given.
    int32_t Sprites(void (*pfn)(SFxSprite*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    }
    int32_t Particles(void (*pfn)(SFxParticle*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += m_pPool->GetParticle(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    }
    // One frame of game and effect time: the patch's step, then the pool's.
    void Frame(CRonces& patch, float dt)
    {
        // Game time and effect time are set separately, so both get dt. The patch goes before the
        // pool, which means that what it throws out has already had one pool step when a test
        // counts it.
        SetGameFrameTime(dt);
        CFxManager::Get().SetFrameTime(dt, false);
        patch.Update();
        m_pPool->Update(dt);
    }

    CObjectList m_KeptList;
    float m_fKeptGameFrame = 0.0f;
    int32_t m_nRock = -1, m_nTorch = -1, m_nEmber = -1;
};

TEST_F(FxGroundObjectsTest, ATorchOnTheGroundBurnsAtItsTipAndBurnsWeakLowOnFuel)
{
    CWorldItemManager* pItems = CWorldItemManager::Create();
    ASSERT_NE(pItems, nullptr);
    // The burning item is found in the object list by name, so the definitions must be in the list
    // before this point.
    ASSERT_EQ(CWorldItemManager::GetBurningItem(), m_nTorch);
    const int32_t nFull = pItems->Add(Lying(m_nTorch, 1, 80, 100.0f, 0.0f), 0.0f);
    const int32_t nLow = pItems->Add(Lying(m_nTorch, 2, 10, 900.0f, 0.0f), 0.0f);
    const int32_t nRock = pItems->Add(Lying(m_nRock, 3, 1, 0.0f, 0.0f), 0.0f);
    ASSERT_GE(nFull, 0);
    ASSERT_GE(nLow, 0);
    ASSERT_GE(nRock, 0);
    CFxManager::Get().SetFrameTime(1.0f / 60.0f, false);

    DriveWorldItemEffects(nRock, *pItems->GetSlot(nRock));
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0) << "an ordinary object neither burns nor smokes";

    DriveWorldItemEffects(nFull, *pItems->GetSlot(nFull));
    EXPECT_EQ(Sprites(&FadingFlameUpdate), 2);
    EXPECT_EQ(Sprites(&FireSmokeUpdate), 2);
    EXPECT_EQ(Sprites(&DriftUpdate), 1) << "one ember";
    float tip[3];
    WorldItemTipPoint(*pItems->GetSlot(nFull), tip);
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        const float* c = m_pPool->GetSprite(i)->m_vPos;
        EXPECT_LT(std::fabs(c[0] - tip[0]), 25.0f) << "the sprites rise from the torch's tip";
        EXPECT_GT(c[1], tip[1]);
    }

    // Empties the pool so that the counts below belong to the low torch alone.
    m_pPool->Clear();
    DriveWorldItemEffects(nLow, *pItems->GetSlot(nLow));
    EXPECT_EQ(Sprites(&FadingFlameUpdate), 4) << "weak: more, shorter flames at once";
    EXPECT_EQ(Sprites(&FireSmokeUpdate), 1) << "weak: less smoke";

    // Each slot keeps its own timers: the full torch's next flames come after its 0.05 s.
    m_pPool->Clear();
    // The effect time is 1/60 s a draw, so even two draws come to about 0.033 s, short of the 0.05
    // s.
    DriveWorldItemEffects(nFull, *pItems->GetSlot(nFull));
    EXPECT_EQ(Sprites(&FadingFlameUpdate), 0);
}

TEST_F(FxGroundObjectsTest, AtNightABurningTorchHoldsAFlickeringPooledLightThatGoesBackWhenNotDrawn)
{
    // The lights need the arena, an empty object list and the lights manager in place before the
    // light pool is filled; the end of the test takes these down again.
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    ObjectListClear();
    LightsManager::GetInstance();
    CFxLightPool::Init(1, 0); // one light: two torches share it in turn
    CWorldItemManager* pItems = CWorldItemManager::Create();
    ASSERT_NE(pItems, nullptr);
    const int32_t nFirst = pItems->Add(Lying(m_nTorch, 1, 80, 100.0f, 0.0f), 0.0f);
    const int32_t nSecond = pItems->Add(Lying(m_nTorch, 2, 80, 900.0f, 0.0f), 0.0f);
    const int32_t nEmber = pItems->Add(Lying(m_nEmber, 3, 1, 500.0f, 0.0f), 0.0f);
    ASSERT_GE(nFirst, 0);
    ASSERT_GE(nSecond, 0);
    ASSERT_GE(nEmber, 0);
    CFxManager::Get().SetFrameTime(1.0f / 30.0f, false);
    // One draw of the manager showing the given slots.
    const auto draw = [&](std::initializer_list<int32_t> slots) {
        for (int32_t n : slots)
            DriveWorldItemEffects(n, *pItems->GetSlot(n));
        // Closes the draw. A slot that was not driven since the last close gives its light back
        // here, so this must follow the whole loop.
        EndWorldItemEffectsDraw();
    };

    struct SCase
    {
        int32_t nHour;
        bool bLight;
    };
    // Hours are written HHMM: 1200 is noon and 2300 is eleven at night. Night comes last so that
    // the first torch still holds its light for the checks after the loop.
    for (const SCase& c : {SCase{1200, false}, SCase{2300, true}})
    {
        CDayNightCycle::Destroy();
        CDayNightCycle::Create()->SetStartHourHHMM(c.nHour);
        draw({nFirst, nEmber});
        EXPECT_EQ(GetWorldItemLight(nFirst) != nullptr, c.bLight) << c.nHour;
        EXPECT_EQ(GetWorldItemLight(nEmber), nullptr) << "a smouldering object holds no light";
    }
    const SFxLightEntry* pEntry = GetWorldItemLight(nFirst);
    ASSERT_NE(pEntry, nullptr);
    ASSERT_NE(pEntry->m_pLight, nullptr);
    float aTip[3], aAt[4];
    WorldItemTipPoint(*pItems->GetSlot(nFirst), aTip);
    std::vector<float> levels;
    for (int32_t i = 0; i < 30; ++i) // a second of draws
    {
        // Driving the torch in each draw keeps its light borrowed, so pEntry stays valid through
        // the loop.
        draw({nFirst});
        levels.push_back(pEntry->m_pLight->GetIntensity());
    }
    pEntry->m_pLight->GetPosition(aAt);
    EXPECT_NEAR(aAt[0], aTip[0], 1.0f);
    EXPECT_NEAR(aAt[1], aTip[1] + kBurningLightRaise, 1.0f) << "just above the burning tip";
    EXPECT_NEAR(aAt[2], aTip[2], 1.0f);
    EXPECT_GT(pEntry->m_pLight->m_fRange, 0.0f);
    const auto [pLow, pHigh] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_GT(*pLow, 0.0f);
    EXPECT_GT(*pHigh - *pLow, 0.05f) << "it flickers";
    EXPECT_LE(*pHigh, kBurningLightFlickerMax + 1e-4f);

    // The handover takes two draws. The second torch asks while it is driven, but the first
    // torch's light is released in the closing call, after that request has failed.
    draw({nSecond});
    EXPECT_EQ(GetWorldItemLight(nSecond), nullptr) << "the pool's one light was held by the first torch";
    EXPECT_EQ(GetWorldItemLight(nFirst), nullptr) << "not drawn: its light went back to the pool";
    draw({nSecond});
    EXPECT_NE(GetWorldItemLight(nSecond), nullptr) << "the second torch asks again and gets it";

    // The argument is the world id given to Lying, not the slot number in nSecond.
    ASSERT_TRUE(pItems->Remove(2));
    draw({});
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 1) << "the removed torch's light is back";

    // Held lights return to the pool, so the effects are cleared while it still exists. TearDown
    // repeats this call and the manager's Destroy, so both must bear being called twice.
    ClearWorldItemEffects();
    CWorldItemManager::Destroy();
    CDayNightCycle::Destroy();
    CFxLightPool::Free();
    ObjectListClear();
    LightsManager::DestroyInstance();
}

TEST_F(FxGroundObjectsTest, ASmoulderingObjectNeedsItsFlagAndDryWeather)
{
    // Every view sees everything (no views registered), so only the object and the weather decide.
    CRasterizer* pKeptRasterizer = g_pRasterizer;
    auto pRasterizer = std::make_unique<CRasterizer>(16);
    CWorldItemManager* pItems = CWorldItemManager::Create();
    CFX_Meteo::Create();
    ASSERT_NE(CFX_Meteo::Get(), nullptr);
    CFxManager::Get().SetFrameTime(0.1f, false);
    struct SCase
    {
        uint8_t nDefinitionFlag, nSlotEffect;
        float fRain;
        int32_t nSmoke;
    };
    int32_t nWorldId = 0;
    // Rain of 0.5 still lets the ember smoke and 0.8 stops it, so the limit lies between them. The
    // last two rows clear one permission each: the slot's, then the definition's.
    for (const SCase& c : {SCase{1, 1, 0.0f, 2}, SCase{1, 1, 0.5f, 2}, SCase{1, 1, 0.8f, 0}, SCase{1, 0, 0.0f, 0},
                           SCase{0, 1, 0.0f, 0}})
    {
        m_pPool->Clear();
        CObjectList::Get().GetAt(m_nEmber)->m_nEffectFlag = c.nDefinitionFlag;
        CFX_Meteo::Get()->m_fRainLevelReturnValue = c.fRain;
        // A new id gives each case a new slot with fresh timers. Reusing one slot could give no
        // smoke merely because its timer was still running.
        ++nWorldId;
        SWorldItemEvent e = Lying(m_nEmber, nWorldId, 1, 50.0f * float(nWorldId), 0.0f);
        e.nEffect = c.nSlotEffect;
        const int32_t nSlot = pItems->Add(e, 0.0f);
        ASSERT_GE(nSlot, 0);
        DriveWorldItemEffects(nSlot, *pItems->GetSlot(nSlot));
        // The smoulder's smoke runs on the same update function as a torch's flames, hence this
        // name in a count of smoke.
        EXPECT_EQ(Sprites(&FadingFlameUpdate), c.nSmoke) << int(c.nDefinitionFlag) << int(c.nSlotEffect) << c.fRain;
        float tip[3];
        WorldItemTipPoint(*pItems->GetSlot(nSlot), tip);
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
        {
            const SFxSprite* pSprite = m_pPool->GetSprite(i);
            EXPECT_LT(std::hypot(pSprite->m_vPos[0] - tip[0], pSprite->m_vPos[2] - tip[2]), 8.0f) << "at its tip";
            EXPECT_NEAR(pSprite->m_vPos[1], tip[1], 1.0f);
        }
    }
    // The global pointer is put back after the local rasterizer is gone, so later tests get the
    // earlier one whatever the local one did to it.
    pRasterizer.reset();
    g_pRasterizer = pKeptRasterizer;
}

TEST_F(FxGroundObjectsTest, ABramblePatchTearsUnderACharacterAndATorchNearBurnsItAway)
{
    InstallBrambleEffects();
    CRonces patch;
    patch.m_vPosition = {0.0f, 0.0f, 0.0f};
    patch.Reset();
    ASSERT_EQ(patch.GetState(), CRonces::e_Standing);

    // Nobody inside: nothing.
    CWalker walker;
    const float away[3] = {500.0f, 0.0f, 0.0f};
    walker.SetPosition(away, true);
    Frame(patch, 0.1f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);

    // Walking through: a burst at once, the next after the hit period, each lower with less health.
    const float inside[3] = {40.0f, 0.0f, 10.0f};
    walker.SetPosition(inside, true);
    Frame(patch, 0.1f);
    EXPECT_EQ(Sprites(&BrambleHitUpdate), kBrambleHitBits);
    EXPECT_EQ(patch.GetHealth(), CRonces::kHealth - 1);
    Frame(patch, 0.1f);
    EXPECT_EQ(patch.GetHealth(), CRonces::kHealth - 1) << "not before the hit period";
    // With the frame above, this makes 0.6 s since the first hit, and exactly one more hit must
    // fall in that time.
    for (int32_t i = 0; i < 5; ++i)
        Frame(patch, 0.1f);
    EXPECT_EQ(patch.GetHealth(), CRonces::kHealth - 2);
    // Takes the character out so that no torn bits mix with the fire's sprites.
    walker.SetPosition(away, true);

    // A torch with fuel lying near sets it on fire: flames up its height, then ash and smoke.
    CWorldItemManager* pItems = CWorldItemManager::Create();
    SWorldItemEvent spent = Lying(m_nTorch, 1, 0, 60.0f, 0.0f);
    ASSERT_GE(pItems->Add(spent, 0.0f), 0);
    Frame(patch, 0.1f);
    EXPECT_EQ(patch.GetState(), CRonces::e_Standing) << "a torch without fuel lights nothing";
    // This torch lies 120 away and the spent one 60, so it is the fuel and not the distance that
    // decides. The spent torch stays where it is.
    ASSERT_GE(pItems->Add(Lying(m_nTorch, 2, 60, 0.0f, 120.0f), 0.0f), 0);
    // Drops the bits left from the tearing before the fire's effects are counted.
    m_pPool->Clear();
    Frame(patch, 0.1f);
    ASSERT_EQ(patch.GetState(), CRonces::e_Burning);
    // Flames are in the particle list, two for each flame point, while the ash and smoke below are
    // sprites.
    EXPECT_EQ(Particles(&BrambleFlameUpdate), 2 * CRonces::kFlamePoints);
    Frame(patch, 0.1f);
    EXPECT_EQ(Sprites(&BrambleAshUpdate), 3 * kBrambleAshBits);
    EXPECT_EQ(Sprites(&BrambleSmokeUpdate), kBrambleSmokePuffs);
    walker.SetPosition(inside, true);
    // Read before the frame, so that any loss of health while burning would show.
    const int32_t nHealth = patch.GetHealth();
    Frame(patch, 0.1f);
    EXPECT_EQ(patch.GetHealth(), nHealth) << "a burning patch is not torn";

    // Stops as soon as the fire ends; the limit of 90 frames, 9 s, keeps a patch that never burns
    // out from hanging the test.
    for (int32_t i = 0; i < 90 && patch.GetState() == CRonces::e_Burning; ++i)
        Frame(patch, 0.1f);
    EXPECT_EQ(patch.GetState(), CRonces::e_BurntAway);
    EXPECT_TRUE(patch.IsHidden());
    // Time moves in steps of 0.1 s, so the fire may end a little past the burn time rather than
    // exactly on it.
    EXPECT_GE(patch.GetBurnTime(), CRonces::kBurnTime);
    // The character is still inside and the fuelled torch still near, so an empty pool after the
    // next frame shows that a burnt patch neither tears nor lights again.
    m_pPool->Clear();
    Frame(patch, 0.1f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0) << "nothing is left to burn";
}
} // namespace
