// The character import on a test registry with a save layer kept in memory: the camp's characters and the
// public slots read in two phases, a drop on an empty public slot copying at once, a drop on a filled one
// asking first, refused drops copying nothing, back returning to the games list.
#include "ui/TestMenuList.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/frontend/coop/ButtonCoopChoosePlayer.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "ui/frontend/coop/MenuCopyOldSave.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Levels of the characters under each naming (-1: no file; -2: a file that does not read).
struct SImportRecord
{
    int32_t anCamp[4] = {5, -1, -2, 9};
    int32_t anPublic[4] = {-1, 3, -1, -1};
    bool bPublicNames = false;
    bool bCanSave = true;
    int32_t nCamp = -100;
    struct SCopy
    {
        std::string dest, source;
        int32_t nDest, nSource;
    };
    std::vector<SCopy> copies;
    std::vector<int32_t> questions;
    void (*pfnAnswer)(int32_t) = nullptr;
    int32_t* Levels() { return bPublicNames ? anPublic : anCamp; }
};
SImportRecord* s_pImport = nullptr;
std::string s_sName; // the current character save name

constexpr int32_t kDragDevice = 0; // the mouse's entry of the drag table

class MenuCopyOldSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pImport = &m_record;
        SFrontDoorShell shell;
        shell.pfnCanSave = [] { return s_pImport->bCanSave; };
        shell.pfnSetSaveNames = [](int32_t nCamp) {
            s_pImport->bPublicNames = nCamp < 0;
            s_pImport->nCamp = nCamp;
            s_sName = nCamp < 0 ? "SaveCharF_Public.sav" : "SaveCharF_" + std::to_string(nCamp) + ".sav";
        };
        shell.pfnGetCharacterSaveName = [] { return s_sName.c_str(); };
        shell.pfnHasCharacterSave = [](int32_t s, bool) { return s_pImport->Levels()[s] != -1; };
        shell.pfnGetCharacterLevel = [](int32_t s) { return s_pImport->Levels()[s] < 0 ? -1 : s_pImport->Levels()[s]; };
        shell.pfnCopyCharacterSave = [](const char* pDest, const char* pSource, int32_t nDest, int32_t nSource) {
            s_pImport->copies.push_back({pDest, pSource, nDest, nSource});
            s_pImport->anPublic[nDest] = s_pImport->anCamp[nSource];
            return true;
        };
        shell.pfnAskConfirmation = [](int32_t nText, void (*pfn)(int32_t)) {
            s_pImport->questions.push_back(nText);
            s_pImport->pfnAnswer = pfn;
        };
        m_previous = SetFrontDoorShell(shell);
        ASSERT_TRUE(m_menus.Register(CMenuCopyOldSave::kMenuIndex, CMenuCopyOldSave::CreateScreen()));
        m_pScreen = dynamic_cast<CMenuCopyOldSave*>(m_menus.GetMenu(CMenuCopyOldSave::kMenuIndex));
        ASSERT_NE(m_pScreen, nullptr);
        m_pScreen->SetCampNumber(12);
        ASSERT_EQ(m_menus.PushMenu(CMenuCopyOldSave::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
        m_menus.Settle();
        m_menus.Update(0.02f); // both reading phases
    }
    void TearDown() override
    {
        *CEIHM_InputStatus::GetDragEntry(kDragDevice) = {};
        SetFrontDoorShell(m_previous);
        s_pImport = nullptr;
    }
    // Slot button nFrom dragged onto button nOnto.
    void Drop(int32_t nFrom, int32_t nOnto)
    {
        *CEIHM_InputStatus::GetDragEntry(kDragDevice) = {CMenuCopyOldSave::kCodeFirstSlot + nFrom,
                                                         CMenuCopyOldSave::kMenuIndex, true};
        m_pScreen->m_nLastPointer = kDragDevice;
        m_pScreen->SelectMenu(CMenuCopyOldSave::kCodeFirstSlot + nOnto);
        *CEIHM_InputStatus::GetDragEntry(kDragDevice) = {};
    }

    menutest::CTestMenuList m_menus;
    SImportRecord m_record;
    SFrontDoorShell m_previous;
    CMenuCopyOldSave* m_pScreen = nullptr;
};
} // namespace

TEST_F(MenuCopyOldSaveTest, TheCampsCharactersAndThePublicSlotsAreReadThenTheNamesStayPublic)
{
    EXPECT_EQ(m_pScreen->GetRefreshPhase(), CMenuCopyOldSave::e_Refresh_Idle);
    EXPECT_TRUE(m_record.bPublicNames) << "the public naming is left after the reload";
    const struct
    {
        int32_t nButton;
        bool bEmpty;
        int32_t nState;
        const char* pName;
    } expected[] = {
        {0, false, e_ButtonState_Normal, "SaveCharF_12.sav"},   {1, true, e_ButtonState_Disabled, "SaveCharF_12.sav"},
        {2, false, e_ButtonState_Disabled, "SaveCharF_12.sav"}, {3, false, e_ButtonState_Normal, "SaveCharF_12.sav"},
        {4, true, e_ButtonState_Normal, "SaveCharF_Public.sav"}, {5, false, e_ButtonState_Normal, "SaveCharF_Public.sav"},
        {6, true, e_ButtonState_Normal, "SaveCharF_Public.sav"}, {7, true, e_ButtonState_Normal, "SaveCharF_Public.sav"},
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ(m_pScreen->GetRecord(e.nButton).m_bEmpty, e.bEmpty) << e.nButton;
        EXPECT_EQ(m_pScreen->GetSlotButton(e.nButton)->GetState(), e.nState) << e.nButton;
        EXPECT_STREQ(m_pScreen->GetRecord(e.nButton).m_szName, e.pName) << e.nButton;
    }

    // While the save layer is busy a reload waits.
    m_record.bCanSave = false;
    Drop(0, 4);
    EXPECT_EQ(m_pScreen->GetRefreshPhase(), CMenuCopyOldSave::e_Refresh_Sources);
    m_menus.Update(0.02f);
    EXPECT_EQ(m_pScreen->GetRefreshPhase(), CMenuCopyOldSave::e_Refresh_Sources);
    m_record.bCanSave = true;
    m_menus.Update(0.02f);
    m_menus.Update(0.02f);
    EXPECT_EQ(m_pScreen->GetRefreshPhase(), CMenuCopyOldSave::e_Refresh_Idle);
    EXPECT_FALSE(m_pScreen->GetRecord(4).m_bEmpty) << "the copied character is shown";
}

TEST_F(MenuCopyOldSaveTest, AnEmptySlotTakesACopyAtOnceAndAFilledOneAsksFirst)
{
    Drop(3, 6);
    ASSERT_EQ(m_record.copies.size(), 1u);
    EXPECT_TRUE(m_record.questions.empty()) << "an empty slot takes the copy without a question";
    EXPECT_EQ(m_record.copies[0].dest, "SaveCharF_Public.sav");
    EXPECT_EQ(m_record.copies[0].source, "SaveCharF_12.sav");
    EXPECT_EQ(m_record.copies[0].nDest, 2);
    EXPECT_EQ(m_record.copies[0].nSource, 3);
    m_menus.Update(0.02f);
    m_menus.Update(0.02f);
    EXPECT_EQ(m_record.anPublic[2], 9);

    // Over the character of public slot 1: declined keeps it, confirmed replaces it.
    for (const int32_t nAnswer : {1, 0})
    {
        Drop(0, 5);
        ASSERT_EQ(m_record.questions.size(), size_t(nAnswer == 1 ? 1 : 2));
        EXPECT_EQ(m_record.questions.back(), CMenuCopyOldSave::kTextConfirmOverwrite);
        EXPECT_EQ(m_record.copies.size(), 1u) << "nothing copied before the answer";
        std::exchange(m_record.pfnAnswer, nullptr)(nAnswer);
        m_menus.Update(0.02f);
        m_menus.Update(0.02f);
    }
    ASSERT_EQ(m_record.copies.size(), 2u);
    EXPECT_EQ(m_record.copies[1].nDest, 1);
    EXPECT_EQ(m_record.anPublic[1], 5);
}

TEST_F(MenuCopyOldSaveTest, RefusedDropsCopyNothingAndBackReturnsToTheGamesList)
{
    Drop(1, 4); // an empty camp slot
    Drop(2, 4); // a camp file that does not read
    Drop(5, 6); // a public slot dragged
    Drop(0, 2); // onto a camp slot
    m_pScreen->SelectMenu(CMenuCopyOldSave::kCodeFirstSlot + 4); // no drag at all
    EXPECT_TRUE(m_record.copies.empty());
    EXPECT_TRUE(m_record.questions.empty());
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuCopyOldSave::kMenuIndex));

    m_pScreen->SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCopyOldSave::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuGamesList));
}
