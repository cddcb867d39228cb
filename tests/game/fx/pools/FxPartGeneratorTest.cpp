// The particle generator: idle until configured, emitting at its rate once events 1550-1552 set it up, a
// full sprite list skipping a tick, its sprites moving, growing and fading, script values brought into
// range, and its debug-menu entries.
#include "game/fx/pools/FxPartGenerator.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/fx/FxManager.h"
#include "support/LogCapture.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Places a generator at the centre of view 0's sphere and drives it by hand. Events go in through
// Send, each Update call stands for one frame of 0.05 s, and the sprites it emits are counted in
// the pool's sprite list.
class FxPartGeneratorTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        // A fixed seed makes the random variation of the sprites repeat from run to run; the
        // checks on them still allow a tolerance.
        RandomSeed(3);
        CFxManager::Get().SetFrameTime(0.05f, false);
        m_Generator.Reset();
        m_Generator.m_vPosition = SVec3(0, 0, 0);
        const float aCentre[3] = {0, 0, 0};
        SetViewSphere(0, aCentre, 1000.0f);
    }
    void TearDown() override
    {
        ClearViews();
        FxPoolFixture::TearDown();
    }
    void Send(uint32_t nId, std::initializer_list<int64_t> args)
    {
        SWorldEvent e;
        e.m_nId = nId;
        e.m_aArgs[0] = 1; // the instance id
        // Slot 0 holds the instance id, so the values start at slot 1 and the count includes the
        // id: the eight values of a configure event give an argument count of 9.
        uint32_t n = 1;
        for (int64_t a : args)
            e.m_aArgs[n++] = uint64_t(a);
        e.m_nArgCount = n;
        EXPECT_FALSE(m_Generator.HandleMessage(&e));
    }
    int32_t Sprites() { return m_pPool->GetCount(CFxParticles::e_ListSprites); }
    CFX_PartGenerator m_Generator;
};

TEST_F(FxPartGeneratorTest, IdleUntilConfiguredThenOneSpriteEachPeriodStraightUpWithoutAGuideLine)
{
    for (int i = 0; i < 20; ++i)
        m_Generator.Update();
    EXPECT_EQ(Sprites(), 0) << "no texture yet";
    EXPECT_FLOAT_EQ(m_Generator.m_vDirection[1], 1.0f) << "no guide line: straight up from the instance";

    // Texture, additive, 10 a second, 1 s life, speed 100, size 10 to 30, no spread.
    Send(CFX_PartGenerator::kEventConfigure, {0x10000, 0, 10, 100, 100, 10, 30, 0});
    Send(CFX_PartGenerator::kEventFades, {100, 20, 50});
    Send(CFX_PartGenerator::kEventColour, {200, 100, 50});
    // The event stores the value as sent. The limit of 128 for additive colours is applied later,
    // by Update, as the check after the loop shows.
    EXPECT_EQ(m_Generator.m_nRed, 200);
    for (int i = 0; i < 30; ++i) // 1.5 s: one each third frame (the timer must pass 0.1 s)
        m_Generator.Update();
    EXPECT_EQ(Sprites(), 10);
    EXPECT_EQ(m_Generator.m_nRed, 128) << "additive colours above 128 are lowered";
    const SFxSprite* p = m_pPool->GetSprite(0);
    EXPECT_EQ(p->m_nTexture, 0x10000);
    EXPECT_EQ(p->m_nTransparency, 5);
    EXPECT_EQ(p->m_Color[3], 255);
    EXPECT_NEAR(p->m_fLife, 1.0f, 0.15f);

    // Its update: moves speed x 0.8 units a second along the direction, grows, fades in then holds.
    SFxSprite* s = m_pPool->GetSprite(0);
    // The age ratio is set by hand because the pool's own pass, which ages records, is not run
    // here. Halfway through its life the size is 10 + 0.5 x (30 - 10) = 20.
    s->m_fAgeRatio = 0.5f;
    const float y = s->m_vPos[1];
    PartGeneratorParticleUpdate(s);
    // In one frame of 0.05 s, 80 units a second make 4 units; the margin of 0.8 leaves room for
    // the random part.
    EXPECT_NEAR(s->m_vPos[1] - y, 80.0f * 0.05f, 0.8f) << "speed 100: 80 units a second";
    EXPECT_NEAR(s->m_fSize, 20.0f, 3.0f);
    EXPECT_GT(s->m_Color[0], 90) << "holding between its fades";
    s->m_fAgeRatio = 0.99f;
    PartGeneratorParticleUpdate(s);
    EXPECT_LT(s->m_Color[0], 10) << "faded to black";
}

TEST_F(FxPartGeneratorTest, AFullSpriteListSkipsTheTickAndTheTimerRestarts)
{
    // At 1000 a second the period is 0.001 s, far below the 0.05 s frame, so a sprite is due at
    // every Update.
    Send(CFX_PartGenerator::kEventConfigure, {0x10000, 1, 1000, 100, 0, 10, 10, 0});
    // Takes records until the pool refuses, which leaves the generator no room.
    while (m_pPool->AllocSprite())
    {
    }
    const int32_t nFull = Sprites();
    m_Generator.Update();
    EXPECT_EQ(Sprites(), nFull);
    EXPECT_FLOAT_EQ(m_Generator.m_fTimer, 0.0f) << "restarted though nothing came";
    // With room again, the next Update emits at once: the restarted timer gains 0.05 s, more than
    // the period.
    m_pPool->Clear();
    m_Generator.Update();
    EXPECT_EQ(Sprites(), 1) << "frequency 1000 still emits at most one a frame";
    EXPECT_EQ(m_pPool->GetSprite(0)->m_nTransparency, 4) << "alpha mode";
}

TEST_F(FxPartGeneratorTest, ScriptValuesOutOfRangeAreClampedAndABadTextureLeavesItIdle)
{
    const std::string log = testsupport::CaptureLog(
        [&] { Send(CFX_PartGenerator::kEventConfigure, {0x20005, 0, 10, 100, 100, 10, 30, 0}); });
    EXPECT_EQ(m_Generator.m_nTexture, -1) << "not a texture of the effect bank";
    EXPECT_NE(log.find("not in the effect bank"), std::string::npos);
    for (int i = 0; i < 10; ++i)
        m_Generator.Update();
    EXPECT_EQ(Sprites(), 0);

    // Frequency, life and start size are sent negative and the spread above 100. Life and start
    // size are already in range before any Update; frequency and widening are checked after one.
    Send(CFX_PartGenerator::kEventConfigure, {0x10000, 0, -5, -100, 100, -10, 30, 150});
    EXPECT_FLOAT_EQ(m_Generator.m_fLife, 0.0f) << "negative: 0";
    EXPECT_FLOAT_EQ(m_Generator.m_fStartSize, 0.0f);
    m_Generator.Update();
    EXPECT_FLOAT_EQ(m_Generator.m_fFrequency, 1.0f) << "frequency 0 behaves as 1 a second";
    EXPECT_FLOAT_EQ(m_Generator.m_fWidening, 1.0f) << "a spread above 100 becomes 1";
    Send(CFX_PartGenerator::kEventFades, {300, 15, 50});
    m_Generator.Update();
    EXPECT_FLOAT_EQ(m_Generator.m_fAlpha, 100.0f);
}

TEST_F(FxPartGeneratorTest, Event1553PutsTheTuningEntriesInTheDebugMenuAndTheyGoWithTheGenerator)
{
    // Counts the generator entries among the menu's lines. The lines are built in menu mode, so
    // the mode is switched for the count and then put back. Only the first 100 lines are looked
    // at.
    auto count = [] {
        CDebugMenu& menu = GetDebugMenu();
        const int32_t nMode = menu.GetMode();
        menu.SetMode(CDebugMenu::e_ModeMenu);
        static CDebugMenu::SLine s_aLines[100];
        const int32_t n = menu.BuildLines(s_aLines, 100);
        int32_t nFx = 0;
        for (int32_t i = 0; i < n; ++i)
            nFx += std::string(s_aLines[i].m_sText).find("FXPART : ") != std::string::npos ? 1 : 0;
        menu.SetMode(nMode);
        return nFx;
    };
    // The checks compare with this starting count, so entries that are already in the menu do not
    // matter.
    const int32_t nBefore = count();
    {
        // The inner scope ends the generator's life before the last count, so its destructor has
        // to have removed the entries by then.
        CFX_PartGenerator generator;
        generator.Reset();
        SWorldEvent e;
        e.m_nId = CFX_PartGenerator::kEventDebugMenu;
        e.m_nArgCount = 1;
        generator.HandleMessage(&e);
        EXPECT_EQ(count(), nBefore + 12) << "nine values and three colour components";
        // A repeated event must not add the entries again, which would give 24 more than before.
        generator.HandleMessage(&e);
        EXPECT_EQ(count(), nBefore + 12) << "once";
    }
    EXPECT_EQ(count(), nBefore) << "the entries leave with their generator";
}
} // namespace
