// Water spray and the two water objects: spray drops rising, fading as they fall and dying at the surface;
// the polyline splash object spraying one spot per 96 units every 0.1 s where view 0 sees it; the water
// level object keeping itself and the instance named by event 433 out of the world's cells.
#include "game/fx/water/FxWaterObjects.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "engine/scene/world/WorldFile.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "support/LogCapture.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float kDt = 0.01f;

class FxWaterObjectsTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(7);
        CFxManager::Get().SetFrameTime(kDt, false);
    }
    void TearDown() override
    {
        ClearViews();
        FxPoolFixture::TearDown();
    }
    int32_t Sprites() const { return m_pPool->GetCount(CFxParticles::e_ListSprites); }
};

TEST_F(FxWaterObjectsTest, SprayDropsRiseFadeWhileFallingAndDieAtTheSurface)
{
    const SVec3 P(100.0f, 20.0f, -50.0f);
    SpawnWaterSpray(P, 1.0f, 4, 2, 1.0f, 0.0f, 0.0f, -1); // no spread: straight up
    ASSERT_EQ(Sprites(), 8);
    for (int32_t n = 0; n < 8; ++n)
    {
        const SFxSprite* p = m_pPool->GetSprite(n);
        EXPECT_EQ(p->m_nTexture, kDefaultSprayTexture);
        const float u = float(n % 4) / 4.0f;
        EXPECT_FLOAT_EQ(p->m_fSize, ((1.0f - u) * 30.0f + 31.0f) * 0.7f) << "the slowest drops are the largest";
    }
    // The fastest drop leaves at 300 a second: opaque while it rises, faded out once falling at 380.
    SFxSprite* pFast = m_pPool->GetSprite(3);
    float fHighest = P.y;
    bool bFadedWhileFalling = false;
    for (int32_t nStep = 0; nStep < 200 && Sprites() > 0; ++nStep)
    {
        const float fYBefore = pFast->m_vPos[1];
        const uint8_t nAlphaBefore = pFast->m_Color[3];
        m_pPool->Update(kDt);
        if (Sprites() < 8)
            break;
        if (pFast->m_vPos[1] > fYBefore)
            EXPECT_EQ(nAlphaBefore, 128) << "rising drops keep their alpha";
        else if (pFast->m_Color[3] < 128)
            bFadedWhileFalling = true;
        fHighest = std::max(fHighest, pFast->m_vPos[1]);
    }
    // Lifted first to 0.4 x its size above the surface, then up under gravity 1020.
    EXPECT_NEAR(fHighest - P.y, 0.4f * pFast->m_fSize + 300.0f * 300.0f / (2.0f * 1020.0f), 4.0f);
    EXPECT_TRUE(bFadedWhileFalling);
    for (int32_t nStep = 0; nStep < 400 && Sprites() > 0; ++nStep)
    {
        for (int32_t n = 0; n < Sprites(); ++n)
            EXPECT_GE(m_pPool->GetSprite(n)->m_vPos[1], P.y) << "no live drop under the surface";
        m_pPool->Update(kDt);
    }
    EXPECT_EQ(Sprites(), 0) << "every drop died long before its 4 s life";

    // A full sprite list takes what fits.
    for (int32_t n = 0; n < CFxParticles::kMaxSprites - 3; ++n)
        ASSERT_NE(m_pPool->AllocSprite(), nullptr);
    SpawnWaterSpray(P, 1.0f, 4, 2, 1.0f, 0.5f, 0.0f, 0x10002);
    EXPECT_EQ(Sprites(), CFxParticles::kMaxSprites);
    EXPECT_EQ(m_pPool->GetSprite(CFxParticles::kMaxSprites - 1)->m_nTexture, 0x10002);
}

// A water column: two default rings on the surface and 20 drops in the asked colour leaving along one line
// near straight up, the slowest the largest; they rise over the spot and die back at the surface.
TEST_F(FxWaterObjectsTest, AWaterColumnRingsTheSurfaceAndThrowsItsDropsUpOverTheSpot)
{
    const SVec3 P(300.0f, 30.0f, -200.0f);
    SpawnWaterSplashFx(P, 0xFF406080u, 2.0f, 1.0f);
    ASSERT_EQ(m_pPool->GetCount(CFxParticles::e_ListOriented), 2);
    for (int32_t n = 0; n < 2; ++n)
    {
        const SFxOrientedSprite* pRing = m_pPool->GetOrientedSprite(n);
        EXPECT_EQ(pRing->m_nTexture, 0x10019) << "the default ring";
        EXPECT_FLOAT_EQ(pRing->m_fSize, 30.0f) << "rings of the column's size";
        EXPECT_FLOAT_EQ(pRing->m_vPos[1], P.y + 0.5f);
    }
    ASSERT_EQ(Sprites(), kWaterColumnDrops);
    for (int32_t n = 0; n < kWaterColumnDrops; ++n)
    {
        const SFxSprite* p = m_pPool->GetSprite(n);
        EXPECT_EQ(p->m_nTexture, kWaterColumnTexture);
        EXPECT_EQ(p->m_Color[0], 0x40);
        EXPECT_EQ(p->m_Color[1], 0x60);
        EXPECT_EQ(p->m_Color[2], 0x80);
        EXPECT_EQ(p->m_Color[3], 128);
        EXPECT_FLOAT_EQ(p->m_vPos[0], P.x);
        EXPECT_FLOAT_EQ(p->m_vPos[1], P.y);
        EXPECT_FLOAT_EQ(p->m_vPos[2], P.z);
        const float u = float(n) / float(kWaterColumnDrops);
        EXPECT_FLOAT_EQ(p->m_fSize, (1.0f - u) * 60.0f + 32.0f);
    }
    // The fastest drop leaves at 760 a second within 0.1 of straight up: the column climbs near 280 over the
    // spot and each drop dies back at the surface.
    float fHighest = P.y;
    for (int32_t nStep = 0; nStep < 500 && Sprites() > 0; ++nStep)
    {
        m_pPool->Update(kDt);
        for (int32_t n = 0; n < Sprites(); ++n)
        {
            const SFxSprite* p = m_pPool->GetSprite(n);
            fHighest = std::max(fHighest, p->m_vPos[1]);
            EXPECT_GE(p->m_vPos[1], P.y);
            EXPECT_LT(std::hypot(p->m_vPos[0] - P.x, p->m_vPos[2] - P.z), 0.7f * (fHighest - P.y) + 1.0f)
                << "thrown near straight up, landing back near the spot";
        }
    }
    EXPECT_GT(fHighest - P.y, 250.0f);
    EXPECT_EQ(Sprites(), 0) << "every drop died back at the surface";
}

TEST_F(FxWaterObjectsTest, ThePolylineSplashSpraysOneSpotPer96UnitsEveryTenthOfASecondWhereViewZeroSees)
{
    struct SCase
    {
        std::vector<SPolylinePoint> points;
        bool bSeen;
        int32_t nSpraysPerRound; // spots a round (each 2 jets of 2 drops)
    } cases[] = {
        {{{0, 0, 0, 0}, {0, 150, 0, 0}, {0, 150, 0, 100}}, true, 2}, // 250 units
        {{{0, 0, 0, 0}, {0, 90, 0, 0}}, true, 0},                     // shorter than 96
        {{{0, 0, 0, 0}, {0, 400, 0, 0}}, true, 4},
        {{{0, 0, 0, 0}, {0, 400, 0, 0}}, false, 0},                   // view 0 looks elsewhere
    };
    for (SCase& c : cases)
    {
        m_pPool->Clear();
        ClearViews();
        const float aCentre[3] = {c.bSeen ? 0.0f : 50000.0f, 0.0f, 0.0f};
        SetViewSphere(0, aCentre, 1000.0f);
        SPolyline line;
        line.m_nPointCount = int16_t(c.points.size());
        line.m_pPoints = c.points.data();
        CFX_Instance_WaterSplash splash;
        splash.m_pPolyline = &line;
        splash.Reset();
        splash.Update();
        EXPECT_EQ(Sprites(), c.nSpraysPerRound * 4) << splash.GetTotalLength();
        for (int32_t n = 0; n < 9; ++n)
            splash.Update(); // 0.09 s more: not yet
        EXPECT_EQ(Sprites(), c.nSpraysPerRound * 4) << splash.GetTotalLength();
        splash.Update();
        splash.Update();
        EXPECT_EQ(Sprites(), c.nSpraysPerRound * 8) << splash.GetTotalLength();
        for (int32_t n = 0; n < Sprites(); ++n)
        {
            const SFxSprite* p = m_pPool->GetSprite(n);
            EXPECT_EQ(p->m_nTexture, CFX_Instance_WaterSplash::kDropTexture);
            const float x = p->m_vPos[0], z = p->m_vPos[2];
            EXPECT_TRUE((z == 0.0f && x >= 0.0f && x <= 400.0f) || (x == 150.0f && z >= 0.0f && z <= 100.0f))
                << "sprays start on the polyline: " << x << ", " << z;
        }
        splash.m_pPolyline = nullptr;
    }
    // Points picked along the line: both segments of the 250-unit line in proportion to their lengths.
    std::vector<SPolylinePoint> points = {{0, 0, 0, 0}, {0, 150, 0, 0}, {0, 150, 0, 100}};
    SPolyline line;
    line.m_nPointCount = 3;
    line.m_pPoints = points.data();
    CFX_Instance_WaterSplash splash;
    splash.m_pPolyline = &line;
    splash.Reset();
    EXPECT_FLOAT_EQ(splash.GetTotalLength(), 250.0f);
    int32_t nOnSecond = 0;
    for (int32_t n = 0; n < 1000; ++n)
        nOnSecond += splash.RandomPointOnPolyline().z > 0.0f ? 1 : 0;
    EXPECT_NEAR(nOnSecond, 400, 60);
    splash.m_pPolyline = nullptr;

    // Without a polyline: said once at the reset, then idle.
    CFX_Instance_WaterSplash idle;
    const bool bBoxes = AreMessageBoxesEnabled();
    SetMessageBoxesEnabled(false);
    m_pPool->Clear();
    const std::string log = testsupport::CaptureLog([&] {
        idle.Reset();
        for (int32_t n = 0; n < 30; ++n)
            idle.Update();
    });
    SetMessageBoxesEnabled(bBoxes);
    EXPECT_NE(log.find("no polyline"), std::string::npos) << log;
    EXPECT_EQ(Sprites(), 0);
}

TEST(FxWaterLevelObject, StaysOutOfTheCellsAndTakesTheInstanceNamedByEvent433OutToo)
{
    CKelvarWorld world(nullptr);
    CWorldBuilder builder({0, 0, 0}, {200, 100, 100}, 2, 1, 1);
    builder.AddFloor(10, 0, 100, 0, 100);
    builder.AddFloor(20, 100, 200, 0, 100);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "water"));
    auto* pVolume = new CFX_WaterLevelInstance(); // the world owns both
    auto* pHeight = new CInstance_Game();
    world.AddInstance(pVolume);
    world.AddInstance(pHeight);
    pVolume->m_vPosition = SVec3(50, 30, 50);
    pHeight->m_vPosition = SVec3(150, 30, 50);
    pVolume->LinkToCell();
    pHeight->LinkToCell();
    ASSERT_NE(pVolume->m_nSector, -1);
    ASSERT_NE(pHeight->m_nSector, -1);

    pVolume->Update();
    EXPECT_EQ(pVolume->m_nSector, -1) << "out of the cells each frame";
    pVolume->StopAnimation();
    EXPECT_EQ(pVolume->m_nSector, -1) << "the stop leaves it out";

    SWorldEvent e;
    e.m_nId = 434;
    e.m_nArgCount = 2;
    e.m_aArgs[0] = uint64_t(pVolume->m_nId);
    e.m_aArgs[1] = uint64_t(0x7F000000 | pHeight->m_nId); // the high bits are not part of the slot
    EXPECT_FALSE(pVolume->HandleMessage(&e));
    EXPECT_NE(pHeight->m_nSector, -1) << "other events leave it";
    e.m_nId = CFX_WaterLevelInstance::kEventHideHeightInstance;
    EXPECT_FALSE(pVolume->HandleMessage(&e)) << "left for the other handlers";
    EXPECT_EQ(pHeight->m_nSector, -1);

    e.m_aArgs[1] = 999; // no such instance
    const std::string log = testsupport::CaptureLog([&] { EXPECT_FALSE(pVolume->HandleMessage(&e)); });
    EXPECT_NE(log.find("names no instance"), std::string::npos) << log;
}
} // namespace
