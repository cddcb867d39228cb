// The rank pop-up: what each rank may and may not do, in the order of the twelve rights, the refused ones
// in red, and its height by whether every right is granted.
#include "ui/frontend/online/PopUpRights.h"

#include "ui/RecordingDraw.h"
#include "ui/framework/buttons/GameButtons.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kRed = 0x800000u;

TEST(PopUpRights, EachRankListsItsGrantedThenItsRefusedRights)
{
    struct SCase
    {
        int32_t nRank;
        int32_t nGranted;
        int32_t nLines;  // title, headers and rights drawn
        int32_t nRed;    // rights drawn refused
        float fHeight;
    } cases[] = {
        {0, 12, 14, 0, 15.0f * 25.0f}, // no second header
        {2, 6, 15, 6, 16.0f * 25.0f},  // bits 5, 6, 7, 9, 10 and 11 granted
        {4, 0, 14, 12, 16.0f * 25.0f}, // no first header
    };
    for (const SCase& c : cases)
    {
        CButtonText owner(400.0f, 300.0f, 310.0f, 40.0f, nullptr, 0x1030000, true);
        auto* pPopUp = new CPopUpRights(&owner);
        owner.LinkPartner(pPopUp);
        pPopUp->SetRank(c.nRank);
        EXPECT_EQ(pPopUp->GetGrantedCount(), c.nGranted) << "rank " << c.nRank;
        pPopUp->Update(1.0f, true); // laid out, then shown
        pPopUp->Update(1.0f, true);
        EXPECT_FLOAT_EQ(pPopUp->GetHeight(), c.fHeight) << "rank " << c.nRank;

        menutest::CRecordingDraw draw;
        menutest::CRecordingDrawScope scope(draw);
        pPopUp->Draw();
        ASSERT_EQ(int32_t(draw.texts.size()), c.nLines) << "rank " << c.nRank;
        int32_t nRed = 0;
        for (const menutest::CRecordingDraw::SText& t : draw.texts)
            nRed += (t.nColour & 0xFFFFFFu) == kRed ? 1 : 0;
        EXPECT_EQ(nRed, c.nRed) << "rank " << c.nRank;
        // Lines 25 apart below the title's 50.
        EXPECT_FLOAT_EQ(draw.texts[2].y - draw.texts[1].y, 25.0f) << "rank " << c.nRank;
        EXPECT_FLOAT_EQ(draw.texts[1].y - draw.texts[0].y, 50.0f) << "rank " << c.nRank;
    }
    CPopUpRights none(7);
    EXPECT_EQ(none.GetRank(), -1) << "a rank above 4 shows none";
    EXPECT_EQ(none.GetGrantedCount(), 0);
}
} // namespace
