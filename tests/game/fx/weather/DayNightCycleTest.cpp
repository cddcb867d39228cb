// The level's day-and-night clock: the hour from the clock, the start hour and the offsets; the day length's
// refusal; the clock packet and the camp save's "nightDayInfo", taken once a level.
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/DayNightLighting.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/data/config/GameConfig.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
// A refused day length fails the calling test through the EXPECT, yet a cycle still comes back.
// The start is written as a clock reading, so 800 is 8:00 and 2200 is 22:00. The cycle runs from
// the moment it is made, which is why the tests can step it at once and set m_bRunning only to
// stop it.
CDayNightCycle MakeCycle(float fDayLength, int32_t nStartHHMM)
{
    CDayNightCycle c;
    EXPECT_TRUE(c.SetDayLength(fDayLength));
    c.SetStartHourHHMM(nStartHHMM);
    return c;
}

TEST(DayNightCycle, TheHourFollowsTheClockTheStartHourAndTheOffsets)
{
    CDayNightCycle c = MakeCycle(600.0f, 800);
    // 150 s out of 600 s is a quarter of 24 hours, so 6 hours are added to the start: 8 + 6 = 14.
    c.Step(150.0f);
    EXPECT_FLOAT_EQ(c.GetHour(), 14.0f) << "a quarter of a 600 s day from 8:00";
    // The clock now stands for exactly one day length: 8 + 24 = 32 hours, which reads as 8 again.
    c.Step(450.0f);
    EXPECT_FLOAT_EQ(c.GetHour(), 8.0f) << "a whole day later";
    c.Step(1.0f);
    EXPECT_LT(c.m_dClock, 600.0) << "the clock wraps as soon as it passes the day length";
    c.m_bRunning = false;
    EXPECT_FLOAT_EQ(c.GetHour(), 8.0f) << "a stopped clock shows the start hour";
    // The clock is stopped, so the hour is the sum of the three fields brought into the day: 20 +
    // 6 = 26 gives 2, and 1 - 3 = -2 gives 22. A sum of 24 stays 24 and does not become 0, and 48
    // also comes down to 24. An fHour of -1 marks a row without an exact answer: 3e38 only has to
    // land within the day.
    struct SCase
    {
        float fStart, fOffset, fGameOffset, fHour;
    } cases[] = {
        {20.0f, 0.0f, 6.0f, 2.0f}, {20.0f, 0.0f, 4.0f, 24.0f}, {1.0f, -3.0f, 0.0f, 22.0f},
        {12.0f, 1.5f, 0.5f, 14.0f}, {24.0f, 24.0f, 0.0f, 24.0f}, {3e38f, 0.0f, 0.0f, -1.0f},
    };
    for (const SCase& k : cases)
    {
        c.m_fStartHour = k.fStart, c.m_fHourOffset = k.fOffset, c.m_fHourOffsetGame = k.fGameOffset;
        if (k.fHour >= 0.0f)
        {
            EXPECT_FLOAT_EQ(c.GetHour(), k.fHour) << k.fStart << " + " << k.fOffset << " + " << k.fGameOffset;
        }
        EXPECT_GE(c.GetHour(), 0.0f);
        EXPECT_LE(c.GetHour(), 24.0f);
    }
    // The last two digits are minutes: 18 + 30 / 60 = 18.5.
    EXPECT_FLOAT_EQ(CDayNightCycle::StartHourOfHHMM(1830), 18.5f);
    // The distance runs forward from the second hour to the first, across midnight if need be:
    // from 22 to 2 is 4 hours, from 2 to 22 is 20. Swapping the arguments changes the result.
    EXPECT_FLOAT_EQ(HourDistance(2.0f, 22.0f), 4.0f);
    EXPECT_FLOAT_EQ(HourDistance(22.0f, 2.0f), 20.0f);
}

TEST(DayNightCycle, AnUnusableDayLengthIsRefusedAndThePreviousKept)
{
    CDayNightCycle c = MakeCycle(600.0f, 800);
    // NaN and infinity need their own entries: NaN compares false with everything, and infinity
    // passes a plain test for being above zero.
    for (const float f : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        EXPECT_FALSE(c.SetDayLength(f)) << f;
        EXPECT_FLOAT_EQ(c.m_fDayLength, 600.0f) << f;
    }
    // The hour must still be worked out from the kept 600 s, as 8 + 24 * 150 / 600.
    c.Step(150.0f);
    EXPECT_FLOAT_EQ(c.GetHour(), 14.0f);
}

TEST(DayNightCycle, AClockPacketIsTakenWholeAndALaterSaveChangesNothing)
{
    // The host reads 8 + 6 + 1 = 15 while the peer starts at 22, so an ignored packet cannot pass
    // for one that was taken. Both get a 600 s day because the packet holds the clock and three
    // hour values, but not the day length.
    CDayNightCycle host = MakeCycle(600.0f, 800);
    host.Step(150.0f);
    host.m_fHourOffsetGame = 1.0f;
    float aPacket[4];
    host.WriteClockPacket(aPacket);

    CDayNightCycle peer = MakeCycle(600.0f, 2200);
    // Each row spoils a single value and leaves the other three usable, so one bad value must be
    // enough to refuse the whole packet.
    const float aBad[][4] = {{-1.0f, 8.0f, 0.0f, 0.0f},
                             {std::numeric_limits<float>::quiet_NaN(), 8.0f, 0.0f, 0.0f},
                             {10.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f}};
    for (const auto& bad : aBad)
        EXPECT_FALSE(peer.ReadClockPacket(bad));
    EXPECT_FLOAT_EQ(peer.GetHour(), 22.0f) << "refused packets change nothing";
    // A refused packet must leave the flag down, or a later save would be skipped although no
    // clock had been taken.
    EXPECT_FALSE(peer.m_bSynchronised);
    ASSERT_TRUE(peer.ReadClockPacket(aPacket));
    EXPECT_FLOAT_EQ(peer.GetHour(), host.GetHour());
    EXPECT_TRUE(peer.m_bSynchronised);

    tinyxml2::XMLDocument doc;
    // This save would put the peer at 3:00, well away from the host's 15:00, so reading it would
    // show.
    ASSERT_EQ(doc.Parse("<camp><nightDayInfo clock=\"0\" startHour=\"3\" hourOffset=\"0\" hourOffsetGame=\"0\"/></camp>"),
              tinyxml2::XML_SUCCESS);
    peer.LoadXml(doc.RootElement(), nullptr);
    EXPECT_FLOAT_EQ(peer.GetHour(), host.GetHour()) << "the peer's clock came first: the save is not read";
}

// After a camp save and load, a clock packet with an hour outside the save's range (-24..48) is refused whole;
// one with a clock of several days is taken as its share of the day; every packet taken keeps the hour
// within 0..24.
TEST(DayNightCycle, AClockPacketAfterASavedClockKeepsTheHourWithinTheDay)
{
    CDayNightCycle saved = MakeCycle(600.0f, 800);
    saved.Step(150.0f);
    tinyxml2::XMLDocument camp;
    // The element is written under, and read back from, whatever parent is passed in; the parent's
    // own name does not matter, being "camp" in the other tests.
    tinyxml2::XMLElement* pCamp = camp.NewElement("globalLevel");
    camp.InsertEndChild(pCamp);
    saved.SaveXml(camp, pCamp);
    CDayNightCycle peer = MakeCycle(600.0f, 2200);
    peer.LoadXml(pCamp, nullptr);
    ASSERT_FLOAT_EQ(peer.GetHour(), 14.0f);

    // 49 and -25 lie one hour outside the range, while 48 and -24 themselves are taken further
    // down. The last row would also overflow if summed as floats, since 3e38 + 3e38 is past the
    // largest float of about 3.4e38.
    const float aRefused[][4] = {{150.0f, 1e6f, 0.0f, 0.0f},  {150.0f, 8.0f, -100.0f, 0.0f},
                                 {150.0f, 8.0f, 0.0f, 49.0f}, {150.0f, -25.0f, 0.0f, 0.0f},
                                 {150.0f, 8.0f, 0.0f, -3e38f}, {150.0f, 3e38f, 3e38f, 3e38f}};
    for (const auto& bad : aRefused)
    {
        EXPECT_FALSE(peer.ReadClockPacket(bad)) << bad[1] << " " << bad[2] << " " << bad[3];
        EXPECT_FLOAT_EQ(peer.GetHour(), 14.0f) << "a refused packet changes nothing";
    }
    // The save has already synchronised the peer, yet packets are still taken: the flag holds back
    // a later save, not a later packet. Each packet replaces the clock and hours of the one
    // before. The third row is 6 - 24 - 24 + 48 = 6.
    struct SCase
    {
        float aPacket[4];
        float fHour;
    } cases[] = {
        {{5.0f * 600.0f + 150.0f, 8.0f, 0.0f, 0.0f}, 14.0f}, // five days and a quarter: a quarter of the day
        {{150.0f, 48.0f, 0.0f, 0.0f}, 6.0f},                  // 54 hours: 6:00
        {{150.0f, -24.0f, -24.0f, 48.0f}, 6.0f},
        {{600.0f, 8.0f, 0.0f, 0.0f}, 8.0f},                   // a whole day
        {{1e30f, 8.0f, 0.0f, 0.0f}, -1.0f},                   // any hour of the day
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(peer.ReadClockPacket(c.aPacket)) << c.aPacket[0];
        // The expected hour holds only before the first step, as each 200 s adds 8 hours. The
        // first row goes 14, 22, then 30, which reads as 6, so the passes also cross midnight.
        for (int i = 0; i < 3; ++i)
        {
            const float h = peer.GetHour();
            EXPECT_GE(h, 0.0f) << c.aPacket[0];
            EXPECT_LE(h, 24.0f) << c.aPacket[0];
            if (i == 0 && c.fHour >= 0.0f)
            {
                EXPECT_NEAR(h, c.fHour, 1e-3f) << c.aPacket[0];
            }
            EXPECT_LE(peer.m_dClock, double(peer.m_fDayLength)) << c.aPacket[0];
            peer.Step(200.0f);
        }
    }
}

TEST(DayNightCycle, NightDayInfoRoundTripsAndKeepsValuesForWhatIsMissingOrOutOfRange)
{
    // The hour is 18.5 + 3 for the 75 s + 0.5 - 2 = 20. All four saved values differ from those of
    // the cycle that loads them, so one lost on the way changes the result.
    CDayNightCycle saved = MakeCycle(600.0f, 1830);
    saved.Step(75.0f);
    saved.m_fHourOffset = 0.5f;
    saved.m_fHourOffsetGame = -2.0f;
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewElement("camp"));
    saved.SaveXml(doc, doc.RootElement());
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const std::string sText = printer.CStr();
    // The element is matched as text, so the attribute names, their order and the number format
    // are all fixed here; changing one fails this check even if loading still works.
    EXPECT_NE(sText.find("<nightDayInfo clock=\"75\" startHour=\"18.5\" hourOffset=\"0.5\" hourOffsetGame=\"-2\"/>"),
              std::string::npos)
        << sText;
    CDayNightCycle loaded = MakeCycle(600.0f, 800);
    loaded.LoadXml(doc.RootElement(), nullptr);
    EXPECT_FLOAT_EQ(loaded.GetHour(), saved.GetHour());
    EXPECT_TRUE(loaded.m_bSynchronised);

    // A number outside its range is brought to the nearest limit, while text that is not a finite
    // number leaves the value as it was. The clock is clamped here, not wrapped as in a packet:
    // 1e9 s gives 600, not the remainder of 400.
    struct SCase
    {
        const char* pXml;
        double dClock;
        float fStart, fOffset;
    } cases[] = {
        {"<camp/>", 0.0, 8.0f, 0.0f},                                         // no element: all kept
        {"<camp><nightDayInfo startHour=\"10\"/></camp>", 0.0, 10.0f, 0.0f},  // the rest kept
        {"<camp><nightDayInfo clock=\"-5\" hourOffset=\"1e9\"/></camp>", 0.0, 8.0f, 48.0f},
        {"<camp><nightDayInfo clock=\"1e9\" startHour=\"-1e9\"/></camp>", 600.0, -24.0f, 0.0f},
        {"<camp><nightDayInfo clock=\"nan\" startHour=\"abc\"/></camp>", 0.0, 8.0f, 0.0f},
    };
    for (const SCase& k : cases)
    {
        CDayNightCycle c = MakeCycle(600.0f, 800);
        tinyxml2::XMLDocument in;
        ASSERT_EQ(in.Parse(k.pXml), tinyxml2::XML_SUCCESS) << k.pXml;
        c.LoadXml(in.RootElement(), nullptr);
        EXPECT_DOUBLE_EQ(c.m_dClock, k.dClock) << k.pXml;
        EXPECT_FLOAT_EQ(c.m_fStartHour, k.fStart) << k.pXml;
        EXPECT_FLOAT_EQ(c.m_fHourOffset, k.fOffset) << k.pXml;
        EXPECT_TRUE(c.m_bSynchronised) << "one synchronisation a level, also without the element";
        EXPECT_GE(c.GetHour(), 0.0f);
        EXPECT_LE(c.GetHour(), 24.0f);
    }
}

// In developer mode the cycle's developer offset is the debug menu's "Decalage Heure", and the time keys
// move the game offset three hours a second, forward winning over back, kept within the day; outside
// developer mode the keys do nothing and the menu does not list the offset.
TEST(DayNightCycle, DeveloperTimeKeysMoveTheHourAndTheDeveloperOffsetIsInTheDebugMenu)
{
    // The configuration and the keyboards are process-wide, so one left behind by another test
    // would change what the keys do here.
    ASSERT_EQ(GetGameConfig(), nullptr);
    const int32_t nFloatsBefore = GetDebugMenu().GetFloatCount();
    ASSERT_EQ(CKeyboardZozUre::GetCount(), 0);
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    ASSERT_NE(pKeyboard, nullptr);
    const int nBack = KeyOfScanCode(CDayNightCycle::kTimeBackScanCode);
    const int nForward = KeyOfScanCode(CDayNightCycle::kTimeForwardScanCode);
    {
        // Without a configuration the cycle counts as outside developer mode. The forward key
        // pressed here stays down into the next block.
        CDayNightCycle plain;
        EXPECT_EQ(GetDebugMenu().GetFloatCount(), nFloatsBefore);
        pKeyboard->m_aCurrent[nForward] = 1;
        plain.Step(1.0f);
        EXPECT_EQ(plain.m_fHourOffsetGame, 0.0f) << "not a developer";
    }
    {
        SGeneralSettings settings;
        settings.SetStartValues();
        // Developer mode must be on before the cycle is made, because the menu entry is counted
        // straight after construction. The cycle is not handed the configuration; it finds the
        // live one itself.
        auto pConfig = std::make_unique<CGameConfig>(settings);
        pConfig->m_nDeveloperMode = 1;
        CDayNightCycle cycle;
        // The keys work on a stopped clock too, and stopping it keeps elapsed time out of the
        // hours below.
        cycle.m_bRunning = false;
        cycle.m_fStartHour = 12.0f;
        EXPECT_EQ(GetDebugMenu().GetFloatCount(), nFloatsBefore + 1);
        pKeyboard->m_aCurrent[nBack] = 1; // both held: forward
        cycle.Step(1.0f);
        EXPECT_FLOAT_EQ(cycle.m_fHourOffsetGame, 3.0f);
        EXPECT_FLOAT_EQ(cycle.GetHour(), 15.0f);
        pKeyboard->m_aCurrent[nForward] = 0;
        // Two seconds back take off 6 hours: 3 - 6 = -3, and adding a day gives 21.
        cycle.Step(2.0f);
        EXPECT_FLOAT_EQ(cycle.m_fHourOffsetGame, 21.0f) << "below 0: a day later";
        pKeyboard->m_aCurrent[nBack] = 0;
        cycle.Step(5.0f);
        EXPECT_FLOAT_EQ(cycle.m_fHourOffsetGame, 21.0f) << "no key held";
    }
    // The block's locals went in reverse order, so the cycle was destroyed while the configuration
    // still existed.
    EXPECT_EQ(GetDebugMenu().GetFloatCount(), nFloatsBefore) << "the cycle withdrew its entry";
    CKeyboardZozUre::DestroyAllKeyboards();
}
} // namespace
