// The camp-attack overlay: the narrator's lines at the start, the half and the last quarter of an attack
// and at its end, the sounds, the time left never below 00:00, and voice keys that stay in their folder.
#include "ui/TestMenuList.h"
#include "ui/hud/HudCampAttack.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Runs the overlay on a clock that moves only when a test moves it, and collects the voices and
// sounds it asks for. The fixture's hooks read the time from this record and append to it, so a
// test steps time with Run(), or calls the overlay directly, and then compares the phase and the
// lists. The record must be reachable through s_pCamp for as long as the hooks are installed,
// which sets the order in SetUp() and TearDown().
struct SCampRecord
{
    double dNow = 1000.0;
    std::vector<std::string> voices;
    std::vector<int32_t> sounds;
};
// The hook lambdas capture nothing, so they reach the running test's record through this pointer.
SCampRecord* s_pCamp = nullptr;

class HudCampAttackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPreviousMenus = SetMenuList(&m_menus);
        ASSERT_TRUE(m_menus.Register(CHUDCampAttack::kMenuIndex, CHUDCampAttack::CreateScreen()));
        s_pCamp = &m_record;
        CHUDCampAttack::SShellHooks hooks;
        hooks.pfnNow = [] { return s_pCamp->dNow; };
        hooks.pfnPlayVoice = [](const char* p) { s_pCamp->voices.emplace_back(p); };
        // A fixed digit makes the chosen voice file predictable; Voice() ends its names with the
        // same 2.
        hooks.pfnRandomDigit = [] { return int32_t(2); };
        m_previousHooks = CHUDCampAttack::SetShellHooks(hooks);
        m_pPreviousSounds = CGameMenu::SetSoundPlayer([](int32_t n) { s_pCamp->sounds.push_back(n); });
        ASSERT_EQ(m_menus.PushMenu(CHUDCampAttack::kMenuIndex, 0, 1), CEIHM_MenuList::kDone);
    }
    void TearDown() override
    {
        // The sound player and hooks are replaced before s_pCamp is cleared, because they
        // dereference it without a check.
        CGameMenu::SetSoundPlayer(m_pPreviousSounds);
        CHUDCampAttack::SetShellHooks(m_previousHooks);
        s_pCamp = nullptr;
        SetMenuList(m_pPreviousMenus);
    }
    static CHUDCampAttack& Overlay() { return *CHUDCampAttack::Get(); }
    // The game clock runs that many seconds, one menus' update a second.
    void Run(int32_t nSeconds)
    {
        for (int32_t n = 0; n < nSeconds; ++n)
        {
            // The clock moves before the update, so each update sees the new second. Whole steps
            // keep the time left at exact values such as 30 or 15, where the thresholds are
            // tested.
            m_record.dNow += 1.0;
            m_menus.Update(1.0f);
        }
    }
    static std::string Voice(const char* pSuffix)
    {
        // Voice("START_0") gives "Voices/TEXT_WDM2_CAMP_ATTACK_BARSK_START_02.ogg".
        return std::string("Voices/TEXT_WDM2_CAMP_ATTACK_BARSK_") + pSuffix + "2.ogg";
    }

    menutest::CTestMenuList m_menus;
    SCampRecord m_record;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
    CHUDCampAttack::SShellHooks m_previousHooks;
    CGameMenu::SoundPlayer m_pPreviousSounds = nullptr;
};

TEST_F(HudCampAttackTest, TheOverlayIsOpenAtOnceAndNeverBlocks)
{
    EXPECT_EQ(Overlay().GetState(), e_MenuState_Open);
    EXPECT_FALSE(Overlay().IsBlocking());
    EXPECT_FALSE(m_menus.IsAnyOpenMenuBlocking());
}

// An attack of 60 s: the start line and sound, the half line when 29 s are left (less than 30), the last
// quarter's when 14 s are left, each once; the phase falls back to none once the end time has passed.
TEST_F(HudCampAttackTest, ASixtySecondAttackSpeaksAtTheStartTheHalfAndTheLastQuarterOnce)
{
    // StartAttack() takes the end as a time on the clock, not a duration: 1000 + 60 = 1060. The
    // start line and sound come from this call, before any update.
    Overlay().StartAttack(m_record.dNow + 60.0);
    EXPECT_EQ(Overlay().GetPhase(), CHUDCampAttack::e_PhaseAttack);
    EXPECT_EQ(m_record.voices, std::vector<std::string>{Voice("START_0")});
    EXPECT_EQ(m_record.sounds, std::vector<int32_t>{CHUDCampAttack::kSoundAttackStart});

    Run(30);
    EXPECT_EQ(m_record.voices.size(), 1u) << "30 s left is not less than half";
    Run(1);
    ASSERT_EQ(m_record.voices.size(), 2u);
    EXPECT_EQ(m_record.voices[1], Voice("FIRST_QUARTER_0"));
    Run(14);
    EXPECT_EQ(m_record.voices.size(), 2u) << "15 s left is not less than a quarter";
    Run(1);
    ASSERT_EQ(m_record.voices.size(), 3u);
    EXPECT_EQ(m_record.voices[2], Voice("LAST_QUARTER_0"));
    // 30 + 1 + 14 + 1 + 14 = 60 s have now run, so the clock stands exactly on the end time and
    // the attack still counts as running. One more second ends it.
    Run(14);
    EXPECT_EQ(m_record.voices.size(), 3u);
    EXPECT_EQ(Overlay().GetPhase(), CHUDCampAttack::e_PhaseAttack) << "the end time itself has not passed";
    Run(1);
    EXPECT_EQ(Overlay().GetPhase(), CHUDCampAttack::e_PhaseNone);
    EXPECT_EQ(m_record.voices.size(), 3u);
}

// The end: its sounds and the narrator's line by the result and the camp's share; the banner lasts 10.75 s.
TEST_F(HudCampAttackTest, TheEndSpeaksTheLineOfTheResultAndTheCampsState)
{
    // Result 3 is a victory, whose line depends on the camp's share: 0.75 is good, 0.5 and 0.25
    // are both medium, 0.1 is low. Results 1 and 2 are defeats, each with its own line but the
    // same sound.
    const struct
    {
        int32_t nResult;
        float fShare;
        const char* pLine; // null: none
        int32_t nResultSound;
    } kCases[] = {
        {3, 0.75f, "END_VICTORY_GOOD_STATE_0", 345},   {3, 0.5f, "END_VICTORY_MEDIUM_STATE_0", 345},
        {3, 0.25f, "END_VICTORY_MEDIUM_STATE_0", 345}, {3, 0.1f, "END_VICTORY_LOW_STATE_0", 345},
        {3, 0.0f, nullptr, 345},                       {1, 0.0f, "END_DEFEAT_PV_0", 346},
        {2, 0.4f, "END_DEFEAT_EMITTER_0", 346},
    };
    for (const auto& c : kCases)
    {
        m_record.voices.clear();
        m_record.sounds.clear();
        Overlay().SetCampRatio(c.fShare);
        // No attack was started, and from the second case on the previous banner is still up; each
        // call must still begin a fresh result phase.
        Overlay().EndAttack(c.nResult);
        EXPECT_EQ(Overlay().GetPhase(), CHUDCampAttack::e_PhaseResult);
        EXPECT_DOUBLE_EQ(Overlay().GetEndTime(), m_record.dNow + CHUDCampAttack::kBannerSeconds);
        // All three sounds, the banner's end included, are requested within EndAttack() itself and
        // in this order, as no update has run yet.
        const std::vector<int32_t> sounds = {CHUDCampAttack::kSoundAttackEnd, c.nResultSound,
                                             CHUDCampAttack::kSoundBannerEnd};
        EXPECT_EQ(m_record.sounds, sounds) << c.nResult << " " << c.fShare;
        const std::vector<std::string> voices = c.pLine ? std::vector<std::string>{Voice(c.pLine)} : std::vector<std::string>{};
        EXPECT_EQ(m_record.voices, voices) << c.fShare << ": a victory with nothing left of the camp has no line";
    }
    // 10 s is inside the banner's 10.75 s and 11 s is past it.
    Run(10);
    EXPECT_EQ(Overlay().GetPhase(), CHUDCampAttack::e_PhaseResult);
    Run(1);
    EXPECT_EQ(Overlay().GetPhase(), CHUDCampAttack::e_PhaseNone);

    // 4 is not a known result: it is logged as refused and must not bring the banner back.
    const std::string log = testsupport::CaptureLog([&] { Overlay().EndAttack(4); });
    EXPECT_NE(log.find("refused"), std::string::npos);
    EXPECT_EQ(Overlay().GetPhase(), CHUDCampAttack::e_PhaseNone);
}

TEST_F(HudCampAttackTest, TheTimeLeftNeverGoesBelowZero)
{
    const struct
    {
        double dLeft;
        const char* pText;
    } kCases[] = {{61.9, " 01:01"}, {59.0, " 00:59"}, {0.4, " 00:00"}, {-3.0, " 00:00"}, {NAN, " 00:00"}};
    for (const auto& c : kCases)
    {
        char sz[32];
        CHUDCampAttack::FormatTimeLeft(c.dLeft, sz, int32_t(sizeof(sz)));
        EXPECT_STREQ(sz, c.pText) << c.dLeft;
    }
}

TEST_F(HudCampAttackTest, TheCampShareAndTheEmitterStateFollowTheirThresholds)
{
    // A value on a boundary belongs to the lower band: 0.99 and 0.75 give different texts, as do
    // 0.75 and 0.5. The top text needs a full 1.0, while 0.25 and 0.01 share one, and zero or less
    // gives the last.
    const struct
    {
        float fRatio;
        int32_t nText;
    } kEmitter[] = {{1.0f, 0x10235F5}, {0.99f, 0x10235F4}, {0.75f, 0x10235F3}, {0.5f, 0x10235F2},
                    {0.25f, 0x10235F1}, {0.01f, 0x10235F1}, {0.0f, 0x10235F0}, {-1.0f, 0x10235F0}};
    for (const auto& c : kEmitter)
        EXPECT_EQ(CHUDCampAttack::EmitterStateText(c.fRatio), c.nText) << c.fRatio;
    EXPECT_FLOAT_EQ(CHUDCampAttack::CampShare(1.0f), 1.0f);
    // The upper half of the ratio is stretched over 0 to 1: (0.75 - 0.5) x 2 = 0.5. At 0.5 or
    // below, and for NaN, the share is 0.
    EXPECT_FLOAT_EQ(CHUDCampAttack::CampShare(0.75f), 0.5f);
    EXPECT_FLOAT_EQ(CHUDCampAttack::CampShare(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(CHUDCampAttack::CampShare(0.0f), 0.0f) << "no building life at all";
    EXPECT_FLOAT_EQ(CHUDCampAttack::CampShare(NAN), 0.0f);
}

// A voice key is a file name inside "Voices/": one holding a separator or ".." names no file.
TEST_F(HudCampAttackTest, AVoiceKeyThatLeavesItsFolderNamesNoFile)
{
    const struct
    {
        const char* pKey;
        const char* pPath; // null: refused
    } kCases[] = {{"TEXT_LINE_1", "Voices/TEXT_LINE_1.ogg"},
                  {"../options", nullptr},
                  {"a/b", nullptr},
                  {"a\\b", nullptr},
                  {"a..b", nullptr},
                  {nullptr, nullptr}};
    for (const auto& c : kCases)
    {
        // The buffer is filled beforehand so that a refusal can be seen to leave it untouched.
        char sz[64] = "unchanged";
        EXPECT_EQ(CHUDCampAttack::MakeVoicePath(c.pKey, sz, int32_t(sizeof(sz))), c.pPath != nullptr)
            << (c.pKey ? c.pKey : "null");
        EXPECT_STREQ(sz, c.pPath ? c.pPath : "unchanged");
    }
    // "Voices/TEXT_LONG_KEY.ogg" needs 24 characters and a terminator, more than these 12 bytes.
    char szSmall[12];
    EXPECT_FALSE(CHUDCampAttack::MakeVoicePath("TEXT_LONG_KEY", szSmall, int32_t(sizeof(szSmall))))
        << "a path that does not fit is refused, not cut";
}
} // namespace
