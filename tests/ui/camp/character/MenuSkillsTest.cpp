// The skills screen over scripted skills and a scripted owner: quarter prices, the rules that enable a
// row (points, parents, the step's level, one pending purchase), points paid only on the owner's yes.
#include "ui/camp/character/MenuSkills2.h"

#include "game/data/camp/SkillRecords.h"
#include "ui/camp/character/MenuSkills.h"
#include "ui/TestMenuList.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "ui/RecordingDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace skills_test
{
alignas(8) char s_aPlayer[8];
CPersonnage* Player()
{
    return reinterpret_cast<CPersonnage*>(s_aPlayer);
}

struct SScript
{
    std::vector<SSkillRecord> skills;
    CMenuSkills2::SSkillState states[CMenuSkills2::kMaxSkills] = {};
    int32_t nOwnerLevel = 1, nPoints = 1000;
    std::vector<std::vector<int32_t>> sent; // skill, level, progress
    // How the owner takes a request: 0 answers later, 1 answers yes within the send, 2 the send fails.
    int nSendMode = 0;
};
SScript* s_pScript = nullptr;

SSkillRecord Skill(const char* pId, int32_t nType, std::vector<int32_t> costs, uint16_t nMinLevel = 0)
{
    SSkillRecord r;
    r.sId = pId;
    r.nSkillType = nType;
    for (int32_t nCost : costs)
    {
        SSkillStep step;
        step.nXpCost = nCost;
        step.nMinLevel = nMinLevel;
        r.steps.push_back(step);
    }
    return r;
}

CMenuSkills2::SSources ScriptedSources()
{
    CMenuSkills2::SSources s;
    s.pfnSkillCount = [] { return int32_t(s_pScript->skills.size()); };
    s.pfnGetSkill = [](int32_t n) -> const SSkillRecord* {
        return n >= 0 && n < int32_t(s_pScript->skills.size()) ? &s_pScript->skills[size_t(n)] : nullptr;
    };
    s.pfnReadStates = [](CGameEntity*, CMenuSkills2::SSkillState* p) {
        std::copy(std::begin(s_pScript->states), std::end(s_pScript->states), p);
        return true;
    };
    s.pfnOwnerLevel = [](CGameEntity*) { return s_pScript->nOwnerLevel; };
    s.pfnGetPoints = [](CPersonnage*) { return s_pScript->nPoints; };
    s.pfnAddPoints = [](CPersonnage*, int32_t n) { s_pScript->nPoints += n; };
    s.pfnSendRequest = [](CGameEntity*, CPersonnage*, int32_t nSkill, int32_t nLevel, int32_t nProgress) {
        if (s_pScript->nSendMode == 2)
            return false;
        s_pScript->sent.push_back({nSkill, nLevel, nProgress});
        if (s_pScript->nSendMode == 1)
        {
            s_pScript->states[nSkill].nProgress += 1;
            CMenuSkills2::Get()->OnUpgradeAnswer(true);
        }
        return true;
    };
    s.pfnRequestSave = [](CPersonnage*) {};
    return s;
}

class MenuSkillsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pScript = &m_script;
        m_script.skills.push_back(Skill("RIFLE", 0, {10, 40}));
        SSkillRecord child = Skill("RIFLE_EXPERT", 0, {8}, 3);
        child.parents.push_back(SParentSkill{6, 0, true, 1});
        m_script.skills.push_back(child);
        m_script.skills.push_back(Skill("CAMP_WALLS", 1, {12}));
        m_previous = CMenuSkills2::SetSources(ScriptedSources());
        ASSERT_TRUE(m_menus.Register(CMenuSkills2::kMenuIndex, CMenuSkills2::CreateScreen()));
        Menu().SetData(Player(), nullptr, CMenuSkills2::kSkillTypeCharacter);
        m_menus.PushMenu(CMenuSkills2::kMenuIndex, 1, 1);
        Frames(10);
    }
    void TearDown() override
    {
        CMenuSkills2::SetSources(m_previous);
        s_pScript = nullptr;
    }
    static CMenuSkills2& Menu() { return *CMenuSkills2::Get(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_menus.Update(0.02f);
    }
    // The owner counts the quarter the last request asked for, and answers.
    void Accept(int32_t nSkill)
    {
        CMenuSkills2::SSkillState& state = m_script.states[nSkill];
        if (++state.nProgress == 4)
            state.nProgress = 0, ++state.nLevel;
        Menu().OnUpgradeAnswer(true);
        Frames(1);
    }

    SScript m_script;
    CMenuSkills2::SSources m_previous;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuSkillsTest, RowsListTheScreensTypeOnly)
{
    ASSERT_EQ(Menu().GetRowCount(), 2);
    EXPECT_EQ(Menu().GetRowSkill(0), 0);
    EXPECT_EQ(Menu().GetRowSkill(1), 1);
    // The camp's screen lists the camp's skill alone.
    m_menus.RemoveFromStack(CMenuSkills2::kMenuIndex);
    m_menus.Settle();
    Menu().SetData(nullptr, nullptr, CMenuSkills2::kSkillTypeCamp);
    EXPECT_EQ(Menu().GetPlayer(), Player()) << "an opener without player keeps the one set before";
    m_menus.PushMenu(CMenuSkills2::kMenuIndex, 1, 1);
    Frames(10);
    ASSERT_EQ(Menu().GetRowCount(), 1);
    EXPECT_EQ(Menu().GetRowSkill(0), 2);
}

TEST_F(MenuSkillsTest, FourQuartersFinishAStepAndADoublePressSendsOneRequest)
{
    EXPECT_EQ(CMenuSkills2::QuarterPrice(m_script.skills[0], 0), 2) << "XpCost 10: 10 / 4 rounded down";
    ASSERT_TRUE(Menu().IsRowEnabled(0));
    Menu().SelectMenu(0);
    Menu().SelectMenu(0);
    EXPECT_EQ(m_script.sent, (std::vector<std::vector<int32_t>>{{0, 0, 0}})) << "a double press sends one request";
    EXPECT_FALSE(Menu().IsRowEnabled(0)) << "every row waits for the answer";
    EXPECT_EQ(m_script.nPoints, 1000) << "nothing paid before the answer";
    Accept(0);
    EXPECT_EQ(m_script.nPoints, 998);
    for (int n = 0; n < 3; ++n)
    {
        Menu().SelectMenu(0);
        Accept(0);
    }
    EXPECT_EQ(Menu().GetSkillState(0).nLevel, 1);
    EXPECT_EQ(Menu().GetSkillState(0).nProgress, 0);
    EXPECT_EQ(m_script.nPoints, 992);
    EXPECT_EQ(m_script.sent.back(), (std::vector<int32_t>{0, 0, 3}));
    EXPECT_EQ(CMenuSkills2::QuarterPrice(m_script.skills[0], 1), 10) << "the second step's price";
}

TEST_F(MenuSkillsTest, ARefusedOrMissingAnswerCostsNothing)
{
    Menu().SelectMenu(0);
    Menu().OnUpgradeAnswer(false);
    Frames(1);
    EXPECT_EQ(m_script.nPoints, 1000);
    EXPECT_EQ(Menu().GetPendingRow(), -1);
    EXPECT_TRUE(Menu().IsRowEnabled(0));
    // An answer without a pending purchase changes nothing.
    Menu().OnUpgradeAnswer(true);
    EXPECT_EQ(m_script.nPoints, 1000);
    // No answer at all: the opener setting the screen up again ends the wait.
    Menu().SelectMenu(0);
    EXPECT_EQ(Menu().GetPendingRow(), 0);
    Menu().SetData(Player(), nullptr, CMenuSkills2::kSkillTypeCharacter);
    EXPECT_EQ(Menu().GetPendingRow(), -1);
}

// An owner simulated on this peer answers within the send: the quarter is paid and the row is free again;
// a send that fails leaves nothing pending and costs nothing.
TEST_F(MenuSkillsTest, AnAnswerWithinTheSendIsPaidAndAFailedSendLeavesNothingPending)
{
    m_script.nSendMode = 1;
    Menu().SelectMenu(0);
    EXPECT_EQ(m_script.nPoints, 998);
    EXPECT_EQ(Menu().GetPendingRow(), -1);
    Frames(1);
    EXPECT_TRUE(Menu().IsRowEnabled(0));
    m_script.nSendMode = 2;
    Menu().SelectMenu(0);
    EXPECT_EQ(Menu().GetPendingRow(), -1);
    EXPECT_EQ(m_script.nPoints, 998);
    EXPECT_TRUE(Menu().IsRowEnabled(0));
}

TEST_F(MenuSkillsTest, ParentStepOwnerLevelPointsAndCompletionGateARow)
{
    struct SCase
    {
        const char* pWhat;
        int32_t nParentLevel, nOwnerLevel, nPoints, nChildLevel;
        bool bEnabled, bLevelRequired;
    };
    const SCase cases[] = {
        {"parent below its step", 0, 5, 1000, 0, false, false},
        {"all rules hold", 1, 5, 1000, 0, true, false},
        {"owner below MinLvl", 1, 2, 1000, 0, false, true},
        {"not enough points", 1, 5, 1, 0, false, false},
        {"complete", 1, 5, 1000, 1, false, false},
    };
    for (const SCase& c : cases)
    {
        m_script.states[0].nLevel = int8_t(c.nParentLevel);
        m_script.states[1].nLevel = int8_t(c.nChildLevel);
        m_script.nOwnerLevel = c.nOwnerLevel;
        m_script.nPoints = c.nPoints;
        Frames(1);
        EXPECT_EQ(Menu().IsRowEnabled(1), c.bEnabled) << c.pWhat;
        EXPECT_EQ(Menu().IsRowLevelRequired(1), c.bLevelRequired) << c.pWhat;
        Menu().SelectMenu(1);
        EXPECT_EQ(!m_script.sent.empty(), c.bEnabled) << c.pWhat;
        Menu().OnUpgradeAnswer(false);
        m_script.sent.clear();
    }
    EXPECT_EQ(CMenuSkills2::QuarterPrice(m_script.skills[1], 1), -1) << "a complete skill has no price";
}

// The tooltip of a row: the finished step's bonuses under 0x102009B (none at level 0), the next step's under
// 0x102009C (none once complete); a stat bonus is labelled by the stat's key and shown by its display kind.
TEST_F(MenuSkillsTest, TheTooltipListsTheFinishedAndNextStepsBonuses)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    m_script.skills[0].steps[0].modifier.fHeal = 5.0f;
    m_script.skills[0].steps[1].modifier.statBonuses = {SStatBonus{6, 1.25f}, SStatBonus{36, 2.0f}};
    const auto previous = CPopUpObject::SetStatInfoSource([](int32_t nStat, CPopUpObject::SStatInfo& info) {
        if (nStat != 6 && nStat != 36)
            return false;
        info.pName = nStat == 6 ? "SprintSpeed" : "MaxCrafts";
        info.fDefault = 1.0f;
        info.nDisplay = nStat == 6 ? 0 : 3;
        return true;
    });
    struct SLine
    {
        int32_t nTextId;
        std::string label, value;
        bool operator==(const SLine& o) const { return nTextId == o.nTextId && label == o.label && value == o.value; }
    };
    const auto Lines = [&] {
        Frames(1);
        const CPopUpObject& tooltip = Menu().BuildTooltip(0);
        std::vector<SLine> lines;
        for (int32_t n = 0; n < tooltip.GetLineCount(); ++n)
        {
            const STooltipLine& line = tooltip.GetLine(n);
            std::string value;
            for (int32_t i = 0; i < STooltipLine::kValueCapacity && line.aValue[i]; ++i)
                value += char(line.aValue[i] - FontTestBank::kCodeOffset);
            lines.push_back({line.nTextId, line.pLabel ? line.pLabel : "", value});
        }
        return lines;
    };
    const SLine heal{0x1020074, "", "5"};
    const SLine sprint{STooltipLine::kPlainLabel, "SprintSpeed", "+25%"};
    const SLine crafts{STooltipLine::kPlainLabel, "MaxCrafts", "3"};
    const SLine current{CMenuSkills2::kTextCurrentStep, "", ""}, next{CMenuSkills2::kTextNextStep, "", ""};
    struct SCase
    {
        int8_t nLevel;
        std::vector<SLine> expected;
    };
    const SCase cases[] = {
        {0, {next, heal}},
        {1, {current, heal, next, sprint, crafts}},
        {2, {current, sprint, crafts}},
    };
    for (const SCase& c : cases)
    {
        m_script.states[0].nLevel = c.nLevel;
        const std::vector<SLine> lines = Lines();
        std::string seen;
        for (const SLine& l : lines)
            seen += std::to_string(l.nTextId) + "/" + l.label + "/" + l.value + " ";
        EXPECT_TRUE(lines == c.expected) << "level " << int(c.nLevel) << ": " << seen;
    }
    EXPECT_EQ(Menu().BuildTooltip(5).GetLineCount(), 0) << "no row, no lines";
    CPopUpObject::SetStatInfoSource(previous);
    m_script.states[0] = {};
    FontTestBank::UnloadAll();
}

// The pad hint under the panel (text 0x10245E5) is for a player on a pad; a player on keyboard and mouse
// does not see it.
TEST_F(MenuSkillsTest, ThePadHintShowsOnlyForAPlayerOnAPad)
{
    CResourceFileWriter w = FontTestBank::MakeCommonWriter();
    ASSERT_TRUE(w.AddDataBlockAt(CGameMenu::kTextPadHint & 0xFFFF, "PAD", 4));
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(LoadResourceStream(&stream, -1, -1));
    static bool s_bKeyboardMouse = false;
    CMenuSkills2::SSources sources = ScriptedSources();
    sources.pfnIsKeyboardMouse = [](const CPersonnage* pPlayer) { return pPlayer == Player() && s_bKeyboardMouse; };
    CMenuSkills2::SetSources(sources);
    const auto HintDrawn = [&] {
        menutest::CRecordingDraw draw;
        {
            menutest::CRecordingDrawScope scope(draw);
            Menu().DrawMain();
        }
        return std::any_of(draw.texts.begin(), draw.texts.end(), [](const menutest::CRecordingDraw::SText& t) {
            return t.y > CMenuSkills2::kPanelY + CMenuSkills2::kPanelHeight;
        });
    };
    s_bKeyboardMouse = false;
    EXPECT_TRUE(HintDrawn()) << "a pad player";
    s_bKeyboardMouse = true;
    EXPECT_FALSE(HintDrawn()) << "a keyboard and mouse player";
    FontTestBank::UnloadAll();
}

// The panel is its framed texture 0x10430 at 178 of 255 over the whole panel: what lies behind the
// screen shows a little through it, and no opaque panel is laid over it.
TEST_F(MenuSkillsTest, ThePanelIsItsTextureAt178OverThePanel)
{
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        Menu().DrawMain();
    }
    const float fAlpha = Menu().GetTransitionRatio();
    ASSERT_GT(fAlpha, 0.99f) << "opened";
    int32_t nPanels = 0;
    for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
    {
        const bool bCoversPanel = q.x <= CMenuSkills2::kPanelX + 10.0f && q.y <= CMenuSkills2::kPanelY + 10.0f &&
                                  q.w >= CMenuSkills2::kPanelWidth - 20.0f && q.h >= CMenuSkills2::kPanelHeight - 20.0f;
        if (!bCoversPanel)
            continue;
        ++nPanels;
        EXPECT_EQ(q.nTexture, CGameMenu::kPanelOuterTexture);
        EXPECT_EQ(q.nColour >> 24, 178u) << "the panel's texture at 178";
    }
    EXPECT_EQ(nPanels, 1) << "one panel over the panel's rectangle";
}

TEST_F(MenuSkillsTest, TheStaticGridPlacesFourColumns)
{
    float x = 0.0f, y = 0.0f;
    CMenuSkills::CellPosition(5, &x, &y);
    EXPECT_FLOAT_EQ(x, 102.0f + 433.25f);
    EXPECT_FLOAT_EQ(y, 302.0f + 12.0f + 0.42168674f * 421.25f);
}
} // namespace skills_test

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "tests/ui/RecordingDraw.h"
#include "tests/ui/WhiteMenuAtlas.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

namespace skills_test
{
// The buy icon (atlas entry 220) stands centred on (x + 761, y + 40) of each row that can buy: white on the
// lit row, grey on another; a row that cannot buy shows none (its icon has no colour).
TEST_F(MenuSkillsTest, TheBuyIconShowsOnRowsThatCanBuyWhiteOnTheLitOne)
{
    // The menu atlas in the language bank, plain white texels at its real size.
    InitResourceBanks();
    RegisterStandardResourceHandlers(0);
    ASSERT_TRUE(uitest::LoadWhiteMenuAtlas());

    const SSpriteRecord& icon = GetMenuSprite(MenuSprites::kBuyIcon);
    const float fHalf = float(MenuSprites::GetAtlasCell(MenuSprites::kBuyIcon).nWidth) * 0.85f * 0.5f;
    const auto IconOnRow = [&](const menutest::CRecordingDraw& draw, int32_t nRow) {
        const float x = CMenuSkills2::kRowX + 761.0f - fHalf;
        const float y = CMenuSkills2::kRowY + CMenuSkills2::kRowStep * float(nRow) + 40.0f - fHalf;
        for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
            if (q.nTexture == MenuSprites::kAtlasTexture && q.aUv[0] == icon.m_fLeft && q.aUv[1] == icon.m_fTop &&
                std::abs(q.x - x) < 0.01f && std::abs(q.y - y) < 0.01f && (q.nColour >> 24) != 0)
                return &q;
        return static_cast<const menutest::CRecordingDraw::SQuad*>(nullptr);
    };
    const auto Draw = [&](menutest::CRecordingDraw& draw) {
        draw.bSprites = true;
        menutest::CRecordingDrawScope scope(draw);
        Menu().DrawMain();
    };
    // Row 1's parent has not reached its step: only row 0, lit, can buy.
    Frames(1);
    ASSERT_TRUE(Menu().IsRowEnabled(0));
    ASSERT_FALSE(Menu().IsRowEnabled(1));
    Menu().GetRowButton(0)->SetStateFromMatrix(e_ButtonState_Highlighted);
    menutest::CRecordingDraw first;
    Draw(first);
    const menutest::CRecordingDraw::SQuad* pLit = IconOnRow(first, 0);
    ASSERT_NE(pLit, nullptr);
    EXPECT_EQ(pLit->nColour & 0xFFFFFFu, 0xFFFFFFu) << "white on the lit row";
    EXPECT_EQ(IconOnRow(first, 1), nullptr) << "none on a row that cannot buy";
    // Once the parent has its step, row 1 can buy too and shows the icon grey.
    m_script.states[0].nLevel = 1;
    m_script.nOwnerLevel = 5;
    Frames(1);
    ASSERT_TRUE(Menu().IsRowEnabled(1));
    menutest::CRecordingDraw second;
    Draw(second);
    const menutest::CRecordingDraw::SQuad* pOther = IconOnRow(second, 1);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pOther->nColour & 0xFFFFFFu, 0x808080u) << "grey on another row";
    FontTestBank::UnloadAll();
}
} // namespace skills_test

#include "ui/MenuInputTest.h"

namespace skills_test
{
// The rows as the mouse meets them: each row is a skill box with an invisible button over it that carries
// the row's own tooltip; the box of a row that can buy takes the click, one that cannot has no width.
class MenuSkillsRowsTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        s_pScript = &m_script;
        m_script.skills.push_back(Skill("RIFLE", 0, {10, 40}));
        SSkillRecord child = Skill("RIFLE_EXPERT", 0, {8}, 3);
        child.parents.push_back(SParentSkill{6, 0, true, 1});
        m_script.skills.push_back(child);
        m_script.skills[0].steps[0].modifier.fHeal = 5.0f;
        m_script.skills[1].steps[0].modifier.fHeal = 7.0f;
        m_previous = CMenuSkills2::SetSources(ScriptedSources());
        ASSERT_TRUE(FontTestBank::LoadCommon());
        SetUpInput({});
        ASSERT_TRUE(m_menus.Register(CMenuSkills2::kMenuIndex, CMenuSkills2::CreateScreen()));
        Menu().SetData(Player(), nullptr, CMenuSkills2::kSkillTypeCharacter);
        m_menus.PushMenu(CMenuSkills2::kMenuIndex, 1, 1);
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    void TearDown() override
    {
        CMenuSkills2::SetSources(m_previous);
        s_pScript = nullptr;
        FontTestBank::UnloadAll();
        CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    static CMenuSkills2& Menu() { return *CMenuSkills2::Get(); }
    static float RowMiddle(int32_t nRow)
    {
        return CMenuSkills2::kRowY + CMenuSkills2::kRowStep * float(nRow) + CMenuSkills2::kRowHeight * 0.5f;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    SScript m_script;
    CMenuSkills2::SSources m_previous;
};

TEST_F(MenuSkillsRowsTest, EachRowShowsItsOwnTooltipBesideItWhileThePointerIsOnIt)
{
    const CPopUpSkill& first = Menu().GetRowPopUpButton(0)->GetSkillPopUp();
    const CPopUpSkill& second = Menu().GetRowPopUpButton(1)->GetSkillPopUp();
    EXPECT_EQ(first.GetSkill(), 0);
    EXPECT_EQ(second.GetSkill(), 1);
    struct SCase
    {
        int32_t nRow;
        const CPopUpSkill* pShown;
        const CPopUpSkill* pHidden;
    };
    // Row 1 cannot buy (its parent is short): its box has no width, yet its tooltip shows.
    const SCase cases[] = {{1, &second, &first}, {0, &first, &second}};
    for (const SCase& c : cases)
    {
        MouseAt(CMenuSkills2::kRowX + 300.0f, RowMiddle(c.nRow));
        Frames(3);
        EXPECT_EQ(c.pShown->GetFadeState(), CEIHM_ButtonPopUp::e_PopUpFade_Shown) << "row " << c.nRow;
        EXPECT_EQ(c.pHidden->GetFadeState(), CEIHM_ButtonPopUp::e_PopUpFade_Hidden) << "row " << c.nRow;
        // Drawn: its dark panel beside its own row (left of the list, no room on the right), the row's
        // middle at its middle, and its lines' texts inside it.
        menutest::CRecordingDraw draw;
        {
            menutest::CRecordingDrawScope scope(draw);
            m_menus.GetMenu(CMenuSkills2::kMenuIndex)->DrawPopUps();
        }
        const menutest::CRecordingDraw::SQuad* pPanel = nullptr;
        for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
            if (q.nTexture == CGameMenu::kBlankTexture && (q.nColour & 0xFFFFFFu) == 0 && q.w > 100.0f &&
                (!pPanel || q.w * q.h > pPanel->w * pPanel->h))
                pPanel = &q;
        ASSERT_NE(pPanel, nullptr) << "row " << c.nRow;
        EXPECT_LE(pPanel->x + pPanel->w, CMenuSkills2::kRowX) << "row " << c.nRow;
        EXPECT_NEAR(pPanel->y + pPanel->h * 0.5f, RowMiddle(c.nRow), 1.0f) << "row " << c.nRow;
        ASSERT_GE(draw.texts.size(), 1u) << "the next step's heal bonus";
        for (const menutest::CRecordingDraw::SText& t : draw.texts)
        {
            EXPECT_GE(t.x, pPanel->x);
            EXPECT_LE(t.y, pPanel->y + pPanel->h);
        }
    }
}

TEST_F(MenuSkillsRowsTest, AClickOnARowThatCanBuySendsItsRequestAndARowThatCannotTakesNone)
{
    CButtonSkill2* pLocked = Menu().GetRowButton(1);
    EXPECT_FALSE(pLocked->LooksEnabled());
    EXPECT_EQ(pLocked->GetRect().fWidth, 0.0f) << "no width: no pointer finds it";
    EXPECT_EQ(pLocked->GetCaption(e_ButtonState_Disabled).nColour, CButtonSkill2::kDisabledCaptionColour);
    EXPECT_EQ(pLocked->GetState(), e_ButtonState_Disabled);
    MouseAt(CMenuSkills2::kRowX + 300.0f, RowMiddle(1));
    Click();
    Frames(10);
    EXPECT_TRUE(m_script.sent.empty()) << "the locked row sends nothing";

    MouseAt(CMenuSkills2::kRowX + 300.0f, RowMiddle(0));
    Click();
    Frames(10); // past the click delay
    EXPECT_EQ(m_script.sent, (std::vector<std::vector<int32_t>>{{0, 0, 0}}));
    EXPECT_EQ(Menu().GetPendingRow(), 0);
    EXPECT_FALSE(Menu().GetRowButton(0)->LooksEnabled()) << "every row waits for the answer";
    Click();
    Frames(10);
    EXPECT_EQ(m_script.sent.size(), 1u) << "a second click while the first waits sends nothing";
    // The owner's yes: the quarter is paid and the row takes the next click.
    m_script.states[0].nProgress = 1;
    Menu().OnUpgradeAnswer(true);
    Frames(2);
    EXPECT_EQ(m_script.nPoints, 998);
    EXPECT_TRUE(Menu().GetRowButton(0)->LooksEnabled());
    MouseAt(CMenuSkills2::kRowX + 310.0f, RowMiddle(0));
    Click();
    Frames(10);
    EXPECT_EQ(m_script.sent, (std::vector<std::vector<int32_t>>{{0, 0, 0}, {0, 0, 1}}));
}

// The row's caption: the skill's name, then its level once it has one.
// The quarters bought towards the next step: four segments 140 x 1 on the row's track, 143 apart, the
// bought ones green and the others dark.
TEST_F(MenuSkillsRowsTest, TheQuartersBoughtShowAsGreenSegmentsOnTheTrack)
{
    m_script.states[0].nProgress = 2;
    Frames(1);
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        Menu().DrawMain();
    }
    const float x = CMenuSkills2::kRowX, y = CMenuSkills2::kRowY;
    for (int32_t i = 0; i < CMenuSkills2::kQuarters; ++i)
    {
        const float fLeft = x + 123.0f + 143.0f * float(i);
        const auto it = std::find_if(draw.quads.begin(), draw.quads.end(), [&](const menutest::CRecordingDraw::SQuad& q) {
            return std::abs(q.x - fLeft) < 0.5f && std::abs(q.y - (y + 83.0f)) < 0.5f;
        });
        ASSERT_NE(it, draw.quads.end()) << "segment " << i;
        EXPECT_FLOAT_EQ(it->w, 140.0f) << i;
        EXPECT_FLOAT_EQ(it->h, 1.0f) << i;
        EXPECT_EQ(it->nColour & 0xFFFFFFu, i < 2 ? 0x2D5D01u : 0x261B08u) << i;
    }
    m_script.states[0] = {};
}

TEST_F(MenuSkillsRowsTest, TheCaptionNamesTheSkillAndItsLevel)
{
    const auto Caption = [&] {
        std::string s;
        for (const GlyphCode* p = Menu().GetRowButton(0)->GetCaptionText(); p && *p; ++p)
            s += char(*p - FontTestBank::kCodeOffset);
        return s;
    };
    EXPECT_EQ(Caption(), "RIFLE");
    m_script.states[0].nLevel = 1;
    Frames(1);
    EXPECT_EQ(Caption(), "RIFLE 1");
    m_script.states[0] = {};
}
} // namespace skills_test
