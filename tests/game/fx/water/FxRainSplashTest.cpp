// Rain splashes on characters: the burst period between light and full rain, nothing below rain level 0.15,
// half brightness at night, a missing attachment point at the origin, and one job per listed character on
// the job workers for 0, 1 and 4 characters, each drawing its own splashes.
#include "game/fx/water/FxRainSplash.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/render/frame/draw/DrawList.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/levels/level/CharacterMessage.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Checks the rain splash records of characters in two ways: one record stepped by hand through its
// prepare and update calls, and whole characters handled by the job workers. Each test character
// owns a record with the player's rows and hands its address to the base class, which is how the
// scheduled jobs reach it. Characters count for a frame only after they join the living list and
// the lists are swapped, and their records may be read once the jobs have been waited for. The
// character lists, splash switch, rain level and frame time are shared state, so the tests put
// them back.
class CSplashCharacter : public CCharacterMessage
{
public:
    CSplashCharacter()
    {
        SCharacterRainSplash::Init(&m_Splash);
        AddPlayerRainSplashRows(&m_Splash);
        SetRainSplash(&m_Splash);
    }
    ~CSplashCharacter() override
    {
        // Detached before the rows are freed, so the base class is never left pointing at a dead
        // record.
        SetRainSplash(nullptr);
        SCharacterRainSplash::Free(&m_Splash);
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    void EntityGetPosition(SEntityPosition*) override {}
    SCharacterRainSplash m_Splash;
};

class FxRainSplashTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        // A fixed seed makes the random ages and positions the same on each run.
        RandomSeed(3);
        SCharacterRainSplash::Init(&m_Record);
        CCharacterMessage::ResetCharacterLists();
        // The swap after the reset makes the cleared list the one the frame reads, so no character
        // from an earlier test is seen.
        CCharacterMessage::SwapFrameLists();
    }
    void TearDown() override
    {
        SCharacterRainSplash::Free(&m_Record);
        // The job test expects the switch to be off when it starts.
        SetCharacterRainSplashes(false);
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        FxPoolFixture::TearDown();
    }
    SCharacterRainSplash m_Record;
};

TEST_F(FxRainSplashTest, SplashesBurstEveryPeriodAndShowOnlyTheirFirstFortiethOfASecond)
{
    EXPECT_FLOAT_EQ(SCharacterRainSplash::RespawnPeriod(1.0f), 0.4f) << "full rain: always visible";
    EXPECT_FLOAT_EQ(SCharacterRainSplash::RespawnPeriod(0.15f), 0.9f) << "light rain";

    // No mesh: the point is the identity's origin raised by the height offset.
    ASSERT_TRUE(SCharacterRainSplash::AddRow(&m_Record, "SK_Nowhere", 15.0f, 2));
    // An unknown attachment name does not refuse the row; it is kept with helper -1.
    EXPECT_EQ(m_Record.m_pRows[0].m_nHelper, -1);
    // The frame values are rain level, night share and time step. Rain 0.1 is under the 0.15
    // threshold, so the 0.05 step must not age anything.
    SCharacterRainSplash::PrepareFrame(&m_Record, SRainSplashFrame{0.1f, 0.0f, 0.05f});
    for (int32_t i = 0; i < 2; ++i)
    {
        const CFxParticleDesc& d = m_Record.m_apSplashes[0][i].m_Desc;
        EXPECT_GE(d.m_fAge, 0.4f) << "a new record shows nothing before its first respawn";
        EXPECT_LE(d.m_fAge, 1.3f);
        // The height offset of 15 is scattered by up to 10 either way; the extra 0.01 allows for
        // rounding.
        EXPECT_NEAR(d.m_vPos[1], 15.0f, 10.01f);
    }
    const float fAge = m_Record.m_apSplashes[0][0].m_Desc.m_fAge;
    SCharacterRainSplash::Update(&m_Record);
    EXPECT_FLOAT_EQ(m_Record.m_apSplashes[0][0].m_Desc.m_fAge, fAge) << "below 0.15 the ages stand still";

    // Full rain by day, then at night: a fresh burst is 90 grey by day, 45 at full night.
    for (float fNight : {0.0f, 1.0f})
    {
        SRainSplashSprite& s = m_Record.m_apSplashes[0][0];
        // At full rain the period is 0.4, so 0.399 plus the 0.001 step reaches it and the age
        // wraps to 0.
        s.m_Desc.m_fAge = 0.4f - 0.001f; // bursts on this update
        SCharacterRainSplash::PrepareFrame(&m_Record, SRainSplashFrame{1.0f, fNight, 0.001f});
        SCharacterRainSplash::Update(&m_Record);
        EXPECT_NEAR(s.m_Desc.m_fAge, 0.0f, 1e-5f);
        EXPECT_NEAR(s.m_Desc.m_Color[0], fNight == 0.0f ? 90 : 45, 1) << fNight;
    }
    // Ten rows at most.
    for (int32_t n = 1; n < SCharacterRainSplash::kMaxRows; ++n)
        EXPECT_TRUE(SCharacterRainSplash::AddRow(&m_Record, "SK_Head", 15.0f, 2));
    // The row added at the start counts too, so the loop from 1 has filled the table and this one
    // is refused.
    EXPECT_FALSE(SCharacterRainSplash::AddRow(&m_Record, "SK_Head", 15.0f, 2));
    EXPECT_FALSE(SCharacterRainSplash::AddRow(&m_Record, "SK_Head", 15.0f, 0));
}

TEST_F(FxRainSplashTest, OneJobPerListedCharacterRunsOnTheWorkersBeforeTheFramesWait)
{
    // Four workers allocate from the frame arena and record draws at the same time, so both need
    // their locks before any job runs.
    MorvaEngine::GetFrameArena()->AttachLock();
    DrawList::EnableLock();
    CFX_Meteo* pMeteo = CFX_Meteo::Create();
    ASSERT_NE(pMeteo, nullptr);
    // Full rain fixes the respawn period at 0.4, which the age check below relies on.
    pMeteo->m_fRainLevelReturnValue = 1.0f;
    CFxManager::Get().SetFrameTime(0.1f, false);
    // A first draw on this thread makes the quad family's semantics known before the workers draw.
    CFxParticleDesc warm{};
    CFxParticleDesc::Init(&warm);
    CFxParticleDesc::Draw(&warm, 0);
    CJobManager jobs(4);
    EXPECT_EQ(ScheduleRainSplashJobs(), 0) << "the switch is off until the rain is made";
    SetCharacterRainSplashes(true);
    for (int32_t nCharacters : {0, 1, 4})
    {
        // The base class holds the address of each character's record, so the characters live on
        // the heap and stay put while the vector grows.
        std::vector<std::unique_ptr<CSplashCharacter>> characters;
        for (int32_t i = 0; i < nCharacters; ++i)
        {
            characters.push_back(std::make_unique<CSplashCharacter>());
            characters.back()->AddToLivingList();
        }
        // Publishes the characters just added; the scheduler counts the swapped list.
        CCharacterMessage::SwapFrameLists();
        std::vector<float> before;
        for (const auto& c : characters)
            before.push_back(c->m_Splash.m_apSplashes[6][1].m_Desc.m_fAge);
        const uint32_t nCommandsBefore = DrawList::Get()->GetRefusedCommands();
        EXPECT_EQ(ScheduleRainSplashJobs(), nCharacters);
        // The ages may be read, and the characters destroyed at the end of the pass, only after
        // the workers are done.
        jobs.WaitAll();
        for (size_t i = 0; i < characters.size(); ++i)
        {
            const SCharacterRainSplash& r = characters[i]->m_Splash;
            EXPECT_EQ(r.m_nRows, 7) << "head, shoulders, arms, forearms";
            const float fAfter = r.m_apSplashes[6][1].m_Desc.m_fAge;
            // One period is taken off at most: an age of 1.0 becomes 1.1 and then 0.7, while 0.25
            // becomes 0.35 and stays.
            const float fAged = before[i] + 0.1f;
            EXPECT_NEAR(fAfter, fAged >= 0.4f ? fAged - 0.4f : fAged, 1e-4f) << "aged by the frame, respawned at 0.4";
        }
        // An unchanged count means the draw list turned away none of the workers' draws.
        EXPECT_EQ(DrawList::Get()->GetRefusedCommands(), nCommandsBefore);
        // Emptied while the characters still exist, so neither list keeps a pointer to a destroyed
        // one.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
    }
    CFxManager::Get().SetFrameTime(0.0f, false);
    CFX_Meteo::Destroy();
}
} // namespace
