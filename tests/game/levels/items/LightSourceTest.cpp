/*
 * Checks how level light sources borrow lights from a limited pool, give them back and set their
 * brightness. A fake effects object takes the place of the pool and records what a source sends,
 * so the tests read the results from its light records. Sources are read from short XML elements
 * and owned by the fixture. The view sphere, the frame time, the effects pointer and the list of
 * lit sources are shared by the whole process, so they are set up and put back around each test. A
 * source takes its light during Update and only while in view, which is why tests update once
 * before they look at factors.
 */
#include "game/levels/items/LightSource.h"

#include "engine/render/frame/views/RenderViews.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/LevelEffects.h"
#include "game/levels/LevelsTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <vector>
#include "tests/game/levels/level/LevelEffectsBase.h"

namespace
{
// A pool of plain lights recording what the light sources set.
class CFakeEffects : public CLevelEffectsBase
{
public:
    struct SLight
    {
        bool bUsed = false;
        float fRadius = 0.0f, fInner = 0.0f, fIntensity = 0.0f, fFactor = 0.0f;
        float aRgb[3] = {};
        SVec3 vAt;
    };
    // The vector gets its full size here and is not resized later, so the pointers handed out as
    // pool lights stay valid.
    explicit CFakeEffects(int32_t nLights) : lights(static_cast<size_t>(nLights)) {}
    // Gives out the first free record, or null when all are in use. The flag passed in makes no
    // difference here.
    void* AcquireLight(bool) override
    {
        for (SLight& l : lights)
            if (!l.bUsed)
            {
                l.bUsed = true;
                return &l;
            }
        return nullptr;
    }
    void ReleaseLight(void* p) override
    {
        // Resetting the whole record, not just bUsed, keeps the settings of one source from
        // showing up in the next one that gets this light.
        if (p)
            *static_cast<SLight*>(p) = SLight{};
    }
    void SetupLight(void* p, float fRadius, float fInner, const float* pRgb, float fIntensity) override
    {
        auto* l = static_cast<SLight*>(p);
        l->fRadius = fRadius;
        l->fInner = fInner;
        l->fIntensity = fIntensity;
        std::copy(pRgb, pRgb + 3, l->aRgb);
    }
    void PlaceLight(void* p, const SVec3& vAt, float fIntensity) override
    {
        static_cast<SLight*>(p)->vAt = vAt;
        // Overwrites the intensity from SetupLight, so a test sees the value of whichever call
        // came last.
        static_cast<SLight*>(p)->fIntensity = fIntensity;
    }
    void SetLightFactor(void* p, float f) override { static_cast<SLight*>(p)->fFactor = f; }
    float GetNightFactor() override { return fNight; }
    std::unique_ptr<CFX_BaseEditor> CreateEffect(const char*) override { return nullptr; }
    int32_t CountUsed() const
    {
        int32_t n = 0;
        for (const SLight& l : lights)
            n += l.bUsed ? 1 : 0;
        return n;
    }
    std::vector<SLight> lights;
    float fNight = 0.0f;
};

class LightSourceTest : public levelstest::CDataFolderTest
{
protected:
    LightSourceTest() : CDataFolderTest("rookfield_lights_") {}
    void SetUp() override
    {
        CDataFolderTest::SetUp();
        SetLevelEffects(&m_effects);
        ClearViews();
        const float aCentre[3] = {0.0f, 0.0f, 0.0f};
        // The sphere has radius 5000 about the origin, so sources left at the default position are
        // in view.
        SetViewSphere(0, aCentre, 5000.0f);
        m_fOldFrameTime = GetGameFrameTime();
    }
    void TearDown() override
    {
        // The sources go first, while the pool that lent them their lights is still set as the
        // level's effects.
        m_sources.clear();
        CLightSource::ClearList();
        SetGameFrameTime(m_fOldFrameTime);
        ClearViews();
        SetLevelEffects(nullptr);
        CDataFolderTest::TearDown();
    }
    // The returned pointer is owned by m_sources. It survives further calls, since a growing
    // vector moves the unique_ptrs and not the sources, but not the erasing of its element.
    CLightSource* Add(const char* pXml = "<light/>", const SVec3& vAt = SVec3())
    {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS);
        auto p = std::make_unique<CLightSource>();
        EXPECT_TRUE(p->ReadXml(doc.FirstChildElement()));
        p->SetPosition(vAt);
        m_sources.push_back(std::move(p));
        return m_sources.back().get();
    }
    // The pool has 150 lights, more than the 100 sources that may be lit, so it is the limit on
    // lit sources that is reached first.
    CFakeEffects m_effects{150};
    std::vector<std::unique_ptr<CLightSource>> m_sources;
    float m_fOldFrameTime = 0.0f;
};

TEST_F(LightSourceTest, ALightInViewTakesAPoolLightWithItsSettings)
{
    CLightSource* p = Add(R"(<light far="800" near="200" int="2" r="1" g="0.5" b="0.25" day="false" shadow="1"/>)",
                          SVec3(100, 50, 0));
    EXPECT_FALSE(p->m_bCameraHoleTest);
    EXPECT_EQ(p->m_bSolid, 0) << "not part of the navigation build";
    p->Update();
    ASSERT_NE(p->GetPoolLight(), nullptr);
    const auto* l = static_cast<const CFakeEffects::SLight*>(p->GetPoolLight());
    EXPECT_FLOAT_EQ(l->fRadius, 800.0f);
    EXPECT_FLOAT_EQ(l->fInner, 200.0f);
    EXPECT_FLOAT_EQ(l->aRgb[1], 0.5f);
    EXPECT_FLOAT_EQ(l->fIntensity, 2.0f);
    EXPECT_EQ(l->vAt, SVec3(100, 50, 0));

    // A malformed number keeps the default.
    CLightSource* q = Add(R"(<light far="wide"/>)");
    EXPECT_FLOAT_EQ(q->m_fFar, 600.0f);

    // Out of view: the cull gives the light back; back in view: a new one.
    ClearViews();
    // Culling works on the lit sources as a group, without an Update on each. It is not final: p
    // takes a light again once the view sphere is back.
    CLightSource::CullLights();
    EXPECT_EQ(p->GetPoolLight(), nullptr);
    EXPECT_EQ(m_effects.CountUsed(), 0);
    p->Update();
    EXPECT_EQ(p->GetPoolLight(), nullptr) << "not in view: stays dark";
    const float aCentre[3] = {0.0f, 0.0f, 0.0f};
    SetViewSphere(0, aCentre, 5000.0f);
    p->Update();
    EXPECT_NE(p->GetPoolLight(), nullptr);
    // Unlike a cull, this is permanent. The source is still in view, and the next Update leaves it
    // dark.
    p->SwitchOff();
    EXPECT_EQ(m_effects.CountUsed(), 0);
    p->Update();
    EXPECT_EQ(p->GetPoolLight(), nullptr) << "switched off for good";
}

TEST_F(LightSourceTest, TheHundredAndFirstLightStaysDarkUntilOneFrees)
{
    // The loop runs to kMaxLit inclusive and so makes 101 sources, of which the last finds no
    // place.
    for (int32_t i = 0; i <= CLightSource::kMaxLit; ++i)
        Add()->Update();
    EXPECT_EQ(CLightSource::GetLitCount(), CLightSource::kMaxLit);
    EXPECT_EQ(m_sources.back()->GetPoolLight(), nullptr);
    EXPECT_EQ(m_effects.CountUsed(), CLightSource::kMaxLit) << "the refused light went back to the pool";
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(m_boxes.texts[0], "Not enough lights in LightSource.h (100)");
    // Destroying a lit source has to free its place in the lit list. The dark source is still the
    // last element and takes that place on its next Update.
    m_sources.erase(m_sources.begin()); // a lit one goes
    EXPECT_EQ(CLightSource::GetLitCount(), CLightSource::kMaxLit - 1);
    m_sources.back()->Update();
    EXPECT_NE(m_sources.back()->GetPoolLight(), nullptr);
}

TEST_F(LightSourceTest, BlinkCycleAndDayFactor)
{
    // Appear 1 s, on 2 s, fade 1 s, off 2 s.
    CLightSource* p = Add(R"(<light day="false" blinkAppear="1" blinkOn="2" blinkFade="1" blinkOff="2"/>)");
    // The blink clock does not advance here: the first factor recorded below is 0.25, one step of
    // 0.25 s into the 1 s rise.
    p->Update(); // takes the light
    SetGameFrameTime(0.25f);
    std::vector<float> factors;
    // 28 steps of 0.25 s make 7 s, one whole cycle of 6 s and the first second of the next. Step
    // 12 is at 3.25 s, a quarter into the fade, so the factor is 0.75; step 24 is at 6.25 s, which
    // is 0.25 s into the new rise.
    for (int32_t i = 0; i < 28; ++i)
    {
        p->Update();
        factors.push_back(p->GetLastFactor());
    }
    const struct
    {
        int32_t nStep; // after (n + 1) x 0.25 s
        float fFactor;
    } kCases[] = {{0, 0.25f}, {1, 0.5f},  {3, 1.0f},  {8, 1.0f},  {11, 1.0f},
                  {12, 0.75f}, {14, 0.25f}, {15, 0.0f}, {22, 0.0f}, {23, 0.0f} /* the cycle restarts dark */,
                  {24, 0.25f}, {26, 0.75f}};
    for (const auto& c : kCases)
        EXPECT_NEAR(factors[size_t(c.nStep)], c.fFactor, 1e-4f) << c.nStep;

    // Without an off time it never blinks.
    CLightSource* q = Add(R"(<light day="false" blinkAppear="1" blinkOn="2" blinkFade="1"/>)");
    // The first Update takes the light and the second works out the factor. A blinking source
    // would still be rising here, so 1 shows that the cycle is off.
    q->Update();
    q->Update();
    EXPECT_FLOAT_EQ(q->GetLastFactor(), 1.0f);

    // With the day: the night factor.
    m_effects.fNight = 0.75f;
    CLightSource* d = Add("<light/>");
    d->Update();
    d->Update();
    EXPECT_FLOAT_EQ(static_cast<const CFakeEffects::SLight*>(d->GetPoolLight())->fFactor, 0.75f);
    EXPECT_FLOAT_EQ(static_cast<const CFakeEffects::SLight*>(d->GetPoolLight())->fIntensity, 0.75f * 1.5f);
}

// Tests the curve without a source or a pool. The times fall in the rise (up to 1 s), the lit part
// (to 3 s), the fade (to 4 s) and the dark part (to 6 s); 3.5 s is halfway through the fade and
// gives 0.5.
TEST(LightBlink, FactorOverOneCycle)
{
    for (const auto& [t, f] : {std::pair{0.5f, 0.5f}, {1.0f, 1.0f}, {2.9f, 1.0f}, {3.5f, 0.5f}, {4.0f, 0.0f},
                               {5.9f, 0.0f}})
        EXPECT_NEAR(LightBlinkFactor(t, 1.0f, 2.0f, 1.0f, 2.0f), f, 1e-5f) << t;
}
} // namespace
