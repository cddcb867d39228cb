// Maintenance notices: the times from owner event 342 (bad payloads refused), the notice schedule (at once,
// then at two thirds of the last notice's time, never twice within a second, held while the feed is off),
// the pop-up when the start is reached; and the order of the input devices.
#include "online/account/AccountManager.h"
#include "online/http/Maintenance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
class CRecordingShell final : public IMaintenanceShell
{
public:
    // The notices' text is not looked at: none.
    const GlyphCode* GetText(int32_t) const override { return nullptr; }
    bool IsNotificationFeedOn() const override { return m_bFeedOn; }
    void PostNotification(const GlyphCode*, int32_t nKind) override { m_Notices.push_back(nKind); }
    void OpenStartMenuPopup(int32_t nTextId) override { m_Popups.push_back(nTextId); }
    bool m_bFeedOn = true;
    std::vector<int32_t> m_Notices, m_Popups;
};

class CMaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = CMaintenance::SetShell(&m_Shell);
        CMaintenance::Get().Reset();
    }
    void TearDown() override
    {
        CMaintenance::Get().Reset();
        CMaintenance::SetShell(m_pPrevious);
    }
    static void Times(float fStart, float fEnd, int32_t nLength = 8, int32_t nId = CMaintenance::kEventId)
    {
        uint8_t aPayload[8];
        std::memcpy(aPayload, &fStart, 4);
        std::memcpy(aPayload + 4, &fEnd, 4);
        CMaintenance::Get().OnOwnerEvent(nId, aPayload, nLength);
    }
    CRecordingShell m_Shell;
    IMaintenanceShell* m_pPrevious = nullptr;
};
} // namespace

TEST_F(CMaintenanceTest, NoticesComeAtOnceThenAtTwoThirdsOfTheLastOne)
{
    CMaintenance& maintenance = CMaintenance::Get();
    ASSERT_TRUE(maintenance.SendTimes(3600.0f, 7200.0f)) << "no session: heard here";
    EXPECT_EQ(maintenance.GetTimeToStart(), 3600.0f);
    maintenance.Update(0.0f);
    ASSERT_EQ(m_Shell.m_Notices.size(), 1u);
    EXPECT_EQ(m_Shell.m_Notices[0], CMaintenance::kNoticeKind);
    EXPECT_EQ(maintenance.GetLastNoticeTime(), 3600.0f);
    // Nothing more until the time left has fallen to 2400 s.
    maintenance.Update(1199.0f);
    EXPECT_EQ(m_Shell.m_Notices.size(), 1u);
    maintenance.Update(1.0f);
    EXPECT_EQ(m_Shell.m_Notices.size(), 2u);
    EXPECT_EQ(maintenance.GetLastNoticeTime(), 2400.0f);
    EXPECT_EQ(maintenance.GetTimeToEnd(), 7200.0f - 1200.0f);

    // With the feed off the notice waits, and comes the first frame the feed is on.
    m_Shell.m_bFeedOn = false;
    maintenance.Update(800.0f);
    EXPECT_EQ(m_Shell.m_Notices.size(), 2u);
    m_Shell.m_bFeedOn = true;
    maintenance.Update(0.0f);
    EXPECT_EQ(m_Shell.m_Notices.size(), 3u);

    // Near the start: never twice within a second of countdown.
    Times(2.0f, 10.0f);
    maintenance.ResetNotices();
    maintenance.Update(0.0f);
    EXPECT_EQ(m_Shell.m_Notices.size(), 4u);
    maintenance.Update(0.9f);
    EXPECT_EQ(m_Shell.m_Notices.size(), 4u);
    EXPECT_TRUE(m_Shell.m_Popups.empty());
    // The frame that crosses the start opens the pop-up once.
    maintenance.Update(1.5f);
    ASSERT_EQ(m_Shell.m_Popups.size(), 1u);
    EXPECT_EQ(m_Shell.m_Popups[0], CMaintenance::kPopupTextId);
    maintenance.Update(1.0f);
    EXPECT_EQ(m_Shell.m_Popups.size(), 1u);
}

TEST_F(CMaintenanceTest, BadTimesAndOtherEventsAreIgnored)
{
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    const struct
    {
        float fStart, fEnd;
        int32_t nLength, nId;
    } cases[] = {{100.0f, 200.0f, 7, CMaintenance::kEventId}, {fNan, 200.0f, 8, CMaintenance::kEventId},
                 {100.0f, fInf, 8, CMaintenance::kEventId},  {-5.0f, 200.0f, 8, CMaintenance::kEventId},
                 {100.0f, 200.0f, 8, 343}};
    for (const auto& c : cases)
    {
        Times(c.fStart, c.fEnd, c.nLength, c.nId);
        EXPECT_EQ(CMaintenance::Get().GetTimeToStart(), 0.0f) << c.fStart << " " << c.nLength << " " << c.nId;
    }
    CMaintenance::Get().OnOwnerEvent(CMaintenance::kEventId, nullptr, 8);
    // The id compares on 16 bits.
    Times(100.0f, 200.0f, 8, CMaintenance::kEventId + 0x10000);
    EXPECT_EQ(CMaintenance::Get().GetTimeToStart(), 100.0f);
}

TEST(MaintenanceText, TheTimeLeftFollowsTheText)
{
    EXPECT_EQ(CMaintenance::FormatTimeText(3600.0f), " 01h00:00");
    EXPECT_EQ(CMaintenance::FormatTimeText(3725.0f), " 01h02:05");
    EXPECT_EQ(CMaintenance::FormatTimeText(59.0f), " 00h00:59");
    // Whole seconds: never ":60"; a start already passed reads zero, never a negative hour.
    EXPECT_EQ(CMaintenance::FormatTimeText(119.7f), " 00h02:00");
    EXPECT_EQ(CMaintenance::FormatTimeText(3599.6f), " 01h00:00");
    EXPECT_EQ(CMaintenance::FormatTimeText(-0.02f), " 00h00:00");
    GlyphCode aText[4] = {1, 2, 3, kGlyphEnd};
    GlyphCode aOut[64];
    CMaintenance::FormatTime(aText, 3725.0f, aOut, 64);
    EXPECT_EQ(aOut[0], 1);
    EXPECT_EQ(aOut[2], 3);
    GlyphCode aShort[3];
    CMaintenance::FormatTime(aText, 1.0f, aShort, 3);
    EXPECT_EQ(aShort[2], kGlyphEnd) << "cut to the capacity";
}

TEST(AccountDeviceOrder, MoveToFirstSwapsAndIndexOfFindsThePosition)
{
    CAccountManager& accounts = CAccountManager::Get();
    int nChanges = 0;
    static int* s_pChanges = nullptr;
    s_pChanges = &nChanges;
    const CAccountManager::FInputConfigChanged pfnPrevious =
        CAccountManager::SetInputConfigHandler([] { ++*s_pChanges; });
    accounts.ResetDeviceOrder();
    accounts.MoveToFirst(3);
    const int32_t aExpected[IAccountManager::kDevices] = {3, 1, 2, 0, 4, 5, 6, 7, 8, 9};
    for (int32_t i = 0; i < IAccountManager::kDevices; ++i)
        EXPECT_EQ(accounts.DeviceAt(i), aExpected[i]) << i;
    EXPECT_EQ(nChanges, 1) << "the configuration saved and applied";
    EXPECT_EQ(accounts.IndexOf(3), 0);
    EXPECT_EQ(accounts.IndexOf(0), 3);
    EXPECT_EQ(accounts.IndexOf(42), 0) << "a device that is nowhere";
    accounts.Swap(0, 10);
    EXPECT_EQ(accounts.DeviceAt(0), 3) << "a position out of range is refused";
    EXPECT_EQ(accounts.DeviceAt(-1), -1);
    EXPECT_EQ(nChanges, 1);
    accounts.ResetDeviceOrder();
    EXPECT_EQ(accounts.IndexOf(0), 0);
    CAccountManager::SetInputConfigHandler(pfnPrevious);
}
